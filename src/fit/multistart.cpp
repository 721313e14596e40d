#include "fit/multistart.h"

#include <algorithm>
#include <cmath>

#include "fit/parameter_table.h"

namespace kestor {

double sameMinimumTolerance(double fcn) { return 1e-3 + 1e-9 * std::abs(fcn); }

namespace {

// Background and T0 are the first two groups: [t0First, t0End) are T0's parameters.
std::pair<int, int> t0Parameters(const ParameterTable& table, int spectrumCount) {
  const int t0First = table.parameterCount > 0 ? groupSize(table, 0, spectrumCount) : 0;
  const int t0End = t0First < table.parameterCount ? t0First + groupSize(table, t0First, spectrumCount) : t0First;
  return {t0First, t0End};
}

}  // namespace

StartSpace multistartSpace(const ParameterTable& table, int spectrumCount, const StartDesign& design,
                           const TMinuit& minuit) {
  const auto [t0First, t0End] = t0Parameters(table, spectrumCount);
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
    if (internal <= 0 || internal > static_cast<int>(space.ranges.size())) continue;
    internalOf[static_cast<std::size_t>(k)] = internal - 1;
    StartRange& range = space.ranges[static_cast<std::size_t>(internal - 1)];
    const bool isLifetime = lifetime[static_cast<std::size_t>(k)];
    if (upper > lower) {
      range = {lower, upper, isLifetime && lower > 0.0, true};
    } else if (isLifetime && value > 0.0) {
      range = {value / multistartLifetimeFactor, value * multistartLifetimeFactor, true};
    } else {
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

// The unique positive root of x^(d+1) = x + 1, whose powers give the sequence's step in each of d
// coordinates.
double generalisedGoldenRatio(int dimensions) {
  double x = 2.0;
  for (int i = 0; i < 60; ++i) x = std::pow(1.0 + x, 1.0 / (dimensions + 1));
  return x;
}

// u in (0, 1) mapped into the range, a hair inside it: a start right at a limit would leave the
// sine transformation without slope.
double inRange(const StartRange& range, double u) {
  const double v = 0.01 + 0.98 * u;
  if (range.logarithmic) return range.low * std::pow(range.high / range.low, v);
  return range.low + v * (range.high - range.low);
}

}  // namespace

std::vector<std::vector<double>> multistartPoints(const std::vector<double>& current, const StartSpace& space,
                                                  int count) {
  const std::size_t d = space.ranges.size();
  const double phi = generalisedGoldenRatio(std::max(static_cast<int>(d), 1));
  std::vector<double> alpha(d);
  for (std::size_t j = 0; j < d; ++j) alpha[j] = std::fmod(std::pow(1.0 / phi, static_cast<double>(j + 1)), 1.0);
  std::vector<std::vector<double>> points{current};
  for (int i = 1; i < count; ++i) {
    std::vector<double> u(d), point(d);
    for (std::size_t j = 0; j < d; ++j) u[j] = std::fmod(0.5 + i * alpha[j], 1.0);
    for (std::size_t j = 0; j < d; ++j) point[j] = inRange(space.ranges[j], u[j]);
    // m intensities of a set and the last one are the m + 1 spacings of m sorted uniform numbers: a
    // uniform point of the simplex. Each is then kept within its own limits.
    for (const std::vector<int>& set : space.intensitySets) {
      std::vector<double> cuts;
      for (int j : set) cuts.push_back(u[static_cast<std::size_t>(j)]);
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
  std::vector<const TMinuit::StartResult*> converged;
  for (const TMinuit::StartResult& r : results) {
    if (r.converged && !r.failed) converged.push_back(&r);
  }
  report.converged = static_cast<int>(converged.size());
  // Stable: among equal objectives the earlier start stands for its minimum.
  std::stable_sort(converged.begin(), converged.end(),
                   [](const auto* a, const auto* b) { return a->fmin < b->fmin; });
  for (const TMinuit::StartResult* r : converged) {
    if (report.minima.empty() || r->fmin - report.minima.back().fcn > sameMinimumTolerance(r->fmin)) {
      MultistartMinimum minimum;
      minimum.fcn = r->fmin;
      for (std::size_t i = 0; i < names.size() && i < r->values.size(); ++i) {
        minimum.parameters.emplace_back(names[i], r->values[i]);
      }
      report.minima.push_back(std::move(minimum));
    }
    ++report.minima.back().count;
  }
  if (!report.minima.empty()) report.reachedBest = report.minima.front().count;
  return report;
}

void printMultistart(const MultistartReport& report, ReportSink& out) {
  const int count = report.starts;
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
      if (!shown[i]) continue;
      if (listed++ == shownParameters) {
        line += " ...";
        break;
      }
      line += formatText(" %s %.6g", minimum.parameters[i].first.c_str(), minimum.parameters[i].second);
    }
    out.both("%s\n", line.c_str());
  }
  if (report.minima.size() > shownMinima) {
    out.both("  (%zu further minima in kestor.json)\n", report.minima.size() - shownMinima);
  }
}

}  // namespace kestor
