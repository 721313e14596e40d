// INTEGRATE on 50 ps channels drawn around their channel means: with it the resolution width comes
// out as drawn, without it wider by the channel's share; the word is executed by the program,
// announced, kept in the continuation file and the JSON, and CENTRE goes back. A few seeds;
// tools/pull_study.py --integrated-truth [--integrate] runs hundreds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit_report.h"
#include "test_support.h"

namespace kestor {
namespace {

const std::string study = "tests/output/data/wide_channels/";

struct Fit {
  std::map<int, test::ReportedParameter> parameters;
  std::string results, continuation, json;
};

Fit fitWideChannels(int seed, const std::string& words) {
  test::TempDir dir;
  std::string arguments = "'";
  arguments += test::sourcePath(study + "truth.ini");
  arguments += "' --counts 1e6 --channels integrated --seed " + std::to_string(seed);
  const test::CommandResult generated = test::runGenerator(dir.path(), arguments);
  EXPECT_EQ(generated.exitStatus, 0) << generated.errors;
  std::string control = test::readFile(test::sourcePath(study + "kestor.ini"));
  control.replace(control.find("#commands\n"), 10, "#commands\n" + words);
  test::writeFile(dir / "kestor.ini", control);
  const test::CommandResult run = test::runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 0) << "seed " << seed << ": " << run.errors;
  const std::string results = test::readFile(dir / "kestor.res");
  return {test::reportedParameters(results), results, test::readFile(dir / "kestor.cnt"),
          test::readFile(dir / "kestor.json")};
}

TEST(ChannelModel, IntegratedFitRecoversTheResolutionWidthTheCentreValuesWiden) {
  constexpr int seeds = 4;
  constexpr double truth = 0.2666;
  double centreShift = 0.0;
  for (int seed = 1; seed <= seeds; ++seed) {
    const Fit centre = fitWideChannels(seed, "");
    const Fit integrated = fitWideChannels(seed, "INTEGRATE\n");
    const test::ReportedParameter& width = integrated.parameters.at(4);
    EXPECT_LT(std::fabs(width.value - truth), 3.0 * width.error) << "seed " << seed;
    centreShift += (centre.parameters.at(4).value - truth) / seeds;
    EXPECT_NE(integrated.results.find("INTEGRATE\nMIGRAD\nmodel: mean over each channel\n"), std::string::npos);
    EXPECT_EQ(centre.results.find("model: value at each channel centre"), std::string::npos);
    EXPECT_NE(integrated.continuation.find("#commands\nINTEGRATE\nMIGRAD\n"), std::string::npos);
    EXPECT_NE(integrated.json.find("\"channel_model\":\"integrated\""), std::string::npos);
    EXPECT_EQ(centre.json.find("channel_model"), std::string::npos);
  }
  // sqrt(FWHM^2 + 2.355^2 h^2 / 12) - FWHM: 2.1 ps at 50 ps channels.
  EXPECT_NEAR(centreShift, 0.0021, 0.0007);
}

// CENTRE after INTEGRATE: the last minimisation fits the centre values, and the run reports them.
TEST(ChannelModel, CentreGoesBackToTheCentreValues) {
  const Fit back = fitWideChannels(1, "INTEGRATE\nMIGRAD\nCENTRE\n");
  const Fit centre = fitWideChannels(1, "");
  EXPECT_NE(back.results.find("CENTRE\nMIGRAD\nmodel: value at each channel centre\n"), std::string::npos);
  EXPECT_NEAR(back.parameters.at(4).value, centre.parameters.at(4).value, 0.1 * centre.parameters.at(4).error);
  EXPECT_EQ(back.json.find("channel_model"), std::string::npos);
}

}  // namespace
}  // namespace kestor
