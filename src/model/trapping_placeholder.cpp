// Placeholder until the trapping models land.
#include "model/diffusion_trapping.h"
#include "model/simple_trapping.h"
#include "state/failure.h"

namespace kestor {

// The fail call is the whole body: no group is read and no field of the state is changed.
void readSimpleTrappingSection(FitState&, TMinuit&, ControlReader& reader) {
  reader.fail("the simple trapping model is not available yet");
}
// Takes nothing from the cursor, so its position stays as it was.
void unpackSimpleTrapping(FitState&, GroupCursor&) {}
void reportSimpleTrapping(FitState&, const TMinuit&) {}
void readDiffusionTrappingSection(FitState&, TMinuit&, ControlReader& reader) {
  reader.fail("the diffusion trapping model is not available yet");
}
void unpackDiffusionTrapping(FitState&, GroupCursor&) {}
void reportDiffusionTrapping(FitState&, const TMinuit&) {}
void printDtmDecomposition(FitState&) {}

}  // namespace kestor
