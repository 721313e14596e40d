#include "app/member_fit.h"

#include "app/sequence.h"
#include "fit/background_t0.h"
#include "fit/parameter_table.h"
#include "input/control_head.h"
#include "input/spectrum_reader.h"
#include "minuit/TMinuit.h"

namespace kestor {
namespace {

// Stands in for the chi-square until the model evaluation is wired in.
void placeholderObjective(int&, double*, double& f, double*, int) { f = 0.0; }

void installObjective(TMinuit& minuit) {
  minuit.SetFCN(placeholderObjective);
  double up = 1.0;  // chi-square errors: a change of 1.0
  int ierflg = 0;
  minuit.mnexcm("SET ERR", &up, 1, ierflg);
}

}  // namespace

void fitMember(FitState& state, TMinuit& minuit, ControlReader& control) {
  const int member = state.sequenceMember;
  setMemberNames(state, member);
  if (member == 0) readSpectrumGeometry(state, control);
  readSpectra(state);
  installObjective(minuit);
  if (member == 0) {
    readBackgroundAndT0(state, minuit, control);
  } else {
    redefineAll(state, minuit);
  }
}

}  // namespace kestor
