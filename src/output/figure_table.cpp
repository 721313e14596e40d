/*
 * Turns a member's summary into the text lines shown beside one spectrum's figure. figureResults
 * walks the parameters, then the derived quantities, keeps those of the asked spectrum or shared
 * by all, and builds each line from figureName, valueWithError and unitOf. The chi-square line
 * comes last. Units follow a parameter's role, but a derived quantity's name prefix.
 */
#include "output/figure_table.h"

#include <cmath>

namespace kestor {
namespace {

// A report name as a figure writes it: lifetimes as τ, "(s)" dropped (the figure is of one spectrum).
std::string figureName(const std::string& reportName) {
  std::string name = reportName;
  // The bracket goes first, so that "bcg(2)" has become "bcg" when the exact comparison below
  // looks for it.
  const std::size_t bracket = name.find('(');
  if (bracket != std::string::npos) name.erase(bracket);
  if (name.starts_with("tau")) name = "τ" + name.substr(3);
  if (name == "bcg") name = "background";
  if (name.starts_with("RFw")) name = "FWHM" + name.substr(3);
  return name;
}

std::string unitOf(const std::string& role) {
  if (role.find("lifetime") != std::string::npos || role == "rf_fwhm" || role == "time_zero") return " ns";
  if (role.find("intensity") != std::string::npos || role == "source_fraction") return " %";
  return "";
}

}  // namespace

std::string valueWithError(double value, double error) {
  if (!std::isfinite(value)) return "undefined";
  if (!(error > 0.0) || !std::isfinite(error)) return formatText("%.4g", value);
  // The place of the error's second digit: for 0.0011 the log10 is about -2.96, its floor -3, so 1
  // + 3 = 4 decimals. An error of 10 or more gets none, so 250 is written in full.
  const int decimals = std::max(0, 1 - static_cast<int>(std::floor(std::log10(error))));
  return formatText("%.*f ± %.*f", decimals, value, decimals, error);
}

std::vector<std::string> figureResults(const MemberSummary& summary, int spectrum) {
  std::vector<std::string> lines;
  const std::vector<ParameterResult>& parameters = summary.minimiser.parameters;
  const bool errors = summary.hasErrors();
  for (std::size_t k = 0; k < parameters.size() && k < summary.identities.size(); ++k) {
    const ParameterIdentity& identity = summary.identities[k];
    if (identity.spectrum != 0 && identity.spectrum != spectrum) continue;
    const ParameterResult& p = parameters[k];
    if (p.fixed && p.value == 0.0) continue;  // a shift, share or position that is not there
    // An error of 0 makes valueWithError write the value alone, which is how fixed parameters and
    // unfitted summaries lose the "±".
    double value = p.value, error = errors && !p.fixed ? p.error : 0.0;
    if (identity.role == "time_zero") {  // entered in channels
      value *= summary.calibration;
      error *= summary.calibration;
    }
    std::string line = figureName(identity.reportName) + " = " + valueWithError(value, error) + unitOf(identity.role);
    if (p.fixed) line += " (fixed)";
    lines.push_back(line);
  }
  for (const DerivedQuantity& q : summary.derived) {
    if (q.spectrum != 0 && q.spectrum != spectrum) continue;
    const bool intensity = q.name.starts_with("I") || q.name.starts_with("RFI");
    const std::string unit = q.name.starts_with("tau") ? " ns" : intensity ? " %" : "";
    lines.push_back(figureName(q.name) + " = " + valueWithError(q.value, errors ? q.error : 0.0) + unit);
  }
  // A spectrum number of 0 would wrap to a huge index here, which the size check below turns away.
  const std::size_t s = static_cast<std::size_t>(spectrum - 1);
  // Before a fit (a preview) there is no chi-square to give.
  if (s < summary.spectra.size() && summary.status != previewStatus && std::isfinite(summary.spectra[s].chi2PerDof)) {
    lines.push_back(formatText("χ²/ν = %.3f", summary.spectra[s].chi2PerDof));
  }
  return lines;
}

}  // namespace kestor
