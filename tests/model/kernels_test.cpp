#include "model/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "channel_reference.h"
#include "state/spectra.h"
#include "test_support.h"

namespace kestor {
namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;

struct ReferenceRow {
  double tau, sigma, t, value;
};

// Written by tools/kernel_reference.py (50-digit closed form, checked against quadrature).
std::vector<ReferenceRow> readReferenceTable() {
  // A file that cannot be opened gives no rows instead of an error, so callers must check for an
  // empty table before they loop, or their tests would pass without comparing anything.
  std::ifstream in(test::sourcePath("tests/model/data/kernel_reference.txt"));
  std::vector<ReferenceRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ReferenceRow row{};
    std::string value;  // read as text: values below the smallest double must become 0
    fields >> row.tau >> row.sigma >> row.t >> value;
    row.value = std::strtod(value.c_str(), nullptr);
    rows.push_back(row);
  }
  return rows;
}

double gaussianOfWeight(double weight, double t, double sigma) {
  return weight / (kSqrtTwoPi * sigma) * std::exp(-t * t / (2.0 * sigma * sigma));
}

TEST(Kernels, MatchReferenceTableToTwelveDigits) {
  const std::vector<ReferenceRow> rows = readReferenceTable();
  ASSERT_FALSE(rows.empty());
  double worst = 0.0;
  for (const ReferenceRow& row : rows) {
    const double left = ExpGaussLeft(row.t, 0.0, row.tau, row.sigma, 0.0);
    // Negating a double is exact, so the mirrored kernel at -t sees the same distance and must
    // agree to the last bit.
    const double right = ExpGaussRight(-row.t, 0.0, row.tau, row.sigma, 0.0);
    const std::string where = "tau " + std::to_string(row.tau) + " sigma " + std::to_string(row.sigma) +
                              " t " + std::to_string(row.t);
    ASSERT_FALSE(std::isnan(left)) << where;
    ASSERT_GE(left, 0.0) << where;
    EXPECT_EQ(left, right) << where;
    // Near the bottom of the double range numbers lose digits and a relative error means little,
    // so tiny references only require a tiny result.
    if (row.value > 1e-300) {
      const double error = std::fabs(left / row.value - 1.0);
      worst = std::max(worst, error);
      EXPECT_LT(error, 1e-12) << where << " kernel " << left << " reference " << row.value;
    } else {
      EXPECT_LE(left, 1e-300) << where;
    }
  }
  RecordProperty("worst_relative_error", std::to_string(worst));
}

// The old logarithmic form, with 1 - erf(z), was exactly 0 here although the peak is near.
// The batched kernel over the same table: the rows of one lifetime and width as one call (whole
// vectors and a remainder), ordinary and mirrored, and every row alone (a remainder only); on the
// 2-lane path and, where the processor has it, the 4-lane one.
void checkBatchedKernelAgainstReferenceTable(VectorPath path) {
  const std::vector<ReferenceRow> rows = readReferenceTable();
  ASSERT_FALSE(rows.empty());
  KernelWork work;
  work.path = path;
  constexpr double factor = 3.0;
  auto check = [&](const ReferenceRow& row, double value, const char* how) {
    const std::string where = std::string(how) + " tau " + std::to_string(row.tau) + " sigma " +
                              std::to_string(row.sigma) + " t " + std::to_string(row.t);
    ASSERT_FALSE(std::isnan(value)) << where;
    if (row.value > 1e-300) {
      EXPECT_LT(std::fabs(value / (factor * row.value) - 1.0), 1e-12) << where << " kernel " << value;
    } else {
      EXPECT_LE(value, 1e-299) << where;
    }
  };
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t end = first;
    while (end < rows.size() && rows[end].tau == rows[first].tau && rows[end].sigma == rows[first].sigma) ++end;
    const KernelTerm term{factor, rows[first].tau, rows[first].sigma, 0.0, false};
    std::vector<double> x, mirroredX;
    for (std::size_t i = first; i < end; ++i) {
      x.push_back(rows[i].t);
      mirroredX.push_back(-rows[i].t);
    }
    const int n = static_cast<int>(x.size());
    std::vector<double> sum(n, 0.0), mirroredSum(n, 0.0);
    addKernelTerm(x.data(), n, 0.0, false, term, 0.0, work, sum.data());
    addKernelTerm(mirroredX.data(), n, 0.0, true, term, 0.0, work, mirroredSum.data());
    for (int i = 0; i < n; ++i) {
      check(rows[first + i], sum[i], "batch");
      check(rows[first + i], mirroredSum[i], "mirrored batch");
      double alone = 0.0;
      addKernelTerm(&x[i], 1, 0.0, false, term, 0.0, work, &alone);
      check(rows[first + i], alone, "alone");
    }
    first = end;
  }
}

