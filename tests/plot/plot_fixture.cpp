/*
 * Builds a deterministic two-spectrum fit state for the drawing tests and then moves it to the
 * fitted stage. makeFitState sets the component counts first, because they decide how many
 * component curves each spectrum gets, then fills counts, model, components and resolution curves.
 * applyFit rescales those curves in place and adds residuals, so it runs once per state, after any
 * drawing of the initial stage.
 */
#include "plot_fixture.h"

#include <cmath>
#include <random>

#include "output/component_columns.h"
#include "output/curve_values.h"

namespace kestor::test {

namespace {

// Peak height is 1 at the centre, not unit area, so callers scale it directly by height; sigma
// must not be zero.
double gaussian(double t, double centre, double sigma) {
  return std::exp(-0.5 * (t - centre) * (t - centre) / (sigma * sigma));
}

}  // namespace

FitState makeFitState(const FixtureShape& shape, int member) {
  FitState state;
  state.spectrumCount = 2;
  state.spectrumNames = {"alpha.dat", "beta.dat"};
  state.channelCount = shape.channelCount;
  state.calibration = 0.025;
  state.sample.componentCount = shape.sampleComponents;
  state.sample.complexCount = shape.sampleComplex;
  state.source.componentCount = shape.sourceComponents;
  state.source.complexCount = shape.sourceComplex;
  state.rf.gaussianCount = shape.gaussians;
  // Must follow the counts set above, since the number of curves is derived from them.
  const int curves = componentColumns(state).total();
  // The model values the legend shows, as the last unpacking leaves them.
  for (int s = 0; s < state.spectrumCount; ++s) {
    state.t0.push_back(1.0 + 0.1 * s);
    state.sample.lifetime.push_back({0.160, 0.420, 1.5, 2.5});
    state.sample.intensity.push_back({0.755, 0.200, 0.03, 0.015});
    state.sample.complexComponents.push_back({{0.125, 0.5, 0.25, 0.1}});
    state.sourceFraction.push_back(0.08);
    state.source.lifetime.push_back({0.385, 1.2});
    state.source.intensity.push_back({0.9, 0.1});
    state.source.complexComponents.push_back({{0.2, 0.4, 0.5, 0.05}});
  }

  for (int s = 0; s < state.spectrumCount; ++s) {
    SpectrumData data;
    data.fitFirst = shape.fitFirst;
    data.fitLast = shape.fitLast;
    data.bcgEstimate = 20.0;
    data.chi2PerDof = 1.0 + 0.25 * s;
    const double height = 5.0e4 * (1 + s) * (1.0 + 0.5 * member);
    for (int j = 0; j < shape.channelCount; ++j) {
      // Both branches equal 1 at channel 40, so the peak joins smoothly: 50020 for the first
      // spectrum of member 0.
      const double model = 20.0 + height * (j < 40 ? gaussian(j, 40, 4) : std::exp(-(j - 40) / 25.0));
      data.channelIndex.push_back(j);
      // Scatter of a few standard deviations, so the data line shows beside the model.
      data.counts.push_back(j == 5 ? 0.0 : std::round(model + 3.0 * std::sqrt(model) * std::sin(1.7 * j)));
      data.logCounts.push_back(plotLog(data.counts.back()));
      data.fitCurve.push_back(model * 1.2);
    }
    // Includes fitLast: 20 to 180 gives 161 points. fitCurve is indexed by channel, logFitCurve by
    // offset from fitFirst.
    for (int j = data.fitFirst; j <= data.fitLast; ++j) {
      data.fitChannels.push_back(j);
      data.logFitCurve.push_back(initialModelLog(data.fitCurve[j], data.bcgEstimate));
    }
    for (int c = 0; c < curves; ++c) {
      std::vector<double> curve;
      for (int j = 0; j < shape.channelCount; ++j) {
        curve.push_back(20.0 + height / (2.0 + c) * (j < 40 ? gaussian(j, 40, 4) : std::exp(-(j - 40) / (10.0 + 15.0 * c))));
      }
      data.componentCurves.push_back(curve);
    }
    state.spectra.push_back(data);

    RfCurve rf;
    rf.perGaussian.resize(shape.gaussians);
    for (int p = 0; p < RfCurve::points; ++p) {
      // Runs from -1 to 1 with both ends included.
      rf.time[p] = -1.0 + 2.0 * p / (RfCurve::points - 1);
      rf.total[p] = 0.0;
      for (int g = 0; g < shape.gaussians; ++g) {
        rf.perGaussian[g][p] = (g == 0 ? 0.8 : 0.2) * gaussian(rf.time[p], 0.1 * g, 0.1 + 0.1 * g);
        rf.total[p] += rf.perGaussian[g][p];
      }
    }
    state.rf.curve.push_back(rf);
  }
  return state;
}

void applyFit(FitState& state, int member) {
  // The seed depends only on member, so residuals repeat between runs; one generator serves both
  // spectra, so theirs differ.
  std::mt19937 random(1234 + member);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (SpectrumData& data : state.spectra) {
    const int n = data.fitLast - data.fitFirst;
    data.fitChannels.clear();
    data.logFitCurve.clear();
    data.residuals.clear();
    for (int k = 0; k < n; ++k) {
      const int j = data.fitFirst + k;
      // Undoes the 1.2 of makeFitState, within the fitted channels only; a second call would
      // divide again.
      data.fitCurve[j] /= 1.2;
      data.fitChannels.push_back(j);
      data.logFitCurve.push_back(plotLog(data.fitCurve[j]));
      data.residuals.push_back(normal(random));
    }
    for (auto& curve : data.componentCurves) {
      for (double& value : curve) value *= 0.9;
    }
  }
  for (RfCurve& rf : state.rf.curve) {
    for (int p = 0; p < RfCurve::points; ++p) {
      // Restart the sum, or the initial total would be counted in the fitted one.
      rf.total[p] = 0.0;
      for (auto& gaussianCurve : rf.perGaussian) {
        gaussianCurve[p] *= 1.3;
        rf.total[p] += gaussianCurve[p];
      }
    }
  }
}

}  // namespace kestor::test
