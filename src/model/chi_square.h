// The objective: Pearson's chi-square (or the Poisson likelihood ratio) over the fitted channels of
// every spectrum. The objective holds, read-only, what it reads; everything one evaluation writes
// lives in a Scratch, so threads may evaluate it at once, each with its own scratch, and get the
// serial values.
#pragma once

#include <vector>

#include "minuit/TMinuit.h"
#include "model/channel_integrals.h"
#include "model/kernels.h"
#include "state/fit_state.h"

namespace kestor {

class ChiSquareFcn {
 public:
  // What a spectrum's sum was computed from: equal inputs give the same bits, so the sum is reused.
  struct SpectrumInputs {
    bool valid = false;
    ObjectiveKind objective = ObjectiveKind::Pearson;
    double bcg = 0.0, t0 = 0.0, invFraction = 0.0, channelWidth = 0.0;
    std::vector<ModelTerm> terms;
    double sum = 0.0;
  };
  // What one evaluation writes: the model records the parameters are unpacked into (with the
  // diffusion trapping model's series cache), the model terms and per-spectrum values, and the
  // chi-square of every spectrum with the inputs it belongs to.
  struct Scratch {
    ModelRecords model;
    EvaluationFields values;
    std::vector<double> spectrumSum;
    std::vector<SpectrumInputs> computed;
    // Room of the channel loop; its contents mean nothing between calls.
    mutable KernelWork work;
    mutable ChannelIntegralWork integrals;
    mutable std::vector<double> direct, mirror;
    std::vector<int> stale;  // the spectra of the current evaluation whose sums are computed
  };

  // The spectra with their fitted ranges, the parameter table (its sharing modes unpack a
  // parameter vector), the model sections' records as read (counts, model numbers, fixed values);
  // `out` receives the running value of minimiserFcn and the message of a DTM series that cannot
  // be computed; `objective` is read at every evaluation (the commands switch it between
  // minimisations; without it, Pearson's). All must outlive the objective and stay unchanged while
  // it is used.
  ChiSquareFcn(const SpectrumSet& spectra, const ParameterTable& table, const ModelRecords& model,
               ReportSink& out);
  ChiSquareFcn(const SpectrumSet& spectra, const ParameterTable& table, const ModelRecords& model,
               ReportSink& out, const ObjectiveKind& objective);

  // A scratch sized for this objective.
  Scratch makeScratch() const;

  // With several threads: the spectra of one evaluation whose sums must be computed are computed
  // side by side on the thread pool of the caller's arena (the sums and their total are those of
  // one thread, bit for bit). Off by default.
  void setSpectraSideBySide(bool sideBySide) { spectraSideBySide_ = sideBySide; }

  // Unpacks the parameter vector into the scratch and builds every spectrum's model terms; the
  // records' channelIntegrated is read here, at every evaluation.
  void prepare(const double* parameters, Scratch& scratch) const;
  // The sum of spectrum s over its fitted channels, from the prepared scratch. Throws Failure
  // when the fitted range lies outside the spectrum. A Poisson sum is infinite where the model is
  // not positive in a fitted channel.
  double spectrumChiSquare(int s, const Scratch& scratch) const;
  // prepare, then every spectrum's sum into scratch.spectrumSum (a spectrum whose model inputs are
  // those of its last sum in this scratch keeps that sum); returns their total.
  double evaluate(const double* parameters, Scratch& scratch) const;

  // The objective in the minimiser's form, with a scratch of its own, made at the first call (so
  // it may be installed before the model sections are read): only `par` is read and only `f`
  // written; the running value goes to the console.
  TMinuit::FcnFunction minimiserFcn() const;

 private:
  // Where the channel loop of one spectrum works.
  struct ChannelRoom {
    KernelWork& work;
    ChannelIntegralWork& integrals;
    std::vector<double>& direct;
    std::vector<double>& mirror;
  };
  double spectrumChiSquare(int s, const Scratch& scratch, ChannelRoom room) const;
  // Spectrum s's sum into the scratch, with the inputs it belongs to.
  void computeSpectrum(int s, Scratch& scratch, ObjectiveKind objective, ChannelRoom room) const;
  void computeSideBySide(const std::vector<int>& stale, Scratch& scratch, ObjectiveKind objective) const;

  bool spectraSideBySide_ = false;
  const SpectrumSet& spectra_;
  const ParameterTable& table_;
  const ModelRecords& model_;
  ReportSink& out_;
  const ObjectiveKind& objective_;
};

}  // namespace kestor
