#include "app/run.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/member_drawing.h"
#include "app/member_fit.h"
#include "app/memory_estimate.h"
#include "app/parallel_members.h"
#include "app/run_files.h"
#include "app/run_folder_lock.h"
#include "app/sequence.h"
#include "app/staged_output.h"
#include "graphics/TApplication.h"
#include "graphics/file_replacement.h"
#include "input/control_head.h"
#include "input/definition.h"
#include "input/text_file.h"
#include "minuit/TMinuit.h"
#include "output/members_table.h"
#include "output/results_json.h"
#include "plot/plots.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace kestor {
namespace {

// Finishes the picture files, however the run ends, while the toolkit still runs, and lets go of
// the run's threads.
struct PictureThreads {
  ~PictureThreads() { Plots::setThreads(ThreadBudget()); }
};

struct HeldPictures {
  HeldPictures() { Plots::holdImages(true); }
  ~HeldPictures() { Plots::holdImages(false); }
};

// Every file is written and closed and the console flushed: what is left goes with the process.
void exitAtOnce(int status) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  std::fflush(nullptr);
  std::_Exit(status);
#else
  (void)status;
#endif
}

void releaseArrays(FitState& state) {
  state.spectra.clear();
  state.spectra.shrink_to_fit();
  for (std::vector<double>* perSpectrum : perSpectrumModelValues(state)) {
    perSpectrum->clear();
    perSpectrum->shrink_to_fit();
  }
}

// The outputs of a run. They are held in memory and put in place when a member's outputs are
// complete, so a run that stops early leaves every existing file as it was.
struct RunOutputs {
  std::unique_ptr<StagedOutput> results;
  std::unique_ptr<StagedOutput> continuation;
  std::vector<std::unique_ptr<StagedOutput>> curves;
  std::unique_ptr<StagedOutput> table;  // kestor.seq or kestor-lst.txt
  std::unique_ptr<StagedOutput> json =
      std::make_unique<StagedOutput>(resultsJsonFileName, resultsJsonRole);
  std::unique_ptr<StagedOutput> csv = std::make_unique<StagedOutput>(membersTableFileName, membersTableRole);
  std::string publishedTable;           // the table as the last complete member left it

  void openReports(ReportSink& out, const std::string& resultsFile) {
    results = std::make_unique<StagedOutput>(resultsFile, "results");
    continuation = std::make_unique<StagedOutput>(continuationFileName, continuationRole);
    out.results = results->stream();
    out.continuation = continuation->stream();
  }
};

void openSequenceTable(const FitState& state, RunOutputs& outputs) {
  if (state.sequenceMode == SequenceMode::Sessions) {
    // The sessions table grows across runs.
    outputs.table = std::make_unique<StagedOutput>("kestor.seq", "sessions table");
    if (std::filesystem::is_regular_file("kestor.seq")) {
      std::fputs(readTextFile("kestor.seq", "sessions table").c_str(), outputs.table->stream());
    }
  } else if (state.sequenceMode == SequenceMode::List) {
    outputs.table = std::make_unique<StagedOutput>("kestor-lst.txt", "list table");
  }
}

// The picture files saved since the last member, written by the image workers and not yet in place.
std::vector<ReadyFile> memberPictures() {
  std::vector<ImageWriteFailure> failures;
  std::vector<FileReplacement> written = Plots::finishHeldImages(failures);
  const auto shown = [](const std::string& name) { return name.starts_with("./") ? name.substr(2) : name; };
  std::vector<ReadyFile> pictures;
  for (const ImageWriteFailure& failure : failures) {
    const std::size_t colon = failure.reason.find(": ");
    const bool prefixed = failure.reason.starts_with("cannot ") && colon != std::string::npos;
    pictures.push_back({"picture", shown(failure.file), std::nullopt,
                        prefixed ? failure.reason.substr(colon + 2) : failure.reason});
  }
  for (FileReplacement& file : written) {
    const std::string name = shown(file.target());
    pictures.push_back({"picture", name, std::move(file), ""});
  }
  return pictures;
}

// Puts the member's files in place together, its pictures included.
void publishMember(const FitState& state, RunOutputs& outputs) {
  std::vector<const StagedOutput*> files{outputs.results.get(), outputs.continuation.get(),
                                         outputs.json.get(), outputs.csv.get()};
  if (!state.previewRun) {
    for (const auto& curve : outputs.curves) files.push_back(curve.get());
  }
  if (outputs.table) files.push_back(outputs.table.get());
  publishTogether(files, memberPictures(), state.threads);
  if (outputs.table) outputs.publishedTable = outputs.table->text();
}

