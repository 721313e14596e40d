// Structured residuals: a good fit never draws the warning, a model that lacks a component or a
// resolution width fixed too narrow does, says where, and makes the status "poor fit".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "output/fit_warnings.h"
#include "output/residual_structure.h"
#include "test_support.h"

namespace kestor {
namespace {

const std::string cases = "tests/output/data/poor_fit/";

struct PoorFitCase {
  const char* control;  // in tests/output/data/poor_fit/, fitting spectra from its truth.ini
  const char* counts;
  int seed;
  const char* status;
  const char* suggestion;  // in the warning; empty: no structure warning
};

class PoorFit : public testing::TestWithParam<PoorFitCase> {};

TEST_P(PoorFit, StatusAndWarningFollowTheResiduals) {
  const PoorFitCase& c = GetParam();
  test::TempDir dir;
  std::string arguments = "'";
  arguments += test::sourcePath(cases + "truth.ini");
  arguments += "' --counts " + std::string(c.counts) + " --seed " + std::to_string(c.seed);
  ASSERT_EQ(test::runGenerator(dir.path(), arguments).exitStatus, 0);
  std::filesystem::copy_file(test::sourcePath(cases + c.control), dir / "kestor.ini");
  EXPECT_EQ(test::runKestor(dir.path(), "-b").exitStatus, 0);  // a poor fit is no failed run
  const std::string results = test::readFile(dir / "kestor.res");
  const auto json = nlohmann::json::parse(test::readFile(dir / "kestor.json"));
  const auto& member = json["members"][0];
  EXPECT_EQ(member["status"], c.status);
  EXPECT_NE(results.find(std::string("status: ") + c.status + "\n"), std::string::npos);
  EXPECT_NE(test::readFile(dir / "kestor.csv").find(std::string(",") + c.status + "\n"), std::string::npos);
  std::string structure;
  for (const auto& w : member["warnings"]) {
    if (w.get<std::string>().starts_with("the residuals of spectrum 1 ('spectrum.dat') are structured")) structure = w;
  }
  if (*c.suggestion == '\0') {
    EXPECT_EQ(structure, "");
  } else {
    EXPECT_NE(structure.find(c.suggestion), std::string::npos) << structure;
    EXPECT_NE(results.find("warning: " + structure + "\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, PoorFit,
    testing::Values(PoorFitCase{"good.ini", "1e6", 1, "ok", ""}, PoorFitCase{"good.ini", "3e6", 2, "ok", ""},
                    PoorFitCase{"good.ini", "1e5", 3, "ok", ""},
                    PoorFitCase{"one_lifetime.ini", "1e5", 3, "poor fit", "a component may be missing"},
                    PoorFitCase{"one_lifetime.ini", "1e6", 4, "poor fit", "a component may be missing"},
                    PoorFitCase{"narrow_rf.ini", "1e5", 3,  "poor fit",
                                "within a few resolution widths of the peak"},
                    PoorFitCase{"narrow_rf.ini", "1e6", 5, "poor fit", "resolution function"}));

// Independent residuals, Gaussian or from one count per channel, never pass the limits; the same
// residuals with a slow wave of four times their spread do.
TEST(ResidualStructure, LimitsSeparateNoiseFromAShape) {
  std::mt19937_64 random(7);
  for (int n : {20, 60, 400, 3000}) {
    int falseAlarms = 0, found = 0;
    for (int replica = 0; replica < 300; ++replica) {
      std::vector<double> noise, shaped;
      std::normal_distribution<double> gauss;
      std::poisson_distribution<int> poisson(1.0);
      for (int k = 0; k < n; ++k) {
        const double r = replica % 2 == 0 ? gauss(random) : poisson(random) - 1.0;
        noise.push_back(r);
        shaped.push_back(r + 4.0 * std::sin(6.0 * k / n * 3.14159265358979));
      }
      falseAlarms += residualsStructured(noise);
      found += residualsStructured(shaped);
    }
    EXPECT_EQ(falseAlarms, 0) << n;
    if (n >= 60) {
      EXPECT_EQ(found, 300) << n;  // 20 residuals show a shape less surely
    }
  }
  EXPECT_FALSE(residualsStructured(std::vector<double>(19, 1.0)));  // too few to say
}

// A spectrum of a peak on a flat background with a shape added near the peak or in the tail.
SpectrumData peakSpectrum(bool shapeAtPeak, bool shapeInTail) {
  SpectrumData spectrum;
  spectrum.fitFirst = 10;
  spectrum.fitLast = 600;
  spectrum.fitCurve.assign(601, 10.0);
  std::mt19937_64 random(11);
  std::normal_distribution<double> gauss;
  for (int j = 0; j <= 600; ++j) {
    const double x = j - 100.0;  // peak at channel 100, rising edge 4 channels to half height
    spectrum.fitCurve[j] += 1e4 * (x < 0 ? std::exp(-x * x / 23.0) : std::exp(-x / 8.0));
  }
  for (int j = spectrum.fitFirst; j < spectrum.fitLast; ++j) {
    double r = gauss(random);
    if (shapeAtPeak && std::abs(j - 100) < 20) r += 4.0 * std::sin((j - 100) / 6.0);
    if (shapeInTail && j > 200) r += 2.0 * std::sin((j - 200) / 40.0);
    spectrum.residuals.push_back(r);
  }
  return spectrum;
}

TEST(ResidualStructure, SaysWhereTheStructureLies) {
  const ResidualStructure none = residualStructure(peakSpectrum(false, false));
  EXPECT_FALSE(none.structured);
  EXPECT_LT(none.peakFirst, 90);
  EXPECT_GT(none.peakLast, 110);
  const ResidualStructure peak = residualStructure(peakSpectrum(true, false));
  EXPECT_TRUE(peak.structured && peak.nearPeak && !peak.inTail);
  const ResidualStructure tail = residualStructure(peakSpectrum(false, true));
  EXPECT_TRUE(tail.structured && tail.inTail && !tail.nearPeak);
  const std::vector<std::string> lines =
      residualStructureWarnings({peakSpectrum(true, false), peakSpectrum(false, false)}, {"a.dat", "b.dat"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("spectrum 1 ('a.dat')"), std::string::npos);
  EXPECT_NE(lines[0].find("the resolution function may be too narrow or a short component missing"),
            std::string::npos);
}

}  // namespace
}  // namespace kestor
