#include "model/chi_square.h"

#include <cmath>
#include <limits>
#include <string>

#include "model/model_evaluator.h"
#include "state/failure.h"

namespace kestor {
namespace {

constexpr ObjectiveKind kPearson = ObjectiveKind::Pearson;

// 2^-64 of the background: a term of the early side below this cannot move the model's value.
constexpr double kNegligibleShare = 5.421010862427522e-20;

bool sameTerms(const ModelTerm* a, const std::vector<ModelTerm>& b, int count) {
  if (static_cast<int>(b.size()) != count) return false;
  for (int i = 0; i < count; ++i) {
    const ModelTerm& x = a[i];
    const ModelTerm& y = b[i];
    // Bitwise equality of the values (a NaN never matches, so it is always recomputed).
    if (!(x.factor == y.factor && x.lifetime == y.lifetime && x.sigma == y.sigma &&
          x.position == y.position)) {
      return false;
    }
  }
  return true;
}

bool sameInputs(const ChiSquareFcn::SpectrumInputs& kept, const EvaluationFields& values, int s,
                ObjectiveKind objective) {
  return kept.valid && kept.objective == objective && kept.bcg == values.bcg[s] &&
         kept.t0 == values.t0[s] && kept.invFraction == values.invFraction[s] &&
         sameTerms(values.terms.bySpectrum[s].data(), kept.terms, values.terms.count[s]);
}

}  // namespace

ChiSquareFcn::ChiSquareFcn(const SpectrumSet& spectra, const ParameterTable& table,
                           const ModelRecords& model, ReportSink& out)
    : ChiSquareFcn(spectra, table, model, out, kPearson) {}

ChiSquareFcn::ChiSquareFcn(const SpectrumSet& spectra, const ParameterTable& table,
                           const ModelRecords& model, ReportSink& out, const ObjectiveKind& objective)
    : spectra_(spectra), table_(table), model_(model), out_(out), objective_(objective) {}

ChiSquareFcn::Scratch ChiSquareFcn::makeScratch() const {
  Scratch scratch;
  scratch.model = model_;
  // Every scratch computes its own series; none is taken over from the records.
  scratch.model.dtm.seriesValid.assign(scratch.model.dtm.seriesValid.size(), false);
  const std::size_t n = static_cast<std::size_t>(spectra_.spectrumCount);
  EvaluationFields& values = scratch.values;
  for (std::vector<double>* field : {&values.bcg, &values.t0, &values.invFraction, &values.netArea,
                                     &values.modelValue, &values.partialValue, &scratch.spectrumSum}) {
    field->assign(n, 0.0);
  }
  values.terms.bySpectrum.assign(n, std::vector<ModelTerm>(modelTermCapacity(model_)));
  values.terms.count.assign(n, 0);
  scratch.computed.assign(n, SpectrumInputs{});
  return scratch;
}

void ChiSquareFcn::prepare(const double* parameters, Scratch& scratch) const {
  prepareModel(spectra_, table_, parameters, scratch.model, scratch.values, out_);
}

double ChiSquareFcn::spectrumChiSquare(int s, const Scratch& scratch) const {
  const SpectrumData& spectrum = spectra_.spectra[s];
  const int first = spectrum.fitFirst - 1;  // the fitted range counts channels from 1
  const int last = spectrum.fitLast - 1;
  if (first <= last && (first < 0 || last >= static_cast<int>(spectrum.counts.size()))) {
    throw Failure("spectrum " + std::to_string(s + 1) + ": fitted range " +
                  std::to_string(spectrum.fitFirst) + " - " + std::to_string(spectrum.fitLast) +
                  " lies outside channels 1 - " + std::to_string(spectrum.counts.size()));
  }
  if (first > last) return 0.0;
  const int n = last - first + 1;
  const EvaluationFields& values = scratch.values;
  const double t0 = values.t0[s];
  const double inverse = values.invFraction[s];
  const double bcg = values.bcg[s];
  // The terms one at a time over all channels: every channel still adds its terms in their order,
  // as the model at one time does. A term of weight 0 adds nothing, nor does the mirrored part
  // when its share is 0.
  std::vector<double>& direct = scratch.direct;
  std::vector<double>& mirror = scratch.mirror;
  direct.assign(n, 0.0);
  const bool mirrored = inverse != 0.0;
  if (mirrored) mirror.assign(n, 0.0);
  const double negligible = bcg > 0.0 ? bcg * kNegligibleShare : 0.0;
  const double* x = spectrum.channelTime.data() + first;
  const ModelTerm* term = values.terms.bySpectrum[s].data();
  for (int i = 0; i < values.terms.count[s]; ++i) {
    const ModelTerm& t = term[i];
    if (t.factor == 0.0) continue;
    const KernelTerm kernelTerm{t.factor, t.lifetime, t.sigma, t.position};
    addKernelTerm(x, n, t0, false, kernelTerm, negligible, scratch.work, direct.data());
    if (mirrored) addKernelTerm(x, n, t0, true, kernelTerm, negligible, scratch.work, mirror.data());
  }
  const double* y = spectrum.counts.data() + first;
  double sum = 0.0;
  if (objective_ == ObjectiveKind::Poisson) {
    for (int j = 0; j < n; ++j) {
      const double m = (1.0 - inverse) * direct[j] + (mirrored ? inverse * mirror[j] : 0.0) + bcg;
      // Not positive (or not a number): the likelihood does not exist there.
      if (!(m > 0.0)) return std::numeric_limits<double>::infinity();
      sum += m - y[j];
      if (y[j] > 0.0) sum += y[j] * std::log(y[j] / m);
    }
    return 2.0 * sum;
  }
  for (int j = 0; j < n; ++j) {
    const double m = (1.0 - inverse) * direct[j] + (mirrored ? inverse * mirror[j] : 0.0) + bcg;
    const double d = y[j] - m;
    sum += d * d / std::fabs(m);
  }
  return sum;
}

double ChiSquareFcn::evaluate(const double* parameters, Scratch& scratch) const {
  // The model terms do not depend on the time: one unpacking serves every channel, and each
  // channel needs only the spectrum it belongs to.
  prepare(parameters, scratch);
  const ObjectiveKind objective = objective_;
  double f = 0.0;
  for (int s = 0; s < spectra_.spectrumCount; ++s) {
    SpectrumInputs& kept = scratch.computed[s];
    if (!sameInputs(kept, scratch.values, s, objective)) {
      kept.valid = false;
      kept.sum = spectrumChiSquare(s, scratch);
      kept.objective = objective;
      kept.bcg = scratch.values.bcg[s];
      kept.t0 = scratch.values.t0[s];
      kept.invFraction = scratch.values.invFraction[s];
      const ModelTerm* terms = scratch.values.terms.bySpectrum[s].data();
      kept.terms.assign(terms, terms + scratch.values.terms.count[s]);
      kept.valid = true;
    }
    scratch.spectrumSum[s] = kept.sum;
    f += scratch.spectrumSum[s];
  }
  return f;
}

TMinuit::FcnFunction ChiSquareFcn::minimiserFcn() const {
  return [objective = *this, scratch = Scratch{}, ready = false](int&, double*, double& f,
                                                                 double* parameters, int) mutable {
    if (!ready) {
      scratch = objective.makeScratch();
      ready = true;
    }
    f = objective.evaluate(parameters, scratch);
    ReportSink& console = objective.out_;
    const int n = objective.spectra_.spectrumCount;
    if (n > 1) {
      for (int s = 0; s < n; ++s) console.consoleOnly("%18.10lf  ", scratch.spectrumSum[s]);
    }
    console.consoleOnly("chisq: %18.10lf\r", f);
  };
}

}  // namespace kestor