TEST(Kernels, BatchedKernelMatchesReferenceTableToTwelveDigits) {
  checkBatchedKernelAgainstReferenceTable(detectedVectorPath());
}

TEST(Kernels, BatchedKernelOnTheTwoLanePathMatchesReferenceTableToTwelveDigits) {
  // Forces the narrow path even where the detected one is wider; otherwise such a machine would
  // leave it unchecked against the table.
  checkBatchedKernelAgainstReferenceTable(VectorPath::Sse2);
}

// A channel's value does not depend on its neighbours: channels in ascending, descending and
// shuffled order (one run per region, the regions reversed, runs of one channel) give the same
// bits, on every path, ordinary and mirrored, with and without a negligible.
TEST(Kernels, BatchedKernelGivesEveryChannelTheSameBitsInAnyOrder) {
  std::vector<double> ascending;
  for (int j = 0; j < 997; ++j) ascending.push_back(-4.0 + 0.0125 * j);
  std::vector<int> order(ascending.size());
  for (std::size_t j = 0; j < order.size(); ++j) order[j] = static_cast<int>(j);
  const std::vector<int> descending(order.rbegin(), order.rend());
  std::vector<int> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  const std::vector<int>* permutations[] = {&descending, &shuffled};
  const KernelTerm terms[] = {{3.0e4, 0.4, 0.1, 0.02, false}, {-2.0, 0.011, 0.5, 0.0, false}, {1.0, 2.5, 0.25, -0.1, false}};
  std::vector<VectorPath> paths = {VectorPath::Sse2};
  if (detectedVectorPath() == VectorPath::Avx2) paths.push_back(VectorPath::Avx2);
  for (VectorPath path : paths) {
    KernelWork work;
    work.path = path;
    for (const KernelTerm& term : terms) {
      for (bool mirrored : {false, true}) {
        for (double negligible : {0.0, 1e-12}) {
          const int n = static_cast<int>(ascending.size());
          std::vector<double> reference(n, 1.0);
          addKernelTerm(ascending.data(), n, 0.3, mirrored, term, negligible, work, reference.data());
          for (const std::vector<int>* permutation : permutations) {
            std::vector<double> x(n), sum(n, 1.0);
            for (int j = 0; j < n; ++j) x[j] = ascending[(*permutation)[j]];
            addKernelTerm(x.data(), n, 0.3, mirrored, term, negligible, work, sum.data());
            for (int j = 0; j < n; ++j) {
              ASSERT_EQ(std::bit_cast<std::uint64_t>(sum[j]),
                        std::bit_cast<std::uint64_t>(reference[(*permutation)[j]]))
                  << "tau " << term.tau << " mirrored " << mirrored << " x " << x[j];
            }
          }
        }
      }
      // Early, late, early again: two region changes that do not make three runs.
      const double x[] = {0.0, 0.6, 0.1, 0.05};
      double together[4] = {1.0, 1.0, 1.0, 1.0};
      addKernelTerm(x, 4, 0.3, false, term, 0.0, work, together);
      for (int j = 0; j < 4; ++j) {
        double alone = 1.0;
        addKernelTerm(&x[j], 1, 0.3, false, term, 0.0, work, &alone);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(together[j]), std::bit_cast<std::uint64_t>(alone)) << x[j];
      }
    }
  }
}

