// The diffusion trapping model of a fine-grained sample: grains, grain-boundary dislocations and
// vacancy clusters, decomposed by the component series into decay components.
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// The grain-boundary quantities of the start values, once the section is defined.
void prepareDiffusionTrapping(DiffusionTrappingModel& dtm, int spectrumCount);
// Takes the groups at the cursor; recomputes a spectrum's series only when its parameters changed
// (a series that cannot be computed is reported to `out`).
void unpackDiffusionTrapping(DiffusionTrappingModel& dtm, GroupCursor& cursor, int spectrumCount,
                             ReportSink& out);
// The decays of spectrum s, each (weight within the sample, lifetime), in summation order:
// free-positron components 1..kmax, dislocation, vacancy cluster. `selection`: 0 all,
// 1 free-positron components, 2 dislocation, 3 vacancy cluster, higher nothing.
// emit(intensity, lifetime) is called once per decay.
template <class Emit>
void forEachDtmDecay(const DiffusionTrappingModel& dtm, int s, int selection, Emit&& emit) {
  const DtmComponentSeries& series = dtm.series[s];
  if (selection == 0 || selection == 1) {
    for (int k = 0; k < series.kmax; ++k) emit(series.intensity[k], series.lifetime[k]);
  }
  if (selection == 0 || selection == 2) emit(series.dislocationIntensity, dtm.tauD[s]);
  if (selection == 0 || selection == 3) emit(series.vacancyIntensity, dtm.tauV[s]);
}
// Report and continuation lines of the groups starting at k, after the fit; returns the index
// after them.
int reportDiffusionTrapping(MemberData& state, const FitResult& result, int k);
// The decomposition listing before the fit, from the start values the reading stored.
void printDtmDecomposition(MemberData& state);

}  // namespace kestor
