// The columns of the component curves, in curve-file order: sample simple, sample complex, source
// simple, source complex. The curve files, the fitted curves and the plots all count them here.
#pragma once

#include "model/model_section.h"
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

// The sample's columns as its model names them, then the source's.
inline ComponentColumns componentColumns(const ModelRecords& model) {
  const SectionCurves sample = sampleSection(model).curves(model);
  const SectionCurves source = sourceSection.curves(model);
  return {sample.simple, sample.complex, source.simple, source.complex};
}

}  // namespace kestor
