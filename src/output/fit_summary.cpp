/*
 * Builds the record of one member's fit from the state and the fit result, and prints it as the
 * closing block of the results. summariseMember takes labels, ranges and first warnings from
 * common, stops there for a preview, and otherwise adds goodness of fit, residual tests and
 * derived quantities. It copies the chi-square figures and reads the residuals held in the state's
 * spectra, so these must be computed before the call. printFitSummary works from the finished
 * record alone, where hasErrors decides whether errors, EDM, covariance and correlations are
 * shown.
 */
#include "output/fit_summary.h"

#include <cmath>

#include "fit/minimiser_driver.h"
#include "output/fit_warnings.h"
#include "output/residual_tests.h"

namespace kestor {
namespace {

MemberSummary common(const MemberData& state, const MemberLabel& label, const FitResult& result) {
  MemberSummary summary;
  summary.member = label.member;
  summary.hasEnergy = label.hasEnergy;
  summary.energy = label.energy;
  summary.status = result.status;
  summary.failure = result.failure;
  summary.objective = objectiveName(result.objective);
  summary.channelIntegrated = state.channelIntegrated;
  summary.minimiser = result.minimiser;
  summary.calibration = state.calibration;
  for (int s = 0; s < state.spectrumCount; ++s) {
    const SpectrumData& spectrum = state.spectra[static_cast<std::size_t>(s)];
    SpectrumSummary line;
    line.name = state.spectrumNames[static_cast<std::size_t>(s)];
    line.first = spectrum.fitFirst;
    line.last = spectrum.fitLast;
    line.totalCounts = spectrum.totalCounts;
    // The resolution curves may be fewer than the spectra; a spectrum without one keeps the NaN
    // width it was created with.
    if (static_cast<std::size_t>(s) < state.rf.curve.size()) {
      line.rfTotalFwhm = state.rf.curve[static_cast<std::size_t>(s)].totalFwhm;
    }
    summary.spectra.push_back(line);
  }
  summary.warnings = backgroundWarnings(state.spectra, state.spectrumNames);
  const std::vector<std::string> calibration = calibrationWarnings(state.calibration);
  summary.warnings.insert(summary.warnings.end(), calibration.begin(), calibration.end());
  summary.warnings.insert(summary.warnings.end(), state.definitionWarnings.begin(), state.definitionWarnings.end());
  return summary;
}

}  // namespace

MemberSummary summariseMember(const MemberData& state, const MemberLabel& label, const FitResult& result) {
  MemberSummary summary = common(state, label, result);
  // A preview keeps the warnings that common collected, but its derived list stays empty and its
  // goodness-of-fit fields stay at their defaults.
  if (result.status == previewStatus) return summary;
  for (int s = 0; s < state.spectrumCount; ++s) {
    const SpectrumData& spectrum = state.spectra[static_cast<std::size_t>(s)];
    SpectrumSummary& line = summary.spectra[static_cast<std::size_t>(s)];
    // Both end channels count, and each spectrum is charged with all free parameters of the fit:
    // channels 100 to 600 with 10 free parameters give 501 - 10 = 491. printGoodnessOfFit divides
    // by the same number, which totalChiSquare relies on to get the sum back.
    line.dof = (spectrum.fitLast - spectrum.fitFirst + 1) - result.counts.free;
    line.chi2PerDof = spectrum.chi2PerDof;
    line.chi2PerDofError = line.dof > 0 ? std::sqrt(2.0 / line.dof) : std::nan("");
    line.expectedPerDof = spectrum.expectedPerDof;
    line.expectedPerDofSpread = spectrum.expectedPerDofSpread;
    line.pValue = spectrum.pValue;
    // The residuals cover fitFirst .. fitLast-1.
    const auto n = static_cast<std::ptrdiff_t>(std::max(spectrum.fitLast - spectrum.fitFirst, 0));
    // The copy ends at the shorter of the fitted range and the stored vector, so elements beyond
    // the range do not enter the tests and a short vector is not overrun.
    const std::vector<double> residuals(
        spectrum.residuals.begin(),
        spectrum.residuals.begin() + std::min<std::ptrdiff_t>(n, std::ssize(spectrum.residuals)));
    const ResidualTests tests = residualTests(residuals);
    line.residualAutocorrelation = tests.autocorrelation;
    line.runsZ = tests.runsZ;
  }
  summary.derived = derivedQuantities(derivedLayout(state), result.minimiser);
  const std::vector<std::string> limits = limitWarnings(result.minimiser);
  // Limit warnings go to the front, so the final order is limits, background, calibration,
  // definition and then residual structure.
  summary.warnings.insert(summary.warnings.begin(), limits.begin(), limits.end());
  // Plainly structured residuals: the minimum is found, the model does not describe the spectrum.
  const std::vector<std::string> structure = residualStructureWarnings(state.spectra, state.spectrumNames);
  summary.warnings.insert(summary.warnings.end(), structure.begin(), structure.end());
  // The status is lowered from "ok" alone: a failed or unfitted member keeps its own status and
  // still gets the structure warnings.
  if (summary.status == "ok" && !structure.empty()) summary.status = "poor fit";
  return summary;
}

TotalChiSquare totalChiSquare(const MemberSummary& summary) {
  TotalChiSquare total;
  total.perDof = std::nan("");
  if (!summary.hasErrors() || summary.spectra.empty()) return total;
  const int free = static_cast<int>(summary.minimiser.freeParameters.size());
  double chi2 = 0.0;
  int channels = 0;
  for (const SpectrumSummary& s : summary.spectra) {
    // One undefined spectrum makes the total undefined, since a sum over the remaining spectra
    // would not describe the simultaneous fit.
    if (!std::isfinite(s.chi2PerDof)) return total;
    chi2 += s.chi2PerDof * s.dof;
    // Adding the free parameters back gives the spectrum's channel count, so that they can be
    // subtracted once for the whole fit. Two spectra of 501 channels with 10 free parameters have
    // 491 degrees of freedom each, but 1002 - 10 = 992 together. This needs the size of
    // freeParameters to equal the free count that summariseMember subtracted.
    channels += s.dof + free;
  }
  total.dof = channels - free;
  if (total.dof > 0) total.perDof = chi2 / total.dof;
  return total;
}

std::string derivedLabel(const DerivedQuantity& quantity) {
  return quantity.spectrum == 0 ? quantity.name
                                : formatText("%s(%d)", quantity.name.c_str(), quantity.spectrum);
}

namespace {

const char* covarianceText(int status) {
  static const char* const texts[] = {"not calculated", "approximate", "forced positive-definite",
                                      "accurate"};
  // The status is an index into the table, so a value outside 0 to 3 must be caught before the
  // lookup.
  return status >= 0 && status <= 3 ? texts[status] : "unknown";
}

std::string optionalNumber(double value, const char* format) {
  return std::isnan(value) ? std::string("undefined") : formatText(format, value);
}

void printParameters(ReportSink& out, const MinimiserResult& result, bool hasErrors) {
  out.both("  no. name             value          error    MINOS lower    MINOS upper\n");
  for (const ParameterResult& p : result.parameters) {
    // Without errors a dash fills the same 14 characters, which keeps the MINOS columns under
    // their headings.
    std::string line = hasErrors ? formatText("%5d %-10s %14.6g %14.6g", p.number, p.name.c_str(), p.value, p.error)
                                 : formatText("%5d %-10s %14.6g %14s", p.number, p.name.c_str(), p.value, "-");
    if (p.hasMinos) {
      line += formatText(" %14.6g %14.6g", p.minosLower, p.minosUpper);
    } else {
      line += formatText(" %14s %14s", "-", "-");
    }
    if (p.fixed) line += "  fixed";
    if (p.atLimit) line += "  at limit";
    out.both("%s\n", line.c_str());
  }
}

void printCorrelations(ReportSink& out, const MinimiserResult& result) {
  const std::vector<std::vector<double>> matrix = correlationMatrix(result);
  out.both("correlation matrix of the free parameters (columns by parameter number)\n");
  std::string head = formatText("%-14s", "");
  // freeParameters holds positions counted from 0, while the parameter table numbers them from 1;
  // the +1 makes the two agree.
  for (int k : result.freeParameters) head += formatText(" %5d", k + 1);
  out.both("%s\n", head.c_str());
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    // Row i of the matrix belongs to the i-th free parameter, not to parameter i, so the name has
    // to be looked up through freeParameters. With parameter 2 fixed, the second row is parameter
    // 3.
    const ParameterResult& p = result.parameters[static_cast<std::size_t>(result.freeParameters[i])];
    // Indented, so that no row reads like a line of the report above it.
    std::string line = formatText("  %-12s", p.name.c_str());
    for (double c : matrix[i]) line += formatText(" %5.2f", c);
    out.both("%s\n", line.c_str());
  }
}

}  // namespace

