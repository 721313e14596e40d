/*
 * Brings the run record and the minimiser to the point where a member's commands can run. Member 0
 * builds its parameters from the definition; a later member defines them again from the table kept
 * in the state, so it needs the state member 0 left, or a copy of it.
 */
#include "app/member_setup.h"

#include "app/sequence.h"
#include "fit/background_t0.h"
#include "fit/define_sections.h"
#include "fit/parameter_table.h"
#include "input/control_head.h"
#include "input/spectrum_reader.h"
#include "minuit/TMinuit.h"
#include "model/diffusion_trapping.h"
#include "model/model_sections.h"

namespace kestor {
namespace {

// The objective sums its spectra: a parameter of one spectrum's own enters that spectrum's term alone.
void markSpectrumBlocks(const MemberData& state, TMinuit& minuit) {
  const ParameterTable& table = state.parameters;
  for (int k = 0; k < table.parameterCount;) {
    // The call returns the index where the next group starts, which is why the loop header has no
    // step of its own.
    k = forEachGroupParameter(table, k, state.spectrumCount,
                              [&](int parameter, int spectrum) { minuit.SetParameterBlock(parameter, spectrum); });
  }
}

}  // namespace

void setUpMember(FitState& state, TMinuit& minuit, const Definition& definition, const MemberSetup& setup) {
  const bool first = state.sequenceMember == 0;
  state.definitionWarnings = definition.warnings;
  setMemberNames(state, state.sequenceMember);
  if (first) applySpectrumGeometry(state, state, state.out, definition);
  if (setup.loadSpectra) {
    setup.loadSpectra(state);
  } else {
    readSpectra(state, state.out, state.inputFolder);
  }
  if (setup.installObjective) setup.installObjective();
  // A later member keeps the commands and the minimiser's parameter count already in the record.
  if (!first) {
    redefineAll(state, minuit);
    markSpectrumBlocks(state, minuit);
    return;
  }
  defineBackgroundAndT0(state, minuit, definition);
  defineModelSections(state, minuit, definition);
  prepareModelSections(state);
  // Emptied first, so that a record already holding commands does not run them twice.
  state.commands.commands.clear();
  for (const CommandDefinition& command : definition.commands) state.commands.commands.push_back(command.command);
  markSpectrumBlocks(state, minuit);
  state.minuitParameterCount = minuit.GetNumPars();
  if (state.sampleModelType == DiffusionTrapping) printDtmDecomposition(state);
}

}  // namespace kestor
