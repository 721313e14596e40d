// The one record of a run, composed of its owners' records: the spectra, the parameter table, the
// model sections' records with the values of the last evaluation, and the run control. Section
// entry points take the whole record; their helpers take the piece they use.
#pragma once

#include "state/model_records.h"
#include "state/parameters.h"
#include "state/report_sink.h"
#include "state/run_control.h"
#include "state/spectra.h"

namespace kestor {

struct FitState : SpectrumSet, ModelRecords, EvaluationFields, RunControl {
  ParameterTable parameters;
  ReportSink out;
};

}  // namespace kestor
