/*
 * Lists one identity for each minimiser parameter and derives its role from the group's name
 * alone. parameterIdentities walks the groups in the order definition.groups() gives them and asks
 * parameterRole once per group, so the entries of one group share a role. The two lookup tables
 * are constant, and no other state is kept between calls.
 */
#include "input/parameter_identity.h"

#include <cctype>
#include <utility>

namespace kestor {

std::string parameterRole(const std::string& groupName) {
  // Exact names first, then prefixes followed by the component number; longer prefixes before the
  // shorter ones they begin with.
  static const std::pair<const char*, const char*> exact[] = {
      {"bcg", "background"},   {"T0", "time_zero"},         {"DT", "rf_shift"},        {"I_inv", "inverse_share"},
      {"Is", "source_fraction"}, {"tauB", "bulk_lifetime"}, {"tauD", "defect_lifetime"}, {"R", "grain_radius"},
      {"roD", "dislocation_density"}, {"tauV", "vacancy_lifetime"}, {"KV", "vacancy_trapping_rate"}};
  for (const auto& [name, role] : exact) {
    if (groupName == name) return role;
  }
  // The order matters for "tau1c2": "tau1c" followed by 2 gives complex_lifetime, while "tau"
  // tried first would see the digit 1 and give lifetime.
  static const std::pair<const char*, const char*> numbered[] = {
      {"RFmu", "rf_position"},          {"RFw", "rf_fwhm"},
      {"RFI", "rf_intensity"},          {"taus1c", "source_complex_lifetime"},
      {"taus2c", "source_complex_lifetime"}, {"Iratc2", "source_complex_share"},
      {"Irsc2", "source_complex_intensity"}, {"taus", "source_lifetime"},
      {"Is", "source_intensity"},       {"tau1c", "complex_lifetime"},
      {"tau2c", "complex_lifetime"},    {"Irat", "complex_share"},
      {"Ir_c", "complex_intensity"},    {"tauD", "defect_lifetime"},
      {"KD", "trapping_rate"},          {"tau", "lifetime"},
      {"I", "intensity"}};
  for (const auto& [prefix, role] : numbered) {
    const std::string p = prefix;
    // The size test comes first so that a character exists after the prefix. "Is" alone was taken
    // by the exact table as source_fraction; "Is1" gets here and is source_intensity.
    if (groupName.size() > p.size() && groupName.compare(0, p.size(), p) == 0 &&
        std::isdigit(static_cast<unsigned char>(groupName[p.size()]))) {
      return role;
    }
  }
  return "other";
}

std::vector<ParameterIdentity> parameterIdentities(const Definition& definition) {
  std::vector<ParameterIdentity> identities;
  const int n = definition.spectra.spectrumCount;
  for (const GroupDefinition* group : definition.groups()) {
    if (group->lines.empty()) continue;
    const std::string role = parameterRole(group->name);
    if (group->mode() == 1) {
      identities.push_back({group->name, 0, role});
      continue;
    }
    // With two spectra, a group "bcg" whose mode is not 1 gives "bcg(1)" and "bcg(2)", numbered
    // from 1 because spectrum 0 marks a common parameter.
    for (int s = 1; s <= n; ++s) identities.push_back({group->name + "(" + std::to_string(s) + ")", s, role});
  }
  return identities;
}

}  // namespace kestor
