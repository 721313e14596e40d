#include "app/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/growing_output.h"
#include "app/member_drawing.h"
#include "app/interruption.h"
#include "app/member_fit.h"
#include "app/memory_estimate.h"
#include "app/parallel_members.h"
#include "app/picture_library.h"
#include "app/run_files.h"
#include "app/run_folder_lock.h"
#include "app/sequence.h"
#include "app/staged_output.h"
#include "graphics/file_replacement.h"
#include "input/control_head.h"
#include "input/definition.h"
#include "input/parameter_identity.h"
#include "input/text_file.h"
#include "minuit/TMinuit.h"
#include "output/component_columns.h"
#include "output/member_column_files.h"
#include "output/members_table.h"
#include "output/results_json.h"
#include "output/trend_series.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace kestor {
namespace {

// Every file is written and closed and the console flushed: what is left goes with the process.
void exitAtOnce(int status) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  std::fflush(nullptr);
  std::_Exit(status);
#else
  (void)status;
#endif
}

// Holds the run's pictures for their members' publishing and lets an interruption remove the
// picture library's temporary files, while the desk lives.
struct PictureHolding {
  explicit PictureHolding(PictureDesk* desk) : desk_(desk) {
    if (desk_ == nullptr) return;
    desk_->holdImages(true);
    alsoRemoveOnInterruption([desk] { desk->removeTemporaryFilesForExit(); });
  }
  ~PictureHolding() {
    if (desk_ == nullptr) return;
    alsoRemoveOnInterruption({});
    desk_->holdImages(false);
  }
  PictureHolding(const PictureHolding&) = delete;
  PictureHolding& operator=(const PictureHolding&) = delete;

 private:
  PictureDesk* desk_;
};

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
  explicit RunOutputs(std::string outputStem)
      : stem(std::move(outputStem)),
        json(std::make_unique<StagedOutput>(outputFileName(stem, "json"), resultsJsonRole)),
        csv(std::make_unique<StagedOutput>(outputFileName(stem, "csv"), membersTableRole)) {}

  std::string stem;  // the outputs are <stem>.<extension>
  std::unique_ptr<StagedOutput> results;
  std::unique_ptr<StagedOutput> continuation;
  std::vector<std::unique_ptr<StagedOutput>> curves;
  std::unique_ptr<StagedOutput> table;  // <stem>.seq or <stem>-lst.txt
  std::unique_ptr<StagedOutput> tableCsv;  // <stem>-seq.csv beside <stem>.seq
  std::unique_ptr<StagedOutput> json;
  std::unique_ptr<StagedOutput> csv;
  std::string publishedTable;           // the table as the last complete member left it
  // <stem>.chain.csv and the corner picture, from the first member with a posterior on.
  std::vector<std::unique_ptr<StagedOutput>> posterior;

  // Without pictures (-n) the chain file alone. With `memberColumn` the chain file grows by every
  // member's rows behind its number.
  void holdPosterior(const MemberOutcome& outcome, int member, bool memberColumn) {
    if (outcome.chainCsv.empty()) return;
    if (posterior.empty()) {
      posterior.push_back(std::make_unique<StagedOutput>(outputFileName(stem, "chain.csv"), "posterior"));
      if (memberColumn) grow(posterior[0].get());
      if (!outcome.cornerPng.empty()) {
        for (const char* extension : {"corner.png", "corner.pdf"}) {
          posterior.push_back(std::make_unique<StagedOutput>(outputFileName(stem, extension), "posterior"));
        }
      }
    }
    if (memberColumn) {
      posterior[0]->assign(chainWithMemberColumn(member, outcome.chainCsv, !growing.at(posterior[0].get())->placed()));
    } else {
      posterior[0]->assign(outcome.chainCsv);
    }
    if (posterior.size() == 3) {
      posterior[1]->assign(outcome.cornerPng);
      posterior[2]->assign(outcome.cornerPdf);
    }
  }

  // The files that grow by each member: their staged texts hold only what the member adds.
  std::map<const StagedOutput*, std::unique_ptr<GrowingOutput>> growing;
  std::size_t jsonClosing = 0;  // what a member's JSON text replaces of the file's end

  void grow(const StagedOutput* file) { growing[file] = std::make_unique<GrowingOutput>(file->name(), file->role()); }

  void openReports(ReportSink& out, const std::string& resultsFile) {
    results = std::make_unique<StagedOutput>(resultsFile, "results");
    continuation = std::make_unique<StagedOutput>(outputFileName(stem, "cnt"), continuationRole);
    out.results = results->stream();
    out.continuation = continuation->stream();
  }
};

