#include "output/derived_quantities.h"

#include <algorithm>
#include <cmath>

#include "fit/group_lines.h"
#include "fit/parameter_table.h"
#include "model/component_groups.h"
#include "model/model_sections.h"

namespace kestor {
namespace {

// A value with its gradient by parameter index: the chain rule carried through + - * /.
struct Dual {
  double v = 0.0;
  std::vector<double> g;
};

Dual constant(double v, std::size_t n) { return {v, std::vector<double>(n, 0.0)}; }

Dual combine(const Dual& a, const Dual& b, double da, double db, double v) {
  Dual r{v, a.g};
  for (std::size_t i = 0; i < r.g.size(); ++i) r.g[i] = da * a.g[i] + db * b.g[i];
  return r;
}

Dual operator+(const Dual& a, const Dual& b) { return combine(a, b, 1.0, 1.0, a.v + b.v); }
Dual operator-(const Dual& a, const Dual& b) { return combine(a, b, 1.0, -1.0, a.v - b.v); }
Dual operator*(const Dual& a, const Dual& b) { return combine(a, b, b.v, a.v, a.v * b.v); }
Dual operator/(const Dual& a, const Dual& b) {
  return combine(a, b, 1.0 / b.v, -a.v / (b.v * b.v), a.v / b.v);
}

class Quantities {
 public:
  Quantities(const DerivedLayout& layout, const MinimiserResult& result)
      : layout_(layout), result_(result), n_(result.parameters.size()) {}

  Dual constant(double v) const { return kestor::constant(v, n_); }

  // The parameter of spectrum s in the group starting at k.
  Dual parameter(int k, int s) const {
    const int i = layout_.modes[static_cast<std::size_t>(k)] >= 1 ? k : k + s;
    Dual d = constant(result_.parameters[static_cast<std::size_t>(i)].value);
    d.g[static_cast<std::size_t>(i)] = 1.0;
    return d;
  }

  bool perSpectrum(const std::vector<int>& groups) const {
    for (int k : groups) {
      if (layout_.modes[static_cast<std::size_t>(k)] < 1) return true;
    }
    return false;
  }

  // One entry per spectrum where any group is per spectrum, else one common entry.
  template <class Compute>
  void add(std::vector<DerivedQuantity>& out, const std::vector<int>& groups, Compute&& compute) const {
    const bool each = perSpectrum(groups);
    const int count = each ? layout_.spectrumCount : 1;
    for (int s = 0; s < count; ++s) {
      compute(s, [&](const std::string& name, const Dual& d) {
        out.push_back({name, each ? s + 1 : 0, d.v, propagatedError(d.g, result_), d.g});
      });
    }
  }