void printFitSummary(ReportSink& out, const MemberSummary& summary) {
  const MinimiserResult& result = summary.minimiser;
  out.both("\n");
  out.both("summary of the fit\n");
  out.both("\n");
  out.both("status: %s%s%s\n", summary.status.c_str(), summary.failure.empty() ? "" : ", ",
           summary.failure.c_str());
  if (summary.hasErrors()) {
    out.both("minimum: %.6f  EDM: %.3g  objective calls: %d  covariance matrix: %s\n", result.fcn, result.edm,
             result.calls, covarianceText(result.covarianceStatus));
  } else {
    out.both("objective at the start values: %.6f  objective calls: %d  (no minimisation: no EDM, errors or "
             "covariance)\n", result.fcn, result.calls);
  }
  out.both("\n");
  printParameters(out, result, summary.hasErrors());
  if (!summary.derived.empty()) {
    out.both("\n");
    out.both("derived quantities\n");
    for (const DerivedQuantity& q : summary.derived) {
      if (summary.hasErrors()) {
        out.both("      %-15s %14.6g %14.6g\n", derivedLabel(q).c_str(), q.value, q.error);
      } else {
        out.both("      %-15s %14.6g %14s\n", derivedLabel(q).c_str(), q.value, "-");
      }
    }
  }
  out.both("\n");
  out.both("goodness of fit\n");
  for (std::size_t s = 0; s < summary.spectra.size(); ++s) {
    const SpectrumSummary& spectrum = summary.spectra[s];
    out.both("spectrum %zu residual lag-1 autocorrelation: %s  runs test z: %s\n", s + 1,
             optionalNumber(spectrum.residualAutocorrelation, "%7.4f").c_str(),
             optionalNumber(spectrum.runsZ, "%6.2f").c_str());
  }
  // For a single spectrum the total would repeat that spectrum's own figure, because adding and
  // subtracting the free parameters once cancels out.
  if (summary.spectra.size() > 1) {
    const TotalChiSquare total = totalChiSquare(summary);
    if (std::isfinite(total.perDof)) {
      out.both("all spectra chi2 per degree of freedom: %10.6f over %d degrees of freedom\n", total.perDof,
               total.dof);
    }
  }
  // Correlations need at least one free parameter and a covariance that describes a minimum, so
  // both are checked before the matrix is built.
  if (!result.freeParameters.empty() && summary.hasErrors()) {
    out.both("\n");
    printCorrelations(out, result);
  }
  if (!summary.warnings.empty()) {
    out.both("\n");
    for (const std::string& warning : summary.warnings) out.both("warning: %s\n", warning.c_str());
  }
}

}  // namespace kestor
