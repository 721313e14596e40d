#include "model/chi_square.h"


#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "model/model_evaluator.h"
#include "state/failure.h"
#include "threads/thread_budget.h"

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
          x.position == y.position && x.distributed == y.distributed)) {
      return false;
    }
  }
  return true;
}

bool sameInputs(const ChiSquareFcn::SpectrumInputs& kept, const EvaluationFields& values, int s,
                ObjectiveKind objective) {
  return kept.valid && kept.objective == objective && kept.channelWidth == values.channelWidth && kept.bcg == values.bcg[s] &&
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
  scratch.model.channelIntegrated = model_.channelIntegrated;
  prepareModel(spectra_, table_, parameters, scratch.model, scratch.values, out_);
}

double ChiSquareFcn::spectrumChiSquare(int s, const Scratch& scratch) const {
  return spectrumChiSquare(s, scratch, {scratch.work, scratch.integrals, scratch.direct, scratch.mirror});
}

double ChiSquareFcn::spectrumChiSquare(int s, const Scratch& scratch, ChannelRoom room) const {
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
  std::vector<double>& direct = room.direct;
  std::vector<double>& mirror = room.mirror;
  direct.assign(n, 0.0);
  const bool mirrored = inverse != 0.0;
  if (mirrored) mirror.assign(n, 0.0);
  const double negligible = bcg > 0.0 ? bcg * kNegligibleShare : 0.0;
  const double* x = spectrum.channelTime.data() + first;
  const ModelTerm* term = values.terms.bySpectrum[s].data();
  const double h = values.channelWidth;
  // Every channel's time is its centre by the calibration, so the fitted channels lie one
  // calibration apart; times that do not (which no reader makes) take the kernel for any times.
  double step = spectra_.calibration;
  if (n > 1 && !(std::fabs((x[n - 1] - x[0]) - (n - 1) * step) <= 1e-9 * std::fabs(x[n - 1] - x[0]))) step = 0.0;
  if (h > 0.0) {
    const int count = values.terms.count[s];
    addChannelIntegrals(x, n, h, t0, false, term, count, negligible, room.work, room.integrals, direct.data());
    if (mirrored) addChannelIntegrals(x, n, h, t0, true, term, count, negligible, room.work, room.integrals, mirror.data());
  }
  for (int i = 0; i < (h > 0.0 ? 0 : values.terms.count[s]); ++i) {
    const ModelTerm& t = term[i];
    if (t.factor == 0.0) continue;
    const KernelTerm kernelTerm{t.factor, t.lifetime, t.sigma, t.position, t.distributed};
    addKernelTermOnChannels(x, n, step, t0, false, kernelTerm, negligible, room.work, direct.data());
    if (mirrored) addKernelTermOnChannels(x, n, step, t0, true, kernelTerm, negligible, room.work, mirror.data());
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

void ChiSquareFcn::computeSpectrum(int s, Scratch& scratch, ObjectiveKind objective, ChannelRoom room) const {
  SpectrumInputs& kept = scratch.computed[s];
  kept.valid = false;
  kept.sum = spectrumChiSquare(s, scratch, room);
  kept.objective = objective;
  kept.bcg = scratch.values.bcg[s];
  kept.t0 = scratch.values.t0[s];
  kept.invFraction = scratch.values.invFraction[s];
  kept.channelWidth = scratch.values.channelWidth;
  const ModelTerm* terms = scratch.values.terms.bySpectrum[s].data();
  kept.terms.assign(terms, terms + scratch.values.terms.count[s]);
  kept.valid = true;
}

// Each spectrum writes only its own entries of the scratch. The region is isolated: a thread that
// waits for the others takes no other work meanwhile, which could be another evaluation with this
// very scratch. A failure is the one the first failing spectrum gives, as on one thread.
void ChiSquareFcn::computeSideBySide(const std::vector<int>& stale, Scratch& scratch, ObjectiveKind objective) const {
  std::vector<std::exception_ptr> failures(stale.size());
  ThreadBudget::forEachHere(static_cast<int>(stale.size()), [&](int i) {
    // A thread computes one spectrum at a time: its room serves every evaluation it helps with.
    thread_local KernelWork work;
    thread_local ChannelIntegralWork integrals;
    thread_local std::vector<double> direct, mirror;
    work.path = scratch.work.path;
    try {
      computeSpectrum(stale[static_cast<std::size_t>(i)], scratch, objective, {work, integrals, direct, mirror});
    } catch (...) {
      failures[static_cast<std::size_t>(i)] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

double ChiSquareFcn::evaluate(const double* parameters, Scratch& scratch) const {
  // The model terms do not depend on the time: one unpacking serves every channel, and each
  // channel needs only the spectrum it belongs to.
  prepare(parameters, scratch);
  const ObjectiveKind objective = objective_;
  scratch.stale.clear();
  for (int s = 0; s < spectra_.spectrumCount; ++s) {
    if (!sameInputs(scratch.computed[s], scratch.values, s, objective)) scratch.stale.push_back(s);
  }
  if (spectraSideBySide_ && scratch.stale.size() > 1) {
    computeSideBySide(scratch.stale, scratch, objective);
  } else {
    for (int s : scratch.stale) {
      computeSpectrum(s, scratch, objective, {scratch.work, scratch.integrals, scratch.direct, scratch.mirror});
    }
  }
  double f = 0.0;
  for (int s = 0; s < spectra_.spectrumCount; ++s) {
    scratch.spectrumSum[s] = scratch.computed[s].sum;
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
