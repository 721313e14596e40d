// The Poisson likelihood at low counts (1 count per channel of background): Pearson's chi-square
// raises the fitted background by several of its errors, the likelihood does not. A handful of
// seeds; tools/pull_study.py --low runs hundreds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "fit_report.h"
#include "test_support.h"

namespace kestor {
namespace {

const std::string study = "tests/output/data/pull_study_low/";

struct Fit {
  std::map<int, test::ReportedParameter> parameters;
  std::string results;
  std::string json;
};

Fit fitLowCounts(int seed, bool poisson) {
  test::TempDir dir;
  // Appended piece by piece: GCC 12 warns (falsely) of overlapping copies in "'" + std::string.
  std::string arguments = "'";
  arguments += test::sourcePath(study + "truth.ini");
  arguments += "' --counts 3e5 --seed " + std::to_string(seed);
  const test::CommandResult generated = test::runGenerator(dir.path(), arguments);
  EXPECT_EQ(generated.exitStatus, 0) << generated.errors;
  std::string control = test::readFile(test::sourcePath(study + "kestor.ini"));
  if (poisson) control.replace(control.find("#commands\n"), 10, "#commands\nPOISSON\n");
  test::writeFile(dir / "kestor.ini", control);
  const test::CommandResult run = test::runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 0) << "seed " << seed << ": " << run.errors;
  const std::string results = test::readFile(dir / "kestor.res");
  return {test::reportedParameters(results), results, test::readFile(dir / "kestor.json")};
}

TEST(PoissonFit, BackgroundAndLifetimesUnbiasedWherePearsonIsNot) {
  constexpr int seeds = 6;
  double pearsonPull = 0.0;
  double poissonPull = 0.0;
  for (int seed = 1; seed <= seeds; ++seed) {
    const Fit pearson = fitLowCounts(seed, false);
    const Fit poisson = fitLowCounts(seed, true);
    // Stops before the at() calls below, which would throw if a failed run had reported no
    // parameters.
    ASSERT_TRUE(pearson.parameters.contains(1) && poisson.parameters.contains(10));
    // A pull is the deviation from the true value in units of the fitted error; the true
    // background is 1.0. Dividing each term by `seeds` makes the sum a mean: a background of 1.5
    // +/- 0.1 has pull 5 and adds 5/6.
    pearsonPull += (pearson.parameters.at(1).value - 1.0) / pearson.parameters.at(1).error / seeds;
    poissonPull += (poisson.parameters.at(1).value - 1.0) / poisson.parameters.at(1).error / seeds;
    // Parameters 8 and 10 are the lifetimes, paired with their true values. Each seed has to agree
    // within three of its own errors.
    for (const auto& [number, truth] : {std::pair{8, 0.15}, std::pair{10, 0.45}}) {
      const test::ReportedParameter& p = poisson.parameters.at(number);
      EXPECT_LT(std::fabs(p.value - truth), 3.0 * p.error) << p.label << " seed " << seed;
    }
    EXPECT_NE(poisson.results.find("MIGRAD\nobjective: Poisson likelihood ratio\n"), std::string::npos);
    EXPECT_NE(poisson.results.find("spectrum 1 likelihood-ratio chi2 (Poisson) per degrees of freedom: "),
              std::string::npos);
    // The Pearson report names no objective; only the JSON file states it for both kinds of fit.
    EXPECT_EQ(pearson.results.find("objective:"), std::string::npos);
    EXPECT_EQ(poisson.results.find("nan"), std::string::npos);
    EXPECT_NE(poisson.json.find("\"control_file\":\"kestor.ini\",\"objective\":\"poisson\""), std::string::npos);
    EXPECT_NE(pearson.json.find("\"objective\":\"pearson\""), std::string::npos);
  }
  // Over 400 seeds the mean pulls are +5.2 (Pearson) and -0.05 (Poisson), each +/- 0.05.
  EXPECT_GT(pearsonPull, 3.0);
  // Single pulls scatter by about 1, so the mean of six scatters by about 1/sqrt(6) = 0.41. The
  // limit 1.5 is more than three times that, and 3.0 lies about five times that below the expected
  // 5.2.
  EXPECT_LT(std::fabs(poissonPull), 1.5);
}

}  // namespace
}  // namespace kestor
