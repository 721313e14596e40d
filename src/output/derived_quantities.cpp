/*
 * Derives quantities from the fitted parameters and propagates their errors. derivedLayout first
 * records where the parameter groups of each quantity start, by walking the parameter table in
 * model order. derivedQuantities then reads the fitted values through that layout and computes
 * with Dual numbers, which carry the gradient along with the value. The diffusion trapping
 * quantities go through numerical differences instead. Both ways end in propagatedError, which
 * needs gradients indexed by the full parameter list, fixed parameters included.
 */
#include "output/derived_quantities.h"

#include <algorithm>
#include <cmath>

#include "fit/group_lines.h"
#include "fit/parameter_table.h"
#include "model/component_groups.h"
#include "model/model_sections.h"
#include "output/dtm_quantities.h"
#include "output/numerical_gradient.h"

namespace kestor {
namespace {

// A value with its gradient by parameter index: the chain rule carried through + - * /.
struct Dual {
  double v = 0.0;
  std::vector<double> g;
};

// A constant still carries a full-length gradient of zeros, because combine walks the gradients of
// both operands together.
Dual constant(double v, std::size_t n) { return {v, std::vector<double>(n, 0.0)}; }

// da and db are the partial derivatives of the result with respect to a and b. Both gradients must
// have the same length.
Dual combine(const Dual& a, const Dual& b, double da, double db, double v) {
  Dual r{v, a.g};
  for (std::size_t i = 0; i < r.g.size(); ++i) r.g[i] = da * a.g[i] + db * b.g[i];
  return r;
}

Dual operator+(const Dual& a, const Dual& b) { return combine(a, b, 1.0, 1.0, a.v + b.v); }
Dual operator-(const Dual& a, const Dual& b) { return combine(a, b, 1.0, -1.0, a.v - b.v); }
Dual operator*(const Dual& a, const Dual& b) { return combine(a, b, b.v, a.v, a.v * b.v); }
// The partial derivatives are 1/b and -a/b^2. For 6 / 3 they are 1/3 and -2/3.
Dual operator/(const Dual& a, const Dual& b) {
  return combine(a, b, 1.0 / b.v, -a.v / (b.v * b.v), a.v / b.v);
}

// f(a) with its derivative f'(a).
Dual apply(const Dual& a, double value, double derivative) {
  Dual r{value, a.g};
  for (double& g : r.g) g *= derivative;
  return r;
}

// The mean of a log-normal law of median tau and width w of ln tau: tau exp(w^2 / 2).
Dual distributionMean(const Dual& tau, const Dual& w) {
  const double factor = std::exp(0.5 * w.v * w.v);
  // The derivative of exp(w^2 / 2) is w times itself, so the factor is reused. The product with
  // tau then adds the dependence on the median.
  return tau * apply(w, factor, w.v * factor);
}

// Its standard deviation over its mean, sqrt(exp(w^2) - 1); its slope tends to 1 in |w| at 0.
Dual distributionSpread(const Dual& w) {
  // expm1 keeps the digits that exp(w^2) - 1 would lose to cancellation when the width is small.
  const double root = std::sqrt(std::expm1(w.v * w.v));
  // At w = 0 the formula would be 0 / 0, so the limit is used there.
  const double slope = root > 0.0 ? w.v * std::exp(w.v * w.v) / root : 1.0;
  return apply(w, root, slope);
}

// The parameter of spectrum s in the group starting at k.
int parameterIndex(const std::vector<int>& modes, int k, int s) {
  // A mode of 1 or more means one parameter shared by all spectra, otherwise the group holds one
  // parameter per spectrum in a row. For k = 7 and s = 2 the result is 7 or 9.
  return modes[static_cast<std::size_t>(k)] >= 1 ? k : k + s;
}

bool anyPerSpectrum(const std::vector<int>& modes, const std::vector<int>& groups) {
  for (int k : groups) {
    if (modes[static_cast<std::size_t>(k)] < 1) return true;
  }
  return false;
}

// Keeps references to the layout and the fit result, so both must outlive it.
class Quantities {
 public:
  Quantities(const DerivedLayout& layout, const MinimiserResult& result)
      : layout_(layout), result_(result), n_(result.parameters.size()) {}

