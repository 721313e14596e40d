/*
 * Prints the blocks that frame the results: a header with each spectrum's total counts, and the
 * minimiser's parameter counts; the title goes to the results file alone, with blank lines on the
 * console instead.
 */
#include "output/results_report.h"

namespace kestor {

void writeResultsHeader(MemberData& state) {
  state.out.resultsOnly("\n****************** kestor results ******************\n\n");
  state.out.consoleOnly("\n\n");
  state.out.both("spectra:\n");
  // spectrumNames and spectra must each hold at least spectrumCount entries.
  for (int s = 0; s < state.spectrumCount; ++s) {
    state.out.both("%s total area: %6.3le counts\n", state.spectrumNames[s].c_str(),
                   state.spectra[s].totalCounts);
  }
  state.out.both("\n");
}

void writeMinimiserCounts(const FitCounts& counts, ReportSink& out) {
  out.both("number of parameters: %d\n", counts.parameters);
  out.both("number of free parameters : %d\n", counts.free);
  out.both("number of fixed parameters: %d\n", counts.fixed);
  out.both("\n");
  out.consoleOnly("\n");
}

}  // namespace kestor
