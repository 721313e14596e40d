// libFuzzer target: a whole control file, from the spectrum section through the commands, on
// made-up spectra, then every report the fit writes. Every input must either run to its end or end
// in a Failure. The objective is capped so that no input fits for long.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/member_setup.h"
#include "fit/background_t0.h"
#include "fit/fit_result.h"
#include "fit/minimiser_driver.h"
#include "input/control_head.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "model/diffusion_trapping.h"
#include "model/model_sections.h"
#include "model/rf_curve.h"
#include "output/fitted_curves.h"
#include "output/results_report.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace {

// Objective calls an input may make; past the soft cap the objective is flat, so every command
// ends at once, and past the hard cap the fit is abandoned.
constexpr int softCap = 2000;
constexpr int hardCap = 20000;
// Channel values evaluated per call, at most.
constexpr long channelCap = 4096;

struct FitAbandoned {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  kestor::FitState state;
  state.out.console = sink;
  state.out.results = sink;
  state.out.continuation = sink;
  try {
    const kestor::Definition definition =
        kestor::parseDefinition("fuzz.ini", std::string(reinterpret_cast<const char*>(data), size));
    const kestor::SpectrumSectionDefinition& spectra = definition.spectra;
    if (static_cast<long>(spectra.channelCount) * spectra.spectrumCount > channelCap) return 0;
    kestor::applySpectrumHead(state, state.out, definition);
    // Sequences would read files; the names only name the spectra here.
    state.sequenceMode = kestor::SequenceMode::Single;
    TMinuit minuit;
    minuit.SetPrintLevel(-1);
    int calls = 0;
    auto objective = kestor::ChiSquareFcn(state, state.parameters, state, state.out).minimiserFcn();
    kestor::MemberSetup setup;
    setup.loadSpectra = [](kestor::FitState& st) {
      for (kestor::SpectrumData& spectrum : st.spectra) {
        for (int j = 0; j < st.channelCount; ++j) {
          const std::size_t k = static_cast<std::size_t>(j);
          spectrum.channelIndex[k] = j;
          spectrum.channelTime[k] = kestor::channelCentreTime(st.calibration, j);
          spectrum.counts[k] = 5 + (j % 13) * (j % 7);
          spectrum.totalCounts += spectrum.counts[k];
        }
        spectrum.maxChannel = st.channelCount / 2;
      }
    };
    setup.installObjective = [&] {
      kestor::installObjective(minuit, [&](int& npar, double* gin, double& f, double* par, int flag) {
        if (++calls > hardCap) throw FitAbandoned{};
        if (calls > softCap) {
          f = 1.0;
          return;
        }
        objective(npar, gin, f, par, flag);
      });
    };
    kestor::setUpMember(state, minuit, definition, setup);
    kestor::computeInitialCurves(state);
    kestor::printInitialRf(state);
    kestor::printParameterCounts(state.parameters, state.minuitParameterCount, state.out);

    const kestor::CommandOutcome commands = kestor::runCommands(state, kestor::commandContext(state), minuit);
    const kestor::FitResult result =
        kestor::readFitResult(minuit, state.parameters.parameterCount, commands, state.fittedObjective);
    kestor::keepFittedValues(state.parameters, result);
    kestor::writeResultsHeader(state);
    kestor::writeMinimiserCounts(result.counts, state.out);
    kestor::reportBackgroundAndT0(state, result);
    kestor::reportModelSections(state, result);
    kestor::writeCommandsSection(state.commands, state.out);
    kestor::printFinalRf(state);
    kestor::computeFittedCurves(state);
    for (const kestor::SpectrumData& spectrum : state.spectra) kestor::writeCurveFile(spectrum, sink);
    kestor::printGoodnessOfFit(state, result.counts.free, state.out);
  } catch (const kestor::Failure&) {
  } catch (const FitAbandoned&) {
  }
  return 0;
}
