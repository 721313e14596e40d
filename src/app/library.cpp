/*
 * Runs fits for a caller that wants the results as values. fitDefinition picks one of two paths:
 * fitInMemory drives the members itself and collects their output in unnamed StagedOutputs, while
 * runWriting calls runProgram with a command line it builds and gathers the members through a
 * hook. Both turn a member into its record with memberRecord and supply the fit number as a text
 * stream. readDefinitionSpectra takes only the first steps of the in-memory path, as far as the
 * counts.
 */
#include "app/library.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "app/command_line.h"
#include "app/member_drawing.h"
#include "app/member_fit.h"
#include "app/member_setup.h"
#include "app/parallel_members.h"
#include "app/run.h"
#include "app/sequence.h"
#include "app/staged_output.h"
#include "input/control_head.h"
#include "input/spectrum_reader.h"
#include "minuit/TMinuit.h"
#include "output/results_json.h"
#include "state/failure.h"

namespace kestor {
namespace {

// A stream over a text, for the fit number a List sequence reads.
class TextInput {
 public:
  // text_ is declared before file_, so the object's own copy exists when fmemopen takes its
  // address. The stream reads from that buffer, which is why the object can't be copied.
  explicit TextInput(const std::string& text) : text_(text), file_(fmemopen(text_.data(), text_.size(), "r")) {
    if (!file_) throw std::bad_alloc();
  }
  ~TextInput() { std::fclose(file_); }
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  std::FILE* file() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_;
};

// A given number is passed on with a line end, 12 as "12\n", whatever the mode. Without one a List
// is refused here, before any member is fitted; the other modes get an empty text.
std::string fitNumberText(const FitRequest& request, const Definition& definition) {
  if (request.fitNumber) return std::to_string(*request.fitNumber) + "\n";
  if (sequenceModeOf(definition.spectra.names.empty() ? "" : definition.spectra.names.front()) ==
      SequenceMode::List) {
    throw Failure("a list sequence needs its fit number, which the program asks for on standard input: "
                  "give it to the fit");
  }
  return "";
}

// Copies the curves out of the state, so it must run before the state is used for the next member.
LibraryMember memberRecord(const MemberSummary& summary, const FitState& state) {
  LibraryMember member;
  member.json = memberJson(summary).dump();
  for (int s = 0; s < state.spectrumCount; ++s) member.curves.push_back(curveArrays(state.spectra[s]));
  return member;
}

// Quotes and joins the names for a message: a and b give 'a', 'b'.
std::string spectrumNames(const FitState& state) {
  std::string names;
  for (const std::string& name : state.spectrumNames) names += (names.empty() ? "'" : ", '") + name + "'";
  return names;
}

// The members one after the other, or the later ones side by side as the program fits them.
FitRun fitInMemory(const Definition& definition, const FitRequest& request) {
  // These outputs are declared before the state, so the streams it points to outlive it.
  StagedOutput console("", "console");
  StagedOutput results("", "results");
  StagedOutput continuation("", "continuation");
  FitState state;
  state.threads = ThreadBudget::forRun(request.threads > 0 ? request.threads : availableCores());
  state.inputFolder = request.folder;
  state.out.console = console.stream();
  state.out.results = results.stream();
  state.out.continuation = continuation.stream();
  state.out.consoleOnly("\n%s\n\n", versionLine());
  state.out.consoleOnly("input file: %s\n", definition.fileName.c_str());

  const TextInput input(fitNumberText(request, definition));
  applySpectrumHead(state, state.out, definition);
  state.lastMember = prepareSequence(state, input.file());
  // The mode is checked once the sequence is prepared and before the first fit, so a refused
  // request costs no fitting.
  if (request.spectra && state.sequenceMode != SequenceMode::Single) {
    throw Failure("spectra given in memory fit a single member: a sequence reads its members' files");
  }
  std::vector<std::unique_ptr<StagedOutput>> curves;
  for (int s = 0; s < state.spectrumCount; ++s) curves.push_back(std::make_unique<StagedOutput>("", "curve"));
  StagedOutput table("", "sequence table");

  FitRun run;
  std::unique_ptr<ParallelMembers> parallel;
  // lastMember is an index and is included: 0 gives one pass, 3 gives four.
  for (int member = 0; member <= state.lastMember; ++member) {
    state.sequenceMember = member;
    try {
      try {
        // Member 0 is fitted below on this state even when there are several threads. From member
        // 1 on, ParallelMembers, built from the state member 0 left, delivers the rest, and each
        // pass takes one result with next().
        if (member == 1 && state.threads.parallel()) {
          parallel = std::make_unique<ParallelMembers>(state, definition, 1, state.lastMember);
        }
        if (parallel) {
          std::unique_ptr<FittedMember> fitted = parallel->next();
          state.out.consoleOnly("%s", fitted->console.text().c_str());
          if (fitted->failure) {
            // The out-of-memory message below takes its names from the state, which would
            // otherwise still hold those of a member fitted here.
            state.spectrumNames = fitted->state.spectrumNames;
            std::rethrow_exception(fitted->failure);
          }
          // A failed fit doesn't end the sequence, and the status 2 stays once it is set, even if
          // later members succeed.
          run.exitStatus = fitted->outcome.fitFailed ? 2 : run.exitStatus;
          run.members.push_back(memberRecord(fitted->outcome.summary, fitted->state));
          continue;
        }
        TMinuit minuit;
        minuit.SetPrintStream(state.out.console);
        NoDrawing drawing;
        MemberStreams streams;
        for (const auto& curve : curves) {
          // The curve outputs are reused from member to member, so they are emptied before each
          // fit; the table is not cleared and goes on through the loop.
          curve->clear();
          streams.curves.push_back(curve->stream());
        }
        streams.table = table.stream();
        MemberSetup setup;
        if (request.spectra) {
          const std::vector<std::vector<int>>& spectra = *request.spectra;
          // The counts are captured by reference, which holds because the request outlives the
          // fitMember call below.
          setup.loadSpectra = [&spectra](FitState& fitted) { takeSpectra(fitted, fitted.out, spectra); };
        }
        const MemberOutcome outcome = fitMember(state, minuit, definition, drawing, streams, setup);
        run.exitStatus = outcome.fitFailed ? 2 : run.exitStatus;
        run.members.push_back(memberRecord(outcome.summary, state));
      } catch (const std::bad_alloc&) {
        // Turned into a Failure inside the inner try, so that the outer handler can add the member
        // number too: "sequence member 2: out of memory while fitting 'a'".
        throw Failure("out of memory while fitting " + spectrumNames(state));
      }
    } catch (const Failure& failure) {
      if (state.sequenceMode == SequenceMode::Single) throw;
      // The new Failure carries over the exit status of the one it replaces; a single fit's
      // failure has already passed through unchanged.
      throw Failure(formatText("sequence member %d: %s", member, failure.what()), failure.exitStatus());
    }
  }
  run.console = console.text();
  return run;
}

// The working folder is the process's: one writing run at a time, in the control file's folder.
std::mutex writingRun;

// Holds a changed working folder for its lifetime. An empty name changes nothing, and changed_ is
// set only after the change succeeded, so the destructor goes back only when there is something to
// undo. It uses the error_code form because a destructor must not throw.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    if (folder.empty()) return;
    saved_ = std::filesystem::current_path();
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) throw Failure("cannot work in folder '" + folder + "': " + error.message());
    changed_ = true;
  }
  ~WorkingFolder() {
    std::error_code error;
    if (changed_) std::filesystem::current_path(saved_, error);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path saved_;
  bool changed_ = false;
};

