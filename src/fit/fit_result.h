// What a member's fit ended in, read from the minimiser once after its commands: the minimiser's
// parameters, errors and covariance, the status the commands left, the objective and the counts.
// Every report, table, summary and file written after the fit reads this value, not the minimiser.
#pragma once

#include <string>

#include "fit/minimiser_result.h"
#include "state/parameters.h"
#include "state/run_control.h"

class TMinuit;

namespace kestor {

struct CommandOutcome;

// The status of a member whose run executed no command.
inline constexpr const char* previewStatus = "preview";

// The minimiser's own counts: constant parameters are neither free nor fixed.
struct FitCounts {
  int parameters = 0;  // free + fixed
  int free = 0;
  int fixed = 0;
};

struct FitResult {
  MinimiserResult minimiser;
  // "ok"; "failed" (`failure` names why); notFittedStatus (no command minimised: the minimum is
  // the objective at the start values); previewStatus (no command ran: the start values).
  std::string status = "ok";
  std::string failure;  // the text of the "fit failed:" line, empty if none
  ObjectiveKind objective = ObjectiveKind::Pearson;  // of the last command that evaluated it
  FitCounts counts;

  // Parameter k (0-based).
  const ParameterResult& parameter(int k) const { return minimiser.parameters.at(static_cast<std::size_t>(k)); }
  // Whether the errors, EDM and covariance describe a minimum.
  bool hasErrors() const { return status != previewStatus && status != notFittedStatus; }
};

// After the commands: parameters 0 .. parameterCount-1, judged by what the commands left and
// fitted with `objective`.
FitResult readFitResult(const TMinuit& minuit, int parameterCount, const CommandOutcome& commands,
                        ObjectiveKind objective);

// Before any command (a preview run): the start values; the errors the minimiser holds are its steps.
FitResult readStartResult(const TMinuit& minuit, int parameterCount);

// The fitted values and errors into the table's `fitted` and `error` columns, for the fitted curves.
void keepFittedValues(ParameterTable& table, const FitResult& result);

}  // namespace kestor
