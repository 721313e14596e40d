// The pictures of a whole sequence drawn from a hand-made series: a trend panel per quantity with
// its points and the members left out named, and the maps in the viridis palette, cells on a grid,
// discs elsewhere, grey for a member whose fit failed.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <string>

#include "image_checks.h"
#include "plot/map_picture.h"
#include "plot/plots.h"
#include "test_support.h"

namespace {

using kestor::MemberPosition;
using kestor::Plots;
using kestor::TrendMember;
using kestor::TrendPicture;
using kestor::TrendQuantity;
using kestor::TrendSeries;
using kestor::test::colorBounds;
using kestor::test::countColor;
using kestor::test::TempDir;

// `quantities` quantities q1, q2, ...; member m has the value 10 q + m of each, at `positions[m]`.
TrendSeries series(int quantities, const std::vector<MemberPosition>& positions, int failedMember = -1) {
  TrendSeries s;
  s.xTitle = "member";
  s.positions = true;
  for (int q = 1; q <= quantities; ++q) s.quantities.push_back({"q" + std::to_string(q), "q_" + std::to_string(q), "ns"});
  for (std::size_t m = 0; m < positions.size(); ++m) {
    TrendMember member;
    member.member = static_cast<int>(m);
    member.x = static_cast<double>(m);
    member.status = static_cast<int>(m) == failedMember ? "failed" : "ok";
    member.shown = static_cast<int>(m) != failedMember;
    member.position = positions[m];
    for (int q = 1; q <= quantities; ++q) {
      member.values.push_back(10.0 * q + static_cast<double>(m));
      member.errors.push_back(0.2);
    }
    s.members.push_back(member);
  }
  return s;
}

std::string pdfText(const std::filesystem::path& pdf) {
  std::string out;
  if (std::FILE* pipe = popen(("pdftotext '" + pdf.string() + "' - 2>&1").c_str(), "r")) {
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
    pclose(pipe);
  }
  return out;
}

QImage png(const TempDir& dir, const std::string& name) { return QImage(QString::fromStdString((dir / name).string())); }

TEST(TrendPicture, EveryQuantityHasItsPanelWithItsPointsAndTheLeftOutAreNamed) {
  for (int quantities : {3, 8}) {
    TempDir dir;
    Plots plots;
    TrendSeries s = series(quantities, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 2);
    s.members[1].status = "poor fit";
    ASSERT_TRUE(plots.saveTrend(s, dir.path()));
    const QImage image = png(dir, "kestor.trend.png");
    ASSERT_EQ(image.width(), TrendPicture::widthFor(quantities));
    ASSERT_EQ(image.height(), TrendPicture::heightFor(quantities));
    const int columns = TrendPicture::columnsFor(quantities), rows = TrendPicture::rowsFor(quantities);
    EXPECT_EQ(columns, quantities > 6 ? 2 : 1);
    // Panels fill a column from the top; each shows blue markers, and a panel beyond the last is empty.
    for (int cell = 0; cell < columns * rows; ++cell) {
      const int column = cell / rows, row = cell % rows;
      const QRect panel(column * image.width() / columns, row * image.height() / rows, image.width() / columns,
                        image.height() / rows);
      if (cell < quantities) {
        EXPECT_GT(countColor(image, panel, 0, 0, 255, 120), 60) << quantities << " quantities, panel " << cell;
      } else {
        EXPECT_EQ(countColor(image, panel, 0, 0, 255, 120), 0) << quantities << " quantities, panel " << cell;
      }
    }
    const std::string text = pdfText(dir / "kestor.trend.pdf");
    EXPECT_NE(text.find("open circles: poor fit (member 1); left out: member 2 (fit failed)"), std::string::npos) << text;
    EXPECT_NE(text.find("q" + std::to_string(quantities) + " (ns)"), std::string::npos) << text;
    EXPECT_NE(text.find("member"), std::string::npos);
    // One map per quantity, named by its identifier.
    for (int q = 1; q <= quantities; ++q) {
      EXPECT_FALSE(png(dir, "kestor.map-q_" + std::to_string(q) + ".png").isNull()) << q;
    }
  }
}

TEST(TrendPicture, WithoutPositionsNoMapIsWritten) {
  TempDir dir;
  Plots plots;
  TrendSeries s = series(2, {{0, 0}, {1, 0}});
  s.positions = false;
  std::vector<std::filesystem::path> written;
  ASSERT_TRUE(plots.saveTrend(s, dir.path(), &written));
  EXPECT_EQ(written.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "kestor.map-q_1.png"));
}

