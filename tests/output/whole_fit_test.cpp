// Whole fits through the real program: the report and continuation texts, restarting from the
// continuation file, failed fits and goodness-of-fit lines that cannot be computed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fit_report.h"
#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::runKestor;
using test::TempDir;

const std::string goldenFit = "tests/output/data/golden_fit/";
const std::string pullStudy = "tests/output/data/pull_study/";

void copyFrom(const std::string& folder, const std::vector<std::string>& names, const TempDir& dir) {
  for (const std::string& name : names) {
    std::filesystem::copy_file(test::sourcePath(folder + name), dir / name);
  }
}

TEST(WholeFit, ResultsAndContinuationFilesMatchTheGoldenTexts) {
  TempDir dir;
  copyFrom(goldenFit, {"kestor.ini", "a.dat", "b.dat"}, dir);
  const test::CommandResult run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(readFile(dir / "kestor.res"), readFile(test::sourcePath(goldenFit + "results.golden")));
  EXPECT_EQ(readFile(dir / "kestor.cnt"),
            readFile(test::sourcePath(goldenFit + "continuation.golden")));
}

// The minimum of the whole fit, from the printed chi-square per degree of freedom of each spectrum.
double minimumFromReport(const std::string& results) {
  const std::vector<double> perDof = test::chi2PerDof(results);
  const std::vector<std::pair<int, int>> ranges = test::fittedRanges(results);
  const int free = test::freeParameterCount(results);
  EXPECT_EQ(perDof.size(), ranges.size());
  double minimum = 0.0;
  for (std::size_t s = 0; s < perDof.size() && s < ranges.size(); ++s) {
    minimum += perDof[s] * ((ranges[s].second - ranges[s].first + 1) - free);
  }
  return minimum;
}

TEST(WholeFit, TheContinuationFileRestartsTheFitAtItsEndPoint) {
  TempDir dir;
  copyFrom(goldenFit, {"kestor.ini", "a.dat", "b.dat"}, dir);
  const test::CommandResult first = runKestor(dir.path(), "-b");
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
  const std::string firstResults = readFile(dir / "kestor.res");
  const std::string firstContinuation = readFile(dir / "kestor.cnt");
  const double minimum = minimumFromReport(firstResults);
  const auto reported = test::reportedParameters(firstResults);

  const test::CommandResult second = runKestor(dir.path(), "-b -i kestor.cnt");
  ASSERT_EQ(second.exitStatus, 0) << second.errors;
  // The values are written with five decimals: the start point lies within rounding of the
  // minimum, so the objective starts there to well below its error definition of 1.
  const std::optional<double> start = test::firstObjectiveValue(second.output);
  ASSERT_TRUE(start.has_value()) << second.output;
  EXPECT_NEAR(*start, minimum, 1e-3);

  // MIGRAD ends where the first fit ended: the same lines, values within 0.01 sigma (plus one
  // unit of the last written digit).
  const auto before = test::continuationLines(firstContinuation);
  const auto after = test::continuationLines(readFile(dir / "kestor.cnt"));
  ASSERT_EQ(before.size(), after.size());
  int parameterLines = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(before[i].isParameter, after[i].isParameter) << before[i].text;
    if (!before[i].isParameter) {
      EXPECT_EQ(before[i].text, after[i].text);
      continue;
    }
    ++parameterLines;
    const int number = before[i].number;
    EXPECT_EQ(after[i].number, number);
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].step, before[i].step);
    EXPECT_EQ(after[i].lower, before[i].lower);
    EXPECT_EQ(after[i].upper, before[i].upper);
    EXPECT_EQ(after[i].mode, before[i].mode);
    ASSERT_TRUE(reported.contains(number)) << number;
    EXPECT_NEAR(after[i].value, before[i].value, 0.01 * reported.at(number).error + 1.01e-5)
        << before[i].text << "\n" << after[i].text;
  }
  EXPECT_EQ(parameterLines, 13);
}

// The pull study's control file with some lines replaced (matched by their beginning).
std::string pullControlWith(const std::vector<std::pair<std::string, std::string>>& replacements,
                            bool keepCommands) {
  std::string text = readFile(test::sourcePath(pullStudy + "kestor.ini"));
  for (const auto& [start, line] : replacements) {
    const std::size_t at = text.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at == std::string::npos) continue;
    text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
  }
  if (!keepCommands) text.erase(text.find("#commands\n") + 10);
  return text;
}

