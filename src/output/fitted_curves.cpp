/*
 * Evaluates the model channel by channel to fill the curves and residuals kept in each spectrum,
 * then writes them to a file and judges the fit by them. Each compute function first prepares the
 * model from the start or the fitted parameters, and the evaluations after it depend on that
 * preparation. computeFittedCurves must run before printGoodnessOfFit, which takes the model from
 * fitCurve and leaves chi-square, expectation and p-value in the spectrum for the summary. Channel
 * ranges differ by one between the steps, so a changed bound has to be checked against the readers
 * of that array.
 */
#include "output/fitted_curves.h"

#include <cmath>
#include <string>

#include "model/model_evaluator.h"
#include "output/component_columns.h"
#include "output/curve_values.h"
#include "output/fit_statistics.h"
#include "output/fixed_format.h"

namespace kestor {

// Maps a column counted from 0 to a member of its family counted from 1, taking off the size of
// each family passed. With 3 simple and 1 complex sample components and 2 simple source ones,
// column 4 becomes 1, then 0, and selects source component 1. Columns past these three families
// fall to the complex source components.
ComponentSelector componentSelector(const ModelRecords& model, int column) {
  ComponentSelector selector;
  const ComponentColumns columns = componentColumns(model);
  const int sampleSimple = columns.sampleSimple;
  const int sampleComplex = columns.sampleComplex;
  const int sourceSimple = columns.sourceSimple;
  if (column < sampleSimple) {
    selector.sampleComponent = column + 1;
  } else if ((column -= sampleSimple) < sampleComplex) {
    selector.sampleComplex = column + 1;
  } else if ((column -= sampleComplex) < sourceSimple) {
    selector.sourceComponent = column + 1;
  } else {
    selector.sourceComplex = column - sourceSimple + 1;
  }
  return selector;
}

namespace {

// Component curves from the prepared model, family by family in the order of the model's own
// summation: source simple, source complex, sample simple, sample complex; over the channels
// fitFirst + firstOffset .. fitLast + lastOffset.
void computeComponentCurves(MemberData& state, int firstOffset, int lastOffset) {
  const int columns = componentColumns(state).total();
  const int sampleColumns = componentColumns(state).sample();
  std::vector<int> order;
  // Source columns are numbered after the sample ones but evaluated first. Each curve is still
  // stored under its own column number, so the order does not move any column.
  for (int c = sampleColumns; c < columns; ++c) order.push_back(c);
  for (int c = 0; c < sampleColumns; ++c) order.push_back(c);
  for (int s = 0; s < state.spectrumCount; ++s) {
    state.spectra[s].componentCurves.resize(columns);
    // Resizing fills just the newly added elements with 0; in a curve that already has this
    // length, channels outside the range computed below keep their earlier values.
    for (auto& curve : state.spectra[s].componentCurves) curve.resize(state.channelCount, 0.0);
  }
  for (int c : order) {
    const ComponentSelector selector = componentSelector(state, c);
    for (int s = 0; s < state.spectrumCount; ++s) {
      SpectrumData& spectrum = state.spectra[s];
      for (int j = spectrum.fitFirst + firstOffset; j <= spectrum.fitLast + lastOffset; ++j) {
        spectrum.componentCurves[c][j] = evaluateComponent(state, s, spectrum.channelTime[j], selector);
      }
    }
  }
}

}  // namespace

// The model terms do not depend on the time: one preparation serves every channel and component.
void computeInitialCurves(MemberData& state) {
  prepareModel(state, state.parameters.value.data());
  for (int s = 0; s < state.spectrumCount; ++s) {
    SpectrumData& spectrum = state.spectra[s];
    // The last channel is included here, so fitChannels and logFitCurve need fitLast - fitFirst +
    // 1 elements, one more than computeFittedCurves writes.
    for (int q = spectrum.fitFirst; q <= spectrum.fitLast; ++q) {
      const double model = evaluateSpectrum(state, s, spectrum.channelTime[q]);
      const int k = q - spectrum.fitFirst;
      spectrum.fitChannels[k] = q;
      spectrum.logFitCurve[k] = initialModelLog(model, spectrum.bcgEstimate);
    }
  }
  computeComponentCurves(state, 0, 0);
}

void computeStartFigureCurves(MemberData& state) {
  prepareModel(state, state.parameters.value.data());
  for (int s = 0; s < state.spectrumCount; ++s) {
    SpectrumData& spectrum = state.spectra[s];
    // The range stops before fitLast, matching the residuals' extent elsewhere. Component curves
    // are left as they are.
    for (int j = spectrum.fitFirst; j < spectrum.fitLast; ++j) {
      const double model = evaluateSpectrum(state, s, spectrum.channelTime[j]);
      spectrum.fitCurve[j] = model;
      spectrum.residuals[j - spectrum.fitFirst] = (spectrum.counts[j] - model) / std::sqrt(model);
    }
  }
}

void computeFittedCurves(MemberData& state) {
  prepareModel(state, state.parameters.fitted.data());
  for (int s = 0; s < state.spectrumCount; ++s) {
    SpectrumData& spectrum = state.spectra[s];
    // One channel before the range is needed because printGoodnessOfFit starts its sum there, and
    // fitLast is needed because writeCurveFile prints it. fitFirst must therefore be at least 1.
    for (int j = spectrum.fitFirst - 1; j <= spectrum.fitLast; ++j) {
      const double model = evaluateSpectrum(state, s, spectrum.channelTime[j]);
      spectrum.fitCurve[j] = model;
      // The two extra channels get a curve value but no residual; at fitFirst - 1 the index k
      // would be -1.
      if (j >= spectrum.fitFirst && j < spectrum.fitLast) {
        const int k = j - spectrum.fitFirst;
        spectrum.fitChannels[k] = j;
        // The Poisson standard deviation is the square root of the expected count, so 110 counts
        // against a model of 100 give a residual of 1.
        spectrum.residuals[k] = (spectrum.counts[j] - model) / std::sqrt(model);
        spectrum.logFitCurve[k] = plotLog(model);
      }
    }
  }
  // The component curves cover the same channels as fitCurve, hence the -1 at the start.
  computeComponentCurves(state, -1, 0);
}

void writeCurveFile(const SpectrumData& spectrum, std::FILE* file) {
  // Each line "%6d %10.0lf %14.3lf" and "%14.3lf" per component, written at once.
  std::string text;
  for (int j = spectrum.fitFirst; j <= spectrum.fitLast; ++j) {
    appendInteger(text, j, 6);
    text += ' ';
    appendFixed(text, spectrum.counts[j], 10, 0);
    text += ' ';
    appendFixed(text, spectrum.fitCurve[j], 14, 3);
    for (const auto& curve : spectrum.componentCurves) appendFixed(text, curve[j], 14, 3);
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), file);
}