// Over consecutive channels the regions are found by bisection: every channel where erfc or erfcx
// is needed gets the batched kernel's bits, and the late side, a recurrence there, stays within a
// few ulps of its exponent's size. Channels from far before the peak to far along the tail, ordinary and
// mirrored, with and without a negligible, on every path; fitted ranges of one and two channels,
// and ranges that lie wholly in one region.
TEST(Kernels, ConsecutiveChannelsAgreeWithTheBatchedKernel) {
  struct Case {
    double tau, sigma, position, t0;
    int first, count;
  };
  constexpr double h = 0.0125;
  const Case cases[] = {
      {0.4, 0.1, 0.02, 2.5, 0, 1000},    {0.011, 0.5, 0.0, 2.5, 0, 1000},  {2.5, 0.25, -0.1, 2.5, 0, 1000},
      {0.16, 0.22, 0.03, 2.5, 59, 901}, {100.0, 0.05, 0.0, 1.0, 0, 1000}, {0.4, 0.1, 0.0, 2.5, 500, 1},
      {0.4, 0.1, 0.0, 2.5, 200, 2},     {0.4, 0.1, 0.0, 2.5, 600, 300},   {0.4, 0.1, 0.0, 2.5, 0, 100},
      {0.4, 0.1, 0.0, 2.5, 195, 10},
  };
  std::vector<VectorPath> paths = {VectorPath::Sse2};
  if (detectedVectorPath() == VectorPath::Avx2) paths.push_back(VectorPath::Avx2);
  std::vector<double> x;
  for (int j = 0; j < 1000; ++j) x.push_back(channelCentreTime(h, j));
  for (VectorPath path : paths) {
    KernelWork work;
    work.path = path;
    for (const Case& c : cases) {
      const KernelTerm term{3.0e4, c.tau, c.sigma, c.position, false};
      for (bool mirrored : {false, true}) {
        for (double negligible : {0.0, 1e-9}) {
          const double* at = x.data() + c.first;
          std::vector<double> batched(c.count, 0.0), channels(c.count, 0.0);
          addKernelTerm(at, c.count, c.t0, mirrored, term, negligible, work, batched.data());
          addKernelTermOnChannels(at, c.count, h, c.t0, mirrored, term, negligible, work, channels.data());
          for (int j = 0; j < c.count; ++j) {
            const double t = mirrored ? c.t0 - at[j] + c.position : at[j] - c.t0 + c.position;
            const double z = (c.sigma * c.sigma / c.tau - t) / (std::sqrt(2.0) * c.sigma);
            const std::string where = "tau " + std::to_string(c.tau) + " mirrored " + std::to_string(mirrored) +
                                      " negligible " + std::to_string(negligible) + " channel " +
                                      std::to_string(c.first + j);
            if (z > -5.99) {
              ASSERT_EQ(std::bit_cast<std::uint64_t>(channels[j]), std::bit_cast<std::uint64_t>(batched[j])) << where;
            } else {
              // Both round their exponent, anchor and table to a few ulps of its size.
              const double exponent = c.sigma * c.sigma / (2.0 * c.tau * c.tau) - t / c.tau;
              ASSERT_NEAR(channels[j], batched[j], 2e-15 * (1.0 + std::fabs(exponent)) * batched[j])
                  << where;
            }
          }
        }
      }
    }
  }
}

