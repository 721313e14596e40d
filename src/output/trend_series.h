// What a sequence's trend and map pictures show: every free parameter and the mean lifetime of
// every member, against the member's energy (a List run with member folders) or its number, and
// where the list gives them, against the member's position on the sample.
#pragma once

#include <string>
#include <vector>

#include "output/fit_summary.h"
#include "state/run_control.h"

namespace kestor {

struct TrendQuantity {
  std::string name;        // the report name: tau1, bcg(2), RFw1, tau_mean(2)
  std::string identifier;  // its column in kestor.csv: tau1, bcg_2, RFw1, tau_mean_2
  std::string unit;        // "ns", "%", ...; empty where it has none
  // "tau1 (ns)", or the name alone
  std::string title() const { return unit.empty() ? name : name + " (" + unit + ")"; }
};

struct TrendMember {
  int member = 0;     // from 0
  double x = 0.0;     // the energy in keV, or the member number
  std::string status;
  bool shown = false;  // a fit that converged ("ok", "poor fit"); the others are left out
  std::vector<double> values, errors;  // one per quantity
  MemberPosition position;             // when the series has positions
};

struct TrendSeries {
  std::string xTitle;  // "positron energy (keV)", "session", "member"
  std::vector<TrendQuantity> quantities;
  std::vector<TrendMember> members;
  bool positions = false;

  // The members left out, as "3 (fit failed), 5 (not fitted)", the first `most` of them and how
  // many more ("and 12 more"); empty when every member is shown.
  std::string leftOut(std::size_t most = 8) const;
};

// The quantities of the first member: its free parameters in their order, then every tau_mean.
// `mode` names the x axis where the members have no energy.
TrendSeries startTrend(const MemberSummary& first, SequenceMode mode, bool positions);

// The member's values, taken in the first member's order; `position` is used when the series has
// positions.
void addTrendMember(TrendSeries& series, const MemberSummary& member, const MemberPosition& position);

// The unit of a parameter by its role ("lifetime" gives "ns"); empty where it has none.
std::string roleUnit(const std::string& role);

}  // namespace kestor
