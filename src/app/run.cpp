#include "app/run.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/member_fit.h"
#include "app/run_files.h"
#include "app/sequence.h"
#include "graphics/TApplication.h"
#include "input/control_head.h"
#include "input/control_reader.h"
#include "minuit/TMinuit.h"
#include "output/members_table.h"
#include "output/results_json.h"
#include "plot/plots.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace kestor {
namespace {

// Closes what is still open when the run ends early, so that what was written reaches the disk.
struct OpenOutputs {
  ReportSink& out;
  ~OpenOutputs() {
    if (out.results) std::fclose(out.results);
    if (out.continuation) std::fclose(out.continuation);
    out.results = nullptr;
    out.continuation = nullptr;
  }
};

// Six files a member; more workers than that would only wait.
constexpr int maxImageWorkers = 6;

void releaseArrays(FitState& state) {
  state.spectra.clear();
  state.spectra.shrink_to_fit();
  for (std::vector<double>* perSpectrum : perSpectrumModelValues(state)) {
    perSpectrum->clear();
    perSpectrum->shrink_to_fit();
  }
}

}  // namespace

int runProgram(int argc, char** argv) {
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == CommandLineAction::ShowHelp) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (commandLine.action == CommandLineAction::ShowVersion) {
    std::printf("%s\n", versionLine());
    return 0;
  }
  const RunSettings& settings = commandLine.settings;

  FitState state;
  state.previewRun = settings.preview;
  state.threads = settings.threads > 0 ? settings.threads : availableCores();
  ReportSink& out = state.out;
  out.consoleOnly("\n%s\n\n", versionLine());

  TApplication app("App", &argc, argv, settings.batch);
  // The toolkit may adopt the user's locale; numbers in and out keep the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  TMinuit minuit;
  // Pictures are encoded and written beside the fit; one thread keeps the run on one thread.
  Plots::setImageWorkers(state.threads > 1 ? std::min(state.threads, maxImageWorkers) : 0);

  out.consoleOnly("input file: %s\n", settings.controlFile.c_str());
  out.consoleOnly("output file: %s\n", settings.resultsFile.c_str());
  // The control file is read whole before the outputs are truncated: it may be kestor.cnt itself.
  ControlReader control = ControlReader::open(settings.controlFile);
  OpenOutputs outputs{out};
  std::string resultsFileName = settings.resultsFile;
  out.results = openOutputFile(resultsFileName, "results");
  out.continuation = openOutputFile(continuationFileName, "continuation");

  readControlHead(state, control);
  state.lastMember = prepareSequence(state);
  Plots plots;
  bool anyFitFailed = false;
  bool anyImageFailed = false;
  std::vector<MemberSummary> summaries;
  for (int member = 0; member <= state.lastMember; ++member) {
    state.sequenceMember = member;
    try {
      const MemberOutcome outcome = fitMember(state, minuit, control, plots);
      anyFitFailed |= outcome.fitFailed;
      anyImageFailed |= outcome.imagesFailed;
      summaries.push_back(outcome.summary);
    } catch (const Failure& failure) {
      if (state.sequenceMode == SequenceMode::Single) throw;
      // Earlier members' outputs are complete; say which member stopped the run.
      throw Failure(formatText("sequence member %d: %s", member, failure.what()),
                    failure.exitStatus());
    }
    // Rewritten after every member; a List member's copy holds that member alone.
    const bool list = state.sequenceMode == SequenceMode::List;
    writeJsonFile(resultsJsonFileName, runJson({KESTOR_VERSION, settings.controlFile},
                                               list ? std::vector{summaries.back()} : summaries));
    writeMembersTable(membersTableFileName, summaries);
    if (list) {
      // The copies take the member's pictures: they must be complete.
      anyImageFailed |= !Plots::finishImages();
      copyMemberOutputs(state, resultsFileName);
      resultsFileName = memberResultsFileName;
    }
  }

  closeOutputFile(out.results, resultsFileName, "results");
  closeOutputFile(out.continuation, continuationFileName, "continuation");
  finishSequence(state);
  anyImageFailed |= !Plots::finishImages();

  out.consoleOnly("\n");
  out.consoleOnly("De-allocation of arrays .....");
  releaseArrays(state);
  out.consoleOnly("finished");
  std::fflush(stdout);

  app.Run(false);
  if (state.sequence.copyFailed || anyImageFailed) return 1;
  return anyFitFailed ? 2 : 0;
}

}  // namespace kestor