// What a List member wrote, with the extensions of its copies; the control file too when it is
// itself a kestor.* file of the working folder.
std::vector<MemberFile> memberFiles(const FitState& state, const RunOutputs& outputs,
                                    const std::vector<std::filesystem::path>& images,
                                    const Definition& control) {
  std::vector<MemberFile> files{{outputs.results->name(), "res", outputs.results->text()},
                                {outputs.continuation->name(), "cnt", outputs.continuation->text()},
                                {outputs.json->name(), "json", outputs.json->text()},
                                {outputs.csv->name(), "csv", outputs.csv->text()}};
  if (!state.previewRun) {
    for (int s = 0; s < state.spectrumCount; ++s) {
      files.push_back({curveFileName(s), curveExtension(s), outputs.curves[s]->text()});
    }
  }
  for (const std::filesystem::path& image : images) {
    const std::string name = image.filename().string();  // kestor.<canvas>.<png or pdf>
    files.push_back({name, name.substr(7), readTextFile(image.string(), "image")});
  }
  const std::string extension = controlCopyExtension(control.fileName);
  bool taken = extension.empty();
  for (const MemberFile& file : files) taken |= file.extension == extension;
  if (!taken) files.push_back({control.fileName, extension, control.text});
  return files;
}

void writeText(std::FILE* file, const std::string& text) { std::fwrite(text.data(), 1, text.size(), file); }

// A member fitted beside the run, taken back in its turn: its console text, then (unless it
// failed) its outputs and its drawing, as if it had been fitted here. The run record becomes the
// member's but for what belongs to the run: the outputs, the threads, the list table's name and
// whether a copy failed.
MemberOutcome adoptMember(std::unique_ptr<FittedMember> fitted, FitState& state, RunOutputs& outputs,
                          Plots& plots) {
  writeText(state.out.console, fitted->console.text());
  const ReportSink out = state.out;
  const ThreadBudget threads = state.threads;
  const std::string runTag = state.sequence.runTag;
  const bool copyFailed = state.sequence.copyFailed;
  state = std::move(fitted->state);
  state.out = out;
  state.threads = threads;
  state.sequence.runTag = runTag;
  state.sequence.copyFailed = copyFailed;
  if (fitted->failure) std::rethrow_exception(fitted->failure);
  writeText(out.results, fitted->results.text());
  writeText(out.continuation, fitted->continuation.text());
  for (std::size_t s = 0; s < outputs.curves.size(); ++s) outputs.curves[s]->assign(fitted->curves[s]->text());
  if (outputs.table) writeText(outputs.table->stream(), fitted->table.text());
  MemberOutcome outcome = fitted->outcome;
  outcome.imagesFailed = !fitted->drawing.play(plots, outcome.images);
  return outcome;
}

std::string memberSpectra(const FitState& state) {
  std::string names;
  for (const std::string& name : state.spectrumNames) names += (names.empty() ? "'" : ", '") + name + "'";
  return names;
}

}  // namespace