void printGoodnessOfFit(SpectrumSet& spectra, int freeParameterCount, ReportSink& out) {
  printGoodnessOfFit(spectra, freeParameterCount, ObjectiveKind::Pearson, out);
}

void printGoodnessOfFit(SpectrumSet& spectra, int freeParameterCount, ObjectiveKind objective,
                        ReportSink& out) {
  const bool poisson = objective == ObjectiveKind::Poisson;
  const char* what = poisson ? "likelihood-ratio chi2 (Poisson)" : "chi2";
  out.consoleOnly("\n");
  for (int s = 0; s < spectra.spectrumCount; ++s) {
    SpectrumData& spectrum = spectra.spectra[s];
    double chi2 = 0.0;
    int badChannel = -1;
    std::vector<double> models;
    // The sum runs one channel below the fitted range at both ends, which leaves the number of
    // channels at fitLast - fitFirst + 1, as the degrees of freedom below assume.
    for (int j = spectrum.fitFirst - 1; j <= spectrum.fitLast - 1; ++j) {
      const double model = spectrum.fitCurve[j];
      models.push_back(model);
      const double y = spectrum.counts[j];
      // The negated test also catches a NaN model; the first such channel is kept for the message,
      // and the sum is then not used.
      if (!(model > 0.0) && badChannel < 0) badChannel = j;
      if (!poisson) {
        chi2 += (y - model) * (y - model) / model;
      } else if (model > 0.0) {
        // The term y ln(y/m) tends to 0 as y does, so an empty channel contributes 2m, for example
        // 6 where the model is 3, without taking the logarithm of 0.
        chi2 += 2.0 * (model - y + (y > 0.0 ? y * std::log(y / model) : 0.0));
      }
    }
    const int dof = (spectrum.fitLast - spectrum.fitFirst + 1) - freeParameterCount;
    // Cleared before the cases are told apart, so an undefined result cannot keep the expectation
    // or p-value of an earlier command.
    spectrum.expectedPerDof = spectrum.expectedPerDofSpread = spectrum.pValue = std::nan("");
    if (badChannel >= 0) {
      out.both("spectrum %d %s per degrees of freedom: undefined, the fitted curve is not "
               "positive in channel %d \n", s + 1, what, badChannel);
      spectrum.chi2PerDof = std::nan("");
    } else if (dof <= 0) {
      out.both("spectrum %d %s per degrees of freedom: undefined, %d degrees of freedom \n", s + 1,
               what, dof);
      spectrum.chi2PerDof = std::nan("");
    } else {
      spectrum.chi2PerDof = chi2 / dof;
      out.both("spectrum %d %s per degrees of freedom: %10.6lf +/- %10.6lf \n", s + 1, what,
               spectrum.chi2PerDof, std::sqrt(2.0 / dof));
      // models holds one value per summed channel, so the degrees of freedom worked out inside
      // this call equal dof above.
      const GoodFitExpectation good = goodFitExpectation(models, objective, freeParameterCount, chi2);
      spectrum.expectedPerDof = good.perDof;
      spectrum.expectedPerDofSpread = good.perDofSpread;
      spectrum.pValue = good.pValue;
      // The expectation can be undefined even with a positive dof, for instance when the variance
      // left after subtracting the free parameters is not positive; the line is then omitted.
      if (!std::isnan(good.perDof)) {
        out.both("spectrum %d expected for a good fit: %10.6lf +/- %10.6lf, p-value %.3g\n", s + 1,
                 good.perDof, good.perDofSpread, good.pValue);
      }
    }
  }
}

}  // namespace kestor
