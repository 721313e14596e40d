/*
 * Walks through a parsed definition, echoes each model section and hands its parameter groups to
 * the minimiser. Each section first writes its counts and sizes the records it fills, then defines
 * its groups, whose callbacks store start values per spectrum in those records. The groups of a
 * section are read by position, so the order in the definition and the order of the calls here
 * must agree. The shared MemberData carries the spectrum count in and the model records out.
 */
#include "fit/define_sections.h"

#include "fit/group_lines.h"
#include "fit/parameter_table.h"

namespace kestor {
namespace {

// Hands every spectrum's start value of the group to field[s].
auto into(std::vector<double>& field) {
  // The closure keeps a reference and writes by index without a check, so the field must already
  // have one entry per spectrum and must outlive the call that uses it.
  return [&field](int s, double v) { field[static_cast<std::size_t>(s)] = v; };
}

// Fills state.rf and defines its groups in an order that depends on the model. Only the widths,
// and for model 1 also dt, are kept in the record; the other groups go to defineGroup without a
// callback.
void defineResolutionFunction(MemberData& state, TMinuit& minuit, const ResolutionFunctionDefinition& definition) {
  ResolutionFunction& rf = state.rf;
  const int n = state.spectrumCount;
  rf.model = definition.model;
  rf.gaussianCount = definition.gaussianCount;
  state.out.both("\n");
  if (rf.model == 1) {
    state.out.both("RF model: 1 mirrored double-Gaussian\n");
  } else if (rf.model == 2) {
    state.out.both("RF model: 2 Gaussians with same intesity and free positions\n");
  } else {
    state.out.both("RF model: %d free Gaussians\n", rf.gaussianCount);
  }
  state.out.both("\n");

  rf.dt.assign(n, 0.0);
  rf.fwhm.assign(n, std::vector<double>(rf.gaussianCount, 0.0));
  // The Gaussian's index g is captured by value because the inner closure is used after this call
  // has returned; a reference to g would dangle.
  auto keepFwhm = [&rf](int g) { return [&rf, g](int s, double v) { rf.fwhm[s][g] = v; }; };
  const std::vector<GroupDefinition>& groups = definition.groups;
  // Model 1 takes exactly three groups: dt, then the two widths. It writes fwhm[s][1], so
  // gaussianCount must be at least 2 here.
  if (rf.model == 1) {
    defineGroupKeeping(state, minuit, groups[0], into(rf.dt));
    defineGroupKeeping(state, minuit, groups[1], keepFwhm(0));
    defineGroupKeeping(state, minuit, groups[2], keepFwhm(1));
    return;
  }
  // Models 2 and 3 alike: position, FWHM and (but for the last Gaussian of model 3) intensity.
  std::size_t next = 0;
  // `next` runs through the groups without gaps. Model 3 with three Gaussians uses 3 + 3 + 2 = 8
  // groups, while model 2 with two Gaussians uses 4, having no intensity group.
  for (int g = 0; g < rf.gaussianCount; ++g) {
    defineGroup(state, minuit, groups[next++]);
    defineGroupKeeping(state, minuit, groups[next++], keepFwhm(g));
    if (rf.model == 3 && g + 1 < rf.gaussianCount) defineGroup(state, minuit, groups[next++]);
  }
}

// Always defines its one group, whatever the other sections contain.
void defineInverseSpectrum(MemberData& state, TMinuit& minuit, const GroupDefinition& share) {
  state.out.both("\n");
  state.out.both("inverse spectrum applied\n");
  state.out.both("\n");
  defineGroup(state, minuit, share);
}

void defineGroups(MemberData& state, TMinuit& minuit, const std::vector<GroupDefinition>& groups) {
  for (const GroupDefinition& group : groups) defineGroup(state, minuit, group);
}

void defineSource(MemberData& state, TMinuit& minuit, const SourceDefinition& definition) {
  ComponentSet& source = state.source;
  const ComponentSetDefinition& set = definition.components;
  source.componentCount = set.simpleCount;
  source.complexCount = set.complexCount;
  state.out.both("\n");
  state.out.both("source model: %d component(s), %d complex component(s) \n", set.simpleCount, set.complexCount);
  state.out.both("\n");
  // Without components the fraction group is left out as well, so an empty source adds no
  // parameters. The zero counts are already stored by then.
  if (set.simpleCount == 0 && set.complexCount == 0) return;
  defineGroup(state, minuit, definition.fraction);
  defineGroups(state, minuit, set.groups);
}

// Serves both the exponential and the log-normal model; `widths` selects the echo and is stored
// for later use. Unlike the trapping models, it sets only counts and leaves the arrays' sizes
// alone.
void defineIndependentSample(MemberData& state, TMinuit& minuit, const ComponentSetDefinition& set,
                             bool widths) {
  ComponentSet& sample = state.sample;
  sample.componentCount = set.simpleCount;
  sample.complexCount = set.complexCount;
  sample.widths = widths;
  state.out.both("\n");
  if (widths) {
    state.out.both("sample model: independent %d component(s) with log-normal lifetime distributions "
                   "%d complex component(s) \n", set.simpleCount, set.complexCount);
  } else {
    state.out.both("sample model: independent %d exponential component(s) %d complex component(s) \n",
                   set.simpleCount, set.complexCount);
  }
  state.out.both("\n");
  defineGroups(state, minuit, set.groups);
}

// The sample's components of a trapping model, `components` per spectrum, none complex.
void sizeTrappingComponents(ComponentSet& sample, int spectra, int components) {
  sample.complexCount = 0;
  sample.componentCount = components;
  sample.widths = false;
  // Lifetimes and intensities start at zero; the trapping models put their start values into their
  // own records instead.
  sample.lifetime.assign(spectra, std::vector<double>(components, 0.0));
  sample.intensity.assign(spectra, std::vector<double>(components, 0.0));
  sample.complexComponents.assign(spectra, {});
  sample.intensitySum.assign(spectra, 0.0);
}

// Expects 1 + 2 (n - 1) groups for n states: tauB, then a tauD and KD pair for each further state.
// For n = 3 the pairs are groups 1, 2 and 3, 4. n must be at least 1, since n - 1 is used as an
// array size.
void defineSimpleTrapping(MemberData& state, TMinuit& minuit, const SampleDefinition& definition) {
  const int n = definition.trappingStates;
  const int spectra = state.spectrumCount;
  state.out.both("\n");
  state.out.both("sample model: simple trapping model (STM): %d positron states \n", n);
  state.out.both("\n");
  sizeTrappingComponents(state.sample, spectra, n);
  SimpleTrappingModel& stm = state.stm;
  stm.tauB.assign(spectra, 0.0);
  stm.tauD.assign(spectra, std::vector<double>(n - 1, 0.0));
  stm.KD.assign(spectra, std::vector<double>(n - 1, 0.0));
  // The sums must be cleared before the groups are defined, because the KD callback adds to them;
  // otherwise a second definition would add to the old total.
  stm.KDsum.assign(spectra, 0.0);
  const std::vector<GroupDefinition>& groups = definition.groups;
  defineGroupKeeping(state, minuit, groups[0], into(stm.tauB));
  for (int k = 0; k < n - 1; ++k) {
    defineGroupKeeping(state, minuit, groups[static_cast<std::size_t>(1 + 2 * k)],
                       [&](int s, double v) { stm.tauD[s][k] = v; });
    defineGroupKeeping(state, minuit, groups[static_cast<std::size_t>(2 + 2 * k)], [&](int s, double v) {
      stm.KD[s][k] = v;
      // Accumulates over the states: start values 0.1 and 0.3 for one spectrum give 0.4.
      stm.KDsum[s] += v;
    });
  }
}

// Sizes and clears the record, attaches the groups to its fields by position, then copies the
// constants that are not fitted.
void defineDiffusionTrapping(MemberData& state, TMinuit& minuit, const SampleDefinition& definition) {
  const int types = definition.defectTypes;
  const int spectra = state.spectrumCount;
  DiffusionTrappingModel& dtm = state.dtm;
  dtm.defectTypeCount = types;
  state.out.both("\n");
  state.out.both("sample model: diffusion trapping model (DTM): %d type of defects \n", types);
  state.out.both("\n");
  sizeTrappingComponents(state.sample, spectra, types + 1);
  for (std::vector<double>* field : {&dtm.tauB, &dtm.tauD, &dtm.R, &dtm.roD, &dtm.eta, &dtm.alfa}) {
    field->assign(spectra, 0.0);
  }
  // A definition with only the first four groups leaves tauV at this marker and KV at 0.
  dtm.tauV.assign(spectra, DiffusionTrappingModel::absentVacancyLifetime);
  dtm.KV.assign(spectra, 0.0);
  dtm.series.assign(spectra, DtmComponentSeries{});
  dtm.seriesKey.assign(spectra, {});
  // Clears the flags so that no series from an earlier definition still counts as valid.
  dtm.seriesValid.assign(spectra, false);
  // The order of this table is the order of the definition's groups, and it has six entries, so
  // the definition must not hold more than six groups.
  std::vector<double>* const fields[] = {&dtm.tauB, &dtm.tauD, &dtm.R, &dtm.roD, &dtm.tauV, &dtm.KV};
  for (std::size_t g = 0; g < definition.groups.size(); ++g) {
    defineGroupKeeping(state, minuit, definition.groups[g], into(*fields[g]));
  }
  state.out.both("\n");
  state.out.both("fixed parameters of DTM:\n");
  // These three values go straight into the record and the echo, never to the minimiser.
  dtm.delta = definition.delta;
  state.out.both("grain boundary thickness delta = %lf nm\n", dtm.delta);
  dtm.diffusionCoefficient = definition.diffusionCoefficient;
  state.out.both("positron diffusion length D+ = %lf cm2/s\n", dtm.diffusionCoefficient);
  dtm.nuD = definition.nuD;
  state.out.both("specific positron trapping rate for dislocations %le m2/s\n", dtm.nuD);
  state.out.both("\n");
}

}  // namespace

// The model type is stored before the section is defined. Any type other than the three named ones
// is treated as diffusion trapping.
void defineSampleSection(MemberData& state, TMinuit& minuit, const SampleDefinition& sample) {
  state.sampleModelType = sample.modelType;
  if (sample.modelType == IndependentModel || sample.modelType == DistributedModel) {
    defineIndependentSample(state, minuit, sample.independent, sample.modelType == DistributedModel);
  } else if (sample.modelType == SimpleTrapping) {
    defineSimpleTrapping(state, minuit, sample);
  } else {
    defineDiffusionTrapping(state, minuit, sample);
  }
}

// The sequence of calls fixes the sequence in which groups reach the minimiser, so swapping two
// sections would reorder the parameters.
void defineModelSections(MemberData& state, TMinuit& minuit, const Definition& definition) {
  defineResolutionFunction(state, minuit, definition.rf);
  defineInverseSpectrum(state, minuit, definition.inverseShare);
  defineSource(state, minuit, definition.source);
  defineSampleSection(state, minuit, definition.sample);
}

}  // namespace kestor
