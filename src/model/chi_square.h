// The chi-square objective: Pearson's chi-square over the fitted channels of every spectrum. The
// objective holds, read-only, what it reads; everything one evaluation writes lives in a Scratch,
// so threads may evaluate it at once, each with its own scratch, and get the serial values.
#pragma once

#include <vector>

#include "minuit/TMinuit.h"
#include "state/fit_state.h"

namespace kestor {

class ChiSquareFcn {
 public:
  // What one evaluation writes: the model records the parameters are unpacked into (with the
  // diffusion trapping model's series cache), the model terms and per-spectrum values, and the
  // chi-square of every spectrum.
  struct Scratch {
    ModelRecords model;
    EvaluationFields values;
    std::vector<double> spectrumSum;
  };

  // The spectra with their fitted ranges, the parameter table (its sharing modes unpack a
  // parameter vector), the model sections' records as read (counts, model numbers, fixed values);
  // `out` receives the running value of minimiserFcn and the message of a DTM series that cannot
  // be computed. All must outlive the objective and stay unchanged while it is used.
  ChiSquareFcn(const SpectrumSet& spectra, const ParameterTable& table, const ModelRecords& model,
               ReportSink& out);

  // A scratch sized for this objective.
  Scratch makeScratch() const;

  // Unpacks the parameter vector into the scratch and builds every spectrum's model terms.
  void prepare(const double* parameters, Scratch& scratch) const;
  // Pearson's sum of spectrum s over its fitted channels, from the prepared scratch. Throws
  // Failure when the fitted range lies outside the spectrum.
  double spectrumChiSquare(int s, const Scratch& scratch) const;
  // prepare, then every spectrum's sum into scratch.spectrumSum; returns their total.
  double evaluate(const double* parameters, Scratch& scratch) const;

  // The objective in the minimiser's form, with a scratch of its own, made at the first call (so
  // it may be installed before the model sections are read): only `par` is read and only `f`
  // written; the running value goes to the console.
  TMinuit::FcnFunction minimiserFcn() const;

 private:
  const SpectrumSet& spectra_;
  const ParameterTable& table_;
  const ModelRecords& model_;
  ReportSink& out_;
};

}  // namespace kestor