void generatePullSpectrum(const TempDir& dir, int seed) {
  std::string arguments = "'";
  arguments += test::sourcePath(pullStudy + "truth.ini");
  arguments += "' --counts 1e6 --seed " + std::to_string(seed);
  const test::CommandResult generated = test::runGenerator(dir.path(), arguments);
  ASSERT_EQ(generated.exitStatus, 0) << generated.errors;
}

struct FailingFit {
  const char* what;
  std::vector<std::pair<std::string, std::string>> replacements;
  const char* message;
};

class FailedFit : public testing::TestWithParam<FailingFit> {};

TEST_P(FailedFit, IsSaidAfterTheCommandsAndEndsWithStatusTwo) {
  const FailingFit& fit = GetParam();
  TempDir dir;
  generatePullSpectrum(dir, 1);
  test::writeFile(dir / "kestor.ini", pullControlWith(fit.replacements, true));
  const test::CommandResult run = runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 2) << run.errors;
  const std::string line = std::string("fit failed: ") + fit.message + "\n";
  EXPECT_NE(run.output.find("\n" + line), std::string::npos) << run.output;
  const std::string results = readFile(dir / "kestor.res");
  EXPECT_NE(results.find("\nMIGRAD\nHESSE\n" + line + "\n****************** kestor results"),
            std::string::npos)
      << results;
  // The run went on to the end: report, continuation file and goodness of fit are complete.
  EXPECT_NE(results.find("spectrum 1 chi2 per degrees of freedom:"), std::string::npos);
  EXPECT_TRUE(readFile(dir / "kestor.cnt").ends_with("#commands\nMIGRAD\nHESSE\n"));
  // The summary and kestor.json carry the failure too.
  EXPECT_NE(results.find(std::string("\nstatus: failed, ") + fit.message + "\n"), std::string::npos);
  const nlohmann::json member = nlohmann::json::parse(readFile(dir / "kestor.json"))["members"][0];
  EXPECT_EQ(member["status"], "failed");
  EXPECT_EQ(member["failure"], fit.message);
}

INSTANTIATE_TEST_SUITE_P(
    WholeFit, FailedFit,
    testing::Values(
        // A resolution of zero width makes the objective jump as T0 crosses a channel centre.
        FailingFit{"zero_resolution_width", {{"4 RFw1 ", "4 RFw1 0.0 0.0 0 0 1"}},
                   "MIGRAD did not converge"},
        // Without a source its lifetime changes nothing: a flat direction.
        FailingFit{"flat_direction",
                   {{"6 Is ", "6 Is 0.0 0.0 0 0 1"}, {"7 taus1 ", "7 taus1 0.385 0.01 0 0 1"}},
                   "HESSE failed to compute an accurate error matrix"}),
    [](const testing::TestParamInfo<FailingFit>& info) { return std::string(info.param.what); });

struct UndefinedGoodness {
  const char* what;
  std::vector<std::pair<std::string, std::string>> replacements;
  const char* line;
};

class UndefinedChi2 : public testing::TestWithParam<UndefinedGoodness> {};

TEST_P(UndefinedChi2, IsPrintedInWordsForTheSpectrum) {
  const UndefinedGoodness& goodness = GetParam();
  TempDir dir;
  generatePullSpectrum(dir, 1);
  test::writeFile(dir / "kestor.ini", pullControlWith(goodness.replacements, false));
  const test::CommandResult run = runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  const std::string line = std::string(goodness.line) + "\n";
  EXPECT_NE(run.output.find("\n" + line), std::string::npos) << run.output;
  // The last line of the report; only the summary follows.
  EXPECT_NE(readFile(dir / "kestor.res").find("\n" + line + "\nsummary of the fit\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    WholeFit, UndefinedChi2,
    testing::Values(
        // Six channels and six free parameters (the background is given: an estimate from the
        // first channels of this window would be taken on the peak).
        UndefinedGoodness{"no_degree_of_freedom",
                          {{"20,419", "100,105"}, {"1 bcg ", "1 bcg 20.0 1.0 0 0 1"}},
                          "spectrum 1 chi2 per degrees of freedom: undefined, 0 degrees of "
                          "freedom "},
        // No background, and the first channel of the window lies 300 channels before T0.
        UndefinedGoodness{"curve_not_positive",
                          {{"1 bcg ", "1 bcg 0.0 0.0 0 0 1"},
                           {"2 T0 ", "2 T0 300.0 0.0 0 0 1"},
                           {"20,419", "1,419"}},
                          "spectrum 1 chi2 per degrees of freedom: undefined, the fitted curve is "
                          "not positive in channel 0 "}),
    [](const testing::TestParamInfo<UndefinedGoodness>& info) {
      return std::string(info.param.what);
    });

}  // namespace
}  // namespace kestor