void openSequenceTable(const FitState& state, RunOutputs& outputs, const Definition& definition) {
  if (state.sequenceMode == SequenceMode::Sessions) {
    // The sessions table grows across runs, and so does its headed form, as long as its columns
    // are this fit's.
    const std::string table = outputFileName(outputs.stem, "seq");
    outputs.table = std::make_unique<StagedOutput>(table, "sessions table");
    if (std::filesystem::exists(table)) {
      std::fputs(readTextFile(table, "sessions table").c_str(), outputs.table->stream());
    }
    std::vector<std::string> names;
    for (const ParameterIdentity& identity : parameterIdentities(definition)) names.push_back(identity.reportName);
    const std::string head = sequenceTableHead(names);
    const std::string tableCsv = sessionsCsvFileName(outputs.stem);
    outputs.tableCsv = std::make_unique<StagedOutput>(tableCsv, "sessions CSV table");
    if (std::filesystem::exists(tableCsv)) {
      const std::string earlier = readTextFile(tableCsv, "sessions CSV table");
      if (!earlier.empty() && !earlier.starts_with(head)) {
        throw Failure(tableCsv + " holds the columns of another fit (its first line is not this fit's '" +
                      head.substr(0, head.find(',', 40)) + "...'); move it away, or name this run's outputs with -p");
      }
      std::fputs(earlier.empty() ? head.c_str() : earlier.c_str(), outputs.tableCsv->stream());
    } else {
      std::fputs(head.c_str(), outputs.tableCsv->stream());
    }
  } else if (state.sequenceMode == SequenceMode::List) {
    outputs.table = std::make_unique<StagedOutput>(listTableFileName(outputs.stem), "list table");
  }
}

// The picture files saved since the last member, written by the run's threads and not yet in place.
std::vector<ReadyFile> memberPictures(PictureDesk* plots) {
  std::vector<ReadyFile> pictures;
  if (plots == nullptr) return pictures;
  std::vector<ImageWriteFailure> failures;
  std::vector<FileReplacement> written = plots->finishHeldImages(failures);
  const auto shown = [](const std::string& name) { return name.starts_with("./") ? name.substr(2) : name; };
  for (const ImageWriteFailure& failure : failures) {
    const std::size_t colon = failure.reason.find(": ");
    const bool prefixed = failure.reason.starts_with("cannot ") && colon != std::string::npos;
    pictures.push_back({"picture", shown(failure.file), std::nullopt,
                        prefixed ? failure.reason.substr(colon + 2) : failure.reason});
  }
  for (FileReplacement& file : written) pictures.push_back({"picture", shown(file.target()), std::move(file), ""});
  return pictures;
}

// Puts files in place together: the files written whole (and the pictures) under temporary names
// first, then the files that grow by a member take its bytes, then all are renamed at once. A
// growing file is written whole the first time, with the others. Every file that could not be
// written is named, on one line, and then no file changes.
void publish(const std::vector<const StagedOutput*>& files, const RunOutputs& outputs,
             const ThreadBudget& threads = ThreadBudget(), std::vector<ReadyFile> pictures = {}) {
  std::vector<const StagedOutput*> whole, growing, startingToGrow;
  for (const StagedOutput* file : files) {
    const auto grown = outputs.growing.find(file);
    if (grown == outputs.growing.end()) {
      whole.push_back(file);
    } else if (grown->second->placed()) {
      growing.push_back(file);
    } else {
      whole.push_back(file);
      startingToGrow.push_back(file);
    }
  }
  const auto grow = [&]() {
    std::string failures;
    for (const StagedOutput* file : growing) {
      const std::size_t closing = file == outputs.json.get() ? outputs.jsonClosing : 0;
      const std::string reason = outputs.growing.at(file)->append(file->text(), closing);
      if (!reason.empty()) failures += (failures.empty() ? "" : "; ") + reason;
    }
    return failures;
  };
  publishTogether(whole, std::move(pictures), threads, grow);
  std::string failures;
  for (const StagedOutput* file : startingToGrow) {
    const std::string reason = outputs.growing.at(file)->adopt(file->text());
    if (!reason.empty()) failures += (failures.empty() ? "" : "; ") + reason;
  }
  if (!failures.empty()) throw Failure(failures);
}

