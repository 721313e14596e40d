#include "model/model_evaluator.h"

#include <algorithm>
#include <cmath>

#include "fit/parameter_table.h"
#include "model/diffusion_trapping.h"
#include "model/kernels.h"
#include "model/lognormal_quadrature.h"
#include "model/model_sections.h"

namespace kestor {
namespace {

constexpr double kSqrtTwo = 1.41421356237309504880;

// The terms of one spectrum whose series (with the diffusion trapping model) has `freeTerms` terms.
std::size_t termCount(const ModelRecords& model, int freeTerms) {
  const ComponentSet& sample = model.sample;
  const ComponentSet& source = model.source;
  // The diffusion trapping model lists its series and two trapped states.
  // A distributed lifetime takes one decay per quadrature node, as many as its width needs.
  int simpleDecays = sample.componentCount;
  if (sample.widths) {
    simpleDecays = 0;
    for (const std::vector<double>& widths : sample.width) {
      int decays = 0;
      for (double w : widths) decays += w == 0.0 ? 1 : logNormalNodeCount(w);
      simpleDecays = std::max(simpleDecays, decays);
    }
    simpleDecays = std::max(simpleDecays, sample.componentCount * logNormalNodeCount(0.5));
  }
  const int sampleDecays = model.sampleModelType == DiffusionTrapping
                               ? freeTerms + 2
                               : simpleDecays + 2 * sample.complexCount;
  const int decays = source.componentCount + 2 * source.complexCount + sampleDecays;
  return static_cast<std::size_t>(decays) * static_cast<std::size_t>(model.rf.gaussianCount);
}

// Appends the terms of spectrum s in the order of summation: source simple, source complex, then
// the sample's simple and complex components (or the diffusion trapping model's decays), each
// decay over all Gaussians; a complex component takes, Gaussian by Gaussian, its first decay then
// its second.
void buildTerms(const ModelRecords& model, EvaluationFields& values, int s) {
  const ResolutionFunction& rf = model.rf;
  std::vector<ModelTerm>& terms = values.terms.bySpectrum[s];
  const int freeTerms = model.sampleModelType == DiffusionTrapping ? model.dtm.series[s].kmax : 0;
  // Grows only with a series longer than any before in these fields.
  const std::size_t needed = termCount(model, freeTerms);
  if (terms.size() < needed) terms.resize(needed);
  const int gaussians = rf.gaussianCount;
  const double area = values.netArea[s];
  int count = 0;
  auto add = [&](double weight, double lifetime, int kind, int component, int g, bool distributed = false) {
    ModelTerm& term = terms[count++];
    term.distributed = distributed;
    term.factor = rf.weight[s][g] * area * weight / lifetime;
    term.lifetime = lifetime;
    term.sigma = rf.sigma[s][g];
    term.position = rf.position[s][g];
    term.kind = kind;
    term.component = component;
  };
  auto addComponents = [&](double share, const ComponentSet& set, int simpleKind, int complexKind) {
    const std::vector<double>& lifetime = set.lifetime[s];
    const std::vector<double>& intensity = set.intensity[s];
    const std::vector<ComplexComponent>& complex = set.complexComponents[s];
    for (std::size_t k = 0; k < lifetime.size(); ++k) {
      const double weight = share * intensity[k];
      const double width = set.widths ? std::fabs(set.width[s][k]) : 0.0;
      if (width == 0.0) {
        for (int g = 0; g < gaussians; ++g) add(weight, lifetime[k], simpleKind, int(k) + 1, g);
        continue;
      }
      // A log-normal lifetime: node by node, each node's decay over all Gaussians.
      const HermiteRule& rule = logNormalRule(width);
      const double spread = kSqrtTwo * width;
      for (std::size_t i = 0; i < rule.node.size(); ++i) {
        const double nodeLifetime = lifetime[k] * std::exp(spread * rule.node[i]);
        for (int g = 0; g < gaussians; ++g) add(weight * rule.weight[i], nodeLifetime, simpleKind, int(k) + 1, g, true);
      }
    }
    for (std::size_t k = 0; k < complex.size(); ++k) {
      const ComplexComponent& c = complex[k];
      const double first = share * c.intensity * (1.0 - c.secondShare);
      const double second = share * c.intensity * c.secondShare;
      for (int g = 0; g < gaussians; ++g) {
        add(first, c.firstLifetime, complexKind, int(k) + 1, g);
        add(second, c.secondLifetime, complexKind, int(k) + 1, g);
      }
    }
  };

  const double sourceShare = model.sourceFraction[s];
  addComponents(sourceShare, model.source, ModelTerm::SourceSimple, ModelTerm::SourceComplex);
  const double sampleShare = 1.0 - sourceShare;
  if (model.sampleModelType == DiffusionTrapping) {
    // Selections 1 free positrons, 2 dislocations, 3 vacancy clusters, in summation order.
    for (int selection = 1; selection <= 3; ++selection) {
      forEachDtmDecay(model.dtm, s, selection, [&](double intensity, double lifetime) {
        const double weight = sampleShare * intensity;
        for (int g = 0; g < gaussians; ++g) add(weight, lifetime, ModelTerm::SampleSimple, selection, g);
      });
    }
  } else {
    addComponents(sampleShare, model.sample, ModelTerm::SampleSimple, ModelTerm::SampleComplex);
  }
  values.terms.count[s] = count;
}

// The selected kind and component; of several non-zero fields the last one in the selector's order
// wins. kind < 0: nothing selected.
struct Selection {
  int kind = -1;
  int component = 0;
};

// Later tests overwrite earlier ones: with source component 1 and sample component 2 both set, the
// result is sample component 2. Under diffusion trapping a complex sample selection is ignored,
// since that model builds no such terms, and an earlier choice stays in force.
Selection resolve(int sampleModelType, const ComponentSelector& selector) {
  Selection selection;
  if (selector.sourceComponent) selection = {ModelTerm::SourceSimple, selector.sourceComponent};
  if (selector.sourceComplex) selection = {ModelTerm::SourceComplex, selector.sourceComplex};
  if (selector.sampleComponent) selection = {ModelTerm::SampleSimple, selector.sampleComponent};
  if (selector.sampleComplex && sampleModelType != DiffusionTrapping) {
    selection = {ModelTerm::SampleComplex, selector.sampleComplex};
  }
  return selection;
}

// Background plus the kept terms of spectrum s at time x, ordinary and mirrored parts mixed.
template <class Keep>
double mixTerms(const EvaluationFields& values, int s, double x, Keep keep) {
  const ModelTerm* term = values.terms.bySpectrum[s].data();
  const int count = values.terms.count[s];
  const double t0 = values.t0[s];
  double direct = 0.0;
  double mirror = 0.0;
  const double h = values.channelWidth;
  for (int i = 0; i < count; ++i) {
    const ModelTerm& t = term[i];
    if (!keep(t)) continue;
    if (h > 0.0) {
      direct += t.factor * ExpGaussChannelLeft(x, t0, t.lifetime, t.sigma, t.position, h, t.distributed);
      mirror += t.factor * ExpGaussChannelRight(x, t0, t.lifetime, t.sigma, t.position, h, t.distributed);
      continue;
    }
    direct += t.factor * ExpGaussLeft(x, t0, t.lifetime, t.sigma, t.position, t.distributed);
    mirror += t.factor * ExpGaussRight(x, t0, t.lifetime, t.sigma, t.position, t.distributed);
  }
  const double inverse = values.invFraction[s];
  return (1.0 - inverse) * direct + inverse * mirror + values.bcg[s];
}

}  // namespace

void prepareModel(const SpectrumSet& spectra, const ParameterTable& table, const double* parameters,
                  ModelRecords& model, EvaluationFields& values, ReportSink& out) {
  const int n = spectra.spectrumCount;
  GroupCursor cursor(parameters, table, n);
  const GroupValues background = cursor.take();
  const GroupValues timeZero = cursor.take();
  for (int s = 0; s < n; ++s) {
    values.bcg[s] = background[s];
    values.t0[s] = timeZero[s] * spectra.calibration;  // T0 is entered in channels
  }
  for (const ModelSection* section : modelSections(model)) section->unpack(model, values, cursor, n, out);
  values.channelWidth = model.channelIntegrated ? spectra.calibration : 0.0;
  for (int s = 0; s < n; ++s) {
    values.netArea[s] =
        (spectra.spectra[s].totalCounts - spectra.channelCount * values.bcg[s]) * spectra.calibration;
    buildTerms(model, values, s);
  }
}

std::size_t modelTermCapacity(const ModelRecords& model) {
  // Room for the longest series at hand, at least DtmComponentSeries::initialTerms terms;
  // buildTerms grows it for a longer one.
  int longest = DtmComponentSeries::initialTerms;
  for (const DtmComponentSeries& series : model.dtm.series) longest = std::max(longest, series.kmax);
  return termCount(model, longest);
}

double spectrumModel(const EvaluationFields& values, int s, double x) {
  return mixTerms(values, s, x, [](const ModelTerm&) { return true; });
}

void prepareModel(MemberData& state, const double* parameters) {
  prepareModel(state, state.parameters, parameters, state, state, state.out);
}

double evaluateSpectrum(MemberData& state, int s, double x) {
  return state.modelValue[s] = spectrumModel(state, s, x);
}

double evaluateComponent(MemberData& state, int s, double x, const ComponentSelector& selector) {
  const Selection selection = resolve(state.sampleModelType, selector);
  if (selection.kind < 0) return state.partialValue[s];
  return state.partialValue[s] = mixTerms(state, s, x, [&](const ModelTerm& t) {
    return t.kind == selection.kind && t.component == selection.component;
  });
}

void ModelEvaluator(MemberData& state, const double* parameters, double time,
                    const ComponentSelector& selector) {
  prepareModel(state, parameters);
  if (selector.any()) {
    for (int s = 0; s < state.spectrumCount; ++s) evaluateComponent(state, s, time, selector);
  }
  for (int s = 0; s < state.spectrumCount; ++s) evaluateSpectrum(state, s, time);
}

}  // namespace kestor