 private:
  const DerivedLayout& layout_;
  const MinimiserResult& result_;
  std::size_t n_;
};

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

double propagatedError(const std::vector<double>& gradient, const MinimiserResult& result) {
  const std::size_t n = result.freeParameters.size();
  double variance = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double gi = gradient[static_cast<std::size_t>(result.freeParameters[i])];
    if (gi == 0.0) continue;
    for (std::size_t j = 0; j < n; ++j) {
      variance +=
          gi * result.covariance[i * n + j] * gradient[static_cast<std::size_t>(result.freeParameters[j])];
    }
  }
  return std::sqrt(std::max(variance, 0.0));
}

std::vector<DerivedQuantity> derivedQuantities(const DerivedLayout& layout, const MinimiserResult& result) {
  std::vector<DerivedQuantity> out;
  const Quantities q(layout, result);
  for (const auto& set : layout.intensitySets) {
    q.add(out, set.intensityGroups, [&](int s, auto&& emit) {
      Dual last = q.constant(100.0);
      for (int k : set.intensityGroups) last = last - q.parameter(k, s);
      emit(set.lastName, last);
    });
  }
  for (const auto& mean : layout.meanLifetimes) {
    q.add(out, joined(mean.lifetimeGroups, mean.intensityGroups), [&](int s, auto&& emit) {
      Dual last = q.constant(100.0);
      Dual weighted = q.constant(0.0);
      Dual sum = q.constant(0.0);
      for (std::size_t c = 0; c < mean.lifetimeGroups.size(); ++c) {
        Dual intensity = c < mean.intensityGroups.size() ? q.parameter(mean.intensityGroups[c], s) : last;
        if (c < mean.intensityGroups.size()) last = last - intensity;
        weighted = weighted + intensity * q.parameter(mean.lifetimeGroups[c], s);
        sum = sum + intensity;
      }
      emit("tau_mean", weighted / sum);
    });
  }
  for (const auto& stm : layout.trapping) {
    const std::vector<int> groups = joined(joined({stm.tauB}, stm.tauD), stm.KD);
    q.add(out, groups, [&](int s, auto&& emit) {
      const Dual one = q.constant(1.0);
      const Dual bulkRate = one / q.parameter(stm.tauB, s);
      Dual trapping = q.constant(0.0);
      for (int k : stm.KD) trapping = trapping + q.parameter(k, s);
      std::vector<Dual> lifetimes{one / (bulkRate + trapping)};
      std::vector<Dual> intensities{q.constant(100.0)};
      for (std::size_t d = 0; d < stm.tauD.size(); ++d) {
        const Dual tauD = q.parameter(stm.tauD[d], s);
        const Dual share = q.constant(100.0) * q.parameter(stm.KD[d], s) / (bulkRate - one / tauD + trapping);
        lifetimes.push_back(tauD);
        intensities.push_back(share);
        intensities[0] = intensities[0] - share;
      }
      Dual weighted = q.constant(0.0);
      for (std::size_t c = 0; c < lifetimes.size(); ++c) {
        emit(formatText("tau%zu", c + 1), lifetimes[c]);
        emit(formatText("I%zu", c + 1), intensities[c]);
        weighted = weighted + intensities[c] * lifetimes[c];
      }
      emit("tau_mean", weighted / q.constant(100.0));
    });
  }
  return out;
}

namespace {

// The intensity groups and lifetime groups of a component set starting at k (source or
// independent sample).
struct ComponentSetGroups {
  std::vector<int> simpleLifetimes;
  std::vector<int> intensities;
  int next = 0;
};

ComponentSetGroups componentSetGroups(const FitState& state, int k, int simple, int complex) {
  ComponentSetGroups groups;
  forEachComponentGroup(simple, complex, [&](ComponentGroup group, int) {
    if (group == ComponentGroup::Lifetime) groups.simpleLifetimes.push_back(k);
    if (group == ComponentGroup::Intensity || group == ComponentGroup::ComplexIntensity) {
      groups.intensities.push_back(k);
    }
    k = skipGroups(state.parameters, state.spectrumCount, k, 1);
  });
  groups.next = k;
  return groups;
}

}  // namespace

DerivedLayout derivedLayout(const FitState& state) {
  DerivedLayout layout;
  layout.spectrumCount = state.spectrumCount;
  const ParameterTable& table = state.parameters;
  layout.modes.assign(table.mode.begin(), table.mode.begin() + table.parameterCount);
  const ModelSectionStarts starts = modelSectionStarts(state);

  const ResolutionFunction& rf = state.rf;
  if (rf.model == 3 && rf.gaussianCount >= 2) {
    DerivedLayout::IntensitySet set{formatText("RFI%d", rf.gaussianCount), {}};
    int k = starts.rf;
    for (int g = 0; g + 1 < rf.gaussianCount; ++g) {
      k = skipGroups(state.parameters, state.spectrumCount, k, 2);  // position and width
      set.intensityGroups.push_back(k);
      k = skipGroups(state.parameters, state.spectrumCount, k, 1);
    }
    layout.intensitySets.push_back(set);
  }

  const ComponentSet& source = state.source;
  if (source.componentCount + source.complexCount >= 2) {
    const int first = skipGroups(state.parameters, state.spectrumCount, starts.source, 1);  // after Is
    const ComponentSetGroups groups =
        componentSetGroups(state, first, source.componentCount, source.complexCount);
    const std::string last = source.complexCount >= 1 ? formatText("Irsc2%d", source.complexCount)
                                                      : formatText("Is%d", source.componentCount);
    layout.intensitySets.push_back({last, groups.intensities});
  }

  const ComponentSet& sample = state.sample;
  if (state.sampleModelType == IndependentModel && sample.componentCount + sample.complexCount >= 2) {
    const ComponentSetGroups groups =
        componentSetGroups(state, starts.sample, sample.componentCount, sample.complexCount);
    const std::string last = sample.complexCount >= 1 ? formatText("Irc%d", sample.complexCount)
                                                      : formatText("I%d", sample.componentCount);
    layout.intensitySets.push_back({last, groups.intensities});
    // Complex components have two lifetimes each; the mean is given for simple components only.
    if (sample.complexCount == 0)
      layout.meanLifetimes.push_back({groups.simpleLifetimes, groups.intensities});
  } else if (state.sampleModelType == SimpleTrapping) {
    DerivedLayout::Trapping trapping;
    trapping.tauB = starts.sample;
    int k = skipGroups(state.parameters, state.spectrumCount, starts.sample, 1);
    for (int d = 0; d + 1 < sample.componentCount; ++d) {
      trapping.tauD.push_back(k);
      k = skipGroups(state.parameters, state.spectrumCount, k, 1);
      trapping.KD.push_back(k);
      k = skipGroups(state.parameters, state.spectrumCount, k, 1);
    }
    layout.trapping.push_back(trapping);
  }
  return layout;
}

}  // namespace kestor
