// A calibration that looks like picoseconds written where nanoseconds per channel belong is named.
#include <gtest/gtest.h>

#include "output/fit_warnings.h"

namespace kestor {
namespace {

TEST(CalibrationWarning, PicosecondsWhereNanosecondsBelongAreNamed) {
  for (double ns : {0.005, 0.025, 0.2, 1.0}) EXPECT_TRUE(calibrationWarnings(ns).empty()) << ns;
  const std::vector<std::string> ps = calibrationWarnings(25.0);
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_NE(ps[0].find("if 25 is meant in ps, write 0.025"), std::string::npos) << ps[0];
}

}  // namespace
}  // namespace kestor