// Puts the member's files in place together, its pictures included.
void publishMember(const FitState& state, RunOutputs& outputs, PictureDesk* plots) {
  std::vector<const StagedOutput*> files{outputs.results.get(), outputs.continuation.get(),
                                         outputs.json.get(), outputs.csv.get()};
  if (!state.previewRun) {
    for (const auto& curve : outputs.curves) files.push_back(curve.get());
  }
  if (outputs.table) files.push_back(outputs.table.get());
  if (outputs.tableCsv) files.push_back(outputs.tableCsv.get());
  for (const auto& file : outputs.posterior) files.push_back(file.get());
  publish(files, outputs, state.threads, memberPictures(plots));
  if (outputs.table) outputs.publishedTable += outputs.table->text();
  // What grows is on disk: the next member's text starts afresh.
  for (const StagedOutput* file : files) {
    if (outputs.growing.contains(file)) const_cast<StagedOutput*>(file)->clear();
  }
}

// One file per kind (-m): the member's results and continuation behind its heading, its curves as
// rows of the run's curve tables (headed by the first member).
void gatherMember(const FitState& state, RunOutputs& outputs, bool firstMember) {
  const std::string heading = memberHeading(state.sequenceMember, state.spectrumNames);
  outputs.results->assign(heading + outputs.results->text());
  outputs.continuation->assign(heading + outputs.continuation->text());
  if (state.previewRun) return;
  const std::string head = firstMember ? curveTableHead(componentColumns(state)) : "";
  for (int s = 0; s < state.spectrumCount; ++s) {
    StagedOutput& curve = *outputs.curves[s];
    curve.assign(head + curveTableRows(state.sequenceMember, state.spectrumNames[s], curve.text()));
  }
}

