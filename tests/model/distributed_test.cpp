// Sample model 3: the log-normal average of the kernel against 30-digit quadrature, width 0 as the
// sharp component, the quadrature rules, and the report and continuation lines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/kernels.h"
#include "model/lognormal_quadrature.h"
#include "model/model_evaluator.h"
#include "model/model_sections.h"
#include "model_fixture.h"

namespace kestor {
namespace {

using test::ModelFixture;

constexpr double kFwhmOfSigma = 2.3548200450309493;

// Background 0 and T0 at channel 100 (2.5 ns), one Gaussian of standard deviation sigma, one
// distributed sample component of median m and width w.
std::string oneDistributedComponent(double m, double w, double sigma) {
  char text[512];
  std::snprintf(text, sizeof text,
                "1 bcg 0 0 0 0 1\n2 T0 100 0 0 0 1\n#RF\n3 1\n3 mu 0 0 0 0 1\n4 w %.17g 0 0 0 1\n"
                "#inverse spectrum\n5 Iinv 0 0 0 0 1\n#source\n0,0\n#sample\n3\n1,0\n"
                "6 tau1 %.17g 0 0 0 1\n7 wtau1 %.17g 0 0 0 1\n",
                sigma * kFwhmOfSigma, m, w);
  return text;
}

// The model over the net area: the distributed kernel of unit area at t = x - T0.
double distributedAt(ModelFixture& fx, double t) {
  ModelEvaluator(fx.state, fx.state.parameters.value.data(), 2.5 + t, {});
  return fx.state.modelValue[0] / (fx.state.spectra[0].totalCounts * 0.025);
}

struct ReferenceRow {
  double m, w, sigma, t, value;
};

// Written by tools/lognormal_reference.py (30-digit adaptive quadrature over ln tau).
std::vector<ReferenceRow> referenceRows() {
  std::ifstream in(test::sourcePath("tests/model/data/lognormal_reference.txt"));
  std::vector<ReferenceRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ReferenceRow row{};
    fields >> row.m >> row.w >> row.sigma >> row.t >> row.value;
    rows.push_back(row);
  }
  return rows;
}

// 1e-10 of the value wherever it exceeds 1e-6 of the distribution's largest value in the table (the
// far tail of a wide distribution, below that, is held to 1e-10 of that largest value).
TEST(DistributedModel, MatchesHighPrecisionQuadratureOverLnTau) {
  const std::vector<ReferenceRow> rows = referenceRows();
  ASSERT_GT(rows.size(), 400u);
  std::map<std::tuple<double, double, double>, double> peak;
  for (const ReferenceRow& r : rows) {
    double& top = peak[{r.m, r.w, r.sigma}];
    top = std::max(top, r.value);
  }
  for (const ReferenceRow& r : rows) {
    ModelFixture fx(1);
    fx.read(oneDistributedComponent(r.m, r.w, r.sigma));
    const double value = distributedAt(fx, r.t);
    const double top = peak[{r.m, r.w, r.sigma}];
    const double tolerance = r.value > 1e-6 * top ? 1e-10 * r.value : 1e-10 * top;
    EXPECT_NEAR(value, r.value, tolerance) << "m " << r.m << " w " << r.w << " sigma " << r.sigma << " t " << r.t;
  }
}

// Width 0 is the sharp component to the last bit, and a negative width the same law as its opposite.
TEST(DistributedModel, WidthZeroIsTheSharpComponentAndTheSignOfTheWidthDoesNotCount) {
  for (double t : {-0.3, 0.0, 0.2, 1.5, 6.0}) {
    ModelFixture sharp(1), zero(1), plus(1), minus(1);
    sharp.read("1 bcg 0 0 0 0 1\n2 T0 100 0 0 0 1\n#RF\n3 1\n3 mu 0 0 0 0 1\n4 w 0.25 0 0 0 1\n"
               "#inverse spectrum\n5 Iinv 0 0 0 0 1\n#source\n0,0\n#sample\n0\n1,0\n6 tau1 0.4 0 0 0 1\n");
    zero.read(oneDistributedComponent(0.4, 0.0, 0.25 / kFwhmOfSigma));
    plus.read(oneDistributedComponent(0.4, 0.3, 0.1));
    minus.read(oneDistributedComponent(0.4, -0.3, 0.1));
    EXPECT_EQ(distributedAt(zero, t), distributedAt(sharp, t)) << t;
    EXPECT_NEAR(distributedAt(minus, t), distributedAt(plus, t), 1e-14 * distributedAt(plus, t)) << t;
  }
}

// The rules integrate the even moments of the normal law exactly up to degree 2n - 1 and their
// weights sum to 1; the node count grows with the width.
TEST(DistributedModel, HermiteRulesIntegrateTheMomentsOfTheNormalLaw) {
  for (int n : {8, 24, 64, 160}) {
    const HermiteRule& rule = hermiteRule(n);
    ASSERT_EQ(rule.node.size(), static_cast<std::size_t>(n));
    // E[x^(2k)] for x normal of variance 1/2: (2k - 1)!! / 2^k.
    double expected = 1.0;
    for (int k = 0; 2 * k < std::min(n, 24); ++k) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += rule.weight[i] * std::pow(rule.node[i], 2 * k);
      EXPECT_NEAR(sum, expected, 1e-13 * expected) << "n " << n << " k " << k;
      expected *= (2 * k + 1) / 2.0;
    }
  }
  EXPECT_EQ(logNormalNodeCount(0.0), 8);
  EXPECT_LT(logNormalNodeCount(0.1), logNormalNodeCount(0.5));
  EXPECT_EQ(logNormalNodeCount(std::nan("")), 160);
  EXPECT_EQ(logNormalNodeCount(50.0), 160);
}

// The report names the model, every width line stands behind its lifetime, the last intensity is
// derived after the last width; the continuation file repeats the model number and the lines.
TEST(DistributedModel, ReportAndContinuationCarryTheWidths) {
  ModelFixture fx(1);
  fx.read("1 bcg 10 0 0 0 1\n2 T0 100 0 0 0 1\n#RF\n3 1\n3 mu 0 0 0 0 1\n4 w 0.25 0 0 0 1\n"
          "#inverse spectrum\n5 Iinv 0 0 0 0 1\n#source\n0,0\n#sample\n3\n2,0\n"
          "6 tau1 0.2 0.01 0.1 0.5 1\n7 wtau1 0 0 0 0 1\n8 I1 60 1 0 100 1\n9 tau2 1.5 0.1 0 0 1\n"
          "10 wtau2 0.3 0.01 0 2 1\n");
  fx.clearOutput();
  reportModelSections(fx.state, fx.result());
  const std::string report = fx.results.text();
  EXPECT_NE(report.find("sample model: independent 2 component(s) with log-normal lifetime distributions 0 "
                        "complex component(s) \n"),
            std::string::npos) << report;
  EXPECT_NE(report.find("    9 tau2         1.50000 +/-  0.10000\n   10 wtau2        0.30000 +/-  0.01000\n"
                        "      I2          40.00000\n"),
            std::string::npos) << report;
  const std::string continuation = fx.continuation.text();
  EXPECT_NE(continuation.find("#sample\n3\n2,0\n6 tau1   0.20000  0.01000  0.10000  0.50000   1\n"
                              "7 wtau1   0.00000  0.00000  0.00000  0.00000   1\n8 I1  60.00000"),
            std::string::npos) << continuation;
}

}  // namespace
}  // namespace kestor
