/*
 * Turns the minimiser's state into a FitResult after the commands, or before them for a preview,
 * and copies fitted values back into the parameter table. Both readers share one helper for the
 * numbers and counts and differ only in the status, failure and objective they set.
 */
#include "fit/fit_result.h"

#include "fit/minimiser_driver.h"
#include "minuit/TMinuit.h"

namespace kestor {

namespace {

FitResult readResult(const TMinuit& minuit, int parameterCount) {
  FitResult result;
  result.minimiser = readMinimiserResult(minuit, parameterCount);
  result.counts.parameters = minuit.GetNumPars();
  result.counts.free = minuit.GetNumFreePars();
  result.counts.fixed = minuit.GetNumFixedPars();
  return result;
}

}  // namespace

FitResult readFitResult(const TMinuit& minuit, int parameterCount, const CommandOutcome& commands,
                        ObjectiveKind objective) {
  FitResult result = readResult(minuit, parameterCount);
  result.failure = commands.failure;
  // A standing failure outranks a minimisation: a HESSE that fails on its own gives "failed", one
  // that succeeds on its own gives notFittedStatus.
  result.status = commands.failed() ? "failed" : commands.minimised ? "ok" : notFittedStatus;
  result.objective = objective;
  return result;
}

FitResult readStartResult(const TMinuit& minuit, int parameterCount) {
  FitResult result = readResult(minuit, parameterCount);
  result.status = previewStatus;
  return result;
}

void keepFittedValues(ParameterTable& table, const FitResult& result) {
  for (const ParameterResult& p : result.minimiser.parameters) {
    // Parameter numbers are 1-based while the table columns are 0-based, so number 1 goes to slot
    // 0.
    const auto k = static_cast<std::size_t>(p.number - 1);
    table.fitted[k] = p.value;
    table.error[k] = p.error;
  }
}

}  // namespace kestor
