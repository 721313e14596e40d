// Every parameter's report name, spectrum and role, whatever the control file names it.
#include "input/parameter_identity.h"

#include <gtest/gtest.h>

#include <tuple>

#include "test_support.h"

namespace kestor {
namespace {

// The sharing mode at the end of a line decides how many identities it yields. With two spectra,
// the background line ends in 0 and gives bcg(1) and bcg(2) with spectra 1 and 2, while the T0
// line ends in 1 and gives one identity with spectrum 0, meaning common to both. Written names
// such as zero, m and w appear nowhere in the result.
TEST(ParameterIdentity, ReportNamesSpectraAndRolesFollowTheGroupsNotTheWrittenNames) {
  // Two spectra: own backgrounds, a common T0, an RF width per spectrum written once, named freely.
  const Definition definition = parseDefinition(
      "c.ini", test::controlFileAround(2, "1 b -10 1 0 0 0\n2 zero 100 0.1 0 0 1\n#RF\n3 1\n3 m 0 0 0 0 1\n"
                                          "4 w 0.25 0.01 0.1 0.5 0\n#inverse spectrum\n5 inv 0 0 0 0 1\n"
                                          "#source\n1,0\n6 src 8 0 0 0 1\n7 ts 0.385 0 0 0 1\n"
                                          "#sample\n0\n2,0\n8 a 0.15 0.01 0 0 1\n9 b 70 1 0 100 1\n"
                                          "10 c 0.4 0.01 0 0 1\n"),
      false);
  const std::vector<ParameterIdentity> ids = parameterIdentities(definition);
  // The order is part of the check, as entries are compared by index. The sample has two lifetimes
  // but only one intensity line, so the list ends with tau1, I1, tau2 and has no I2.
  const std::vector<std::tuple<std::string, int, std::string>> expected = {
      {"bcg(1)", 1, "background"},  {"bcg(2)", 2, "background"},   {"T0", 0, "time_zero"},
      {"RFmu1", 0, "rf_position"},  {"RFw1(1)", 1, "rf_fwhm"},      {"RFw1(2)", 2, "rf_fwhm"},
      {"I_inv", 0, "inverse_share"}, {"Is", 0, "source_fraction"}, {"taus1", 0, "source_lifetime"},
      {"tau1", 0, "lifetime"},       {"I1", 0, "intensity"},         {"tau2", 0, "lifetime"}};
  // Must stop the test on a mismatch: the loop below runs over ids and would index past the end of
  // expected if ids were longer.
  ASSERT_EQ(ids.size(), expected.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(ids[k].reportName, std::get<0>(expected[k])) << k;
    EXPECT_EQ(ids[k].spectrum, std::get<1>(expected[k])) << k;
    EXPECT_EQ(ids[k].role, std::get<2>(expected[k])) << k;
  }
}

TEST(ParameterIdentity, RolesOfEveryModelsGroups) {
  const std::pair<const char*, const char*> cases[] = {
      {"DT", "rf_shift"},         {"RFI2", "rf_intensity"},        {"Is2", "source_intensity"},
      {"taus1c1", "source_complex_lifetime"}, {"Iratc21", "source_complex_share"},
      {"Irsc21", "source_complex_intensity"}, {"tau1c2", "complex_lifetime"}, {"Irat1", "complex_share"},
      {"Ir_c1", "complex_intensity"}, {"tauB", "bulk_lifetime"},  {"tauD2", "defect_lifetime"},
      {"KD1", "trapping_rate"},   {"R", "grain_radius"},           {"roD", "dislocation_density"},
      {"tauV", "vacancy_lifetime"}, {"KV", "vacancy_trapping_rate"}, {"tauX", "other"}, {"I", "other"}};
  for (const auto& [name, role] : cases) EXPECT_EQ(parameterRole(name), role) << name;
}

}  // namespace
}  // namespace kestor