  Dual constant(double v) const { return kestor::constant(v, n_); }

  // The parameter of spectrum s in the group starting at k.
  Dual parameter(int k, int s) const {
    const int i = parameterIndex(layout_.modes, k, s);
    Dual d = constant(result_.parameters[static_cast<std::size_t>(i)].value);
    // The derivative of a parameter with respect to itself is 1 and with respect to the others 0.
    // When a formula uses the same parameter more than once, the operators add up its
    // contributions.
    d.g[static_cast<std::size_t>(i)] = 1.0;
    return d;
  }

  // One entry per spectrum where any group is per spectrum, else one common entry.
  template <class Compute>
  void add(std::vector<DerivedQuantity>& out, const std::vector<int>& groups, Compute&& compute) const {
    // The groups passed in must cover each parameter the computation reads. If a per-spectrum
    // group were left out, only the first spectrum would be computed and labelled as common to
    // all.
    const bool each = anyPerSpectrum(layout_.modes, groups);
    const int count = each ? layout_.spectrumCount : 1;
    for (int s = 0; s < count; ++s) {
      // The computation receives a callback and may emit several quantities for one spectrum, each
      // with its own error.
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

std::vector<int> complexGroups(const std::vector<DerivedLayout::MeanLifetime::Complex>& complexes) {
  std::vector<int> groups;
  // Needed in full for the per-spectrum test: a share or second lifetime that differs between
  // spectra makes the mean differ too.
  for (const auto& c : complexes) {
    groups.insert(groups.end(), {c.firstLifetime, c.secondLifetime, c.secondShare});
  }
  return groups;
}

// The diffusion trapping model's quantities have no closed form through the component series:
// their gradients are central differences with steps of a thousandth of each parameter's error.
constexpr double dtmStepOfError = 1e-3;

void addDiffusionTrapping(std::vector<DerivedQuantity>& out, const DerivedLayout& layout,
                          const DerivedLayout::DiffusionTrapping& dtm, const MinimiserResult& result) {
  const std::vector<DtmQuantity> quantities = dtmQuantities(dtm.constants.defectTypeCount);
  std::vector<double> x;
  for (const ParameterResult& p : result.parameters) x.push_back(p.value);
  // Evaluated once when all groups are common, since each spectrum would give the same numbers.
  const int count = anyPerSpectrum(layout.modes, dtm.groups) ? layout.spectrumCount : 1;
  for (int s = 0; s < count; ++s) {
    std::vector<int> index;
    for (int k : dtm.groups) index.push_back(parameterIndex(layout.modes, k, s));
    std::vector<int> free;
    std::vector<double> steps;
    for (int i : index) {
      const ParameterResult& p = result.parameters[static_cast<std::size_t>(i)];
      // A fixed parameter gets no difference step, and its gradient entry stays 0.
      if (p.fixed) continue;
      free.push_back(i);
      // A free parameter without an error (no covariance matrix) contributes nothing; any small step does.
      steps.push_back(p.error > 0.0 ? dtmStepOfError * p.error : 1e-6 * std::max(std::abs(p.value), 1.0));
    }
    // Takes a complete parameter vector and picks this spectrum's values from it, in the order of
    // dtm.groups that dtmQuantityValues expects.
    const BranchFunction values = [&](const std::vector<double>& point) {
      DtmGroupValues groups;
      for (int i : index) groups.push_back(point[static_cast<std::size_t>(i)]);
      return dtmQuantityValues(dtm.constants, groups);
    };
    // The reported values come from the unshifted point; the shifted points serve the gradient
    // only.
    const BranchValues centre = values(x);
    const std::vector<std::vector<double>> rows = numericalGradients(values, x, free, steps);
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      std::vector<int> groups;
      // The quantity names its groups by position within the model, which is translated here to
      // the first parameter of each group.
      for (int g : quantities[q].groups) groups.push_back(dtm.groups[static_cast<std::size_t>(g)]);
      const bool each = anyPerSpectrum(layout.modes, groups);
      // A quantity that depends on common groups only is written once, even when others vary. With
      // tauB per spectrum but R common, eta appears once with spectrum 0 and tau_mean once for
      // each spectrum.
      if (!each && s > 0) continue;
      std::vector<double> gradient(x.size(), 0.0);
      // The rows run over the free parameters of this spectrum, so they are spread out to full
      // parameter indices before the error is propagated.
      for (std::size_t r = 0; r < free.size(); ++r) gradient[static_cast<std::size_t>(free[r])] = rows[r][q];
      out.push_back({quantities[q].name, each ? s + 1 : 0, centre.values[q],
                     propagatedError(gradient, result), gradient});
    }
  }
}

}  // namespace

double propagatedError(const std::vector<double>& gradient, const MinimiserResult& result) {
  const std::size_t n = result.freeParameters.size();
  double variance = 0.0;
  // The covariance matrix is n by n, row by row, over the free parameters only; freeParameters
  // translates a row into a parameter index. For 100 - I1 - I2 with variances 0.04 and 0.09 and
  // covariance -0.03 the sum is 0.04 + 0.09 - 0.06 = 0.07, an error of about 0.26.
  for (std::size_t i = 0; i < n; ++i) {
    const double gi = gradient[static_cast<std::size_t>(result.freeParameters[i])];
    if (gi == 0.0) continue;
    for (std::size_t j = 0; j < n; ++j) {
      variance +=
          gi * result.covariance[i * n + j] * gradient[static_cast<std::size_t>(result.freeParameters[j])];
    }
  }
  // Rounding can leave a tiny negative sum, whose root would be NaN. A sum that is already NaN
  // passes through unchanged.
  return std::sqrt(std::max(variance, 0.0));
}

std::vector<DerivedQuantity> derivedQuantities(const DerivedLayout& layout, const MinimiserResult& result) {
  std::vector<DerivedQuantity> out;
  const Quantities q(layout, result);
  for (const auto& set : layout.intensitySets) {
    q.add(out, set.intensityGroups, [&](int s, auto&& emit) {
      // With I1 = 60 and I2 = 30 the last intensity is 10, and its gradient is -1 for each of the
      // two parameters.
      Dual last = q.constant(100.0);
      for (int k : set.intensityGroups) last = last - q.parameter(k, s);
      emit(set.lastName, last);
    });
  }
  for (const auto& distribution : layout.distributions) {
    q.add(out, {distribution.lifetime, distribution.width}, [&](int s, auto&& emit) {
      const Dual mean = distributionMean(q.parameter(distribution.lifetime, s), q.parameter(distribution.width, s));
      emit(formatText("tau%d_mean", distribution.component), mean);
      // The standard deviation is the mean times the relative spread. Both depend on the width,
      // and the product rule joins the two contributions.
      emit(formatText("tau%d_sd", distribution.component), mean * distributionSpread(q.parameter(distribution.width, s)));
    });
  }
  for (const auto& mean : layout.meanLifetimes) {
    // The joined list only decides whether the result is per spectrum; the computation reads the
    // separate lists.
    const std::vector<int> groups = joined(joined(joined(mean.lifetimeGroups, mean.widthGroups), mean.intensityGroups),
                                           complexGroups(mean.complexes));
    q.add(out, groups, [&](int s, auto&& emit) {
      // Each component's mean lifetime, the complex ones weighting their two by the second's share.
      std::vector<Dual> lifetimes;
      for (std::size_t c = 0; c < mean.lifetimeGroups.size(); ++c) {
        const Dual tau = q.parameter(mean.lifetimeGroups[c], s);
        // Without width groups the lifetime parameter is itself the mean.
        lifetimes.push_back(c < mean.widthGroups.size() ? distributionMean(tau, q.parameter(mean.widthGroups[c], s))
                                                        : tau);
      }
      for (const auto& c : mean.complexes) {
        // A share of 40 becomes 0.4, so the component's mean is 0.6 of the first lifetime plus 0.4
        // of the second.
        const Dual second = q.parameter(c.secondShare, s) / q.constant(100.0);
        lifetimes.push_back((q.constant(1.0) - second) * q.parameter(c.firstLifetime, s) +
                            second * q.parameter(c.secondLifetime, s));
      }
      Dual last = q.constant(100.0);
      Dual weighted = q.constant(0.0);
      Dual sum = q.constant(0.0);
      for (std::size_t c = 0; c < lifetimes.size(); ++c) {
        // There is one intensity group fewer than there are lifetimes, and both lists run simple
        // before complex. The final component therefore takes what the others left of 100.
        // Lifetimes 0.2 and 0.4 with I1 = 70 give (14 + 12) / 100 = 0.26.
        Dual intensity = c < mean.intensityGroups.size() ? q.parameter(mean.intensityGroups[c], s) : last;
        if (c < mean.intensityGroups.size()) last = last - intensity;
        weighted = weighted + intensity * lifetimes[c];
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
      // The first lifetime is shortened by all trapping rates together. With tauB = 0.2 and a
      // single KD = 5 it is 1 / (5 + 5) = 0.1.
      std::vector<Dual> lifetimes{one / (bulkRate + trapping)};
      std::vector<Dual> intensities{q.constant(100.0)};
      for (std::size_t d = 0; d < stm.tauD.size(); ++d) {
        const Dual tauD = q.parameter(stm.tauD[d], s);
        // Continuing with tauD = 0.4, the share is 100 * 5 / (5 - 2.5 + 5) = 66.7, which leaves
        // 33.3 for the first component and a mean lifetime of 0.3. The divisor vanishes where tauD
        // equals the first lifetime.
        const Dual share = q.constant(100.0) * q.parameter(stm.KD[d], s) / (bulkRate - one / tauD + trapping);
        lifetimes.push_back(tauD);
        intensities.push_back(share);
        intensities[0] = intensities[0] - share;
      }
      Dual weighted = q.constant(0.0);
      // Emitted only after the defect loop, because the first intensity is not final until each
      // share has been subtracted.
      for (std::size_t c = 0; c < lifetimes.size(); ++c) {
        emit(formatText("tau%zu", c + 1), lifetimes[c]);
        emit(formatText("I%zu", c + 1), intensities[c]);
        weighted = weighted + intensities[c] * lifetimes[c];
      }
      // The intensities add up to 100 by construction, so no separate sum is needed.
      emit("tau_mean", weighted / q.constant(100.0));
    });
  }
  for (const auto& dtm : layout.diffusionTrapping) addDiffusionTrapping(out, layout, dtm, result);
  return out;
}

namespace {

// The intensity groups and lifetime groups of a component set starting at k (source or
// independent sample).
struct ComponentSetGroups {
  std::vector<int> simpleLifetimes;
  std::vector<int> widths;
  std::vector<int> intensities;
  std::vector<DerivedLayout::MeanLifetime::Complex> complexes;
  int next = 0;
};

ComponentSetGroups componentSetGroups(const MemberData& state, int k, int simple, int complex,
                                      bool widths = false) {
  ComponentSetGroups groups;
  // Each visited group moves k on by one group, so the visiting order must equal the order in the
  // parameter table. FirstLifetime opens a complex entry, and the two later groups fill in its
  // remaining indices, so it has to come before them.
  forEachComponentGroup(simple, complex, [&](ComponentGroup group, int) {
    if (group == ComponentGroup::Lifetime) groups.simpleLifetimes.push_back(k);
    if (group == ComponentGroup::Width) groups.widths.push_back(k);
    if (group == ComponentGroup::FirstLifetime) groups.complexes.push_back({k, 0, 0});
    if (group == ComponentGroup::SecondLifetime) groups.complexes.back().secondLifetime = k;
    if (group == ComponentGroup::SecondShare) groups.complexes.back().secondShare = k;
    if (group == ComponentGroup::Intensity || group == ComponentGroup::ComplexIntensity) {
      groups.intensities.push_back(k);
    }
    k = skipGroups(state.parameters, state.spectrumCount, k, 1);
  }, widths);
  groups.next = k;
  return groups;
}

}  // namespace

DerivedLayout derivedLayout(const MemberData& state) {
  DerivedLayout layout;
  layout.spectrumCount = state.spectrumCount;
  const ParameterTable& table = state.parameters;
  // Copies only the entries in use, since the mode array may be longer than the parameter count.
  layout.modes.assign(table.mode.begin(), table.mode.begin() + table.parameterCount);
  const ModelSectionStarts starts = modelSectionStarts(state);

  const ResolutionFunction& rf = state.rf;
  // The groups run position, width, intensity for each Gaussian, except that the last has no
  // intensity. With three Gaussians two intensities are collected and RFI3 is derived.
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
  // A single component has no intensity parameter to subtract, so a set needs at least two.
  if (source.componentCount + source.complexCount >= 2) {
    const int first = skipGroups(state.parameters, state.spectrumCount, starts.source, 1);  // after Is
    const ComponentSetGroups groups =
        componentSetGroups(state, first, source.componentCount, source.complexCount);
    // Complex components follow the simple ones, so the last of the set is complex whenever there
    // is one.
    const std::string last = source.complexCount >= 1 ? formatText("Irsc2%d", source.complexCount)
                                                      : formatText("Is%d", source.componentCount);
    layout.intensitySets.push_back({last, groups.intensities});
  }

  const ComponentSet& sample = state.sample;
  const bool widths = state.sampleModelType == DistributedModel;
  // The distributions are listed even for a single component, while the intensity set and mean
  // lifetime below need two.
  if (widths) {
    const ComponentSetGroups groups =
        componentSetGroups(state, starts.sample, sample.componentCount, sample.complexCount, true);
    for (std::size_t c = 0; c < groups.widths.size(); ++c) {
      layout.distributions.push_back({int(c) + 1, groups.simpleLifetimes[c], groups.widths[c]});
    }
  }
  if ((state.sampleModelType == IndependentModel || widths) && sample.componentCount + sample.complexCount >= 2) {
    const ComponentSetGroups groups =
        componentSetGroups(state, starts.sample, sample.componentCount, sample.complexCount, widths);
    const std::string last = sample.complexCount >= 1 ? formatText("Irc%d", sample.complexCount)
                                                      : formatText("I%d", sample.componentCount);
    layout.intensitySets.push_back({last, groups.intensities});
    // The order of the lists follows the fields of MeanLifetime, with the widths last; they are
    // empty for the independent model.
    layout.meanLifetimes.push_back({groups.simpleLifetimes, groups.intensities, groups.complexes, groups.widths});
  } else if (state.sampleModelType == SimpleTrapping) {
    DerivedLayout::Trapping trapping;
    trapping.tauB = starts.sample;
    int k = skipGroups(state.parameters, state.spectrumCount, starts.sample, 1);
    // The component count includes the first lifetime, which has no tauD or KD of its own. A count
    // of 3 therefore gives two pairs of groups.
    for (int d = 0; d + 1 < sample.componentCount; ++d) {
      trapping.tauD.push_back(k);
      k = skipGroups(state.parameters, state.spectrumCount, k, 1);
      trapping.KD.push_back(k);
      k = skipGroups(state.parameters, state.spectrumCount, k, 1);
    }
    layout.trapping.push_back(trapping);
  } else if (state.sampleModelType == DiffusionTrapping) {
    DerivedLayout::DiffusionTrapping dtm;
    // Must agree with the group count in dtm_quantities.cpp, whose quantities refer to these
    // groups by position.
    const int groupCount = state.dtm.defectTypeCount >= 2 ? 6 : 4;
    int k = starts.sample;
    for (int g = 0; g < groupCount; ++g) {
      dtm.groups.push_back(k);
      k = skipGroups(state.parameters, state.spectrumCount, k, 1);
    }
    // Only the constants are copied. The fitted values reach the model through the groups at each
    // evaluation, while tauV and KV serve as fallback when they are not fitted.
    DiffusionTrappingModel& constants = dtm.constants;
    constants.defectTypeCount = state.dtm.defectTypeCount;
    constants.delta = state.dtm.delta;
    constants.diffusionCoefficient = state.dtm.diffusionCoefficient;
    constants.nuD = state.dtm.nuD;
    constants.tauV = state.dtm.tauV;
    constants.KV = state.dtm.KV;
    layout.diffusionTrapping.push_back(dtm);
  }
  return layout;
}

}  // namespace kestor
