/*
 * Checks the text that joins the output of several members into one file: headings, curve tables
 * and chains. Curve rows and chain rows are prefixed with their member number, so that they stay
 * attributable once joined.
 */
#include "output/member_column_files.h"

#include <gtest/gtest.h>

namespace kestor {
namespace {

TEST(MemberColumnFiles, HeadingNamesTheMemberAndEverySpectrum) {
  EXPECT_EQ(memberHeading(0, {"a.dat"}), "=== member 0: a.dat ===\n");
  EXPECT_EQ(memberHeading(12, {"a.dat", "dir/b.dat"}), "=== member 12: a.dat dir/b.dat ===\n");
}

TEST(MemberColumnFiles, CurveHeadNamesEveryComponentColumnInFileOrder) {
  EXPECT_EQ(curveTableHead({}), "member spectrum channel counts fit\n");
  // The four counts run sample simple, sample complex, source simple, source complex, and
  // numbering restarts at 1 in each group.
  EXPECT_EQ(curveTableHead({2, 1, 1, 1}),
            "member spectrum channel counts fit sample_1 sample_2 sample_complex_1 source_1 source_complex_1\n");
}

TEST(MemberColumnFiles, CurveRowsKeepEveryLineBehindMemberAndSpectrum) {
  const std::string curve = "    30         28         20.502\n    31         19         20.100\n";
  EXPECT_EQ(curveTableRows(3, "a.dat", curve),
            "    3 a.dat     30         28         20.502\n"
            "    3 a.dat     31         19         20.100\n");
  // A last line without its end gets one, so the next member's rows start on a line of their own.
  EXPECT_EQ(curveTableRows(0, "b", "1 2 3"), "    0 b 1 2 3\n");
  // No curve text means no row at all, not a bare prefix.
  EXPECT_EQ(curveTableRows(0, "b", ""), "");
}

TEST(MemberColumnFiles, ChainTakesItsHeadOnceAndAMemberColumn) {
  const std::string chain = "step,walker,objective,tau1\n1,1,10.5,0.3\n1,2,10.25,0.31\n";
  EXPECT_EQ(chainWithMemberColumn(0, chain, true),
            "member,step,walker,objective,tau1\n0,1,1,10.5,0.3\n0,1,2,10.25,0.31\n");
  EXPECT_EQ(chainWithMemberColumn(7, chain, false), "7,1,1,10.5,0.3\n7,1,2,10.25,0.31\n");
  // A chain holding just its head adds nothing when the head is not wanted.
  EXPECT_EQ(chainWithMemberColumn(1, "step,walker,objective\n", false), "");
}

}  // namespace
}  // namespace kestor
