#include "fit/background_t0.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fit/group_lines.h"
#include "fit/parameter_table.h"
#include "minuit/TMinuit.h"
#include "state/failure.h"

namespace kestor {
namespace {

// n = the integer part of -v, for a negative start value v.
int estimateWindow(double value) {
  constexpr int widest = std::numeric_limits<int>::max();
  const double n = std::trunc(-value);
  return n < widest ? static_cast<int>(n) : widest;
}

std::string spectrumLabel(const SpectrumSet& spectra, int s) {
  return "spectrum " + std::to_string(s + 1) + " ('" +
         spectra.spectrumNames[static_cast<std::size_t>(s)] + "')";
}

}  // namespace

double backgroundEstimate(const SpectrumSet& spectra, int s, int n) {
  const SpectrumData& spectrum = spectra.spectra[static_cast<std::size_t>(s)];
  const long long first = spectrum.fitFirst;
  const long long last = first + n - 1;
  if (n < 1) {
    throw Failure("background estimate of " + spectrumLabel(spectra, s) +
                  ": a negative start value above -1 asks for the mean of 0 channels");
  }
  if (last > spectra.channelCount - 1) {
    throw Failure("background estimate of " + spectrumLabel(spectra, s) + ": channels " +
                  std::to_string(first) + " .. " + std::to_string(last) +
                  " reach past the last channel " + std::to_string(spectra.channelCount - 1));
  }
  double sum = 0.0;
  for (long long j = first; j <= last; ++j) sum += spectrum.counts[static_cast<std::size_t>(j)];
  return sum / n;
}

namespace {

// The estimate of spectrum s over n channels, with what the warnings after the fit need to know
// of the channels it averaged.
void estimateBackground(SpectrumSet& spectra, int s, int n) {
  SpectrumData& spectrum = spectra.spectra[static_cast<std::size_t>(s)];
  spectrum.bcgEstimate = backgroundEstimate(spectra, s, n);
  spectrum.bcgEstimateChannels = n;
  spectrum.bcgEstimateSpectrum = spectra.spectrumNames[static_cast<std::size_t>(s)];
  const auto first = spectrum.counts.begin() + spectrum.fitFirst;
  const double highest = *std::max_element(first, first + n);
  spectrum.bcgEstimatePeakShare = spectrum.maxCount > 0 ? highest / spectrum.maxCount : 0.0;
}

// The start value of a common group asked to come from the data: the mean over the spectra.
template <class Value>
double meanOverSpectra(const SpectrumSet& spectra, Value value) {
  double sum = 0.0;
  for (const SpectrumData& spectrum : spectra.spectra) sum += value(spectrum);
  return sum / spectra.spectrumCount;
}

}  // namespace

void defineBackgroundAndT0(MemberData& state, TMinuit& minuit, const Definition& definition) {
  const int n = state.spectrumCount;
  state.out.both("\n");
  state.out.both("Background and T0\n");
  state.out.both("\n");

  const ParameterLine& background = definition.background.lines.front();
  // The estimate is made once, from the first line's value, for every spectrum.
  std::vector<bool> estimated(static_cast<std::size_t>(n), false);
  if (background.value < 0.0) {
    const int window = estimateWindow(background.value);
    for (int s = 0; s < n; ++s) {
      estimateBackground(state, s, window);
      estimated[static_cast<std::size_t>(s)] = true;
    }
  }
  GroupOptions backgroundOptions;
  backgroundOptions.echoWrittenName = true;
  backgroundOptions.startValue = [&](int s, double v) {
    if (!(v < 0.0)) return v;
    if (s < 0) return meanOverSpectra(state, [](const SpectrumData& d) { return d.bcgEstimate; });
    SpectrumData& spectrum = state.spectra[static_cast<std::size_t>(s)];
    // A later line of a per-spectrum group may ask for an estimate when the first did not: it
    // gets one over the window its own value gives.
    if (!estimated[static_cast<std::size_t>(s)]) {
      estimateBackground(state, s, estimateWindow(v));
      estimated[static_cast<std::size_t>(s)] = true;
    }
    return spectrum.bcgEstimate;
  };
  defineGroup(state, minuit, definition.background, backgroundOptions);

  GroupOptions t0Options;
  t0Options.startValue = [&](int s, double v) {
    if (!(v < 0.0)) return v;
    if (s < 0) return meanOverSpectra(state, [](const SpectrumData& d) { return double(d.maxChannel); });
    return static_cast<double>(state.spectra[static_cast<std::size_t>(s)].maxChannel);
  };
  defineGroup(state, minuit, definition.t0, t0Options);
}

void reportBackgroundAndT0(MemberData& state, const FitResult& result) {
  ReportSink& out = state.out;
  out.cont("#parameters\n");
  out.cont("#bcg\n");
  out.both("Background and T0\n");
  out.both("\n");
  const GroupLineFormats background{"%5d bcg(%d)       %8.5lf +/- %8.5lf\n",
                                    "%5d bcg(%d)       %8.5lf +/- %8.5lf\n",
                                    "%d bcg  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true, nullptr,
                                    "bcg"};
  const GroupLineFormats timeZero{"%5d T0(%d)        %8.4lf +/- %8.5lf\n",
                                  "%5d T0(%d)        %8.4lf +/- %8.5lf\n",
                                  "%d T0  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true, nullptr,
                                  "T0"};
  const int t0Start = reportGroup(state, result, 0, background);
  reportGroup(state, result, t0Start, timeZero);
}

}  // namespace kestor
