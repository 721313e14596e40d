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

// Component curves of the sample: the independent or simple-trapping components, or for the diffusion
// trapping model its free-positron, dislocation and vacancy-cluster contributions.
inline int sampleCurveCount(const FitState& state) {
  return state.sampleModelType == DiffusionTrapping ? (state.sample.componentCount < 3 ? state.sample.componentCount : 3)
                                                    : state.sample.componentCount;
}

// All component curves, in curve-file column order: sample simple, sample complex, source simple,
// source complex.
inline int componentCurveCount(const FitState& state) {
  const int sampleComplex = state.sampleModelType == DiffusionTrapping ? 0 : state.sample.complexCount;
  return sampleCurveCount(state) + sampleComplex + state.source.componentCount +
         state.source.complexCount;
}

}  // namespace kestor
