// The one record of a run: spectra, parameter table, model records, curves and commands.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "state/report_sink.h"

namespace kestor {

enum class SequenceMode { Single, Sessions, List };

// Sample model selector of the '#sample' section.
enum SampleModelType : int { IndependentModel = 0, SimpleTrapping = 1, DiffusionTrapping = 2 };

struct SpectrumData {
  std::vector<double> channelIndex;  // j
  std::vector<double> channelTime;   // centre of channel j in ns
  std::vector<double> counts;
  std::vector<double> logCounts;  // log10(count), 1.0 where the count is not positive
  double totalCounts = 0.0;       // all channels, not only the fitted range
  int maxCount = 0;
  int maxChannel = 0;
  int fitFirst = 0;  // fitted range as written in the control file
  int fitLast = 0;
  double bcgEstimate = 0.0;
  int bcgEstimateChannels = 0;  // channels the automatic estimate averaged from fitFirst on, 0: none

  // Curves after the fit (and the initial model curve before it).
  std::vector<double> fitCurve;     // by channel j
  std::vector<double> logFitCurve;  // k = j - fitFirst
  std::vector<double> residuals;    // k = j - fitFirst
  std::vector<double> fitChannels;  // k = j - fitFirst
  // One curve per component, by channel j, in curve-file column order:
  // sample simple, sample complex, source simple, source complex.
  std::vector<std::vector<double>> componentCurves;
  double chi2PerDof = 0.0;
};

struct ParameterTable {
  static constexpr int capacity = 50;
  std::vector<int> mode;  // 1 common, 0 one line for all spectra, -1 own line per spectrum
  std::vector<double> value;
  std::vector<double> step;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<double> fitted;
  std::vector<double> error;
  std::vector<std::string> name;  // name given to the minimiser
  int nextParam = 0;
  int parameterCount = 0;

  ParameterTable()
      : mode(capacity, 0), value(capacity, 0.0), step(capacity, 0.0), lower(capacity, 0.0),
        upper(capacity, 0.0), fitted(capacity, 0.0), error(capacity, 0.0), name(capacity) {}
};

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

struct WeightedDecay {
  double weight = 0.0;
  double lifetime = 0.0;
};

struct ComplexComponent {
  double firstLifetime = 0.0;
  double secondLifetime = 0.0;
  double secondShare = 0.0;
  double intensity = 0.0;
};

struct SourceModel {
  int componentCount = 0;
  int complexCount = 0;
  std::vector<double> sourceFraction;                          // [spectrum]
  std::vector<std::vector<double>> lifetime;                   // [spectrum][k]
  std::vector<std::vector<double>> intensity;                  // [spectrum][k]
  std::vector<std::vector<ComplexComponent>> complexComponents;  // [spectrum][k]
  std::vector<double> intensitySum;
};

struct IndependentSampleModel {
  int componentCount = 0;
  int complexCount = 0;
  std::vector<std::vector<double>> lifetime;
  std::vector<std::vector<double>> intensity;
  std::vector<std::vector<ComplexComponent>> complexComponents;
  std::vector<double> intensitySum;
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

// What a Sessions or List sequence keeps from member to member.
struct SequenceData {
  // Sessions: every spectrum name split at its first '*'.
  std::vector<std::string> prefix;
  std::vector<std::string> suffix;
  // List: the names of every member, N per member, and the member directories.
  std::string listFile;
  std::vector<std::string> listNames;
  std::size_t nextListName = 0;
  long fitNumber = 0;
  bool copyToDirectories = false;
  std::vector<std::string> directories;
  std::size_t nextDirectory = 0;
  std::string memberDirectory;
  double energy = 0.0;  // keV
  std::string runTag;
  bool copyFailed = false;
};

struct CommandList {
  static constexpr int capacity = 50;
  std::vector<std::string> commands;
};

struct FitState {
  // Spectrum section of the control file.
  int spectrumCount = 0;
  int spectrumLayout = 0;
  std::vector<std::string> spectrumNames;
  int channelCount = 0;
  double calibration = 0.0;
  std::vector<SpectrumData> spectra;

  ParameterTable parameters;

  ResolutionFunction rf;
  SourceModel source;
  int sampleModelType = IndependentModel;
  IndependentSampleModel sample;
  SimpleTrappingModel stm;
  DiffusionTrappingModel dtm;

  // Written by every model evaluation, one value per spectrum.
  std::vector<double> bcg;
  std::vector<double> t0;
  std::vector<double> invFraction;
  std::vector<double> netArea;
  std::vector<double> modelValue;
  std::vector<double> partialValue;
  ModelTerms terms;

  CommandList commands;

  // Run control.
  SequenceMode sequenceMode = SequenceMode::Single;
  int sequenceMember = 0;
  int lastMember = 0;
  bool previewRun = false;
  SequenceData sequence;

  // Minimiser counts: before the fit (parameters) and after it (all three).
  int minuitParameterCount = 0;
  int freeParameterCount = 0;
  int fixedParameterCount = 0;

  ReportSink out;
};

// Component curves of the sample: the independent or simple-trapping components, or for the diffusion
// trapping model its free-positron, dislocation and vacancy-cluster contributions.
inline int sampleCurveCount(const FitState& state) {
  return state.sampleModelType == DiffusionTrapping ? std::min(state.sample.componentCount, 3)
                                                    : state.sample.componentCount;
}

// All component curves, in curve-file column order: sample simple, sample complex, source simple,
// source complex.
inline int componentCurveCount(const FitState& state) {
  const int sampleComplex = state.sampleModelType == DiffusionTrapping ? 0 : state.sample.complexCount;
  return sampleCurveCount(state) + sampleComplex + state.source.componentCount +
         state.source.complexCount;
}

}  // namespace kestor
