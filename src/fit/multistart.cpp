/*
 * Spreads start points over the free parameters, has the minimiser run from each and groups the
 * converged runs into distinct minima. runMultistart reads the current point, multistartSpace
 * gives each free parameter a range, and multistartPoints fills those ranges with a Latin
 * hypercube, treating complete intensity sets as points of a simplex. Ranges, points, names and
 * the shown flags are all indexed by the minimiser's internal order of free parameters, not by
 * table index. The seeds are constants, so the same inputs give the same starts. printMultistart
 * works from the finished report alone.
 */
#include "fit/multistart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fit/parameter_table.h"

namespace kestor {

// The absolute part rules for small objectives and the relative part for large ones: 0.001001 at
// 1000, 0.002 at a million.
double sameMinimumTolerance(double fcn) { return 1e-3 + 1e-9 * std::abs(fcn); }

namespace {

// Background and T0 are the first two groups: [t0First, t0End) are T0's parameters.
std::pair<int, int> t0Parameters(const ParameterTable& table, int spectrumCount) {
  // With 3 spectra, a per-spectrum background and a common T0 this gives [3, 4). An empty table or
  // one with a single group gives an empty range.
  const int t0First = table.parameterCount > 0 ? groupSize(table, 0, spectrumCount) : 0;
  const int t0End = t0First < table.parameterCount ? t0First + groupSize(table, t0First, spectrumCount) : t0First;
  return {t0First, t0End};
}

}  // namespace

StartSpace multistartSpace(const ParameterTable& table, int spectrumCount, const StartDesign& design,
                           const TMinuit& minuit) {
  const auto [t0First, t0End] = t0Parameters(table, spectrumCount);
  // Table index to 0-based internal index; -1 stays for a parameter that is not free, which the
  // intensity sets below rely on.
  std::vector<int> internalOf(static_cast<std::size_t>(table.parameterCount), -1);
  std::vector<bool> lifetime(static_cast<std::size_t>(table.parameterCount), false);
  for (int k : design.lifetimes) {
    if (k >= 0 && k < table.parameterCount) lifetime[static_cast<std::size_t>(k)] = true;
  }
  StartSpace space;
  space.ranges.resize(static_cast<std::size_t>(minuit.GetNumFreePars()));
  for (int k = 0; k < table.parameterCount; ++k) {
    std::string name;
    double value = 0, error = 0, lower = 0, upper = 0;
    int internal = 0;
    minuit.mnpout(k, name, value, error, lower, upper, internal);
    // The internal number is 1-based and not positive for a parameter that is not free; such a
    // parameter gets no range.
    if (internal <= 0 || internal > static_cast<int>(space.ranges.size())) continue;
    internalOf[static_cast<std::size_t>(k)] = internal - 1;
    StartRange& range = space.ranges[static_cast<std::size_t>(internal - 1)];
    const bool isLifetime = lifetime[static_cast<std::size_t>(k)];
    if (upper > lower) {
      // Logarithmic spacing divides by the lower limit, so a lifetime whose limit is 0 or less is
      // spread linearly.
      range = {lower, upper, isLifetime && lower > 0.0, true};
    } else if (isLifetime && value > 0.0) {
      // Symmetric in the logarithm: the middle of the range is the current value itself.
      range = {value / multistartLifetimeFactor, value * multistartLifetimeFactor, true};
    } else {
      // Value 10 with error 0.2 gives a half width of 5, so 5 to 15; value 0 with error 0.1 still
      // gets a half width of 1 from the error term.
      const double half = k >= t0First && k < t0End ? multistartT0HalfWidth
                                                     : std::max(0.5 * std::abs(value), 10.0 * std::abs(error));
      range = {value - half, value + half, false};
    }
  }
  for (const std::vector<int>& set : design.intensitySets) {
    std::vector<int> free;
    for (int k : set) {
      if (k >= 0 && k < table.parameterCount && internalOf[static_cast<std::size_t>(k)] >= 0) {
        free.push_back(internalOf[static_cast<std::size_t>(k)]);
      }
    }
    // A set with its intensities fixed but one is spread like any other parameter.
    if (free.size() >= 1 && free.size() == set.size()) space.intensitySets.push_back(free);
  }
  return space;
}

namespace {

// splitmix64: a fixed stream of pseudo-random numbers for the permutations, the same everywhere.
std::uint64_t nextRandom(std::uint64_t& state) {
  // The state advances by a constant and the output is mixed from a copy; the unsigned arithmetic
  // wraps modulo 2^64 by definition.
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// 0 .. count-1 in an order fixed by `seed` (Fisher-Yates).
std::vector<int> permutation(int count, std::uint64_t seed) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::uint64_t state = seed;
  for (int i = count - 1; i > 0; --i) {
    // The modulus is i + 1, so an element may also stay where it is; leaving that case out would
    // exclude some orders.
    const auto j = static_cast<int>(nextRandom(state) % static_cast<std::uint64_t>(i + 1));
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
  }
  return order;
}

// u in (0, 1) mapped into the range, a hair inside it: a start right at a limit would leave the
// sine transformation without slope.
double inRange(const StartRange& range, double u) {
  // v runs from 0.01 to 0.99. At u = 0.5 a linear range 0 to 10 gives 5, a logarithmic one 0.1 to
  // 10 gives 1.
  const double v = 0.01 + 0.98 * u;
  if (range.logarithmic) return range.low * std::pow(range.high / range.low, v);
  return range.low + v * (range.high - range.low);
}

}  // namespace

std::vector<std::vector<double>> multistartPoints(const std::vector<double>& current, const StartSpace& space,
                                                  int count) {
  const std::size_t d = space.ranges.size();
  // The current point takes one of the starts, the rest take one stratum each. The lower bound of
  // 1 keeps the permutation valid when count is 1, where only the current point is returned.
  const int strata = std::max(count - 1, 1);
  std::vector<std::vector<int>> stratumOf(d);
  // A different seed per parameter keeps the strata of different parameters from moving together,
  // while each parameter still visits every stratum once.
  for (std::size_t j = 0; j < d; ++j) stratumOf[j] = permutation(strata, 0x6b657374u + j);
  std::vector<std::vector<double>> points{current};
  for (int i = 1; i < count; ++i) {
    std::vector<double> u(d), point(d);
    // Strata are sampled at their centres: count 5 makes 4 strata with u = 0.125, 0.375, 0.625 and
    // 0.875.
    for (std::size_t j = 0; j < d; ++j) u[j] = (stratumOf[j][static_cast<std::size_t>(i - 1)] + 0.5) / strata;
    for (std::size_t j = 0; j < d; ++j) point[j] = inRange(space.ranges[j], u[j]);
    // m intensities of a set and the last one are the m + 1 spacings of m sorted uniform numbers: a
    // uniform point of the simplex. Each is then kept within its own limits.
    for (const std::vector<int>& set : space.intensitySets) {
      std::vector<double> cuts;
      for (int j : set) cuts.push_back(u[static_cast<std::size_t>(j)]);
      // Sorting makes the spacings non-negative; in exchange an intensity no longer keeps the
      // stratum of its own u.
      std::sort(cuts.begin(), cuts.end());
      double previous = 0.0;
      for (std::size_t m = 0; m < set.size(); ++m) {
        const StartRange& range = space.ranges[static_cast<std::size_t>(set[m])];
        // Every one of the m + 1 parts keeps a little: no start puts an intensity at 0.
        const double share = 100.0 * (0.02 / static_cast<double>(set.size() + 1) + 0.98 * (cuts[m] - previous));
        previous = cuts[m];
        const double margin = 0.01 * (range.high - range.low);
        point[static_cast<std::size_t>(set[m])] =
            range.limited ? std::clamp(share, range.low + margin, range.high - margin) : share;
      }
    }
    points.push_back(std::move(point));
  }
  return points;
}

MultistartReport runMultistart(TMinuit& minuit, const ParameterTable& table, int spectrumCount,
                               const StartDesign& design, int count) {
  std::vector<double> current(static_cast<std::size_t>(minuit.GetNumFreePars()));
  std::vector<std::string> names(current.size());
  // The console line leaves out background and T0, which every minimum has near the same values.
  MultistartReport report;
  std::vector<bool>& shown = report.shown;
  shown.resize(current.size());
  // T0's end index is where the parameters worth showing begin.
  const int firstShown = t0Parameters(table, spectrumCount).second;
  for (int k = 0; k < table.parameterCount; ++k) {
    std::string name;
    double value = 0, error = 0, lower = 0, upper = 0;
    int internal = 0;
    minuit.mnpout(k, name, value, error, lower, upper, internal);
    if (internal <= 0 || internal > static_cast<int>(current.size())) continue;
    current[static_cast<std::size_t>(internal - 1)] = value;
    names[static_cast<std::size_t>(internal - 1)] = name;
    shown[static_cast<std::size_t>(internal - 1)] = k >= firstShown;
  }
  const std::vector<std::vector<double>> points =
      multistartPoints(current, multistartSpace(table, spectrumCount, design, minuit), count);
  const std::vector<TMinuit::StartResult> results = minuit.Multistart(points);

  report.starts = count;
  // These point into results, which must stay alive and unchanged until the grouping below is
  // done.
  std::vector<const TMinuit::StartResult*> converged;
  for (const TMinuit::StartResult& r : results) {
    if (r.converged && !r.failed) converged.push_back(&r);
  }
  report.converged = static_cast<int>(converged.size());
  // Stable: among equal objectives the earlier start stands for its minimum.
  std::stable_sort(converged.begin(), converged.end(),
                   [](const auto* a, const auto* b) { return a->fmin < b->fmin; });
  for (const TMinuit::StartResult* r : converged) {
    // Each run is compared with the lowest one of the current group, not with its predecessor, so
    // close values cannot chain. Of 1000, 1000.0005 and 1000.0012 the second joins the first and
    // the third opens a new minimum. Only the objective decides, and the parameters kept are those
    // of the group's first run. The ascending sort is required for this.
    if (report.minima.empty() || r->fmin - report.minima.back().fcn > sameMinimumTolerance(r->fmin)) {
      MultistartMinimum minimum;
      minimum.fcn = r->fmin;
      for (std::size_t i = 0; i < names.size() && i < r->values.size(); ++i) {
        minimum.parameters.emplace_back(names[i], r->values[i]);
      }
      report.minima.push_back(std::move(minimum));
    }
    // Counts the run that opened the minimum as well as those that join it.
    ++report.minima.back().count;
  }
  if (!report.minima.empty()) report.reachedBest = report.minima.front().count;
  return report;
}

void printMultistart(const MultistartReport& report, ReportSink& out) {
  const int count = report.starts;
  // Must come before the summary line, which reads the first minimum.
  if (report.minima.empty()) {
    out.both("multistart: %d starts, none converged\n", count);
    return;
  }
  out.both("multistart: %d starts, %d converged, %d reached the lowest minimum %.6f\n", count, report.converged,
           report.reachedBest, report.minima.front().fcn);
  // The lowest few minima, each with the parameters that tell them apart.
  constexpr std::size_t shownMinima = 8;
  constexpr std::size_t shownParameters = 8;
  for (std::size_t m = 0; m < report.minima.size() && m < shownMinima; ++m) {
    const MultistartMinimum& minimum = report.minima[m];
    const std::vector<bool>& shown = report.shown;
    std::string line = formatText("  minimum %zu: %.6f  %d start%s:", m + 1, minimum.fcn, minimum.count,
                                  minimum.count == 1 ? "" : "s");
    std::size_t listed = 0;
    for (std::size_t i = 0; i < minimum.parameters.size(); ++i) {
      // The flags and the parameters share the internal order, so one index serves both.
      if (!shown[i]) continue;
      // The ellipsis appears only when a ninth shown parameter exists; exactly eight are listed
      // without it.
      if (listed++ == shownParameters) {
        line += " ...";
        break;
      }
      line += formatText(" %s %.6g", minimum.parameters[i].first.c_str(), minimum.parameters[i].second);
    }
    out.both("%s\n", line.c_str());
  }
  // With 10 minima, 8 are printed and this line reports 2.
  if (report.minima.size() > shownMinima) {
    out.both("  (%zu further minima in kestor.json)\n", report.minima.size() - shownMinima);
  }
}

}  // namespace kestor
