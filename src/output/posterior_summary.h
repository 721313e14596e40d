// What a posterior chain says about every free parameter and every derived quantity of the summary:
// median, 68 % and 95 % central intervals (as bounds), the integrated autocorrelation time, the
// effective sample size and split R-hat; the warnings where the chain is too short to trust; the
// thinned chain as a CSV table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fit/minimiser_result.h"
#include "fit/posterior_sampling.h"
#include "output/derived_quantities.h"
#include "state/report_sink.h"

namespace kestor {

// A chain is trusted when it spans this many autocorrelation times and split R-hat is below the
// limit for every entry.
inline constexpr double posteriorLeastTaus = 50.0;
inline constexpr double posteriorMostRhat = 1.01;

struct PosteriorEntry {
  std::string name;  // the report name: "tau1", "I2(1)"
  double best = 0.0;  // the value at the minimum
  double median = 0.0;
  double lower68 = 0.0, upper68 = 0.0;
  double lower95 = 0.0, upper95 = 0.0;
  double tau = 1.0;  // steps
  double ess = 0.0;  // walkers * steps / tau
  double rhat = 1.0;
  bool hasMinos = false;  // the MINOS interval as bounds
  double minosLower = 0.0, minosUpper = 0.0;
};

struct PosteriorSummary {
  int samples = 0;  // kept steps per walker
  int walkers = 0;
  int burnIn = 0;
  bool burnInCut = false;
  std::uint64_t seed = 0;
  double acceptance = 0.0;
  long evaluations = 0;
  int thin = 1;  // every thin-th step in the chain file
  std::vector<PosteriorEntry> parameters;  // free parameters, internal order
  std::vector<PosteriorEntry> derived;
  std::vector<std::string> warnings;
  // Every kept sample as columns: the parameters, then the derived quantities; [column][step * walkers + walker].
  std::vector<std::vector<double>> columns;
  std::vector<double> objective;  // [step * walkers + walker]
};

// `result` is the fit the chain started from; `layout` gives the derived quantities of its summary.
PosteriorSummary summarisePosterior(const PosteriorChain& chain, const MinimiserResult& result,
                                    const DerivedLayout& layout);

// The lines after the fit's summary, to the console and the results file.
void printPosterior(ReportSink& out, const PosteriorSummary& posterior);

// kestor.chain.csv: step, walker, objective and every column by report name, every thin-th kept step.
std::string posteriorChainCsv(const PosteriorSummary& posterior);

}  // namespace kestor
