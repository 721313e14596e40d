// The model's records: what the model sections read (counts, model numbers, fixed values) and the
// per-spectrum values a parameter vector is unpacked into; and the values one evaluation writes.
#pragma once

#include <array>
#include <vector>

namespace kestor {

// Sample model selector of the '#sample' section.
enum SampleModelType : int { IndependentModel = 0, SimpleTrapping = 1, DiffusionTrapping = 2, DistributedModel = 3 };

struct RfCurve {
  static constexpr int points = 100;
  std::array<double, points> time{};
  std::array<double, points> total{};
  std::vector<std::array<double, points>> perGaussian;
  double totalFwhm = 0.0;
};

struct ResolutionFunction {
  int model = 0;
  int gaussianCount = 0;
  // [spectrum][gaussian]
  std::vector<std::vector<double>> position;
  std::vector<std::vector<double>> fwhm;
  std::vector<std::vector<double>> sigma;
  std::vector<std::vector<double>> weight;
  std::vector<double> dt;  // model 1
  // The widths and DT as read, kept for the initial curve of later sequence members (the report
  // puts the fitted values into fwhm and dt).
  std::vector<std::vector<double>> startFwhm;
  std::vector<double> startDt;
  std::vector<RfCurve> curve;
};

struct ComplexComponent {
  double firstLifetime = 0.0;
  double secondLifetime = 0.0;
  double secondShare = 0.0;
  double intensity = 0.0;
};

// Simple and complex decay components, per spectrum: the source components, and the sample
// components of the independent model (the trapping models write their decomposition here too).
struct ComponentSet {
  int componentCount = 0;
  int complexCount = 0;
  std::vector<std::vector<double>> lifetime;                     // [spectrum][k]
  std::vector<std::vector<double>> intensity;                    // [spectrum][k]
  std::vector<std::vector<ComplexComponent>> complexComponents;  // [spectrum][k]
  std::vector<double> intensitySum;                              // [spectrum]
  // The distributed model: each simple component's lifetime is log-normal, of median lifetime[s][k]
  // and standard deviation width[s][k] of ln tau (0: the sharp component).
  bool widths = false;
  std::vector<std::vector<double>> width;  // [spectrum][k]
};

struct SimpleTrappingModel {
  std::vector<double> tauB;               // [spectrum]
  std::vector<std::vector<double>> tauD;  // [spectrum][defect]
  std::vector<std::vector<double>> KD;    // [spectrum][defect]
  std::vector<double> KDsum;
};

// The free-positron terms of one series, as many as its cut-off needs. The arrays only grow (by
// doubling), to the longest series computed into this record: once a fit has met its longest
// series, no evaluation allocates. Entries from kmax on mean nothing.
struct DtmComponentSeries {
  // Room made at the first computation.
  static constexpr int initialTerms = 100;
  // A cut-off that needs more terms cannot be computed (the run ends). The terms needed grow
  // about as (R^2 / D+)^(1/3) whatever alfa is: at D+ = 0.1 cm^2/s, R = 1000 nm needs some 260,
  // R = 1 mm some 26000; 100000 are exceeded only by grains of several millimetres.
  static constexpr int maxTerms = 100000;
  int kmax = 0;
  std::vector<double> root;
  std::vector<double> coefficient;
  std::vector<double> lifetime;
  std::vector<double> intensity;
  double freeIntensity = 0.0;
  double meanFreeLifetime = 0.0;
  double dislocationIntensity = 0.0;
  double vacancyIntensity = 0.0;
  double totalIntensity = 0.0;
};

struct DiffusionTrappingModel {
  // With one defect type the vacancy clusters take no part: their rate is 0.
  static constexpr double absentVacancyLifetime = 0.1;
  int defectTypeCount = 0;
  std::vector<double> tauB, tauD, R, roD, tauV, KV;  // [spectrum]
  double delta = 0.0;
  double diffusionCoefficient = 0.0;
  double nuD = 0.0;
  std::vector<double> eta, alfa;
  std::vector<DtmComponentSeries> series;
  // The parameter values each spectrum's series was computed from (tauB, tauD, R, roD, tauV, KV);
  // a series is recomputed whenever they differ.
  std::vector<std::array<double, 6>> seriesKey;
  std::vector<bool> seriesValid;
};

// Every model section's record.
struct ModelRecords {
  ResolutionFunction rf;
  std::vector<double> sourceFraction;  // [spectrum], the share Is of the source
  ComponentSet source;
  int sampleModelType = IndependentModel;
  ComponentSet sample;
  SimpleTrappingModel stm;
  DiffusionTrappingModel dtm;
  // Every term as its mean over each channel instead of its value at the centre (INTEGRATE); read
  // at every evaluation.
  bool channelIntegrated = false;
};

// Selects one component for partialValue; all numbers 1-based, 0 = none.
struct ComponentSelector {
  int sourceComponent = 0;
  int sourceComplex = 0;
  int sampleComponent = 0;
  int sampleComplex = 0;
  bool any() const { return sourceComponent || sourceComplex || sampleComponent || sampleComplex; }
};

// One decay term convolved with one Gaussian, with its area factor (Gaussian weight x net area x
// decay weight / lifetime), built once per parameter vector in the order of summation.
struct ModelTerm {
  enum Kind : int { SourceSimple, SourceComplex, SampleSimple, SampleComplex };
  double factor = 0.0;
  double lifetime = 0.0;
  double sigma = 0.0;
  double position = 0.0;
  int kind = SourceSimple;
  int component = 0;  // 1-based within its kind, as the ComponentSelector counts
  bool distributed = false;  // a node of a lifetime distribution: the kernel's closed form below 0.01 ns too
};

struct ModelTerms {
  // Grown (never shrunk) to the count a spectrum's model needs; the diffusion trapping model's
  // series sets it, so it grows with the longest series.
  std::vector<std::vector<ModelTerm>> bySpectrum;
  std::vector<int> count;  // terms in use, per spectrum
};

// Written by every model evaluation, one value per spectrum.
struct EvaluationFields {
  std::vector<double> bcg;
  std::vector<double> t0;
  std::vector<double> invFraction;
  std::vector<double> netArea;
  std::vector<double> modelValue;
  std::vector<double> partialValue;
  ModelTerms terms;
  // The channel width a value is the mean over (ns); 0: the value at the time itself.
  double channelWidth = 0.0;
};

}  // namespace kestor
