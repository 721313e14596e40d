/*
 * Writes the lines of one parameter group after the fit and steps over groups in the flat
 * parameter table. Values and errors come from the fit result, while steps, limits and modes come
 * from the table. The index reportGroup returns is where the next group starts, so a caller can
 * chain calls in table order.
 */
#include "fit/group_lines.h"

#include "fit/parameter_table.h"

namespace kestor {

int reportGroup(MemberData& state, const FitResult& result, int k, const GroupLineFormats& formats,
                int number) {
  const ParameterTable& table = state.parameters;
  const bool common = table.mode[k] >= 1;
  // A common group holds one slot, otherwise one per spectrum: with 3 spectra and k = 4, the next
  // group starts at 5 or at 7.
  const int size = common ? 1 : state.spectrumCount;
  for (int s = 0; s < size; ++s) {
    const int i = k + s;
    const double fitted = result.parameter(i).value;
    const double error = result.parameter(i).error;
    if (common) {
      // The format is chosen at run time, so each branch must pass exactly the arguments its
      // format consumes, in the order listed at GroupLineFormats.
      if (formats.numbered && formats.commonShowsSpectrum) {
        state.out.both(formats.commonReport, i + 1, number, 1, fitted, error);
      } else if (formats.numbered) {
        state.out.both(formats.commonReport, i + 1, number, fitted, error);
      } else if (formats.commonShowsSpectrum) {
        state.out.both(formats.commonReport, i + 1, 1, fitted, error);
      } else {
        state.out.both(formats.commonReport, i + 1, fitted, error);
      }
    } else if (formats.numbered) {
      state.out.both(formats.perSpectrumReport, i + 1, number, s + 1, fitted, error);
    } else {
      state.out.both(formats.perSpectrumReport, i + 1, s + 1, fitted, error);
    }
    // Only the continuation line takes the replaced value; the report line above keeps the fitted
    // one, even below 0.
    double continued = fitted;
    if (formats.continuedFromZero && fitted < 0.0) {
      continued = 0.0;
      state.out.both("warning: fitted %s(%d) %.5lf is below 0; the continuation file starts it at 0, "
                     "as a negative start value asks for an estimate\n",
                     formats.continuedFromZero, s + 1, fitted);
    }
    // A per-spectrum line carries -1 whatever the table holds; a common one repeats its stored
    // mode.
    const int mode = common ? table.mode[i] : -1;
    const char* continuation = !common && formats.perSpectrumContinuation
                                   ? formats.perSpectrumContinuation
                                   : formats.continuation;
    if (formats.numbered) {
      state.out.cont(continuation, i + 1, number, continued, table.step[i], table.lower[i],
                     table.upper[i], mode);
    } else {
      state.out.cont(continuation, i + 1, continued, table.step[i], table.lower[i], table.upper[i],
                     mode);
    }
  }
  return k + size;
}

int skipGroups(const ParameterTable& table, int spectrumCount, int k, int groups) {
  // Each group's size depends on the mode stored at its own first slot, so the groups have to be
  // walked one after another.
  for (int g = 0; g < groups; ++g) k += groupSize(table, k, spectrumCount);
  return k;
}

}  // namespace kestor
