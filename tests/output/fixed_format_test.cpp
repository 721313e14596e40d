/*
 * Compares appendFixed and appendInteger character by character with snprintf at the same width
 * and precision, over chosen edge values and random ones from a fixed seed. Both functions append,
 * so the text has to be empty before each call.
 */
#include "output/fixed_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kestor {
namespace {

std::string printed(const char* format, double value) {
  // The largest double has 309 digits before the point; with sign, point and three decimals that
  // makes 314 characters, well within the buffer.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The curve files' columns, against printf, on the values where rounding and padding could slip.
TEST(FixedFormat, WritesWhatPrintfWrites) {
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, 0.0005, 0.0015, 0.0025, -0.0004, 1e-300,
                                123456.7895, 9999999999.5, 1e15, 1e22, 1.2345e300, -7.25,
                                std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::nan(""), -std::nan("")};
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> exponent(-6.0, 9.0);
  for (int i = 0; i < 20000; ++i) {
    const double magnitude = std::pow(10.0, exponent(engine));
    values.push_back(i % 2 ? magnitude : -magnitude);
    // For example 2.3456 becomes 2.346 + 0.0005 = 2.3465, halfway between two printable values,
    // where the double's tiny binary error decides the direction.
    values.push_back(std::round(magnitude * 1000.0) / 1000.0 + 0.0005);  // near a rounding tie
  }
  for (const double value : values) {
    std::string text;
    appendFixed(text, value, 14, 3);
    ASSERT_EQ(text, printed("%14.3lf", value)) << value;
    text.clear();
    appendFixed(text, value, 10, 0);
    ASSERT_EQ(text, printed("%10.0lf", value)) << value;
  }
}

TEST(FixedFormat, IntegersArePaddedLikePrintf) {
  // The width is a minimum: -99999 fills it exactly, and 1234567 has to come out whole with seven
  // characters.
  for (const long value : {0L, 7L, -7L, 123456L, 1234567L, -99999L}) {
    std::string text;
    appendInteger(text, value, 6);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%6ld", value);
    EXPECT_EQ(text, buffer);
  }
}

}  // namespace
}  // namespace kestor
