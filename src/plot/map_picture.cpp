/*
 * Draws one quantity of a series over the sample: each member is a cell or disc at its position,
 * with axes around them and a colour bar beside them. paintMap takes the colour range from
 * valueRange and the scale from the extent of all positions, and the lambda at() then places what
 * lies in the plot. Members and bar both turn a value into a share of the range and the share into
 * a colour through mapColor, so the two agree. Fonts and pens carry over from block to block, so
 * moving one can change the look of the next.
 */
#include "plot/map_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/round_ticks.h"

namespace kestor {
namespace {

constexpr double kLeft = 62, kRight = 112, kTop = 34, kBottom = 48;
const QColor kFrame(60, 60, 60);
const QColor kMissing(190, 190, 190);
const QColor kEmpty(235, 235, 235);

// share() is not limited to 0 .. 1: paintMap uses that to drop ticks beyond the bar, and mapColor
// clamps for itself. An empty range answers 0.5 instead of dividing by zero.
struct Range {
  double low = 0.0, high = 1.0;
  double share(double v) const { return high > low ? (v - low) / (high - low) : 0.5; }
};

// About `wanted` round ticks within the range.
std::vector<double> ticksOf(const Range& r, int wanted) { return roundTicks(r.low, r.high, wanted, 12); }

QString tickText(double value, const std::vector<double>& ticks) {
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : std::abs(value);
  const double magnitude = std::max(std::abs(value), step);
  int digits = 3;
  if (step > 0.0 && magnitude > 0.0) {
    digits = static_cast<int>(std::floor(std::log10(magnitude)) - std::floor(std::log10(step))) + 1;
  }
  return QString::asprintf("%.*g", std::clamp(digits, 1, 10), value);
}

Range valueRange(const TrendSeries& series, std::size_t q) {
  // Starts inside out, so the first usable value sets both ends; a range still inside out after
  // the loop means that there was none.
  Range r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const TrendMember& m : series.members) {
    if (!m.shown || !std::isfinite(m.values[q])) continue;
    r.low = std::min(r.low, m.values[q]);
    r.high = std::max(r.high, m.values[q]);
  }
  if (!(r.low <= r.high)) return {0.0, 1.0};
  if (!(r.high > r.low)) {
    // Equal values get a narrow range around them and so the middle colour: 0.16 alone gives
    // 0.15984 to 0.16016. The 1e-12 serves a value of zero.
    const double half = std::max(std::abs(r.low) * 1e-3, 1e-12);
    return {r.low - half, r.high + half};
  }
  return r;
}

QColor colorAt(double share) {
  const RgbColor8 c = mapColor(share);
  return QColor(c.red, c.green, c.blue);
}

void cross(QPainter& painter, const QRectF& box) {
  painter.setPen(QPen(QColor(90, 90, 90), 1.0));
  const QRectF inner = box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25, -box.height() * 0.25);
  painter.drawLine(inner.topLeft(), inner.bottomRight());
  painter.drawLine(inner.topRight(), inner.bottomLeft());
}

}  // namespace

RgbColor8 mapColor(double share) {
  // viridis at 0, 1/8, ..., 1
  static const RgbColor8 stops[] = {{68, 1, 84},    {71, 45, 123},  {59, 82, 139},   {44, 114, 142}, {33, 144, 140},
                                    {39, 173, 129}, {93, 200, 99},  {170, 220, 50},  {253, 231, 37}};
  constexpr int last = static_cast<int>(std::size(stops)) - 1;
  // Stretches the share over the eight intervals: 0.3 gives s = 2.4, so i = 2 and t = 0.4, and red
  // becomes 59 + 0.4 * (44 - 59) = 53. Shares that are not finite take the lowest colour, since
  // std::clamp would pass NaN on to the integer cast.
  const double s = std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0) * last;
  // A share of 1 stays in the last interval with t = 1; with i = 8, stops[i + 1] would lie past
  // the end.
  const int i = std::min(static_cast<int>(std::floor(s)), last - 1);
  const double t = s - i;
  const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + t * (b - a))); };
  return {mix(stops[i].red, stops[i + 1].red), mix(stops[i].green, stops[i + 1].green),
          mix(stops[i].blue, stops[i + 1].blue)};
}