// What a List member wrote, with the extensions of its copies; the control file too when it is
// itself a kestor.* file of the working folder.
std::vector<MemberFile> memberFiles(const FitState& state, const RunOutputs& outputs,
                                    const std::vector<std::filesystem::path>& images,
                                    const Definition& control, const std::string& json, const std::string& table) {
  std::vector<MemberFile> files{{outputs.results->name(), "res", outputs.results->text()},
                                {outputs.continuation->name(), "cnt", outputs.continuation->text()},
                                {outputs.json->name(), "json", json},
                                {outputs.csv->name(), "csv", table}};
  if (!state.previewRun) {
    for (int s = 0; s < state.spectrumCount; ++s) {
      files.push_back({curveFileName(outputs.stem, s), curveExtension(s), outputs.curves[s]->text()});
    }
  }
  const std::size_t stemLength = outputs.stem.size() + 1;
  for (const auto& file : outputs.posterior) {
    files.push_back({file->name(), file->name().substr(stemLength), file->text()});
  }
  for (const std::filesystem::path& image : images) {
    const std::string name = image.filename().string();  // <stem>.<canvas>.<png or pdf>
    files.push_back({name, name.substr(stemLength), readTextFile(image.string(), "image")});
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
                          PictureDesk* plots) {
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
  if (plots != nullptr) {
    outcome.imagesFailed = !fitted->drawing.play(*plots, outcome.images);
    CornerFiles corner = fitted->drawing.playCorner(*plots);
    if (!corner.error.empty()) {
      std::fprintf(stderr, "kestor: corner picture: %s\n", corner.error.c_str());
      outcome.imagesFailed = true;
    }
    if (!corner.png.empty()) {
      outcome.cornerPng = std::move(corner.png);
      outcome.cornerPdf = std::move(corner.pdf);
    }
  }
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

  // Without pictures the toolkit is never loaded.
  state.pictures = !settings.noPictures;
  state.outputStem = settings.outputStem;
  state.figures = settings.figures && !settings.noPictures;
  state.sequence.oneFilePerKind = settings.oneFilePerKind;
  const std::unique_ptr<PictureDesk> plots =
      state.pictures ? openPictureDesk(&argc, argv, settings.batch) : nullptr;
  // Pictures are encoded and written beside the fit, on the same threads; one thread keeps the run
  // on one thread.
  if (plots) {
    plots->setThreads(state.threads);
    plots->setFileStem(state.outputStem);
    plots->setFigures(state.figures);
  }
  // Pictures are put in place with the other files of their member, and an interruption removes the
  // library's temporary files with the program's.
  const PictureHolding holding(plots.get());

  out.consoleOnly("input file: %s\n", settings.controlFile.c_str());
  out.consoleOnly("output file: %s\n", settings.resultsFile.c_str());
  // One run at a time writes in a folder; a second waits for the first to end.
  RunFolderLock folderLock(state.out.console == stdout ? stderr : state.out.console);
  // The control file is read whole first: the continuation file may replace it.
  const Definition definition =
      hooks.definition ? *hooks.definition : readDefinition(settings.controlFile, !settings.preview);
  for (const std::string& warning : definition.warnings) std::fprintf(stderr, "kestor: warning: %s\n", warning.c_str());
  RunOutputs outputs(state.outputStem);
  outputs.openReports(out, settings.resultsFile);

  applySpectrumHead(state, state.out, definition);
  checkRunFitsInMemory(definition.spectra);
  state.lastMember = prepareSequence(state, hooks.input);
  const std::vector<RunFile> runFiles = runOutputs(state, settings.controlFile, settings.resultsFile);
  checkRunFiles(runInputs(state, settings.controlFile), runFiles);
  removeLeftovers(runFiles);
  for (int s = 0; s < state.spectrumCount; ++s) {
    outputs.curves.push_back(std::make_unique<StagedOutput>(curveFileName(state.outputStem, s), "curve"));
  }
  openSequenceTable(state, outputs, definition);
  // A sessions run's files grow member by member; a list member's results are its own, unless the
  // run writes one file per kind, whose curve files grow too. kestor.json holds every member of any
  // sequence.
  const bool list = state.sequenceMode == SequenceMode::List;
  const bool oneFile = list && state.sequence.oneFilePerKind;
  if (!list || oneFile) {
    outputs.grow(outputs.results.get());
    outputs.grow(outputs.continuation.get());
  }
  outputs.grow(outputs.json.get());
  if (oneFile) {
    for (const auto& curve : outputs.curves) outputs.grow(curve.get());
  }
  outputs.grow(outputs.csv.get());
  if (outputs.table) outputs.grow(outputs.table.get());
  if (outputs.tableCsv) outputs.grow(outputs.tableCsv.get());

  // With threads to spare, the members after the first are fitted side by side.
  std::unique_ptr<ParallelMembers> parallel;
  bool anyFitFailed = false;
  bool anyImageFailed = false;
  std::vector<MemberSummary> summaries;  // the first member (whose columns the table takes) and the last
  const RunDescription run{KESTOR_VERSION, settings.controlFile};
  RunJsonText membersJson(run);
  // What the trend and map pictures of a sequence show, member by member.
  std::optional<TrendSeries> trend;
  const bool trendPictures = plots && !state.previewRun && state.sequenceMode != SequenceMode::Single;
  const std::vector<MemberPosition>& positions = state.sequence.positions;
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
          outcome = adoptMember(parallel->next(), state, outputs, plots.get());
        } else {
          // Every member has a minimiser of its own: its counts and numbering start afresh.
          TMinuit minuit;
          minuit.SetPrintStream(out.console);
          NoDrawing none;
          std::optional<DirectDrawing> direct;
          if (plots) direct.emplace(*plots);
          MemberDrawing& drawing = direct ? static_cast<MemberDrawing&>(*direct) : none;
          outcome = fitMember(state, minuit, definition, drawing, streams);
        }
        anyFitFailed |= outcome.fitFailed;
        anyImageFailed |= outcome.imagesFailed;
        if (summaries.size() == 2) summaries.pop_back();
        summaries.push_back(outcome.summary);
        images = outcome.images;
        outputs.holdPosterior(outcome, member, oneFile);
        if (trendPictures) {
          if (!trend) trend = startTrend(outcome.summary, state.sequenceMode, !positions.empty());
          const std::size_t at = static_cast<std::size_t>(member);
          addTrendMember(*trend, outcome.summary, at < positions.size() ? positions[at] : MemberPosition{});
        }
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
    // Each member adds its own; a List member's copies hold that member alone.
    const MemberSummary& first = summaries.front();
    const MemberSummary& last = summaries.back();
    const bool firstMember = summaries.size() == 1;
    outputs.json->assign(firstMember ? membersJson.firstMemberText(last) : RunJsonText::laterMemberText(last));
    outputs.jsonClosing = firstMember ? 0 : RunJsonText::memberClosing;
    const std::string row = membersTableRow(first, last);
    if (outputs.tableCsv) std::fputs(sequenceTableRow(member + 1, last).c_str(), outputs.tableCsv->stream());
    outputs.csv->assign(firstMember ? membersTableHead(first) + row : row);
    {
      // An interruption waits until the member's files and its copies are all in place.
      const std::lock_guard placing(placementMutex());
      if (oneFile) gatherMember(state, outputs, firstMember);
      publishMember(state, outputs, plots.get());
      if (oneFile) {
        takeRunTag(state);
      } else if (list) {
        copyMemberOutputs(state, memberFiles(state, outputs, images, definition, runJson(run, {last}).dump() + "\n",
                                             membersTableHead(first) + row));
      }
    }
    if (hooks.memberDone) hooks.memberDone(summaries.back(), state);
    if (list && !oneFile) outputs.openReports(out, outputFileName(state.outputStem, "res"));
  }

  // The trend of a sequence of two members or more, and its maps, once every member is in place.
  std::vector<ReadyFile> sequencePictures;
  std::vector<std::string> pictureNames;
  if (trend && trend->members.size() >= 2) {
    anyImageFailed |= !plots->saveTrend(*trend);
    sequencePictures = memberPictures(plots.get());
    for (const ReadyFile& picture : sequencePictures) pictureNames.push_back(picture.name);
  }
  if (state.sequenceMode == SequenceMode::List) {
    // The fixed-name files are left empty (the members' versions are the copies) unless the run
    // writes one file per kind; the run's pictures are copied under the run tag with its list table.
    std::vector<const StagedOutput*> emptied;
    if (!oneFile) emptied = {outputs.results.get(), outputs.continuation.get()};
    publish(emptied, outputs, state.threads, std::move(sequencePictures));
    finishSequence(state, outputs.publishedTable, pictureNames);
  } else if (!sequencePictures.empty()) {
    publish({}, outputs, state.threads, std::move(sequencePictures));
  }
  out.results = nullptr;
  out.continuation = nullptr;
  anyImageFailed |= plots && !plots->finishImages();

  out.consoleOnly("\n");
  out.consoleOnly("De-allocation of arrays .....");
  releaseArrays(state);
  // The last line ends; with windows open the program says how it ends.
  out.consoleOnly("finished\n");
  if (plots && !plots->batch()) {
    out.consoleOnly("the windows stay open: press q in one of them, or close them all, to end\n");
  }
  std::fflush(out.console);

  if (plots) plots->run();
  const int status = state.sequence.copyFailed || anyImageFailed ? 1 : anyFitFailed ? 2 : 0;
  folderLock.release();
  if (ending == RunEnding::ExitProcess && (!plots || plots->batch())) exitAtOnce(status);
  return status;
}

}  // namespace kestor
