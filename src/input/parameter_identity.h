// What each minimiser parameter is, for scripts: its report name (as the results file names it),
// the spectrum it belongs to and its role in the model, independent of the names written in the
// control file.
#pragma once

#include <string>
#include <vector>

#include "input/definition.h"

namespace kestor {

struct ParameterIdentity {
  std::string reportName;  // "tau1", "bcg(2)", "RFw1": the group's name, "name(s)" for spectrum s
  int spectrum = 0;        // 1-based; 0 for a parameter common to all spectra
  std::string role;        // "background", "time_zero", "lifetime", ... (parameterRole)
};

// One per minimiser parameter, in the minimiser's order.
std::vector<ParameterIdentity> parameterIdentities(const Definition& definition);

// The role of a group by its report name: background, time_zero, rf_shift, rf_position, rf_fwhm,
// rf_intensity, inverse_share, source_fraction, source_lifetime, source_intensity,
// source_complex_lifetime, source_complex_share, source_complex_intensity, lifetime, intensity,
// complex_lifetime, complex_share, complex_intensity, bulk_lifetime, defect_lifetime,
// trapping_rate, grain_radius, dislocation_density, vacancy_lifetime, vacancy_trapping_rate; "other"
// for a name it does not know.
std::string parameterRole(const std::string& groupName);

}  // namespace kestor