void paintMap(QPainter& painter, const TrendSeries& series, std::size_t q, const PositionGrid& grid) {
  const TrendQuantity& quantity = series.quantities.at(q);
  painter.fillRect(QRectF(0, 0, mapWidthPoints, mapHeightPoints), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont font("DejaVu Sans");
  font.setPointSizeF(8.0);
  QFont titleFont("DejaVu Sans");
  titleFont.setPointSizeF(10.0);
  const Range values = valueRange(series, q);

  // The positions' extent, cells included: x and y on one scale, as the sample lies.
  double xLow = std::numeric_limits<double>::infinity(), xHigh = -xLow, yLow = xLow, yHigh = -xLow;
  // Members without a value count too, since they are drawn in grey.
  for (const TrendMember& m : series.members) {
    xLow = std::min(xLow, m.position.x);
    xHigh = std::max(xHigh, m.position.x);
    yLow = std::min(yLow, m.position.y);
    yHigh = std::max(yHigh, m.position.y);
  }
  double halfX = 0.0, halfY = 0.0;
  if (grid.regular) {
    // A direction without a step borrows the other's, so a single row or column still gets square
    // cells.
    halfX = (grid.dx > 0.0 ? grid.dx : grid.dy) / 2;
    halfY = (grid.dy > 0.0 ? grid.dy : grid.dx) / 2;
  } else {
    halfX = halfY = 0.06 * std::max(xHigh - xLow, yHigh - yLow);
  }
  const Range xr{xLow - halfX, xHigh + halfX}, yr{yLow - halfY, yHigh + halfY};
  const QRectF area(kLeft, kTop, mapWidthPoints - kLeft - kRight, mapHeightPoints - kTop - kBottom);
  // Positions too far apart for doubles (1e308 and -1e308) give the plot no scale: then nothing is placed.
  const double scale = std::min(area.width() / (xr.high - xr.low), area.height() / (yr.high - yr.low));
  // Every placement below multiplies by the scale, so a zero, infinite or NaN one has to stop
  // here, with just the background and one line of text painted.
  if (!(std::isfinite(scale) && scale > 0.0)) {
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kLeft, 6, mapWidthPoints - kLeft - 10, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(quantity.title() + ": the positions lie too far apart to be drawn"));
    return;
  }
  // The smaller scale fits both directions and the plot is centred in the area: an extent of 20 by
  // 10 in 200 by 200 gets min(10, 20) = 10 and becomes 200 by 100.
  const QRectF plot(area.center().x() - scale * (xr.high - xr.low) / 2, area.center().y() - scale * (yr.high - yr.low) / 2,
                    scale * (xr.high - xr.low), scale * (yr.high - yr.low));
  const auto at = [&](double x, double y) {
    return QPointF(plot.left() + (x - xr.low) * scale, plot.bottom() - (y - yr.low) * scale);
  };

  // The cells of the grid, empty ones pale; or a disc per member.
  if (grid.regular) {
    // Has to come before the members, which paint over their own cells; what stays pale has no
    // member.
    painter.setPen(QPen(Qt::white, 0.6));
    painter.setBrush(kEmpty);
    for (int c = 0; c < grid.columns; ++c) {
      for (int r = 0; r < grid.rows; ++r) {
        const QPointF centre = at(grid.x0 + c * grid.dx, grid.y0 + r * grid.dy);
        painter.drawRect(QRectF(centre.x() - halfX * scale, centre.y() - halfY * scale, 2 * halfX * scale, 2 * halfY * scale));
      }
    }
  }
  double radius = 0.0;
  if (!grid.regular) {
    // Discs as large as the nearest neighbours allow, at most 9 points.
    radius = std::clamp(0.45 * grid.nearest * scale, 2.0, 9.0);
  }
  for (std::size_t i = 0; i < series.members.size(); ++i) {
    const TrendMember& m = series.members[i];
    // The same test as in valueRange, so every value coloured below lies within the range.
    const bool known = m.shown && std::isfinite(m.values[q]);
    const QPointF centre = at(m.position.x, m.position.y);
    QRectF box;
    if (grid.regular) {
      box = QRectF(centre.x() - halfX * scale, centre.y() - halfY * scale, 2 * halfX * scale, 2 * halfY * scale);
      painter.setPen(QPen(Qt::white, 0.6));
      painter.setBrush(known ? colorAt(values.share(m.values[q])) : kMissing);
      painter.drawRect(box);
    } else {
      box = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
      painter.setPen(QPen(kFrame, 0.6));
      painter.setBrush(known ? colorAt(values.share(m.values[q])) : kMissing);
      painter.drawEllipse(box);
    }
    if (!known) cross(painter, box);
  }

  // The axes: a frame with round ticks in the list's units.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kFrame, 0.8));
  painter.drawRect(plot);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  // A small grid is labelled at its cells' centres.
  const auto gridTicks = [](double origin, double step, int count) {
    std::vector<double> ticks;
    // Multiplied rather than summed, so that rounding errors do not pile up from cell to cell.
    for (int k = 0; k < count; ++k) ticks.push_back(origin + k * step);
    return ticks;
  };
  const bool labelCells = grid.regular && grid.columns <= 12 && grid.rows <= 12;
  // Either every column's centre, the one centre of a grid without a step in x, or round ticks,
  // about one per 60 points of width and at least two.
  const std::vector<double> xTicks = labelCells && grid.dx > 0.0 ? gridTicks(grid.x0, grid.dx, grid.columns)
                                     : labelCells                ? std::vector<double>{grid.x0}
                                                                 : ticksOf(xr, std::max(2, static_cast<int>(plot.width() / 60)));
  for (double t : xTicks) {
    const double px = at(t, yr.low).x();
    painter.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + 3));
    painter.drawText(QRectF(px - 40, plot.bottom() + 4, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     tickText(t, xTicks));
  }
  const std::vector<double> yTicks = labelCells && grid.dy > 0.0 ? gridTicks(grid.y0, grid.dy, grid.rows)
                                     : labelCells                ? std::vector<double>{grid.y0}
                                                                 : ticksOf(yr, std::max(2, static_cast<int>(plot.height() / 40)));
  for (double t : yTicks) {
    const double py = at(xr.low, t).y();
    painter.drawLine(QPointF(plot.left() - 3, py), QPointF(plot.left(), py));
    painter.drawText(QRectF(plot.left() - 48, py - metrics.height() / 2, 44, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, tickText(t, yTicks));
  }
  painter.drawText(QRectF(plot.left(), plot.bottom() + 4 + metrics.height(), plot.width(), metrics.height() * 1.4),
                   Qt::AlignHCenter | Qt::AlignVCenter, "x");
  painter.drawText(QRectF(plot.left() - 60, plot.top(), 10, plot.height()), Qt::AlignCenter, "y");

  // The colour bar with the quantity and its unit.
  const QRectF bar(mapWidthPoints - kRight + 22, kTop, 14, mapHeightPoints - kTop - kBottom);
  constexpr int steps = 128;
  painter.setPen(Qt::NoPen);
  for (int k = 0; k < steps; ++k) {
    const double top = bar.bottom() - bar.height() * (k + 1) / steps;
    // Each slice takes the colour at its middle and reaches 0.3 points into the one below, which
    // covers the seams that smoothing would leave between them.
    painter.fillRect(QRectF(bar.left(), top, bar.width(), bar.height() / steps + 0.3), colorAt((k + 0.5) / steps));
  }
  painter.setPen(QPen(kFrame, 0.8));
  painter.drawRect(bar);
  const std::vector<double> barTicks = ticksOf(values, 5);
  for (double t : barTicks) {
    const double share = values.share(t);
    // The tolerance keeps an end tick that rounding has pushed just past the bar.
    if (share < -1e-9 || share > 1 + 1e-9) continue;
    const double py = bar.bottom() - share * bar.height();
    painter.drawLine(QPointF(bar.right(), py), QPointF(bar.right() + 3, py));
    painter.drawText(QRectF(bar.right() + 5, py - metrics.height() / 2, 60, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, tickText(t, barTicks));
  }
  painter.save();
  // Moves the origin to the right edge, level with the bar's middle, before turning, so the text
  // runs upwards and is centred on the bar. The title further down needs the page's own
  // coordinates back, hence the restore.
  painter.translate(mapWidthPoints - 8, bar.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-bar.height() / 2, -metrics.height(), bar.height(), metrics.height() * 1.2), Qt::AlignCenter,
                   QString::fromStdString(quantity.title()));
  painter.restore();

  // What is shown, and what is not.
  painter.setFont(titleFont);
  painter.setPen(Qt::black);
  std::string title = quantity.title() + " over the sample, " + std::to_string(series.members.size()) + " members";
  painter.drawText(QRectF(kLeft, 6, mapWidthPoints - kLeft - 10, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(title));
  const std::string leftOut = series.leftOut();
  if (!leftOut.empty()) {
    painter.setFont(font);
    painter.drawText(QRectF(kLeft, 21, mapWidthPoints - kLeft - 10, 12), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString("grey with a cross: member " + leftOut));
  }
}

}  // namespace kestor
