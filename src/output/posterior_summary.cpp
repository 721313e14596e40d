/*
 * Condenses a sampled chain into quantiles, convergence figures and warnings, then prints them or
 * writes the thinned chain as CSV. The samples are split into one column per sampled coordinate,
 * and the derived quantities are recomputed for each sample to give further columns. Every column
 * goes through the same summary step. Printing and the CSV work from the finished summary alone,
 * and the CSV relies on the columns having the order of the parameter entries followed by the
 * derived ones.
 */
#include "output/posterior_summary.h"

#include <algorithm>
#include <cmath>

#include "fit/chain_statistics.h"
#include "output/fit_summary.h"

namespace kestor {
namespace {

PosteriorEntry entryOf(const std::string& name, double best, const std::vector<double>& column, int steps,
                       int walkers) {
  PosteriorEntry e;
  e.name = name;
  e.best = best;
  // Only the copy is sorted: the autocorrelation time and R-hat below need the column in its
  // sampled order.
  std::vector<double> sorted = column;
  std::sort(sorted.begin(), sorted.end());
  e.median = sortedQuantile(sorted, 0.5);
  // The two fractions leave equal tails and enclose 0.841344746 - 0.158655254 = 0.682689492 of the
  // samples.
  e.lower68 = sortedQuantile(sorted, 0.158655254);
  e.upper68 = sortedQuantile(sorted, 0.841344746);
  e.lower95 = sortedQuantile(sorted, 0.025);
  e.upper95 = sortedQuantile(sorted, 0.975);
  // A column holds all walkers of one step before the next step: with 10 walkers, step 2 of walker
  // 3 (both from 0) is entry 23.
  const ChainCoordinate value = [&](int t, int w) { return column[static_cast<std::size_t>(t) * walkers + w]; };
  e.tau = integratedAutocorrelationTime(value, steps, walkers);
  // The effective sample size is the number of samples over all walkers divided by tau: 1000 steps
  // of 20 walkers with tau 40 count as 500.
  e.ess = static_cast<double>(steps) * walkers / e.tau;
  e.rhat = splitRhat(value, steps, walkers);
  return e;
}

}  // namespace

PosteriorSummary summarisePosterior(const PosteriorChain& chain, const MinimiserResult& result,
                                    const DerivedLayout& layout) {
  const SamplerRun& run = chain.run;
  PosteriorSummary p;
  p.samples = run.samples;
  p.walkers = run.walkers;
  p.burnIn = run.burnIn;
  p.burnInCut = run.burnInCut;
  p.seed = chain.seed;
  p.acceptance = run.acceptance;
  p.evaluations = run.evaluations;
  p.objective = run.objective;
  const std::size_t count = static_cast<std::size_t>(run.samples) * run.walkers;
  const int d = run.dimension;
  for (int j = 0; j < d; ++j) {
    std::vector<double> column(count);
    // The points are stored flat, one sample after another, with d coordinates each.
    for (std::size_t s = 0; s < count; ++s) column[s] = run.points[s * d + j];
    p.columns.push_back(std::move(column));
  }
  // The derived quantities of every sample, from the fit's result with the sample's values.
  std::vector<std::string> derivedNames;
  std::vector<double> derivedBest;
  // The fit's own result fixes the names, the order and the best values of the derived columns.
  for (const DerivedQuantity& q : derivedQuantities(layout, result)) {
    derivedNames.push_back(derivedLabel(q));
    derivedBest.push_back(q.value);
  }
  std::vector<std::vector<double>> derived(derivedNames.size(), std::vector<double>(count));
  if (!derivedNames.empty()) {
    // Starting from the fitted result keeps parameters that were not sampled at their fitted
    // values. The copy is reused because each sample overwrites the same entries.
    MinimiserResult sample = result;
    for (std::size_t s = 0; s < count; ++s) {
      for (int j = 0; j < d; ++j) {
        const int k = chain.parameters[static_cast<std::size_t>(j)];
        // A negative index marks a coordinate without a fit parameter, which therefore has no
        // place in the derived quantities.
        if (k >= 0) sample.parameters[static_cast<std::size_t>(k)].value = run.points[s * d + j];
      }
      const std::vector<DerivedQuantity> values = derivedQuantities(layout, sample);
      for (std::size_t q = 0; q < derived.size() && q < values.size(); ++q) derived[q][s] = values[q].value;
    }
  }
  for (int j = 0; j < d; ++j) {
    const int k = chain.parameters[static_cast<std::size_t>(j)];
    // Without a matching fit parameter the entry takes its name from the chain, and its best value
    // is NaN.
    const ParameterResult* fitted = k >= 0 && k < static_cast<int>(result.parameters.size())
                                        ? &result.parameters[static_cast<std::size_t>(k)]
                                        : nullptr;
    PosteriorEntry e = entryOf(fitted ? fitted->name : chain.names[static_cast<std::size_t>(j)],
                               fitted ? fitted->value : std::nan(""), p.columns[static_cast<std::size_t>(j)],
                               run.samples, run.walkers);
    if (fitted && fitted->hasMinos) {
      e.hasMinos = true;
      // MINOS errors are offsets from the fitted value and become interval ends here: 2.0 with a
      // lower error of -0.3 gives 1.7.
      e.minosLower = fitted->value + fitted->minosLower;
      e.minosUpper = fitted->value + fitted->minosUpper;
    }
    p.parameters.push_back(e);
  }
  for (std::size_t q = 0; q < derived.size(); ++q) {
    p.derived.push_back(entryOf(derivedNames[q], derivedBest[q], derived[q], run.samples, run.walkers));
    // The column is moved away, so this has to follow the summary that reads it. Derived columns
    // land behind the parameter columns, as the CSV head expects.
    p.columns.push_back(std::move(derived[q]));
  }

  double longestTau = 1.0;
  for (const PosteriorEntry& e : p.parameters) longestTau = std::max(longestTau, e.tau);
  // Keeps about two steps per autocorrelation time of the slowest parameter: a tau of 9 gives
  // every 4th step. Derived quantities do not count here, and the result is at least 1.
  p.thin = std::max(1, static_cast<int>(std::floor(longestTau / 2.0)));
  if (p.burnInCut) {
    p.warnings.push_back(formatText("posterior: the burn-in stopped after %d steps before it spanned 5 "
                                    "autocorrelation times", p.burnIn));
  }
  std::string shortOnes, unmixed;
  double largestRhat = 1.0;
  for (const std::vector<PosteriorEntry>* list : {&p.parameters, &p.derived}) {
    for (const PosteriorEntry& e : *list) {
      if (p.samples < posteriorLeastTaus * e.tau) shortOnes += (shortOnes.empty() ? "" : ", ") + e.name;
      // Written as a negation so that a NaN R-hat is reported too. Such a value stays out of the
      // largest one, which is 1 if no finite R-hat exceeds it.
      if (!(e.rhat < posteriorMostRhat)) {
        unmixed += (unmixed.empty() ? "" : ", ") + e.name;
        if (std::isfinite(e.rhat)) largestRhat = std::max(largestRhat, e.rhat);
      }
    }
  }
  if (!shortOnes.empty()) {
    p.warnings.push_back(formatText("posterior: the chain of %d steps spans fewer than %.0f autocorrelation "
                                    "times of %s: too short to trust, take more samples",
                                    p.samples, posteriorLeastTaus, shortOnes.c_str()));
  }
  if (!unmixed.empty()) {
    p.warnings.push_back(formatText("posterior: split R-hat of %s is %.3g or more (largest %.4g): the walkers "
                                    "disagree, take more samples",
                                    unmixed.c_str(), posteriorMostRhat, largestRhat));
  }
  return p;
}

namespace {

// The field widths match those of the head in printPosterior, so a change to one needs the other.
void printEntry(ReportSink& out, const PosteriorEntry& e) {
  std::string line = formatText("  %-15s %14.6g %14.6g %14.6g %14.6g %14.6g %8.1f %9.0f %7.4f", e.name.c_str(),
                                e.median, e.lower68, e.upper68, e.lower95, e.upper95, e.tau, e.ess, e.rhat);
  out.both("%s\n", line.c_str());
}

}  // namespace

void printPosterior(ReportSink& out, const PosteriorSummary& p) {
  out.both("\n");
  out.both("posterior (MCMC): %d walkers, %d samples each after a burn-in of %d steps, seed %llu\n", p.walkers,
           p.samples, p.burnIn, static_cast<unsigned long long>(p.seed));
  out.both("acceptance: %.3f  objective calls: %ld  chain file thinned by %d\n", p.acceptance, p.evaluations,
           p.thin);
  const char* head = "  %-15s %14s %14s %14s %14s %14s %8s %9s %7s\n";
  out.both(head, "name", "median", "lower 68%", "upper 68%", "lower 95%", "upper 95%", "tau", "ESS", "R-hat");
  for (const PosteriorEntry& e : p.parameters) printEntry(out, e);
  if (!p.derived.empty()) {
    out.both("derived quantities\n");
    for (const PosteriorEntry& e : p.derived) printEntry(out, e);
  }
  for (const std::string& warning : p.warnings) out.both("warning: %s\n", warning.c_str());
}

std::string posteriorChainCsv(const PosteriorSummary& p) {
  std::string text = "step,walker,objective";
  for (const std::vector<PosteriorEntry>* list : {&p.parameters, &p.derived}) {
    for (const PosteriorEntry& e : *list) text += "," + e.name;
  }
  text += "\n";
  // Takes the last step of each block of `thin` steps: 10 samples thinned by 4 give steps 4 and 8,
  // counted from 1, and the incomplete block at the end is left out.
  for (int t = p.thin - 1; t < p.samples; t += p.thin) {
    for (int w = 0; w < p.walkers; ++w) {
      const std::size_t s = static_cast<std::size_t>(t) * p.walkers + w;
      // 17 significant digits are enough to read back the same double.
      text += formatText("%d,%d,%.17g", t + 1, w + 1, p.objective[s]);
      for (const std::vector<double>& column : p.columns) text += formatText(",%.17g", column[s]);
      text += "\n";
    }
  }
  return text;
}

}  // namespace kestor
