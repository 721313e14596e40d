/*
 * Sets up and reports the four model sections in one fixed order: resolution function, inverse
 * spectrum, source, sample. prepareModelSections first sizes the per-spectrum arrays and then lets
 * a trapping model derive its quantities from the start values. After the fit, modelSectionStarts
 * turns the group counts of the sections into parameter indices, and reportModelSections hands
 * each section its own index.
 */
#include "model/model_sections.h"

#include <array>

#include "fit/group_lines.h"
#include "model/diffusion_trapping.h"
#include "model/inverse_spectrum.h"
#include "model/model_section.h"
#include "model/model_evaluator.h"
#include "model/resolution_function.h"
#include "model/sample_model.h"
#include "model/simple_trapping.h"
#include "model/source_model.h"

namespace kestor {

// modelSectionStarts walks the same order by hand, so a change of order here has to be repeated
// there and in reportModelSections.
std::array<const ModelSection*, 4> modelSections(const ModelRecords& model) {
  return {&resolutionFunctionSection, &inverseSpectrumSection, &sourceSection, &sampleSection(model)};
}

void prepareModelSections(MemberData& state) {
  // Must come first: prepareSimpleTrapping writes into the sample's lifetime and intensity rows
  // and adds to intensitySum, which this call sizes and zeroes.
  allocateModelArrays(state);
  if (state.sampleModelType == SimpleTrapping) prepareSimpleTrapping(state.stm, state.sample, state.spectrumCount);
  if (state.sampleModelType == DiffusionTrapping) prepareDiffusionTrapping(state.dtm, state.spectrumCount);
}

void allocateModelArrays(MemberData& state) {
  const int n = state.spectrumCount;
  using Table = std::vector<std::vector<double>>;

  ResolutionFunction& rf = state.rf;
  const int gaussians = rf.gaussianCount;
  rf.position.assign(n, std::vector<double>(gaussians, 0.0));
  rf.sigma.assign(n, std::vector<double>(gaussians, 0.0));
  rf.weight.assign(n, std::vector<double>(gaussians, 0.0));
  // fwhm and dt are filled only when their size is wrong, unlike the arrays above, so values
  // already there for n spectra survive the allocation.
  if (static_cast<int>(rf.fwhm.size()) != n) rf.fwhm.assign(n, std::vector<double>(gaussians, 0.0));
  if (static_cast<int>(rf.dt.size()) != n) rf.dt.assign(n, 0.0);
  rf.curve.assign(n, RfCurve{});
  for (RfCurve& curve : rf.curve) curve.perGaussian.assign(gaussians, {});

  ComponentSet& source = state.source;
  state.sourceFraction.assign(n, 0.0);
  source.lifetime.assign(n, std::vector<double>(source.componentCount, 0.0));
  source.intensity.assign(n, std::vector<double>(source.componentCount, 0.0));
  source.complexComponents.assign(n, std::vector<ComplexComponent>(source.complexCount));
  source.intensitySum.assign(n, 0.0);

  ComponentSet& sample = state.sample;
  sample.lifetime = Table(n, std::vector<double>(sample.componentCount, 0.0));
  sample.intensity = Table(n, std::vector<double>(sample.componentCount, 0.0));
  // Without widths each spectrum still gets a row, but an empty one, so width[s] may be indexed
  // while width[s][c] may not.
  sample.width = Table(n, std::vector<double>(sample.widths ? sample.componentCount : 0, 0.0));
  sample.complexComponents.assign(n, std::vector<ComplexComponent>(sample.complexCount));
  sample.intensitySum.assign(n, 0.0);

  state.bcg.assign(n, 0.0);
  state.t0.assign(n, 0.0);
  state.invFraction.assign(n, 0.0);
  state.netArea.assign(n, 0.0);
  if (static_cast<int>(state.modelValue.size()) != n) state.modelValue.assign(n, 0.0);
  if (static_cast<int>(state.partialValue.size()) != n) state.partialValue.assign(n, 0.0);

  state.terms.bySpectrum.assign(n, std::vector<ModelTerm>(modelTermCapacity(state)));
  state.terms.count.assign(n, 0);
}

ModelSectionStarts modelSectionStarts(const MemberData& state) {
  ModelSectionStarts starts;
  // Each start is the previous one moved past the groups of the section before it. A wrong
  // groupCount therefore shifts every later section, not just its own.
  starts.rf = skipGroups(state.parameters, state.spectrumCount, 0, 2);  // background and T0
  starts.inverse = skipGroups(state.parameters, state.spectrumCount, starts.rf, resolutionFunctionSection.groupCount(state));
  starts.source = skipGroups(state.parameters, state.spectrumCount, starts.inverse, inverseSpectrumSection.groupCount(state));
  starts.sample = skipGroups(state.parameters, state.spectrumCount, starts.source, sourceSection.groupCount(state));
  return starts;
}

void reportModelSections(MemberData& state, const FitResult& result) {
  const ModelSectionStarts starts = modelSectionStarts(state);
  resolutionFunctionSection.report(state, result, starts.rf);
  inverseSpectrumSection.report(state, result, starts.inverse);
  sourceSection.report(state, result, starts.source);
  // The '#sample' opening, then the selected model's report.
  reportSample(state, result, starts.sample);
}

}  // namespace kestor
