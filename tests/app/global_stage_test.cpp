// What the commands leave a member with: the global stage from a poor start, a member that was
// never minimised, and a switch of the objective between minimisations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

using nlohmann::json;
using test::readFile;
using test::runKestor;
using test::TempDir;
using test::writeFile;

void withCommands(const TempDir& dir, const std::string& commands) {
  test::replaceCommands(dir / "kestor.ini", commands);
}

using test::copyExample;

json member(const TempDir& dir) { return json::parse(readFile(dir / "kestor.json"))["members"][0]; }

// From the example's poor start MIGRAD alone fails far above the best minimum; the global stage
// reaches it, says so, and HESSE works there.
TEST(GlobalStage, FromAPoorStartReachesTheBestMinimum) {
  TempDir alone;
  copyExample(alone, "multistart");
  withCommands(alone, "MIGRAD\nHESSE\n");
  const test::CommandResult local = runKestor(alone.path(), "-b");
  EXPECT_EQ(local.exitStatus, 2);
  const double localMinimum = member(alone)["fcn"];

  TempDir dir;
  copyExample(dir, "multistart");
  const test::CommandResult run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const json m = member(dir);
  EXPECT_EQ(m["status"], "ok");
  EXPECT_EQ(m["covariance_status"], 3);
  const double best = m["fcn"];
  EXPECT_LT(best, localMinimum - 100.0);
  const json& stage = m["multistart"];
  EXPECT_EQ(stage["starts"], 16);
  EXPECT_GE(stage["reached_best"].get<int>(), 3);
  EXPECT_NEAR(stage["minima"][0]["fcn"].get<double>(), best, 1e-3);
  // Background, T0, RF width, three lifetimes, two intensities.
  EXPECT_EQ(stage["minima"][0]["parameters"].size(), 8u);
  // The truth of the example's spectrum: 0.16, 0.40 and 1.5 ns.
  for (const json& p : m["parameters"]) {
    if (p["name"] == "tau1") {
      EXPECT_NEAR(p["value"].get<double>(), 0.16, 0.01);
    } else if (p["name"] == "tau3") {
      EXPECT_NEAR(p["value"].get<double>(), 1.5, 0.05);
    }
  }
  const std::string results = readFile(dir / "kestor.res");
  EXPECT_NE(results.find("MULTISTART 16\nmultistart: 16 starts, "), std::string::npos);
  EXPECT_NE(results.find("  minimum 1: "), std::string::npos);
  // The continuation file repeats the command with its count, and reads back.
  EXPECT_NE(readFile(dir / "kestor.cnt").find("#commands\nMULTISTART 16\nMIGRAD\nHESSE\n"), std::string::npos);
}

TEST(GlobalStage, ACountOutsideItsRangeIsAnError) {
  for (const char* count : {"0", "-3", "10001", "many"}) {
    TempDir dir;
    copyExample(dir, "multistart");
    withCommands(dir, std::string("MULTISTART ") + count + "\nMIGRAD\n");
    const test::CommandResult run = runKestor(dir.path(), "-b");
    EXPECT_EQ(run.exitStatus, 1) << count;
    EXPECT_NE(run.errors.find("kestor.ini:32: "), std::string::npos) << count << run.errors;
    EXPECT_NE(run.errors.find("number of starts after MULTISTART"), std::string::npos) << count << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "kestor.res")) << count;
  }
}

// No minimisation: the minimum is the objective at the start values, which the goodness-of-fit
// sums give too; EDM, errors and correlations are absent.
TEST(NotFitted, AMemberWithoutAMinimisationSaysSo) {
  for (const char* commands : {"", "SHOW PAR\n", "POISSON\n"}) {
    TempDir dir;
    copyExample(dir, "two-spectra");
    withCommands(dir, commands);
    const test::CommandResult run = runKestor(dir.path(), "-b");
    EXPECT_EQ(run.exitStatus, 0) << commands << run.errors;
    const json m = member(dir);
    EXPECT_EQ(m["status"], "not fitted") << commands;
    EXPECT_TRUE(m["edm"].is_null());
    EXPECT_TRUE(m["covariance_status"].is_null());
    EXPECT_TRUE(m["correlation"].is_null());
    for (const json& p : m["parameters"]) EXPECT_TRUE(p["error"].is_null()) << p["name"];
    double chi2 = 0.0;
    for (const json& s : m["spectra"]) chi2 += s["chi2_per_dof"].get<double>() * s["dof"].get<double>();
    EXPECT_NEAR(m["fcn"].get<double>(), chi2, 1e-9 * chi2) << commands;
    EXPECT_GT(m["fcn"].get<double>(), 1e4);  // the start values are far from the minimum
    const std::string results = readFile(dir / "kestor.res");
    EXPECT_NE(results.find("status: not fitted\nobjective at the start values: "), std::string::npos);
    EXPECT_EQ(results.find("-54321"), std::string::npos);
    EXPECT_EQ(results.find("correlation matrix"), std::string::npos);
    EXPECT_NE(readFile(dir / "kestor.csv").find(",not fitted\n"), std::string::npos);
  }
}

std::map<std::string, double> errorsOf(const json& m) {
  std::map<std::string, double> errors;
  for (const json& p : m["parameters"]) {
    if (!p["error"].is_null() && !p["fixed"].get<bool>()) errors[p["name"]] = p["error"];
  }
  return errors;
}

// A switch of the objective after a minimisation: MIGRAD and HESSE work with the new one, and give
// what a run with the new objective from the start gives.
TEST(ObjectiveSwitch, MinimisationAndErrorsFollowTheNewObjective) {
  TempDir direct;
  copyExample(direct, "two-spectra");
  withCommands(direct, "POISSON\nMIGRAD\nHESSE\n");
  ASSERT_EQ(runKestor(direct.path(), "-b").exitStatus, 0);
  const json reference = member(direct);

  for (const char* commands : {"MIGRAD\nPOISSON\nMIGRAD\nHESSE\n", "MIGRAD\nHESSE\nPOISSON\nMIGRAD\nHESSE\n"}) {
    TempDir dir;
    copyExample(dir, "two-spectra");
    withCommands(dir, commands);
    const test::CommandResult run = runKestor(dir.path(), "-b");
    EXPECT_EQ(run.exitStatus, 0) << commands << run.output;
    const json m = member(dir);
    EXPECT_EQ(m["status"], "ok") << commands;
    EXPECT_EQ(m["objective"], "poisson");
    EXPECT_NEAR(m["fcn"].get<double>(), reference["fcn"].get<double>(), 1e-3) << commands;
    const std::map<std::string, double> errors = errorsOf(m), expected = errorsOf(reference);
    ASSERT_EQ(errors.size(), expected.size());
    for (const auto& [name, error] : expected) EXPECT_NEAR(errors.at(name), error, 0.02 * error) << name;
    EXPECT_EQ(run.output.find("FAILS TO FIND IMPROVEMENT"), std::string::npos) << commands;
  }
}

}  // namespace
}  // namespace kestor
