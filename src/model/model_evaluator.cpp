#include "model/model_evaluator.h"

#include <cmath>
#include <string>

#include "fit/parameter_table.h"
#include "model/diffusion_trapping.h"
#include "model/inverse_spectrum.h"
#include "model/kernels.h"
#include "model/resolution_function.h"
#include "model/sample_model.h"
#include "model/source_model.h"
#include "state/failure.h"

namespace kestor {
namespace {

FitState* active = nullptr;

// Appends the terms of spectrum s in the order of summation: source simple, source complex, then
// the sample's simple and complex components (or the diffusion trapping model's decays), each
// decay over all Gaussians; a complex component takes, Gaussian by Gaussian, its first decay then
// its second.
void buildTerms(FitState& state, int s) {
  const ResolutionFunction& rf = state.rf;
  std::vector<ModelTerm>& terms = state.terms.bySpectrum[s];
  const int gaussians = rf.gaussianCount;
  const double area = state.netArea[s];
  int count = 0;
  auto add = [&](double weight, double lifetime, int kind, int component, int g) {
    ModelTerm& term = terms[count++];
    term.factor = rf.weight[s][g] * area * weight / lifetime;
    term.lifetime = lifetime;
    term.sigma = rf.sigma[s][g];
    term.position = rf.position[s][g];
    term.kind = kind;
    term.component = component;
  };
  auto addComponents = [&](double share, const std::vector<double>& lifetime,
                           const std::vector<double>& intensity,
                           const std::vector<ComplexComponent>& complex, int simpleKind,
                           int complexKind) {
    for (std::size_t k = 0; k < lifetime.size(); ++k) {
      const double weight = share * intensity[k];
      for (int g = 0; g < gaussians; ++g) add(weight, lifetime[k], simpleKind, int(k) + 1, g);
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

  const double sourceShare = state.source.sourceFraction[s];
  addComponents(sourceShare, state.source.lifetime[s], state.source.intensity[s],
                state.source.complexComponents[s], ModelTerm::SourceSimple, ModelTerm::SourceComplex);
  const double sampleShare = 1.0 - sourceShare;
  if (state.sampleModelType == DiffusionTrapping) {
    // Selections 1 free positrons, 2 dislocations, 3 vacancy clusters, in summation order.
    for (int selection = 1; selection <= 3; ++selection) {
      forEachDtmDecay(state, s, selection, [&](double intensity, double lifetime) {
        const double weight = sampleShare * intensity;
        for (int g = 0; g < gaussians; ++g) add(weight, lifetime, ModelTerm::SampleSimple, selection, g);
      });
    }
  } else {
    addComponents(sampleShare, state.sample.lifetime[s], state.sample.intensity[s],
                  state.sample.complexComponents[s], ModelTerm::SampleSimple, ModelTerm::SampleComplex);
  }
  state.terms.count[s] = count;
}

// The selected kind and component; of several non-zero fields the last one in the selector's order
// wins. kind < 0: nothing selected.
struct Selection {
  int kind = -1;
  int component = 0;
};

Selection resolve(const FitState& state, const ComponentSelector& selector) {
  Selection selection;
  if (selector.sourceComponent) selection = {ModelTerm::SourceSimple, selector.sourceComponent};
  if (selector.sourceComplex) selection = {ModelTerm::SourceComplex, selector.sourceComplex};
  if (selector.sampleComponent) selection = {ModelTerm::SampleSimple, selector.sampleComponent};
  if (selector.sampleComplex && state.sampleModelType != DiffusionTrapping) {
    selection = {ModelTerm::SampleComplex, selector.sampleComplex};
  }
  return selection;
}

}  // namespace

void prepareModel(FitState& state, const double* parameters) {
  const int n = state.spectrumCount;
  GroupCursor cursor(parameters, state.parameters, n);
  const GroupValues background = cursor.take();
  const GroupValues timeZero = cursor.take();
  for (int s = 0; s < n; ++s) {
    state.bcg[s] = background[s];
    state.t0[s] = timeZero[s] * state.calibration;  // T0 is entered in channels
  }
  unpackResolutionFunction(state, cursor);
  unpackInverseSpectrum(state, cursor);
  unpackSource(state, cursor);
  unpackSample(state, cursor);
  for (int s = 0; s < n; ++s) {
    state.netArea[s] = (state.spectra[s].totalCounts - state.channelCount * state.bcg[s]) * state.calibration;
    buildTerms(state, s);
  }
}

namespace {

// Background plus the kept terms of spectrum s at time x, ordinary and mirrored parts mixed.
template <class Keep>
double mixTerms(const FitState& state, int s, double x, Keep keep) {
  const ModelTerm* term = state.terms.bySpectrum[s].data();
  const int count = state.terms.count[s];
  const double t0 = state.t0[s];
  double direct = 0.0;
  double mirror = 0.0;
  for (int i = 0; i < count; ++i) {
    const ModelTerm& t = term[i];
    if (!keep(t)) continue;
    direct += t.factor * ExpGaussLeft(x, t0, t.lifetime, t.sigma, t.position);
    mirror += t.factor * ExpGaussRight(x, t0, t.lifetime, t.sigma, t.position);
  }
  const double inverse = state.invFraction[s];
  return (1.0 - inverse) * direct + inverse * mirror + state.bcg[s];
}

}  // namespace

double evaluateSpectrum(FitState& state, int s, double x) {
  return state.modelValue[s] = mixTerms(state, s, x, [](const ModelTerm&) { return true; });
}

double evaluateComponent(FitState& state, int s, double x, const ComponentSelector& selector) {
  const Selection selection = resolve(state, selector);
  if (selection.kind < 0) return state.partialValue[s];
  return state.partialValue[s] = mixTerms(state, s, x, [&](const ModelTerm& t) {
    return t.kind == selection.kind && t.component == selection.component;
  });
}

void ModelEvaluator(FitState& state, const double* parameters, double time,
                    const ComponentSelector& selector) {
  prepareModel(state, parameters);
  if (selector.any()) {
    for (int s = 0; s < state.spectrumCount; ++s) evaluateComponent(state, s, time, selector);
  }
  for (int s = 0; s < state.spectrumCount; ++s) evaluateSpectrum(state, s, time);
}

void setActiveFitState(FitState* state) { active = state; }
FitState* activeFitState() { return active; }

void ChiSquareFcn(int&, double*, double& f, double* parameters, int) {
  if (!active) throw Failure("kestor: the objective function was called before a fit state was set");
  FitState& state = *active;
  // The model terms do not depend on the time: one unpacking serves every channel, and each
  // channel needs only the spectrum it belongs to.
  prepareModel(state, parameters);
  f = 0.0;
  for (int s = 0; s < state.spectrumCount; ++s) {
    const SpectrumData& spectrum = state.spectra[s];
    const int first = spectrum.fitFirst - 1;  // the fitted range counts channels from 1
    const int last = spectrum.fitLast - 1;
    if (first <= last && (first < 0 || last >= static_cast<int>(spectrum.counts.size()))) {
      throw Failure("kestor: spectrum " + std::to_string(s + 1) + ": fitted range " +
                    std::to_string(spectrum.fitFirst) + " - " + std::to_string(spectrum.fitLast) +
                    " lies outside channels 1 - " + std::to_string(spectrum.counts.size()));
    }
    double sum = 0.0;
    for (int j = first; j <= last; ++j) {
      const double m = evaluateSpectrum(state, s, spectrum.channelTime[j]);
      const double d = spectrum.counts[j] - m;
      sum += d * d / std::fabs(m);
    }
    if (state.spectrumCount > 1) state.out.consoleOnly("%18.10lf  ", sum);
    f += sum;
  }
  state.out.consoleOnly("chisq: %18.10lf\r", f);
}

}  // namespace kestor
