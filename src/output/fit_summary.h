// The summary at the end of each member's results: every parameter with its parabolic and MINOS
// errors and its flags, the derived quantities with propagated errors, goodness of fit beyond
// chi-square, the correlation matrix, the minimiser's state and the warnings.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit_result.h"
#include "fit/multistart.h"
#include "input/parameter_identity.h"
#include "output/derived_quantities.h"
#include "output/posterior_summary.h"
#include "state/fit_state.h"

namespace kestor {

struct SpectrumSummary {
  std::string name;
  int first = 0;  // fitted range as the control file gives it
  int last = 0;
  double totalCounts = 0.0;
  int dof = 0;
  double chi2PerDof = 0.0;  // NaN where undefined
  double chi2PerDofError = 0.0;
  // What a good fit would read (none in a preview run).
  double expectedPerDof = std::numeric_limits<double>::quiet_NaN();
  double expectedPerDofSpread = std::numeric_limits<double>::quiet_NaN();
  double pValue = std::numeric_limits<double>::quiet_NaN();
  double residualAutocorrelation = 0.0;  // NaN where undefined
  double runsZ = 0.0;
  // The total FWHM of the resolution function (ns) as the report gives it: the fitted one, the start
  // one in a preview.
  double rfTotalFwhm = std::numeric_limits<double>::quiet_NaN();
};

// Which member of the run a summary is of: its number and, in a List sequence with member folders,
// its positron energy.
struct MemberLabel {
  int member = 0;
  bool hasEnergy = false;
  double energy = 0.0;  // keV
};

struct MemberSummary {
  int member = 0;             // 0-based
  // "ok"; "poor fit" (converged, but its residuals are structured); "failed"; "not fitted" (no
  // command minimised: the minimum is the objective at the start values, and errors, EDM and
  // covariance mean nothing); "preview" (no command was executed)
  std::string status = "ok";
  std::string failure;        // the text of the "fit failed:" line
  std::string objective = "pearson";  // of the last command that evaluated it: "pearson" or "poisson"
  bool channelIntegrated = false;     // the model of that command was the mean over each channel (INTEGRATE)
  bool hasEnergy = false;     // List sequence with member folders
  double energy = 0.0;        // keV
  double calibration = 0.0;   // ns per channel
  std::vector<SpectrumSummary> spectra;
  MinimiserResult minimiser;
  std::vector<DerivedQuantity> derived;
  std::vector<std::string> warnings;
  std::vector<MultistartReport> multistarts;  // one per MULTISTART command
  std::vector<ParameterIdentity> identities;  // per parameter, when the definition is known
  std::optional<PosteriorSummary> posterior;  // of the last MCMC command, without its samples

  // Whether the minimiser's errors, EDM and covariance describe a minimum.
  bool hasErrors() const { return status != previewStatus && status != notFittedStatus; }
};

// Everything after the fit of the current member: the fit result, and the spectra, curves and
// chi-square per degree of freedom as the goodness-of-fit lines left them. A preview's result
// gives the spectra and the start values only.
MemberSummary summariseMember(const MemberData& state, const MemberLabel& label, const FitResult& result);

// The chi-square of all spectra of a simultaneous fit over its degrees of freedom: the channels of
// every fitted range less the free parameters, each counted once (a spectrum's own figure charges
// it every free parameter). perDof is NaN where a spectrum's figure is undefined or dof < 1.
struct TotalChiSquare {
  double perDof = 0.0;
  int dof = 0;
};
TotalChiSquare totalChiSquare(const MemberSummary& summary);

// "name" or "name(s)" for a derived quantity.
std::string derivedLabel(const DerivedQuantity& quantity);

// The summary lines, to the console and the results file.
void printFitSummary(ReportSink& out, const MemberSummary& summary);

}  // namespace kestor