// Long spectra of 10000 channels of 5 ps, each term over all of them at once: the late side's
// recurrence runs over thousands of channels; the sampled channels include those on either side of
// every region bound.
TEST(Kernels, ConsecutiveChannelsMatchReferenceValuesToTwelveDigits) {
  const std::vector<test::ChannelReference> groups = test::readChannelReference();
  ASSERT_FALSE(groups.empty());
  std::vector<VectorPath> paths = {VectorPath::Sse2};
  if (detectedVectorPath() == VectorPath::Avx2) paths.push_back(VectorPath::Avx2);
  int checked = 0;
  for (VectorPath path : paths) {
    KernelWork work;
    work.path = path;
    for (const test::ChannelReference& group : groups) {
      if (group.kind != "centre") continue;
      std::vector<double> x, sum(group.channels, 0.0);
      for (int j = 0; j < group.channels; ++j) x.push_back(channelCentreTime(group.h, j));
      const KernelTerm term{1.0, group.tau, group.sigma, group.position, false};
      addKernelTermOnChannels(x.data(), group.channels, group.h, group.t0, group.mirrored, term, 0.0, work, sum.data());
      for (std::size_t i = 0; i < group.channel.size(); ++i) {
        const double value = sum[group.channel[i]];
        const double reference = group.value[i];
        const std::string where = "tau " + std::to_string(group.tau) + " sigma " + std::to_string(group.sigma) +
                                  " mirrored " + std::to_string(group.mirrored) + " channel " +
                                  std::to_string(group.channel[i]);
        if (reference > 1e-300) {
          EXPECT_LT(std::fabs(value / reference - 1.0), 1e-12)
              << where << " kernel " << value << " reference " << reference;
        } else {
          EXPECT_LE(value, 1e-299) << where;
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(Kernels, BatchedKernelLeavesOutOnlyValuesBelowTheNegligible) {
  KernelWork work;
  const KernelTerm term{1.0e5, 0.4, 0.1, 0.0, false};
  std::vector<double> x;
  for (int j = 0; j < 200; ++j) x.push_back(-3.0 + 0.02 * j);
  const int n = static_cast<int>(x.size());
  std::vector<double> all(n, 0.0), kept(n, 0.0);
  addKernelTerm(x.data(), n, 0.0, false, term, 0.0, work, all.data());
  constexpr double negligible = 1e-15;
  addKernelTerm(x.data(), n, 0.0, false, term, negligible, work, kept.data());
  int leftOut = 0;
  for (int j = 0; j < n; ++j) {
    if (kept[j] == 0.0 && all[j] != 0.0) {
      ++leftOut;
      EXPECT_LT(all[j], negligible) << x[j];
    } else {
      EXPECT_EQ(kept[j], all[j]) << x[j];
    }
  }
  EXPECT_GT(leftOut, 50);  // the channels far before the peak
}

TEST(Kernels, ShortLifetimeWithWideGaussianKeepsItsPeak) {
  // Here sigma^2 / (2 tau^2) is 50, so a factor exp(50) of about 5.2e21 meets erfc(sqrt(50)) of
  // about 1.5e-23. In double precision erf(sqrt(50)) rounds to 1, and a difference 1 - erf would
  // lose the whole product.
  const double atZero = ExpGaussLeft(0.0, 0.0, 0.01, 0.1, 0.0);
  EXPECT_GT(atZero, 1e-3);
  EXPECT_NEAR(atZero / 0.039506694101386002, 1.0, 1e-12);  // 0.5 exp(50) erfc(sqrt(50))
}

TEST(Kernels, LifetimeThresholdChoosesTheBranch) {
  const double sigma = 0.1;
  for (double t : {-0.3, -0.05, 0.0, 0.02, 0.2}) {
    EXPECT_EQ(ExpGaussLeft(t, 0.0, 0.0099, sigma, 0.0), gaussianOfWeight(0.0099, t, sigma)) << t;
    EXPECT_EQ(ExpGaussLeft(t, 0.0, 0.0099, sigma, 0.0), ExpGaussLeft(-t, 0.0, 0.0099, sigma, 0.0)) << t;
  }
  // tau = 0.01 is an exponential decay: more weight after time zero than before it.
  EXPECT_GT(ExpGaussLeft(0.05, 0.0, 0.01, sigma, 0.0), ExpGaussLeft(-0.05, 0.0, 0.01, sigma, 0.0));
  // The two branches lie close together at this point, about 0.0395 against 0.0399, so inequality
  // at t = 0 shows that 0.01 itself belongs to the decay branch.
  EXPECT_NE(ExpGaussLeft(0.0, 0.0, 0.01, sigma, 0.0), gaussianOfWeight(0.01, 0.0, sigma));
  // Zero and negative lifetimes take the Gaussian branch as they are.
  EXPECT_EQ(ExpGaussLeft(0.1, 0.0, 0.0, sigma, 0.0), 0.0);
  // A negative lifetime becomes a negative weight, so the value is about -0.484 here: -0.2 /
  // 0.25066 times exp(-0.5).
  EXPECT_EQ(ExpGaussLeft(0.1, 0.0, -0.2, sigma, 0.0), gaussianOfWeight(-0.2, 0.1, sigma));
}

struct AreaCase {
  double tau, sigma, from, to;  // the summed range of x - t0 in ns
};

// The kernel is not normalised to one: the integral of exp(-t / tau) is tau, and folding with a
// unit Gaussian keeps that area.
TEST(Kernels, IntegrateToTheLifetime) {
  const double t0 = 3.7;
  const double step = 0.001;
  const AreaCase cases[] = {
      {0.4, 0.1, -5.0, 10.0},   // the usual case
      {0.01, 0.3, -5.0, 5.0},   // short lifetime, wide Gaussian: the early side matters
      {0.011, 1.0, -12.0, 12.0},
      {0.0099, 0.1, -5.0, 5.0},  // Gaussian branch
      {2.0, 0.15, -5.0, 80.0},
  };
  for (const AreaCase& c : cases) {
    double sum = 0.0;
    // The quotient can fall just below a whole number, and truncating it would drop the last
    // sample. A range of 15 gives 15000 steps and 15001 samples.
    const int steps = static_cast<int>(std::lround((c.to - c.from) / step));
    for (int i = 0; i <= steps; ++i) sum += ExpGaussLeft(t0 + c.from + i * step, t0, c.tau, c.sigma, 0.0);
    // The tolerance is absolute up to tau = 1 and relative above it: 1e-6 for 0.4, 2e-6 for 2.0.
    EXPECT_NEAR(sum * step, c.tau, 1e-6 * std::max(1.0, c.tau)) << "tau " << c.tau << " sigma " << c.sigma;
  }
}

TEST(Kernels, MirrorIsReflectionAboutTimeZero) {
  const double t0 = 12.25;
  for (double tau : {0.005, 0.01, 0.4, 3.0}) {
    for (double p : {0.0, 0.05, -0.12}) {
      for (double d : {-3.0, -0.4, -0.05, 0.0, 0.03, 0.3, 2.5}) {
        const double right = ExpGaussRight(t0 + d, t0, tau, 0.1, p);
        const double left = ExpGaussLeft(t0 - d, t0, tau, 0.1, p);
        // Adding d to t0 and subtracting it may round differently, so this is a relative bound and
        // not exact equality.
        EXPECT_NEAR(right, left, 1e-12 * left) << "tau " << tau << " p " << p << " d " << d;
      }
    }
  }
}

TEST(Kernels, PositionShiftsLeftEarlierAndRightLater) {
  const double t0 = 5.0;
  const double shift = 0.05;
  for (double tau : {0.005, 0.4}) {
    // The step 0.0625 is a power of two, so x accumulates without rounding and takes exactly 40
    // values.
    for (double x = 4.0; x < 6.5; x += 0.0625) {
      const double left = ExpGaussLeft(x, t0, tau, 0.1, shift);
      // A positive position moves the left curve to smaller x and the right one to larger x: with
      // 0.05 their time zeros lie at 4.95 and 5.05.
      EXPECT_NEAR(left, ExpGaussLeft(x + shift, t0, tau, 0.1, 0.0), 1e-12 * left) << x;
      const double right = ExpGaussRight(x, t0, tau, 0.1, shift);
      EXPECT_NEAR(right, ExpGaussRight(x - shift, t0, tau, 0.1, 0.0), 1e-12 * right) << x;
    }
  }
}

TEST(Kernels, ShortLifetimePeaksOnTheSameSideAsTheDecay) {
  const double t0 = 5.0;
  const double p = 0.05;
  const double sigma = 0.1;
  // Any rounding left in x - t0 + p is so small that its exponential is exactly 1, which is why
  // equality can be demanded at the centre.
  EXPECT_EQ(ExpGaussLeft(t0 - p, t0, 0.005, sigma, p), 0.005 / (kSqrtTwoPi * sigma));
  EXPECT_NEAR(ExpGaussLeft(t0 - p + 0.07, t0, 0.005, sigma, p), ExpGaussLeft(t0 - p - 0.07, t0, 0.005, sigma, p),
              1e-15);
  // The tau = 0.01 decay peaks just after the Gaussian's centre, still before t0.
  double peakX = 0.0;
  double peak = -1.0;
  // Scans for the maximum in steps far smaller than the expected offset. The decay moves the mean
  // by tau, from 4.95 to 4.96, so the peak has to lie between the centre and t0.
  for (double x = t0 - 0.3; x < t0 + 0.3; x += 0.0005) {
    const double value = ExpGaussLeft(x, t0, 0.01, sigma, p);
    if (value > peak) peak = value, peakX = x;
  }
  EXPECT_GT(peakX, t0 - p);
  EXPECT_LT(peakX, t0);
}

TEST(Kernels, FarBeforeThePeakIsTinyNonNegativeAndRising) {
  const double farValue = ExpGaussLeft(-2.0, 0.0, 0.4, 0.1, 0.0);
  EXPECT_GE(farValue, 0.0);
  EXPECT_LT(farValue, 1e-80);
  for (double tau : {0.01, 0.4, 100.0}) {
    for (double sigma : {0.01, 0.1, 1.0}) {
      double previous = 0.0;
      for (double u = -1000.0; u <= -3.0; u += 0.25) {
        const double value = ExpGaussLeft(u * sigma, 0.0, tau, sigma, 0.0);
        ASSERT_FALSE(std::isnan(value)) << tau << " " << sigma << " " << u;
        // Equal neighbours are allowed because the tail underflows to 0 beyond roughly 38 sigma.
        // Starting previous at 0 also makes this check reject negative values.
        ASSERT_GE(value, previous) << tau << " " << sigma << " " << u;
        previous = value;
      }
    }
  }
  // Squaring 1e200 overflows to infinity, and the next line starts from an infinite argument. Both
  // must end at 0 and not at a NaN from inf - inf or 0 * inf.
  EXPECT_EQ(ExpGaussLeft(-1e200, 0.0, 0.4, 0.1, 0.0), 0.0);
  EXPECT_EQ(ExpGaussLeft(-HUGE_VAL, 0.0, 0.4, 0.1, 0.0), 0.0);
}

}  // namespace
}  // namespace kestor
