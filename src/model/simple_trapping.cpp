/*
 * Turns the trapping parameters (a bulk lifetime, and a lifetime and trapping rate per defect)
 * into the lifetimes and intensities of ordinary decay components. The same decomposition serves
 * the start values, each unpacking during the fit and the final report. It needs the complete sum
 * of the trapping rates, and it adds to the intensity sum, so the usual order is clear, fill,
 * decompose. Component 0 comes from the bulk state and component k + 1 from defect k.
 */
#include "model/simple_trapping.h"

#include <string>

#include "fit/group_lines.h"
#include "model/model_section.h"

namespace kestor {
namespace {

// The kinetic solution of the trapping rate equations for spectrum s.
void decompose(const SimpleTrappingModel& stm, ComponentSet& sample, int s) {
  const int defects = sample.componentCount - 1;
  const double bulkRate = 1.0 / stm.tauB[s];
  const double trappingSum = stm.KDsum[s];
  // Trapping shortens the bulk lifetime. With tauB 0.2 ns, one defect of tauD 0.4 ns and KD 5 per
  // ns, the first lifetime is 1 / (5 + 5) = 0.1 ns.
  sample.lifetime[s][0] = 1.0 / (bulkRate + trappingSum);
  for (int k = 0; k < defects; ++k) {
    sample.lifetime[s][k + 1] = stm.tauD[s][k];
    // The divisor is the first component's decay rate minus the defect's, positive while tauD is
    // longer than lifetime[s][0]. In the same example the intensity is 5 / ((5 - 2.5) + 5) =
    // 0.667, which leaves 0.333 for component 0.
    sample.intensity[s][k + 1] = stm.KD[s][k] / ((bulkRate - 1.0 / stm.tauD[s][k]) + trappingSum);
    sample.intensitySum[s] += sample.intensity[s][k + 1];
  }
  sample.intensity[s][0] = 1.0 - sample.intensitySum[s];
}

void decomposeAll(const SimpleTrappingModel& stm, ComponentSet& sample, int spectrumCount) {
  for (int s = 0; s < spectrumCount; ++s) decompose(stm, sample, s);
}

// Both sums are built with +=, so each new set of parameters must start from zero or the old rates
// and intensities would be counted again.
void clearSums(SimpleTrappingModel& stm, ComponentSet& sample, int spectrumCount) {
  for (int s = 0; s < spectrumCount; ++s) {
    sample.intensitySum[s] = 0.0;
    stm.KDsum[s] = 0.0;
  }
}

}  // namespace

void prepareSimpleTrapping(const SimpleTrappingModel& stm, ComponentSet& sample, int spectrumCount) {
  // Clears nothing: it uses KDsum as it stands and relies on intensitySum being zero, as
  // allocateModelArrays leaves it.
  decomposeAll(stm, sample, spectrumCount);
}

void unpackSimpleTrapping(SimpleTrappingModel& stm, ComponentSet& sample, GroupCursor& cursor,
                          int spectrumCount) {
  const int spectra = spectrumCount;
  const int defects = sample.componentCount - 1;
  clearSums(stm, sample, spectra);
  // The groups come as tauB, then tauD and KD for each defect; the report below follows the same
  // order.
  const GroupValues tauB = cursor.take();
  for (int s = 0; s < spectra; ++s) stm.tauB[s] = tauB[s];
  for (int k = 0; k < defects; ++k) {
    const GroupValues tauD = cursor.take();
    const GroupValues rate = cursor.take();
    for (int s = 0; s < spectra; ++s) {
      stm.tauD[s][k] = tauD[s];
      stm.KD[s][k] = rate[s];
      stm.KDsum[s] += rate[s];
    }
  }
  // Kept outside the defect loop because every intensity depends on the rates of all defects
  // through KDsum.
  decomposeAll(stm, sample, spectra);
}

int reportSimpleTrapping(MemberData& state, const FitResult& result, int k) {
  SimpleTrappingModel& stm = state.stm;
  ReportSink& out = state.out;
  const int n = state.sample.componentCount;

  out.both("sample model: STM with  %d positron states \n", n);
  out.both("\n");
  // The second number is a fixed 0, in the place where the independent model writes its count of
  // complex components.
  out.cont("%d,%d\n", n, 0);
  // The sums still hold the last unpacked parameters; they are rebuilt here from the fitted values
  // stored by the callbacks below.
  clearSums(stm, state.sample, state.spectrumCount);

  const GroupLineFormats tauB{"%5d tauB        %8.5lf +/- %8.5lf\n",
                              "%5d tauB(%d)        %8.5lf +/- %8.5lf\n",
                              "%d tauB  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"};
  // A defect lifetime's per-spectrum continuation line ends in " -1", one blank less than "%3d".
  const GroupLineFormats tauD{"%5d tauD%d       %8.5lf +/- %8.5lf\n",
                              "%5d tauD%d(%d)       %8.5lf +/- %8.5lf\n",
                              "%d tauD%d %8.5lf %8.5lf %8.5lf %8.5lf %3d\n",
                              true,
                              false,
                              "%d tauD%d %8.5lf %8.5lf %8.5lf %8.5lf -1\n"};
  const GroupLineFormats rate{"%5d KD%d         %8.5lf +/- %8.5lf\n",
                              "%5d KD%d(%d)         %8.5lf +/- %8.5lf\n",
                              "%d KD%d %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true};
  k = reportGroupKeeping(state, result, k, tauB, 0, [&](int s, double v) { stm.tauB[s] = v; });
  for (int d = 0; d < n - 1; ++d) {
    k = reportGroupKeeping(state, result, k, tauD, d + 1, [&](int s, double v) { stm.tauD[s][d] = v; });
    k = reportGroupKeeping(state, result, k, rate, d + 1, [&](int s, double v) {
      stm.KD[s][d] = v;
      stm.KDsum[s] += v;
    });
  }

  out.both("\n");
  out.both("lifetimes and intensities calculated from STM:\n");
  out.both("\n");
  // Has to follow the loop over the defects, which completes KDsum. The intensities come out as
  // fractions and are printed in percent.
  decomposeAll(stm, state.sample, state.spectrumCount);
  for (int c = 0; c < n; ++c) {
    out.both("tau%d = %8.5lf    I%d = %8.5lf\n", c + 1, state.sample.lifetime[0][c], c + 1,
             state.sample.intensity[0][c] * 100.0);
  }
  return k;
}

// Three positron states, one bulk and two defects, make 1 + 2 * 2 = 5 groups but only three
// curves, one per decay component.
const ModelSection simpleTrappingSection{
    // tauB, then tauD and KD of every defect state.
    [](const ModelRecords& model) { return 1 + 2 * (model.sample.componentCount - 1); },
    [](ModelRecords& model, EvaluationFields&, GroupCursor& cursor, int spectrumCount, ReportSink&) {
      unpackSimpleTrapping(model.stm, model.sample, cursor, spectrumCount);
    },
    reportSimpleTrapping,
    [](const ModelRecords& model) { return SectionCurves{model.sample.componentCount, 0}; },
};

}  // namespace kestor
