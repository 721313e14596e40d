// MIGRAD from many starts: each start minimises a silent copy of the state, side by side; the state
// takes the best copy's point and minimum, so HESSE and MINOS after it work there.
#include <exception>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// MIGRADs one start may take, each with the call limit of one command.
constexpr int kMultistartRounds = 4;

// `trial` is a copy of the state.
StartOutcome minimiseFrom(Core& trial, const std::vector<double>& start) {
  trial.out.stream = nullptr;
  trial.out.warningsOn = false;
  trial.settings.printLevel = -1;
  const int n = trial.table.n();
  Eigen::VectorXd x(n);
  for (int i = 0; i < n; ++i) {
    double value = start[static_cast<std::size_t>(i)];
    x[i] = trial.toInternal(trial.table.freeExt[i], value, false);
  }
  trial.minimum.x = x;
  trial.storeInternal(x);
  trial.fullReset();
  trial.counters.nfcn = 0;
  StartOutcome outcome;
  try {
    // A far start often spends MIGRAD's call limit before it arrives: go on from where it stopped
    // while that still gains, as one would by hand.
    for (int round = 0; round < kMultistartRounds && !outcome.converged; ++round) {
      const double before = trial.minimum.amin;
      trial.counters.maxcalls = 200 + 100 * n + 5 * n * n;
      trial.counters.epsi = 0.1 * trial.settings.up;
      outcome.converged = runMigrad(trial);
      if (round > 0 && !(trial.minimum.amin < before)) break;
    }
  } catch (const std::exception&) {
    outcome.failed = true;
  }
  outcome.fmin = trial.minimum.amin;
  outcome.edm = trial.minimum.edm;
  outcome.calls = trial.counters.nfcn;
  for (int i = 0; i < n; ++i) outcome.values.push_back(trial.table.ext(i).value);
  return outcome;
}

}  // namespace

std::vector<StartOutcome> runMultistart(Core& c, const std::vector<std::vector<double>>& starts) {
  const int count = static_cast<int>(starts.size());
  std::vector<Core> trials(static_cast<std::size_t>(count), c);
  std::vector<StartOutcome> outcomes(static_cast<std::size_t>(count));
  c.objective.tasks.forEach(count, [&](int k) {
    const auto i = static_cast<std::size_t>(k);
    outcomes[i] = minimiseFrom(trials[i], starts[i]);
  });
  // The lowest converged minimum, the earliest start on a tie, so that any thread count agrees.
  int best = -1;
  for (int pass = 0; pass < 2 && best < 0; ++pass) {
    for (int k = 0; k < count; ++k) {
      const StartOutcome& o = outcomes[static_cast<std::size_t>(k)];
      if (o.failed || (pass == 0 && !o.converged)) continue;
      if (best < 0 || o.fmin < outcomes[static_cast<std::size_t>(best)].fmin) best = k;
    }
  }
  int calls = 0;
  for (const StartOutcome& o : outcomes) calls += o.calls;
  if (best >= 0) {
    const Core& chosen = trials[static_cast<std::size_t>(best)];
    for (std::size_t e = 0; e < c.table.params.size(); ++e) c.table.params[e].value = chosen.table.params[e].value;
    c.minimum = chosen.minimum;
    c.clearMinosErrors();
  }
  c.counters.nfcn += calls;
  return outcomes;
}

double refreshMinimum(Core& c) {
  if (c.table.highestDefined == 0) return c.minimum.amin;
  c.storeInternal(c.minimum.x);
  c.minimum.amin = c.evaluator()(c.minimum.x);
  c.minimum.edm = kBigEdm;
  return c.minimum.amin;
}

}  // namespace kestor::minuit
