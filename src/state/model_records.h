// The model's records: what the model sections read (counts, model numbers, fixed values) and the
// per-spectrum values a parameter vector is unpacked into; and the values one evaluation writes.
#pragma once

#include <array>
#include <vector>

namespace kestor {

// Sample model selector of the '#sample' section.
enum SampleModelType : int { IndependentModel = 0, SimpleTrapping = 1, DiffusionTrapping = 2 };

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
};

struct SimpleTrappingModel {
  std::vector<double> tauB;               // [spectrum]
  std::vector<std::vector<double>> tauD;  // [spectrum][defect]
  std::vector<std::vector<double>> KD;    // [spectrum][defect]
  std::vector<double> KDsum;
};

struct DtmComponentSeries {
  static constexpr int capacity = 100;
  int kmax = 0;
  std::array<double, capacity> root{};
  std::array<double, capacity> coefficient{};
  std::array<double, capacity> lifetime{};
  std::array<double, capacity> intensity{};
  double freeIntensity = 0.0;
  double meanFreeLifetime = 0.0;
  double dislocationIntensity = 0.0;
  double vacancyIntensity = 0.0;
  double totalIntensity = 0.0;
};

struct DiffusionTrappingModel {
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
};

struct ModelTerms {
  std::vector<std::vector<ModelTerm>> bySpectrum;  // sized once to the largest possible count
  std::vector<int> count;                          // terms in use, per spectrum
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
};

}  // namespace kestor
