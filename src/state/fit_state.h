// The records of a run: each member's data (the spectra, the parameter table, the model sections'
// records with the values of the last evaluation, and where its report goes), and the run's own
// configuration (the sequence, the commands, the threads, the objective in force). Below the
// program's run sequence every function takes a member's data, or the piece of it it uses.
#pragma once

#include <string>
#include <vector>

#include "state/model_records.h"
#include "state/parameters.h"
#include "state/report_sink.h"
#include "state/run_control.h"
#include "state/spectra.h"

namespace kestor {

struct MemberData : SpectrumSet, ModelRecords, EvaluationFields {
  ParameterTable parameters;
  ReportSink out;
  // What the fit pictures' legend says after the chi-square of a member that is not a good fit
  // ("fit failed", "not fitted", "poor fit"); empty for one that is.
  std::string fitNote;
  // What the control file says that is read another way than it may have been meant, with its line.
  std::vector<std::string> definitionWarnings;
  // The results each spectrum's publication figure lists, [spectrum][line]; empty before a fit.
  std::vector<std::vector<std::string>> figureResults;
  // A preview run's figures show the start model and its residuals (the fit curve and the residuals
  // then hold the start model's).
  bool startFigures = false;
};

// The run sequence's record: a member's data and the run's configuration.
struct FitState : MemberData, RunControl {};

}  // namespace kestor
