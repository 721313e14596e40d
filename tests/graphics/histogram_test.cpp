/*
 * Checks the bin arithmetic of histograms and the table from colour index to RGB by value alone,
 * with no canvas or picture; each test builds its own histograms, so none depends on another's
 * fills.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/TH1F.h"
#include "graphics/color_index.h"

namespace {

TEST(Histogram, FillPutsValuesIntoTheirBins) {
  struct Case {
    double value;
    int bin;
  };
  // Bins are 1/3 wide and include their lower edge: -4.6 lies 0.4 above the start, 1.2 widths,
  // hence bin 2. Bin 0 takes what lies below, bin 31 the upper limit itself, what lies above, and
  // NaN.
  const Case cases[] = {
      {-5.0, 1},     {-5.0001, 0}, {-4.7, 1}, {-4.6, 2}, {0.0, 16}, {-0.0001, 15}, {4.9999, 30},
      {5.0, 31},     {7.5, 31},    {-12.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 31},
  };
  for (const Case& c : cases) {
    TH1F histogram("h", "h", 30, -5.0, 5.0);
    EXPECT_EQ(histogram.Fill(c.value), c.bin) << c.value;
    EXPECT_EQ(histogram.GetBinContent(c.bin), 1.0) << c.value;
  }
}

TEST(Histogram, UnderAndOverflowAreKeptOutOfTheDrawnMaximum) {
  TH1F histogram("res-1", "residuals-a", 30, -5.0, 5.0);
  for (int i = 0; i < 50; ++i) histogram.Fill(9.0);
  for (int i = 0; i < 40; ++i) histogram.Fill(-9.0);
  histogram.Fill(0.1);
  histogram.Fill(0.2);
  // 0.1 and 0.2 share bin 16, so the maximum is 2 despite the fuller outer bins, while the entries
  // count all 50 + 40 + 2 fills.
  EXPECT_EQ(histogram.GetMaximum(), 2.0);
  EXPECT_EQ(histogram.GetEntries(), 92.0);
  EXPECT_EQ(histogram.GetBinContent(0), 40.0);
  EXPECT_EQ(histogram.GetBinContent(31), 50.0);
}

TEST(Histogram, ResetEmptiesEveryBin) {
  TH1F histogram("h", "h", 30, -5.0, 5.0);
  for (double x : {-7.0, -1.0, 0.5, 0.5, 8.0}) histogram.Fill(x);
  histogram.Reset();
  EXPECT_EQ(histogram.GetEntries(), 0.0);
  // Runs from 0 to 31 because -7.0 and 8.0 went into the outer bins.
  for (int bin = 0; bin <= 31; ++bin) EXPECT_EQ(histogram.GetBinContent(bin), 0.0) << bin;
}

TEST(Histogram, BinGeometry) {
  TH1F histogram("h", "h", 30, -5.0, 5.0);
  EXPECT_DOUBLE_EQ(histogram.GetBinWidth(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(histogram.GetBinLowEdge(1), -5.0);
  EXPECT_DOUBLE_EQ(histogram.GetBinCenter(30), 5.0 - 1.0 / 6.0);
}

TEST(Histogram, DegenerateDefinitionsStayUsable) {
  // Zero bins over an empty range become one bin of positive width, reaching beyond 1.5.
  TH1F noBins("h", "h", 0, 1.0, 1.0);
  EXPECT_EQ(noBins.GetNbinsX(), 1);
  EXPECT_GT(noBins.GetXmax(), noBins.GetXmin());
  EXPECT_EQ(noBins.Fill(1.5), 1);
}

TEST(Palette, ColourIndicesOfThePlots) {
  struct Case {
    int index;
    RgbColor rgb;
  };
  // 632 gives the same red as 2, and an index without a colour, like 12345, gives black.
  const Case cases[] = {{0, {255, 255, 255}}, {1, {0, 0, 0}},     {2, {255, 0, 0}},   {3, {0, 255, 0}},
                        {4, {0, 0, 255}},     {6, {255, 0, 255}}, {7, {0, 255, 255}}, {9, {89, 84, 217}},
                        {632, {255, 0, 0}},   {920, {204, 204, 204}}, {12345, {0, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(colorFromIndex(c.index), c.rgb) << c.index;
}

}  // namespace
