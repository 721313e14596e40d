// Posterior sampling as a user meets it: the command's numbers on its line, the report after the
// summary, the "posterior" of kestor.json, the chain file and the corner picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>


#include <filesystem>
#include <cstdint>
#include <sstream>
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

// The example samples 300 steps per walker after MIGRAD, HESSE and MINOS of two spectra with
// 2e5 counts each: the posterior is nearly normal and its 68 % intervals are MINOS's.
TEST(Posterior, ReportsIntervalsThatAgreeWithMinosAtHighCounts) {
  TempDir dir;
  std::filesystem::copy(test::sourcePath("examples/posterior"), dir.path());
  const test::CommandResult run = runKestor(dir.path(), "-b -j 2");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const json m = json::parse(readFile(dir / "kestor.json"))["members"][0];
  const json& p = m["posterior"];
  EXPECT_EQ(p["samples"], 300);
  EXPECT_EQ(p["walkers"], 32);
  EXPECT_EQ(p["seed"], 7);
  EXPECT_GT(p["acceptance"].get<double>(), 0.2);
  std::vector<std::string> names;
  for (const json& e : p["parameters"]) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"bcg(1)", "bcg(2)", "T0(1)", "T0(2)", "RFw1", "tau1", "I1", "tau2"}));
  ASSERT_EQ(p["derived"].size(), 2u);
  EXPECT_EQ(p["derived"][0]["name"], "I2");
  EXPECT_EQ(p["derived"][1]["name"], "tau_mean");
  for (const json* list : {&p["parameters"], &p["derived"]}) {
    for (const json& e : *list) {
      EXPECT_EQ(e.size(), 8u) << e;
      EXPECT_LT(e["lower95"].get<double>(), e["lower68"].get<double>()) << e;
      EXPECT_LT(e["lower68"].get<double>(), e["median"].get<double>()) << e;
      EXPECT_LT(e["median"].get<double>(), e["upper68"].get<double>()) << e;
      EXPECT_LT(e["upper68"].get<double>(), e["upper95"].get<double>()) << e;
      EXPECT_GE(e["tau"].get<double>(), 1.0) << e;
      EXPECT_NEAR(e["ess"].get<double>(), 32 * 300 / e["tau"].get<double>(), 1e-6) << e;
    }
  }
  // Each parameter's 68 % bounds against MINOS's, within a third of its half-width: with about 170
  // effective samples a bound scatters by a ninth of it.
  for (const json& e : p["parameters"]) {
    for (const json& q : m["parameters"]) {
      if (q["name"] != e["name"]) continue;
      const double value = q["value"], lower = value + q["minos_lower"].get<double>(),
                   upper = value + q["minos_upper"].get<double>();
      const double half = 0.5 * (upper - lower);
      EXPECT_NEAR(e["lower68"].get<double>(), lower, 0.35 * half) << e["name"];
      EXPECT_NEAR(e["upper68"].get<double>(), upper, 0.35 * half) << e["name"];
    }
  }
  // The last intensity is 100 % minus I1 in every sample: its quantiles mirror I1's.
  EXPECT_NEAR(p["derived"][0]["median"].get<double>(), 100.0 - p["parameters"][6]["median"].get<double>(), 1e-9);
  EXPECT_NEAR(p["derived"][0]["lower68"].get<double>(), 100.0 - p["parameters"][6]["upper68"].get<double>(), 1e-9);

  // After the summary, in the results file as on the console.
  const std::string results = readFile(dir / "kestor.res");
  const std::size_t summary = results.find("summary of the fit");
  const std::size_t posterior = results.find("posterior (MCMC): 32 walkers, 300 samples each after a burn-in of ");
  ASSERT_NE(posterior, std::string::npos);
  EXPECT_LT(summary, posterior);
  EXPECT_NE(run.output.find("posterior (MCMC): 32 walkers"), std::string::npos);
  EXPECT_NE(readFile(dir / "kestor.cnt").find("#commands\nMIGRAD\nHESSE\nMINOS\nMCMC 300 7\n"), std::string::npos);

  // The chain: a header of report names, every thin-th step of every walker.
  std::istringstream chain(readFile(dir / "kestor.chain.csv"));
  std::string header, row;
  std::getline(chain, header);
  EXPECT_EQ(header, "step,walker,objective,bcg(1),bcg(2),T0(1),T0(2),RFw1,tau1,I1,tau2,I2,tau_mean");
  int rows = 0;
  double smallest = 1e300;
  while (std::getline(chain, row)) {
    ++rows;
    smallest = std::min(smallest, std::stod(row.substr(row.find(',', row.find(',') + 1) + 1)));
  }
  EXPECT_GT(rows, 0);
  EXPECT_EQ(rows % 32, 0);
  // No sample lies below the minimum.
  EXPECT_GE(smallest, m["fcn"].get<double>() - 1e-6);

  // The PNG's header: its signature, then the width and height of its IHDR chunk, big-endian.
  const std::string png = readFile(dir / "kestor.corner.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  const auto bigEndian = [&png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  EXPECT_EQ(bigEndian(16), bigEndian(20));  // square
  EXPECT_GT(bigEndian(16), 1000u);
  EXPECT_EQ(readFile(dir / "kestor.corner.pdf").substr(0, 5), "%PDF-");
}

// Without MCMC there is no posterior and no chain file.
TEST(Posterior, IsNullWithoutTheCommand) {
  TempDir dir;
  std::filesystem::copy(test::sourcePath("examples/two-spectra"), dir.path());
  withCommands(dir, "MIGRAD\n");
  ASSERT_EQ(runKestor(dir.path(), "-b").exitStatus, 0);
  EXPECT_TRUE(json::parse(readFile(dir / "kestor.json"))["members"][0]["posterior"].is_null());
  EXPECT_FALSE(std::filesystem::exists(dir / "kestor.chain.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "kestor.corner.png"));
}

// A short chain is said to be too short; the defaults stand without numbers.
TEST(Posterior, WarnsWhereTheChainIsTooShortToTrust) {
  TempDir dir;
  std::filesystem::copy(test::sourcePath("examples/two-spectra"), dir.path());
  withCommands(dir, "MIGRAD\nHESSE\nMCMC 20\n");
  const test::CommandResult run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const json m = json::parse(readFile(dir / "kestor.json"))["members"][0];
  EXPECT_EQ(m["posterior"]["seed"], 1);
  EXPECT_EQ(m["posterior"]["samples"], 20);
  bool warned = false;
  for (const json& w : m["warnings"]) warned |= w.get<std::string>().find("too short to trust") != std::string::npos;
  EXPECT_TRUE(warned) << m["warnings"];
  EXPECT_NE(readFile(dir / "kestor.res").find("warning: posterior: the chain of 20 steps"), std::string::npos);
}

TEST(Posterior, NumbersOutsideTheirRangeAreErrors) {
  for (const char* numbers : {"5", "1000001", "many", "100 -1", "100 seven"}) {
    TempDir dir;
    std::filesystem::copy(test::sourcePath("examples/two-spectra"), dir.path());
    withCommands(dir, std::string("MIGRAD\nMCMC ") + numbers + "\n");
    const test::CommandResult run = runKestor(dir.path(), "-b");
    EXPECT_EQ(run.exitStatus, 1) << numbers;
    EXPECT_NE(run.errors.find("after MCMC"), std::string::npos) << numbers << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "kestor.res")) << numbers;
  }
}

}  // namespace
}  // namespace kestor
