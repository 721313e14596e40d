// The trapping models find their parameters where the groups before them end, whatever the sharing
// modes of those groups: the reports read their values from there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minuit/TMinuit.h"
#include "model/model_sections.h"
#include "model_fixture.h"
#include "state/report_sink.h"

namespace kestor {
namespace {

using test::ModelFixture;

// More than one spectrum is needed: with a single one every sharing mode would give one parameter
// per group, and tauB would start at the same place in all cases.
constexpr int spectra = 2;

// The lines of one group with the given sharing mode: one line, or one per spectrum for -1.
std::string group(const std::string& name, double value, int mode) {
  // Mode 0 also takes a single line, although the group then holds one parameter per spectrum;
  // only -1 spells them out.
  const int lines = mode == -1 ? spectra : 1;
  std::string text;
  for (int s = 0; s < lines; ++s) {
    text += formatText("0 %s %g 0.01 0 0 %d\n", name.c_str(), value, mode);
  }
  return text;
}

struct ModeCase {
  int widthMode;
  int sourceFractionMode;
  int sourceLifetimeMode;
};

// Each group here with mode 0 or -1 moves tauB up by one. With modes 1, 1, 1 the parameters before
// it are bcg, T0, mu, w, Iinv, Is, taus1, so tauB has index 7; with -1, 0, -1 it has index 10.
std::string sectionsBeforeTheSample(const ModeCase& c) {
  return std::string(test::backgroundAndT0) + "#RF\n3 1\n" + group("mu", 0.0, 1) +
         group("w", 0.23, c.widthMode) + "#inverse spectrum\n" + group("Iinv", 0.0, 1) +
         "#source\n1,0\n" + group("Is", 8.0, c.sourceFractionMode) +
         group("taus1", 0.385, c.sourceLifetimeMode);
}

const std::string stmSection = "#sample\n1\n2\n" + group("tauB", 0.1234, 1) +
                               group("tauD1", 0.25, 1) + group("KD1", 1.5, 0) + "#commands\n";
const std::string dtmSection = "#sample\n2\n2\n" + group("tauB", 0.1234, 1) +
                               group("tauD", 0.25, 1) + group("R", 100.0, 0) +
                               group("roD", 10.0, 1) + group("tauV", 0.45, 1) +
                               group("KV", 1.5, -1) + "1.0\n1.0\n3e-4\n#commands\n";

class TrappingParameterStart : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TrappingParameterStart, ReportsStartWhereTheSourceGroupsEnd) {
  for (const std::string* sample : {&stmSection, &dtmSection}) {
    ModelFixture fx(spectra);
    fx.read(sectionsBeforeTheSample(GetParam()) + *sample);
    const int expected = modelSectionStarts(fx.state).sample;
    // Ties the computed start to the parameter table, since the report check below takes its
    // number from the same start.
    EXPECT_EQ(fx.state.parameters.name[expected], "tauB");

    fx.clearOutput();
    reportModelSections(fx.state, fx.result());
    // Reports number parameters from 1, hence the + 1. The text stops before the error, which
    // depends on the minimiser.
    const std::string tauBLine = formatText("%5d tauB        %8.5lf +/- ", expected + 1, 0.1234);
    EXPECT_NE(fx.console.text().find(tauBLine), std::string::npos) << fx.console.text();
  }
}

// Each of the three groups meets modes 1, 0 and -1 at least once.
INSTANTIATE_TEST_SUITE_P(SharingModes, TrappingParameterStart,
                         ::testing::Values(ModeCase{1, 1, 1}, ModeCase{0, 1, 1}, ModeCase{1, 0, 1},
                                           ModeCase{1, 1, -1}, ModeCase{-1, 0, -1},
                                           ModeCase{0, -1, 0}));

}  // namespace
}  // namespace kestor
