// The results a publication figure lists: errors to two significant digits and values to the same
// place, the spectrum's own and the common parameters, T0 in ns.
#include "output/figure_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestor {
namespace {

// The error fixes the last decimal: 0.00111976 rounds to 0.0011, so 0.159969 is cut at four places
// and keeps its trailing zeros as 0.1600. A zero or NaN error leaves the value alone, while a NaN
// value reads "undefined" whatever its error.
TEST(FigureTable, ValueAndErrorToTwoSignificantDigitsOfTheError) {
  const struct {
    double value, error;
    const char* text;
  } cases[] = {{0.159969, 0.00111976, "0.1600 ± 0.0011"}, {75.0211, 0.59827, "75.02 ± 0.60"},
               {200.003, 0.011971, "200.003 ± 0.012"},    {1234.5, 56.0, "1234 ± 56"},
               {20.5017, 0.161635, "20.50 ± 0.16"},       {8.0, 0.0, "8"},
               {0.385, std::nan(""), "0.385"},             {std::nan(""), 0.1, "undefined"}};
  for (const auto& c : cases) EXPECT_EQ(valueWithError(c.value, c.error), c.text) << c.value;
}

TEST(FigureTable, ListsTheSpectrumsParametersAndDerivedQuantities) {
  MemberSummary m;
  // T0 is held in channels and listed in ns, so value and error both take this factor: 200 * 0.025
  // = 5 and 0.012 * 0.025 = 0.0003.
  m.calibration = 0.025;
  const auto parameter = [](const char* name, double value, double error, bool fixed) {
    ParameterResult p;
    p.name = name;
    p.value = value;
    p.error = error;
    p.fixed = fixed;
    return p;
  };
  m.minimiser.parameters = {parameter("bcg(1)", 20.5, 0.16, false), parameter("bcg(2)", 30.7, 0.2, false),
                            parameter("T0", 200.0, 0.012, false),    parameter("RFmu1", 0.0, 0.0, true),
                            parameter("RFw1", 0.2302, 0.00028, false), parameter("taus1", 0.385, 0.0, true),
                            parameter("tau1", 0.1600, 0.0011, false)};
  // The number is the spectrum a parameter belongs to, 0 for a common one; the table of spectrum 2
  // therefore takes bcg(2) and skips bcg(1).
  m.identities = {{"bcg(1)", 1, "background"}, {"bcg(2)", 2, "background"}, {"T0", 0, "time_zero"},
                  {"RFmu1", 0, "rf_position"}, {"RFw1", 0, "rf_fwhm"},        {"taus1", 0, "source_lifetime"},
                  {"tau1", 0, "lifetime"}};
  m.derived = {{"I2", 0, 24.98, 0.6, {}}, {"tau_mean", 2, 0.2151, 0.0004, {}}};
  SpectrumSummary one, two;
  one.chi2PerDof = 0.9508;
  two.chi2PerDof = std::nan("");
  m.spectra = {one, two};
  // RFmu1, fixed at 0, is expected to be absent, whereas the fixed taus1 stays with its mark. The
  // NaN chi-square of spectrum 2 adds no line.
  EXPECT_EQ(figureResults(m, 2), (std::vector<std::string>{"background = 30.70 ± 0.20", "T0 = 5.00000 ± 0.00030 ns",
                                                           "FWHM1 = 0.23020 ± 0.00028 ns", "τs1 = 0.385 ns (fixed)",
                                                           "τ1 = 0.1600 ± 0.0011 ns", "I2 = 24.98 ± 0.60 %",
                                                           "τ_mean = 0.21510 ± 0.00040 ns"}));
  const std::vector<std::string> first = figureResults(m, 1);
  EXPECT_EQ(first.front(), "background = 20.50 ± 0.16");
  EXPECT_EQ(first.back(), "χ²/ν = 0.951");
  // Before a fit there are no errors.
  m.status = previewStatus;
  // The summary still holds the error 0.16; the status alone suppresses it, and the value is then
  // no longer padded to 20.50.
  EXPECT_EQ(figureResults(m, 1)[0], "background = 20.5");
}

}  // namespace
}  // namespace kestor
