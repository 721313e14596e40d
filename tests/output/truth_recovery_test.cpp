// Fits of synthetic spectra from the program's own model: the truth comes back within the errors,
// and the errors are the spread of the fitted values over spectra that differ only in their noise.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fit_report.h"
#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::runKestor;
using test::TempDir;

struct TrueValue {
  int number;  // parameter number in the report
  const char* label;
  double value;
};

// Generates the spectra of `folder`/truth.ini and fits them with `folder`/kestor.ini.
std::map<int, test::ReportedParameter> fitSynthetic(const std::string& folder, const char* counts,
                                                   int seed) {
  TempDir dir;
  const std::string truth = test::sourcePath(folder + "truth.ini");
  std::string arguments = "'";
  arguments += truth;
  arguments += "' --counts " + std::string(counts) + " --seed " + std::to_string(seed);
  const test::CommandResult generated = test::runGenerator(dir.path(), arguments);
  EXPECT_EQ(generated.exitStatus, 0) << generated.errors;
  std::filesystem::copy_file(test::sourcePath(folder + "kestor.ini"), dir / "kestor.ini");
  const test::CommandResult run = runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 0) << "seed " << seed << ": " << run.errors;
  return test::reportedParameters(readFile(dir / "kestor.res"));
}

struct SyntheticCase {
  const char* what;
  const char* folder;
  const char* counts;
  int seed;
  std::vector<TrueValue> truth;  // the lifetimes and fitted intensities
};

class TruthRecovery : public testing::TestWithParam<SyntheticCase> {};

TEST_P(TruthRecovery, LifetimesAndIntensitiesLieWithinThreeSigma) {
  const SyntheticCase& c = GetParam();
  const auto fitted = fitSynthetic(c.folder, c.counts, c.seed);
  for (const TrueValue& truth : c.truth) {
    ASSERT_TRUE(fitted.contains(truth.number)) << truth.label;
    const test::ReportedParameter& p = fitted.at(truth.number);
    EXPECT_EQ(p.label, truth.label);
    EXPECT_GT(p.error, 0.0) << p.label;
    EXPECT_LT(std::fabs(p.value - truth.value), 3.0 * p.error)
        << p.label << " = " << p.value << " +/- " << p.error << ", truth " << truth.value;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WholeFit, TruthRecovery,
    testing::Values(
        // 3 million counts above 30 background counts per channel.
        SyntheticCase{"one_spectrum_three_components",
                      "tests/output/data/truth_three_components/",
                      "3e6",
                      11,
                      {{8, "tau1", 0.150},
                       {9, "I1", 55.0},
                       {10, "tau2", 0.420},
                       {11, "I2", 35.0},
                       {12, "tau3", 1.800}}},
        // 2 million counts each, above 15 and 45 background counts per channel.
        SyntheticCase{"two_spectra_two_components",
                      "tests/output/data/truth_two_spectra/",
                      "2e6",
                      12,
                      {{10, "tau1", 0.200}, {11, "I1", 60.0}, {12, "tau2", 0.500}}}),
    [](const testing::TestParamInfo<SyntheticCase>& info) { return std::string(info.param.what); });

// 50 spectra of 400 fitted channels; tools/pull_study.py runs the same study at any size.
// (With the source fixed, the derived I2 is 100 - Is - I1: its pull is that of I1.)
TEST(WholeFit, PullsOfLifetimesAndIntensitiesHaveUnitSpread) {
  const std::vector<TrueValue> truth = {{8, "tau1", 0.150}, {9, "I1", 70.0}, {10, "tau2", 0.450}};
  const int spectra = 50;
  std::vector<std::vector<double>> pulls(truth.size());
  for (int seed = 1; seed <= spectra; ++seed) {
    const auto fitted = fitSynthetic("tests/output/data/pull_study/", "1e6", seed);
    for (std::size_t i = 0; i < truth.size(); ++i) {
      ASSERT_TRUE(fitted.contains(truth[i].number)) << "seed " << seed;
      const test::ReportedParameter& p = fitted.at(truth[i].number);
      ASSERT_EQ(p.label, truth[i].label);
      ASSERT_GT(p.error, 0.0) << "seed " << seed;
      pulls[i].push_back((p.value - truth[i].value) / p.error);
    }
  }
  for (std::size_t i = 0; i < truth.size(); ++i) {
    double mean = 0.0;
    for (double pull : pulls[i]) mean += pull;
    mean /= spectra;
    double variance = 0.0;
    for (double pull : pulls[i]) variance += (pull - mean) * (pull - mean);
    const double deviation = std::sqrt(variance / (spectra - 1));
    EXPECT_LT(std::fabs(mean), 0.3) << truth[i].label;
    EXPECT_GT(deviation, 0.8) << truth[i].label;
    EXPECT_LT(deviation, 1.2) << truth[i].label;
    std::printf("%-5s mean pull %6.3f, standard deviation %5.3f\n", truth[i].label, mean, deviation);
  }
}

}  // namespace
}  // namespace kestor