TEST(TrendPicture, EveryMemberLeftOutGivesEmptyPanelsAndGreyMaps) {
  TempDir dir;
  Plots plots;
  TrendSeries s = series(2, {{0, 0}, {1, 0}});
  for (TrendMember& m : s.members) {
    m.status = "failed";
    m.shown = false;
  }
  ASSERT_TRUE(plots.saveTrend(s, dir.path()));
  EXPECT_EQ(countColor(png(dir, "kestor.trend.png"), 0, 0, 255, 120), 0);
  EXPECT_NE(pdfText(dir / "kestor.trend.pdf").find("left out: member 0 (fit failed), 1 (fit failed)"), std::string::npos);
  EXPECT_GT(countColor(png(dir, "kestor.map-q_2.png"), 190, 190, 190, 12), 100 * 100);
}

// The lowest value in the palette's dark violet, the highest in its yellow.
constexpr int violet[] = {68, 1, 84};
constexpr int yellow[] = {253, 231, 37};
constexpr int grey[] = {190, 190, 190};

TEST(MapPicture, AGridIsDrawnAsCellsFromLowToHighWithTheFailedMemberGrey) {
  TempDir dir;
  Plots plots;
  // A row of four cells: values rise to the right; member 1 failed.
  ASSERT_TRUE(plots.saveTrend(series(1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1), dir.path()));
  const QImage map = png(dir, "kestor.map-q_1.png");
  ASSERT_EQ(map.width(), kestor::mapWidthPoints * kestor::mapDotsPerInch / 72);
  // The plot lies left of the colour bar; the cells are the row that the lowest value's cell spans.
  const QRect plot(0, 0, map.width() * 4 / 5, map.height());
  const QRect low = colorBounds(map, plot, violet[0], violet[1], violet[2], 12);
  ASSERT_FALSE(low.isEmpty());
  const QRect row(low.left(), low.top(), plot.width() - low.left(), low.height());
  const QRect failed = colorBounds(map, row, grey[0], grey[1], grey[2], 12);
  const QRect high = colorBounds(map, row, yellow[0], yellow[1], yellow[2], 12);
  ASSERT_FALSE(high.isEmpty() || failed.isEmpty());
  // Member 0 on the left, the failed member 1 next, member 3 on the right.
  EXPECT_LT(low.right(), failed.left());
  EXPECT_LT(failed.right(), high.left());
  // The cells are squares, a quarter of the plot wide.
  EXPECT_NEAR(low.width(), low.height(), 3);
  EXPECT_NEAR(high.width(), low.width(), 3);
  EXPECT_GT(low.width(), 150);
}

TEST(MapPicture, ScatteredPositionsAreDiscs) {
  TempDir dir;
  Plots plots;
  ASSERT_TRUE(plots.saveTrend(series(1, {{0, 0}, {1.3, 0.2}, {2.5, 0}, {0.1, 1.7}}), dir.path()));
  const QImage map = png(dir, "kestor.map-q_1.png");
  // The lowest value's disc: round, so it fills about pi/4 of its bounding square.
  const QRect disc = colorBounds(map, QRect(0, 0, map.width() * 3 / 4, map.height()), violet[0], violet[1], violet[2], 12);
  ASSERT_FALSE(disc.isEmpty());
  const double filled = static_cast<double>(countColor(map, disc, violet[0], violet[1], violet[2], 12)) /
                        (disc.width() * disc.height());
  EXPECT_NEAR(filled, 0.785, 0.08);
  EXPECT_LT(disc.width(), 60);
}

TEST(MapPicture, PositionsTooFarApartForTheScaleAreNotPlacedButTheMapIsWritten) {
  TempDir dir;
  Plots plots;
  ASSERT_TRUE(plots.saveTrend(series(1, {{-1e308, 0}, {1e308, 0}, {0, 1e308}}), dir.path()));
  const QImage map = png(dir, "kestor.map-q_1.png");
  ASSERT_FALSE(map.isNull());
  EXPECT_EQ(countColor(map, violet[0], violet[1], violet[2], 12), 0);
}

TEST(MapPicture, ThePaletteRunsFromVioletToYellowGettingLighter) {
  EXPECT_EQ(kestor::mapColor(0.0).red, violet[0]);
  EXPECT_EQ(kestor::mapColor(1.0).green, yellow[1]);
  EXPECT_EQ(kestor::mapColor(-3.0).blue, violet[2]);
  double previous = -1.0;
  for (int k = 0; k <= 20; ++k) {
    const kestor::RgbColor8 c = kestor::mapColor(k / 20.0);
    const double lightness = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    EXPECT_GT(lightness, previous) << k;
    previous = lightness;
  }
}

}  // namespace
