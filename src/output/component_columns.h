// The columns of the component curves, in curve-file order: sample simple, sample complex, source
// simple, source complex. The curve files, the fitted curves and the plots all count them here.
#pragma once

#include "state/model_records.h"

namespace kestor {

struct ComponentColumns {
  int sampleSimple = 0;
  int sampleComplex = 0;
  int sourceSimple = 0;
  int sourceComplex = 0;
  int sample() const { return sampleSimple + sampleComplex; }
  int total() const { return sample() + sourceSimple + sourceComplex; }
};

// The sample's columns are the independent or simple-trapping components, or for the diffusion
// trapping model its free-positron, dislocation and vacancy-cluster contributions (no complex ones).
inline ComponentColumns componentColumns(const ModelRecords& model) {
  ComponentColumns columns;
  const bool dtm = model.sampleModelType == DiffusionTrapping;
  columns.sampleSimple = dtm && model.sample.componentCount > 3 ? 3 : model.sample.componentCount;
  columns.sampleComplex = dtm ? 0 : model.sample.complexCount;
  columns.sourceSimple = model.source.componentCount;
  columns.sourceComplex = model.source.complexCount;
  return columns;
}

}  // namespace kestor
