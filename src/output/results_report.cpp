/*
 * Prints two blocks of text through state.out, which takes each piece to the results file, the
 * console or both; spectrumNames and spectra must hold spectrumCount entries beforehand.
 */
#include "output/results_report.h"

namespace kestor {

void writeResultsHeader(FitState& state) {
  state.out.resultsOnly("\n****************** kestor results ******************\n\n");
  state.out.consoleOnly("\n\n");
  state.out.both("spectra:\n");
  for (int s = 0; s < state.spectrumCount; ++s) {
    // A total of 1234567 prints as 1.235e+06.
    state.out.both("%s total area: %6.3le counts\n", state.spectrumNames[s].c_str(),
                   state.spectra[s].totalCounts);
  }
  state.out.both("\n");
}

void writeMinimiserCounts(FitState& state) {
  state.out.both("number of parameters: %d\n", state.minuitParameterCount);
  state.out.both("number of free parameters : %d\n", state.freeParameterCount);
  state.out.both("number of fixed parameters: %d\n", state.fixedParameterCount);
  state.out.both("\n");
  state.out.consoleOnly("\n");
}

}  // namespace kestor
