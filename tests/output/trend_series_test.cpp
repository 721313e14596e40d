// What the trend and map pictures show: the free parameters and tau_mean of the first member, named
// as kestor.csv names them, each member's values, and which members are left out.
#include "output/trend_series.h"

#include <gtest/gtest.h>

#include <cmath>

#include "output/members_table.h"

namespace kestor {
namespace {

ParameterResult parameter(const char* name, double value, double error, bool fixed) {
  ParameterResult p;
  p.name = name;
  p.value = value;
  p.error = error;
  p.fixed = fixed;
  return p;
}

// Two spectra with their own background, a fixed RF position, one lifetime and tau_mean per spectrum.
MemberSummary member(int number, double shift, const char* status = "ok") {
  // The shift moves the free parameters and the tau_mean of spectrum 1; RFmu1, I2 and the tau_mean
  // of spectrum 2 stay put. With shift 1.0 the first background becomes 21.
  MemberSummary m;
  m.member = number;
  m.status = status;
  m.minimiser.parameters = {parameter("bcg", 20.0 + shift, 0.2, false), parameter("bcg", 30.0 + shift, 0.3, false),
                            parameter("RFmu1", 0.0, 0.0, true), parameter("tau", 0.16 + shift, 0.001, false)};
  // The identities stand in the same order as the parameters above. Both backgrounds are called
  // bcg there, so only the identity tells which spectrum one belongs to.
  m.identities = {{"bcg(1)", 1, "background"}, {"bcg(2)", 2, "background"}, {"RFmu1", 0, "rf_position"},
                  {"tau1", 0, "lifetime"}};
  m.derived = {{"I2", 0, 25.0, 0.5, {}}, {"tau_mean", 1, 0.2 + shift, 0.002, {}}, {"tau_mean", 2, 0.21, 0.003, {}}};
  return m;
}

TEST(TrendSeries, TheFreeParametersAndEveryTauMeanWithTheirCsvIdentifiersAndUnits) {
  const TrendSeries series = startTrend(member(0, 0.0), SequenceMode::Sessions, false);
  std::vector<std::string> names, identifiers, titles;
  for (const TrendQuantity& q : series.quantities) {
    names.push_back(q.name);
    identifiers.push_back(q.identifier);
    titles.push_back(q.title());
  }
  // RFmu1 is missing because it is fixed, and I2 because tau_mean is the only derived quantity
  // taken. The order is that of the parameters, then of the derived values.
  EXPECT_EQ(names, (std::vector<std::string>{"bcg(1)", "bcg(2)", "tau1", "tau_mean(1)", "tau_mean(2)"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"bcg(1) (counts)", "bcg(2) (counts)", "tau1 (ns)", "tau_mean(1) (ns)",
                                              "tau_mean(2) (ns)"}));
  // Each identifier heads a column of kestor.csv.
  const std::string head = membersTableHead(member(0, 0.0));
  // The commas on both sides make the search match a whole column name, not a part of a longer
  // one.
  for (const std::string& id : identifiers) EXPECT_NE(head.find("," + id + ","), std::string::npos) << id << " " << head;
  EXPECT_EQ(identifiers[3], "tau_mean_1");
  EXPECT_EQ(series.xTitle, "session");
}

TEST(TrendSeries, MembersGiveTheirValuesAndTheFailedOnesAreLeftOut) {
  MemberSummary first = member(0, 0.0);
  first.hasEnergy = true;
  first.energy = 5.0;
  TrendSeries series = startTrend(first, SequenceMode::List, true);
  EXPECT_EQ(series.xTitle, "positron energy (keV)");
  addTrendMember(series, first, {1.0, 2.0});
  MemberSummary failed = member(1, 0.5, "failed"), poor = member(2, 1.0, "poor fit"),
                unfitted = member(3, 0.0, "not fitted");
  // The energy is ten times the member number, so member 2 must appear at x = 20 below.
  for (MemberSummary* m : {&failed, &poor, &unfitted}) {
    m->hasEnergy = true;
    m->energy = 10.0 * m->member;
    addTrendMember(series, *m, {0.0, 0.0});
  }
  // Members that are left out are still stored, so the indexes here follow the order of adding.
  // Only their shown flag differs.
  ASSERT_EQ(series.members.size(), 4u);
  const TrendMember& a = series.members[0];
  EXPECT_EQ(a.x, 5.0);
  EXPECT_EQ(a.values, (std::vector<double>{20.0, 30.0, 0.16, 0.2, 0.21}));
  EXPECT_EQ(a.errors[2], 0.001);
  EXPECT_EQ(a.position.y, 2.0);
  EXPECT_EQ(series.members[2].x, 20.0);
  EXPECT_EQ(series.members[2].values[0], 21.0);
  EXPECT_TRUE(a.shown);
  EXPECT_TRUE(series.members[2].shown);  // a poor fit converged
  EXPECT_FALSE(series.members[1].shown);
  EXPECT_EQ(series.leftOut(), "1 (fit failed), 3 (not fitted)");
}

TEST(TrendSeries, ALongListOfMembersLeftOutNamesTheFirstAndCountsTheRest) {
  TrendSeries series = startTrend(member(0, 0.0), SequenceMode::Sessions, false);
  // Odd numbers fail, which leaves out six members: 1, 3, 5, 7, 9 and 11.
  for (int m = 0; m < 12; ++m) addTrendMember(series, member(m, 0.0, m % 2 ? "failed" : "ok"), {});
  // Three of the six are named and 6 - 3 = 3 are counted.
  EXPECT_EQ(series.leftOut(3), "1 (fit failed), 3 (fit failed), 5 (fit failed) and 3 more");
  // A limit equal to the number left out names them all, with no count at the end.
  EXPECT_EQ(series.leftOut(6), "1 (fit failed), 3 (fit failed), 5 (fit failed), 7 (fit failed), 9 (fit failed), 11 (fit failed)");
}

TEST(TrendSeries, WithoutEnergiesAListIsDrawnAgainstTheMemberNumber) {
  TrendSeries series = startTrend(member(0, 0.0), SequenceMode::List, false);
  addTrendMember(series, member(4, 0.0), {});
  EXPECT_EQ(series.xTitle, "member");
  // The x value is the member's own number, 4, not its position 0 in the series.
  EXPECT_EQ(series.members[0].x, 4.0);
  EXPECT_EQ(series.leftOut(), "");
}

}  // namespace
}  // namespace kestor
