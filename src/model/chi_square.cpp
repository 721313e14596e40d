#include "model/chi_square.h"

#include <cmath>
#include <string>

#include "model/model_evaluator.h"
#include "state/failure.h"

namespace kestor {

ChiSquareFcn::ChiSquareFcn(const SpectrumSet& spectra, const ParameterTable& table,
                           const ModelRecords& model, ReportSink& out)
    : spectra_(spectra), table_(table), model_(model), out_(out) {}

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
  double sum = 0.0;
  for (int j = first; j <= last; ++j) {
    const double m = spectrumModel(scratch.values, s, spectrum.channelTime[j]);
    const double d = spectrum.counts[j] - m;
    sum += d * d / std::fabs(m);
  }
  return sum;
}

double ChiSquareFcn::evaluate(const double* parameters, Scratch& scratch) const {
  // The model terms do not depend on the time: one unpacking serves every channel, and each
  // channel needs only the spectrum it belongs to.
  prepare(parameters, scratch);
  double f = 0.0;
  for (int s = 0; s < spectra_.spectrumCount; ++s) {
    scratch.spectrumSum[s] = spectrumChiSquare(s, scratch);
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
