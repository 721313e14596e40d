/*
 * Collects what the trend pictures of a sequence plot. startTrend fixes the quantities once from
 * the first member, with their names, column identifiers and units; it must run before
 * addTrendMember, which looks up each of these quantities by name in a member and appends one
 * value and one error for it. Members that did not converge are stored too, with shown false, and
 * leftOut turns them into a short text.
 */
#include "output/trend_series.h"

#include <limits>
#include <map>

#include "output/members_table.h"

namespace kestor {
namespace {

// Where each quantity is found in a member's summary: a parameter or a derived quantity.
struct Source {
  bool derived;
  std::size_t index;
};

// The index counts into the full list, fixed parameters included, so that it also fits identities
// and the table's columns. Only tau_mean is taken from the derived quantities.
std::vector<Source> sourcesOf(const MemberSummary& first) {
  std::vector<Source> sources;
  for (std::size_t k = 0; k < first.minimiser.parameters.size(); ++k) {
    if (!first.minimiser.parameters[k].fixed) sources.push_back({false, k});
  }
  for (std::size_t d = 0; d < first.derived.size(); ++d) {
    if (first.derived[d].name == "tau_mean") sources.push_back({true, d});
  }
  return sources;
}

bool converged(const std::string& status) { return status == "ok" || status == "poor fit"; }

}  // namespace

std::string roleUnit(const std::string& role) {
  static const std::map<std::string, std::string> units = {
      {"background", "counts"},
      {"time_zero", "channel"},
      {"rf_position", "ns"},
      {"rf_fwhm", "ns"},
      {"rf_intensity", "%"},
      {"inverse_share", "%"},
      {"source_fraction", "%"},
      {"source_lifetime", "ns"},
      {"source_intensity", "%"},
      {"source_complex_lifetime", "ns"},
      {"source_complex_intensity", "%"},
      {"lifetime", "ns"},
      {"intensity", "%"},
      {"complex_lifetime", "ns"},
      {"complex_intensity", "%"},
      {"bulk_lifetime", "ns"},
      {"defect_lifetime", "ns"},
      {"trapping_rate", "1/ns"},
      {"grain_radius", "nm"},
      {"dislocation_density", "10^14 1/m\u00b2"},
      {"vacancy_lifetime", "ns"},
      {"vacancy_trapping_rate", "1/ns"},
  };
  const auto found = units.find(role);
  return found == units.end() ? "" : found->second;
}

// Shown members are passed over before ++count, and counting goes on beyond the first `most`
// entries. With most = 2 and five members left out, two are named and the text ends in "and 3
// more".
std::string TrendSeries::leftOut(std::size_t most) const {
  std::string text;
  std::size_t count = 0;
  for (const TrendMember& m : members) {
    if (m.shown || ++count > most) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(m.member) + " (" + (m.status == "failed" ? "fit failed" : m.status) + ")";
  }
  if (count > most) text += " and " + std::to_string(count - most) + " more";
  return text;
}

TrendSeries startTrend(const MemberSummary& first, SequenceMode mode, bool positions) {
  TrendSeries series;
  series.xTitle = first.hasEnergy ? "positron energy (keV)" : mode == SequenceMode::Sessions ? "session" : "member";
  series.positions = positions;
  const std::vector<std::string> identifiers = columnIdentifiers(first);
  const std::size_t parameters = first.minimiser.parameters.size();
  for (const Source& source : sourcesOf(first)) {
    TrendQuantity q;
    if (source.derived) {
      const DerivedQuantity& d = first.derived[source.index];
      q.name = derivedLabel(d);
      // Derived columns come after those of all parameters, so the derived index is shifted by the
      // full parameter count. at() throws if there are fewer identifiers than that needs.
      q.identifier = identifiers.at(parameters + source.index);
      q.unit = "ns";
    } else {
      const std::size_t k = source.index;
      const bool known = k < first.identities.size();
      q.name = known ? first.identities[k].reportName : first.minimiser.parameters[k].name;
      q.identifier = identifiers.at(k);
      q.unit = known ? roleUnit(first.identities[k].role) : "";
    }
    series.quantities.push_back(q);
  }
  return series;
}

// Quantities are matched by report name, not by index, with the parameter's own name where it has
// no identity, as in startTrend; the two naming rules must stay the same or values turn to NaN. A
// parameter that is fixed in this member also counts as not found.
void addTrendMember(TrendSeries& series, const MemberSummary& member, const MemberPosition& position) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  TrendMember m;
  m.member = member.member;
  m.x = member.hasEnergy ? member.energy : member.member;
  m.status = member.status;
  m.shown = converged(member.status);
  m.position = position;
  // The sources are those of the first member; a member without a quantity (none in a fit of the
  // same definition) gets NaN, which is not drawn.
  for (std::size_t i = 0; i < series.quantities.size(); ++i) {
    double value = none, error = none;
    const TrendQuantity& q = series.quantities[i];
    for (std::size_t k = 0; k < member.minimiser.parameters.size(); ++k) {
      const bool known = k < member.identities.size();
      const std::string name = known ? member.identities[k].reportName : member.minimiser.parameters[k].name;
      if (name == q.name && !member.minimiser.parameters[k].fixed) {
        value = member.minimiser.parameters[k].value;
        error = member.minimiser.parameters[k].error;
      }
    }
    for (const DerivedQuantity& d : member.derived) {
      if (d.name == "tau_mean" && derivedLabel(d) == q.name) {
        value = d.value;
        error = d.error;
      }
    }
    m.values.push_back(value);
    m.errors.push_back(error);
  }
  series.members.push_back(std::move(m));
}

}  // namespace kestor