int runProgram(int argc, char** argv, RunEnding ending, const RunHooks& hooks) {
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == CommandLineAction::ShowHelp) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (commandLine.action == CommandLineAction::UsageError) {
    std::string usage = usageText();
    usage.pop_back();  // the line end comes with the message
    throw Failure(commandLine.error + "\n" + usage);
  }
  if (commandLine.action == CommandLineAction::ShowVersion) {
    std::printf("%s\n", versionLine());
    return 0;
  }
  const RunSettings& settings = commandLine.settings;

  FitState state;
  state.previewRun = settings.preview;
  // The one owner of the run's threads: everything that runs side by side takes them from here.
  state.threads = ThreadBudget::forRun(settings.threads > 0 ? settings.threads : availableCores());
  ReportSink& out = state.out;
  out.console = hooks.console;
  out.consoleOnly("\n%s\n\n", versionLine());

  TApplication app("App", &argc, argv, settings.batch);
  // The toolkit may adopt the user's locale; numbers in and out keep the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  // Pictures are encoded and written beside the fit, on the same threads; one thread keeps the run
  // on one thread.
  Plots::setThreads(state.threads);
  const PictureThreads pictureThreads;
  // Pictures are put in place with the other files of their member.
  const HeldPictures heldPictures;

  out.consoleOnly("input file: %s\n", settings.controlFile.c_str());
  out.consoleOnly("output file: %s\n", settings.resultsFile.c_str());
  // One run at a time writes in a folder; a second waits for the first to end.
  RunFolderLock folderLock(state.out.console == stdout ? stderr : state.out.console);
  // The control file is read whole first: the continuation file may replace it.
  const Definition definition =
      hooks.definition ? *hooks.definition : readDefinition(settings.controlFile, !settings.preview);
  RunOutputs outputs;
  outputs.openReports(out, settings.resultsFile);

  applySpectrumHead(state, state.out, definition);
  checkRunFitsInMemory(definition.spectra);
  state.lastMember = prepareSequence(state, hooks.input);
  const std::vector<RunFile> runFiles = runOutputs(state, settings.controlFile, settings.resultsFile);
  checkRunFiles(runInputs(state, settings.controlFile), runFiles);
  removeLeftovers(runFiles);
  for (int s = 0; s < state.spectrumCount; ++s) {
    outputs.curves.push_back(std::make_unique<StagedOutput>(curveFileName(s), "curve"));
  }
  openSequenceTable(state, outputs);

  Plots plots;
  // With threads to spare, the members after the first are fitted side by side.
  std::unique_ptr<ParallelMembers> parallel;
  bool anyFitFailed = false;
  bool anyImageFailed = false;
  std::vector<MemberSummary> summaries;
  const RunDescription run{KESTOR_VERSION, settings.controlFile};
  RunJsonText membersJson(run);
  for (int member = 0; member <= state.lastMember; ++member) {
    state.sequenceMember = member;
    MemberStreams streams;
    for (const auto& curve : outputs.curves) {
      curve->clear();
      streams.curves.push_back(curve->stream());
    }
    streams.table = outputs.table ? outputs.table->stream() : nullptr;
    std::vector<std::filesystem::path> images;
    try {
      try {
        if (member == 1 && state.threads.parallel()) {
          parallel = std::make_unique<ParallelMembers>(state, definition, 1, state.lastMember);
        }
        MemberOutcome outcome;
        if (parallel) {
          outcome = adoptMember(parallel->next(), state, outputs, plots);
        } else {
          // Every member has a minimiser of its own: its counts and numbering start afresh.
          TMinuit minuit;
          minuit.SetPrintStream(out.console);
          DirectDrawing drawing(plots);
          outcome = fitMember(state, minuit, definition, drawing, streams);
        }
        anyFitFailed |= outcome.fitFailed;
        anyImageFailed |= outcome.imagesFailed;
        summaries.push_back(outcome.summary);
        images = outcome.images;
      } catch (const std::bad_alloc&) {
        throw Failure("out of memory while fitting " + memberSpectra(state));
      }
    } catch (const Failure& failure) {
      if (state.sequenceMode == SequenceMode::Single) throw;
      // Earlier members' outputs are complete; say which member stopped the run.
      finishSequence(state, outputs.publishedTable);
      throw Failure(formatText("sequence member %d: %s", member, failure.what()),
                    failure.exitStatus());
    }
    // Rewritten after every member; a List member's copy holds that member alone.
    const bool list = state.sequenceMode == SequenceMode::List;
    membersJson.add(summaries.back());
    outputs.json->assign((list ? runJson(run, {summaries.back()}).dump() : membersJson.text()) + "\n");
    outputs.csv->assign(membersTable(summaries));
    {
      // An interruption waits until the member's files, its copies and tables, are all in place.
      const std::lock_guard placing(placementMutex());
      publishMember(state, outputs);
      if (list) {
        copyMemberOutputs(state, memberFiles(state, outputs, images, definition));
        finishSequence(state, outputs.publishedTable);
      }
    }
    if (hooks.memberDone) hooks.memberDone(summaries.back(), state);
    if (list) outputs.openReports(out, memberResultsFileName);
  }

  if (state.sequenceMode == SequenceMode::List) {
    // The fixed-name files are left empty: the members' versions are the copies.
    publishTogether({outputs.results.get(), outputs.continuation.get()});
  }
  out.results = nullptr;
  out.continuation = nullptr;
  anyImageFailed |= !Plots::finishImages();

  out.consoleOnly("\n");
  out.consoleOnly("De-allocation of arrays .....");
  releaseArrays(state);
  out.consoleOnly("finished");
  std::fflush(out.console);

  app.Run(false);
  const int status = state.sequence.copyFailed || anyImageFailed ? 1 : anyFitFailed ? 2 : 0;
  folderLock.release();
  if (ending == RunEnding::ExitProcess && app.IsBatch()) exitAtOnce(status);
  return status;
}

}  // namespace kestor
