// A small hand-made run record of two spectra for the drawing tests.
#pragma once

#include "image_checks.h"
#include "state/fit_state.h"

namespace kestor::test {

struct FixtureShape {
  int channelCount = 200;
  int fitFirst = 20;
  int fitLast = 180;
  int sampleComponents = 2;
  int sampleComplex = 0;
  int sourceComponents = 1;
  int sourceComplex = 0;
  int gaussians = 2;
};

// Spectra, initial model curves, component curves and the initial RF curve, as the run has them
// just before the initial drawing. `member` varies the data so sequence members differ.
FitState makeFitState(const FixtureShape& shape = {}, int member = 0);
// Turns the curves into the fitted ones: model over fitFirst ... fitLast-1, residuals and final RF.
void applyFit(FitState& state, int member = 0);

}  // namespace kestor::test
