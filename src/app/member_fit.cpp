#include "app/member_fit.h"

#include "app/concurrent_objective.h"
#include "app/member_drawing.h"
#include "app/member_setup.h"
#include "app/sequence.h"
#include "fit/background_t0.h"
#include "fit/fit_result.h"
#include "fit/minimiser_driver.h"
#include "input/parameter_identity.h"
#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "model/diffusion_trapping.h"
#include "model/model_sections.h"
#include "model/rf_curve.h"
#include "output/derived_quantities.h"
#include "output/figure_table.h"
#include "output/fitted_curves.h"
#include "output/posterior_summary.h"
#include "output/results_report.h"

namespace kestor {

namespace {

// Every parameter of the groups starting at the given indexes.
void addGroups(const std::vector<int>& groups, const ParameterTable& table, int spectrumCount, std::vector<int>& to) {
  for (int k : groups) forEachGroupParameter(table, k, spectrumCount, [&](int p, int) { to.push_back(p); });
}

// The intensity sets and the lifetimes of the model, from the groups the derived quantities use.
StartDesign startDesign(const DerivedLayout& layout, const ParameterTable& table) {
  StartDesign design;
  const int n = layout.spectrumCount;
  for (const DerivedLayout::IntensitySet& set : layout.intensitySets) {
    // One set per spectrum where any of its groups is per spectrum.
    bool perSpectrum = false;
    for (int k : set.intensityGroups) perSpectrum = perSpectrum || table.mode[k] < 1;
    for (int s = 0; s < (perSpectrum ? n : 1); ++s) {
      std::vector<int> parameters;
      for (int k : set.intensityGroups) parameters.push_back(table.mode[k] >= 1 ? k : k + s);
      design.intensitySets.push_back(parameters);
    }
  }
  for (const DerivedLayout::MeanLifetime& mean : layout.meanLifetimes) {
    addGroups(mean.lifetimeGroups, table, n, design.lifetimes);
    for (const DerivedLayout::MeanLifetime::Complex& c : mean.complexes) {
      addGroups({c.firstLifetime, c.secondLifetime}, table, n, design.lifetimes);
    }
  }
  for (const DerivedLayout::Trapping& trapping : layout.trapping) {
    addGroups({trapping.tauB}, table, n, design.lifetimes);
    addGroups(trapping.tauD, table, n, design.lifetimes);
  }
  return design;
}

MemberLabel memberLabel(const FitState& state) {
  return {state.sequenceMember, state.sequenceMode == SequenceMode::List && state.sequence.copyToDirectories,
          state.sequence.energy};
}

// The posterior after the summary, its chain file and corner picture; the summary keeps its figures.
void reportPosterior(FitState& state, const PosteriorChain& chain, const FitResult& result, MemberDrawing& drawing,
                     MemberOutcome& outcome) {
  PosteriorSummary posterior = summarisePosterior(chain, result.minimiser, derivedLayout(state));
  printPosterior(state.out, posterior);
  outcome.chainCsv = posteriorChainCsv(posterior);
  // The picture is made on the GUI thread: at once, or when a member fitted beside the run is taken back.
  CornerFiles corner = drawing.corner(posterior);
  if (!corner.error.empty()) {
    std::fprintf(stderr, "kestor: corner picture: %s\n", corner.error.c_str());
    outcome.imagesFailed = true;
  }
  outcome.cornerPng = std::move(corner.png);
  outcome.cornerPdf = std::move(corner.pdf);
  posterior.columns = {};
  posterior.objective = {};
  outcome.summary.warnings.insert(outcome.summary.warnings.end(), posterior.warnings.begin(),
                                  posterior.warnings.end());
  outcome.summary.posterior = std::move(posterior);
}

}  // namespace

MemberOutcome fitMember(FitState& state, TMinuit& minuit, const Definition& definition, MemberDrawing& drawing,
                        const MemberStreams& streams, const MemberSetup& spectra) {
  MemberOutcome outcome;
  std::shared_ptr<ConcurrentObjective> objective;
  MemberSetup setup;
  setup.loadSpectra = spectra.loadSpectra;
  setup.installObjective = [&] {
    objective = installConcurrentObjective(
        minuit, ChiSquareFcn(state, state.parameters, state, state.out, state.objective), state.out, state.threads);
  };
  setUpMember(state, minuit, definition, setup);
  if (state.sequenceMember == 0) state.startDesign = startDesign(derivedLayout(state), state.parameters);

  // The start model, its curves and the resolution function before the fit.
  computeInitialCurves(state);
  state.startFigures = state.previewRun && state.figures;
  if (state.startFigures) {
    computeStartFigureCurves(state);
    MemberSummary start = summariseMember(state, memberLabel(state), readStartResult(minuit, state.parameters.parameterCount));
    start.identities = parameterIdentities(definition);
    state.fitNote = "start values";
    state.figureResults.clear();
    for (int s = 1; s <= state.spectrumCount; ++s) state.figureResults.push_back(figureResults(start, s));
  }
  drawing.initialSpectra(state);
  printInitialRf(state);
  drawing.initialRf(state);
  printParameterCounts(state.parameters, state.minuitParameterCount, state.out);
  if (state.previewRun) {
    outcome.summary = summariseMember(state, memberLabel(state), readStartResult(minuit, state.parameters.parameterCount));
    outcome.summary.identities = parameterIdentities(definition);
    outcome.imagesFailed = !drawing.save(outcome.images);
    return outcome;
  }

  const CommandOutcome commands =
      runCommands(state, commandContext(state), minuit, [&objective] { objective->showLatest(); });
  if (commands.failed()) {
    state.out.both("fit failed: %s\n", commands.failure.c_str());
    outcome.fitFailed = true;
  }
  // The one reading of the minimiser after the commands: everything below reports this result.
  const FitResult result =
      readFitResult(minuit, state.parameters.parameterCount, commands, state.fittedObjective);
  keepFittedValues(state.parameters, result);
  // A later member prints it before its fit.
  state.minuitParameterCount = result.counts.parameters;
  writeResultsHeader(state);
  writeMinimiserCounts(result.counts, state.out);
  writeSequenceTableLine(state, result, streams.table);

  reportBackgroundAndT0(state, result);
  reportModelSections(state, result);
  writeCommandsSection(state.commands, state.out);
  state.out.both("\n");
  printFinalRf(state);
  state.out.both("\n");
  drawing.finalRf(state);

  computeFittedCurves(state);
  // Before the drawing: the legend shows the chi-square and the status.
  printGoodnessOfFit(state, result.counts.free, result.objective, state.out);
  outcome.summary = summariseMember(state, memberLabel(state), result);
  outcome.summary.multistarts = commands.multistarts;
  outcome.summary.identities = parameterIdentities(definition);
  const std::string& status = outcome.summary.status;
  state.fitNote = status == "ok" ? "" : status == "failed" ? "fit failed" : status;
  state.figureResults.clear();
  for (int s = 1; s <= state.spectrumCount; ++s) state.figureResults.push_back(figureResults(outcome.summary, s));
  drawing.fit(state);
  printFitSummary(state.out, outcome.summary);
  if (!commands.posteriors.empty()) reportPosterior(state, commands.posteriors.back(), result, drawing, outcome);
  outcome.imagesFailed = !drawing.save(outcome.images) || outcome.imagesFailed;
  // After the pictures are handed over: the image workers need not wait for the curve files.
  for (int s = 0; s < state.spectrumCount; ++s) writeCurveFile(state.spectra[s], streams.curves[s]);
  return outcome;
}

}  // namespace kestor