FitRun runWriting(const Definition& definition, const FitRequest& request) {
  if (request.spectra) {
    throw Failure("a run that writes its files reads its spectra from them: spectra given in memory are not written");
  }
  // Taken before the folder changes and, being declared first, released after the folder is
  // restored, so that two writing runs never share a changed folder.
  const std::lock_guard lock(writingRun);
  const WorkingFolder folder(request.folder);
  StagedOutput console("", "console");
  const TextInput input(fitNumberText(request, definition));
  FitRun run;
  RunHooks hooks;
  hooks.definition = &definition;
  hooks.console = console.stream();
  hooks.input = input.file();
  // Records each member as the hook is called, while its state is at hand; run is captured by
  // reference and outlives runProgram.
  hooks.memberDone = [&run](const MemberSummary& summary, const FitState& state) {
    run.members.push_back(memberRecord(summary, state));
  };
  // The process already stands in the request's folder, so only the last part of the name is
  // passed on: "runs/a.ini" becomes "a.ini".
  const std::string controlFile = std::filesystem::path(definition.fileName).filename().string();
  std::vector<std::string> words{"kestor", "-b", "-i", controlFile};
  if (request.threads > 0) words.insert(words.end(), {"-j", std::to_string(request.threads)});
  // The pointers lead into the strings of words, which must not be changed from here on. The
  // closing null is the usual end of argv and is not counted in the size passed below.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  run.exitStatus = runProgram(static_cast<int>(words.size()), argv.data(), RunEnding::Return, hooks);
  run.console = console.text();
  return run;
}

}  // namespace

// Copies channels fitFirst to fitLast, both included: 10 to 12 gives three entries per column,
// with 10, 11 and 12 as channels. The source curves are indexed by the channel itself, so they
// must reach fitLast. An empty range still leaves one empty column per component.
CurveArrays curveArrays(const SpectrumData& spectrum) {
  CurveArrays arrays;
  arrays.components.resize(spectrum.componentCurves.size());
  for (int j = spectrum.fitFirst; j <= spectrum.fitLast; ++j) {
    const std::size_t k = static_cast<std::size_t>(j);
    arrays.channel.push_back(j);
    arrays.counts.push_back(spectrum.counts[k]);
    arrays.fit.push_back(spectrum.fitCurve[k]);
    for (std::size_t c = 0; c < spectrum.componentCurves.size(); ++c) {
      arrays.components[c].push_back(spectrum.componentCurves[c][k]);
    }
  }
  return arrays;
}

FitRun fitDefinition(const Definition& definition, const FitRequest& request) {
  if (!definition.commandsRead) throw Failure("the definition was read without its commands");
  return request.write ? runWriting(definition, request) : fitInMemory(definition, request);
}

std::vector<std::vector<int>> readDefinitionSpectra(const Definition& definition, const std::string& folder) {
  StagedOutput console("", "console");
  StagedOutput results("", "results");
  StagedOutput continuation("", "continuation");
  FitState state;
  state.inputFolder = folder;
  state.out.console = console.stream();
  state.out.results = results.stream();
  state.out.continuation = continuation.stream();
  applySpectrumHead(state, state.out, definition);
  // The mode follows from the first spectrum name, so the head must be applied first and must
  // leave at least one name. A sequence returns here, before readSpectra.
  if (sequenceModeOf(state.spectrumNames.front()) != SequenceMode::Single) return {};
  applySpectrumGeometry(state, state, state.out, definition);
  readSpectra(state, state.out, state.inputFolder);
  std::vector<std::vector<int>> counts;
  for (const SpectrumData& spectrum : state.spectra) {
    // Hands out the first channelCount entries only; counts must hold at least that many.
    counts.emplace_back(spectrum.counts.begin(), spectrum.counts.begin() + state.channelCount);
  }
  return counts;
}

}  // namespace kestor
