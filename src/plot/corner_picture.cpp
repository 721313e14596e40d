/*
 * Draws the posterior chain as a triangle of small plots and returns it as PNG and PDF.
 * cornerPicture checks the input, then runs paintCorner twice over the same square of logical
 * units, once on an image and once on a PDF page, so both show the same layout. paintCorner first
 * fixes one range per parameter, which histograms, pair densities and axis ticks share; then it
 * works column by column, from the histogram down through the densities to the axes.
 */
#include "plot/corner_picture.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "fit/chain_statistics.h"
#include "graphics/pdf_page.h"
#include "graphics/png_encoder.h"
#include "plot/round_ticks.h"

namespace kestor {
namespace {

constexpr int kHistogramBins = 40;
constexpr int kDensityBins = 32;
constexpr int kLeft = 90, kBottom = 80, kTop = 16, kRight = 16;
const QColor kFill(150, 180, 230);
const QColor kLine(20, 60, 140);
const QColor kMinos(200, 30, 30);

// share maps low to 0 and high to 1; a value outside gives less than 0 or more than 1, which the
// binning and the marks use to drop it. high must differ from low, which rangeOf sees to.
struct Range {
  double low = 0.0, high = 1.0;
  double share(double x) const { return (x - low) / (high - low); }
};

// The central 99.6 % of the samples with a margin, widened to hold the MINOS interval and the minimum.
Range rangeOf(const std::vector<double>& column, const PosteriorEntry& e) {
  std::vector<double> sorted = column;
  std::sort(sorted.begin(), sorted.end());
  double low = sortedQuantile(sorted, 0.002), high = sortedQuantile(sorted, 0.998);
  if (e.hasMinos) {
    low = std::min(low, e.minosLower);
    high = std::max(high, e.minosUpper);
  }
  if (std::isfinite(e.best)) {
    low = std::min(low, e.best);
    high = std::max(high, e.best);
  }
  double span = high - low;
  // Samples that are all equal give no span, so one is made from the value's size: a column at 2.0
  // gets span 0.002 and the range 1.99988 to 2.00012. The floor of 1e-12 keeps a column of zeros
  // from a division by zero in share.
  if (!(span > 0.0)) span = std::max(std::abs(low) * 1e-3, 1e-12);
  return {low - 0.06 * span, high + 0.06 * span};
}

// About four round ticks within the range.
std::vector<double> ticksOf(const Range& r) { return roundTicks(r.low, r.high, 4, 8); }

// Enough significant digits that numbers `resolution` apart read differently.
QString numberText(double value, double resolution) {
  const double magnitude = std::max(std::abs(value), std::abs(resolution));
  // Two digits are the fallback where the resolution is zero, as for a single tick or an interval
  // of no width.
  int digits = 2;
  if (resolution > 0.0 && magnitude > 0.0) {
    // One digit for each decade from the magnitude down to the resolution: 0.1253 with resolution
    // 0.0004 spans the decades -1 to -4, so it gets 4 digits.
    digits = static_cast<int>(std::floor(std::log10(magnitude)) - std::floor(std::log10(resolution))) + 1;
  }
  return QString::asprintf("%.*g", std::clamp(digits, 2, 10), value);
}

double tickStep(const std::vector<double>& ticks) { return ticks.size() > 1 ? ticks[1] - ticks[0] : 0.0; }

struct Cell {
  double x, y, size;
};

// The smoothed counts of the pair on a grid and the density levels holding 68 % and 95 % of them.
struct Density {
  std::vector<double> value;  // [row (y) * bins + column (x)]
  double level68 = 0.0, level95 = 0.0, largest = 0.0;
  double at(int i, int j) const { return value[static_cast<std::size_t>(i) * kDensityBins + j]; }
};

Density densityOf(const std::vector<double>& xs, const std::vector<double>& ys, const Range& rx, const Range& ry) {
  const int n = kDensityBins;
  std::vector<double> counts(static_cast<std::size_t>(n) * n, 0.0);
  for (std::size_t s = 0; s < xs.size(); ++s) {
    // floor rather than a bare cast, which would turn -0.3 into 0 and put samples just below the
    // range into the first bin. Samples outside the range are left out.
    const int j = static_cast<int>(std::floor(rx.share(xs[s]) * n));
    const int i = static_cast<int>(std::floor(ry.share(ys[s]) * n));
    if (i >= 0 && i < n && j >= 0 && j < n) counts[static_cast<std::size_t>(i) * n + j] += 1.0;
  }
  // A light binomial smoothing, so that the contours follow the density rather than the noise.
  Density d;
  d.value.assign(counts.size(), 0.0);
  const double kernel[3] = {0.25, 0.5, 0.25};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int a = -1; a <= 1; ++a) {
        for (int b = -1; b <= 1; ++b) {
          const int ii = i + a, jj = j + b;
          if (ii < 0 || ii >= n || jj < 0 || jj >= n) continue;
          // The nine weights sum to 1. At the rim the neighbours outside the grid are skipped and
          // their weight is lost, so the levels below are set from the sum of the smoothed values,
          // not from the number of samples.
          sum += kernel[a + 1] * kernel[b + 1] * counts[static_cast<std::size_t>(ii) * n + jj];
        }
      }
      d.value[static_cast<std::size_t>(i) * n + j] = sum;
    }
  }
  std::vector<double> sorted = d.value;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  double total = 0.0;
  for (double v : sorted) total += v;
  d.largest = sorted.empty() ? 0.0 : sorted.front();
  double running = 0.0;
  bool have68 = false;
  // Bins are added from the densest down until the share is reached; the last value added is the
  // level. For 50, 30, 16 and 4 the sums 50, 80 and 96 of 100 give level68 = 30 and level95 = 16.
  // An empty grid gives 0 for both, and paintCorner then draws no contour.
  for (double v : sorted) {
    running += v;
    if (!have68 && running >= 0.68 * total) {
      d.level68 = v;
      have68 = true;
    }
    if (running >= 0.95 * total) {
      d.level95 = v;
      break;
    }
  }
  return d;
}

// The contour at `level` by marching squares over the bin centres, as separate segments.
void drawContour(QPainter& painter, const Density& d, double level, const Cell& cell) {
  const int n = kDensityBins;
  const double bin = cell.size / n;
  // Rows count upwards while the painter's y grows downwards, so i is subtracted from the cell's
  // lower edge. The half puts whole indices at bin centres; fractions lie between them.
  const auto point = [&](double i, double j) {
    return QPointF(cell.x + (j + 0.5) * bin, cell.y + cell.size - (i + 0.5) * bin);
  };
  // Linear interpolation along a side, as a fraction of the way from a to b: level 3 between 2 and
  // 6 gives 0.25. It is called only where one end reaches the level and the other does not, so a
  // and b differ.
  const auto cross = [&](double a, double b) { return (level - a) / (b - a); };
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      const double v00 = d.at(i, j), v01 = d.at(i, j + 1), v10 = d.at(i + 1, j), v11 = d.at(i + 1, j + 1);
      std::vector<QPointF> hits;
      // The sides are tested in the order bottom, right, top, left. Going round a square the level
      // is crossed an even number of times, so there are 0, 2 or 4 hits; with 4, a saddle, the
      // first two and the last two are joined.
      if ((v00 >= level) != (v01 >= level)) hits.push_back(point(i, j + cross(v00, v01)));
      if ((v01 >= level) != (v11 >= level)) hits.push_back(point(i + cross(v01, v11), j + 1));
      if ((v10 >= level) != (v11 >= level)) hits.push_back(point(i + 1, j + cross(v10, v11)));
      if ((v00 >= level) != (v10 >= level)) hits.push_back(point(i + cross(v00, v10), j));
      if (hits.size() >= 2) painter.drawLine(hits[0], hits[1]);
      if (hits.size() == 4) painter.drawLine(hits[2], hits[3]);
    }
  }
}

void paintCorner(QPainter& painter, const PosteriorSummary& p, int size) {
  const int d = static_cast<int>(p.parameters.size());
  painter.fillRect(QRectF(0, 0, size, size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Cells are square, so the width alone sets their size. The rows end 90 units above the lower
  // edge, which leaves room for tick numbers and names. max avoids a division by zero when there
  // are no parameters.
  const double cellSize = static_cast<double>(size - kLeft - kRight) / std::max(d, 1);
  const double gap = std::min(6.0, 0.04 * cellSize);
  std::vector<Range> ranges;
  for (int j = 0; j < d; ++j) ranges.push_back(rangeOf(p.columns[static_cast<std::size_t>(j)], p.parameters[static_cast<std::size_t>(j)]));
  const auto cellAt = [&](int row, int column) {
    return Cell{kLeft + column * cellSize + gap / 2, kTop + row * cellSize + gap / 2, cellSize - gap};
  };
  QFont font("DejaVu Sans");
  font.setPixelSize(std::clamp(static_cast<int>(cellSize / 11), 10, 15));
  QFont nameFont("DejaVu Sans");
  nameFont.setPixelSize(std::clamp(static_cast<int>(cellSize / 8), 12, 18));
  const QPen frame(QColor(60, 60, 60), 1.0);

  for (int j = 0; j < d; ++j) {
    const Range& rx = ranges[static_cast<std::size_t>(j)];
    const std::vector<double>& xs = p.columns[static_cast<std::size_t>(j)];
    const PosteriorEntry& e = p.parameters[static_cast<std::size_t>(j)];
    // The histogram on the diagonal.
    {
      const Cell c = cellAt(j, j);
      std::vector<double> counts(kHistogramBins, 0.0);
      for (double x : xs) {
        const int b = static_cast<int>(std::floor(rx.share(x) * kHistogramBins));
        if (b >= 0 && b < kHistogramBins) counts[static_cast<std::size_t>(b)] += 1.0;
      }
      // The factor 1.25 keeps the tallest bar at 80 % of the cell and leaves room for the text
      // above it; the least value of 1 avoids a division by zero when no sample falls into a bin.
      const double top = std::max(*std::max_element(counts.begin(), counts.end()), 1.0) * 1.25;
      QPainterPath outline;
      outline.moveTo(c.x, c.y + c.size);
      for (int b = 0; b < kHistogramBins; ++b) {
        const double h = c.size * counts[static_cast<std::size_t>(b)] / top;
        outline.lineTo(c.x + c.size * b / kHistogramBins, c.y + c.size - h);
        outline.lineTo(c.x + c.size * (b + 1) / kHistogramBins, c.y + c.size - h);
      }
      outline.lineTo(c.x + c.size, c.y + c.size);
      painter.fillPath(outline, kFill);
      painter.setPen(QPen(kLine, 1.2));
      painter.drawPath(outline);
      const auto mark = [&](double x, const QColor& colour, Qt::PenStyle style, double width) {
        // Written as a negation so that a NaN position is skipped too.
        if (!(rx.share(x) >= 0.0 && rx.share(x) <= 1.0)) return;
        const double px = c.x + c.size * rx.share(x);
        painter.setPen(QPen(colour, width, style));
        painter.drawLine(QPointF(px, c.y), QPointF(px, c.y + c.size));
      };
      mark(e.median, kLine, Qt::SolidLine, 1.5);
      mark(e.lower68, kLine, Qt::DashLine, 1.2);
      mark(e.upper68, kLine, Qt::DashLine, 1.2);
      if (e.hasMinos) {
        mark(e.minosLower, kMinos, Qt::DotLine, 1.8);
        mark(e.minosUpper, kMinos, Qt::DotLine, 1.8);
      }
      painter.setPen(frame);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(c.x, c.y, c.size, c.size));
      // Inside each histogram's top: its median and 68 % interval, in a font small enough to fit.
      const double resolution = 0.1 * std::min(e.median - e.lower68, e.upper68 - e.median);
      // The resolution is a tenth of the shorter side of the 68 % interval: a median of 0.125 with
      // bounds 0.121 and 0.130 gives 0.0004, and so up to 4 digits.
      const QString text = numberText(e.median, resolution) + " [" + numberText(e.lower68, resolution) + ", " +
                           numberText(e.upper68, resolution) + "]";
      QFont small = font;
      while (small.pixelSize() > 8 && QFontMetricsF(small).horizontalAdvance(text) > c.size - 4) {
        small.setPixelSize(small.pixelSize() - 1);
      }
      // The shrinking stops at 8 pixels; a text that is still too wide is left out rather than
      // drawn over the neighbouring cells.
      if (QFontMetricsF(small).horizontalAdvance(text) <= c.size - 4) {
        painter.setFont(small);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(c.x, c.y + 1, c.size, small.pixelSize() * 1.4), Qt::AlignHCenter | Qt::AlignTop, text);
      }
    }
    // The densities of the pairs below it.
    for (int i = j + 1; i < d; ++i) {
      const Cell c = cellAt(i, j);
      const Range& ry = ranges[static_cast<std::size_t>(i)];
      const Density density = densityOf(xs, p.columns[static_cast<std::size_t>(i)], rx, ry);
      const double bin = c.size / kDensityBins;
      painter.setPen(Qt::NoPen);
      for (int a = 0; a < kDensityBins; ++a) {
        for (int b = 0; b < kDensityBins; ++b) {
          const double v = density.largest > 0.0 ? density.at(a, b) / density.largest : 0.0;
          if (v <= 0.0) continue;
          // The root lifts sparse bins: one at a quarter of the largest value gets half the full
          // shade.
          const double shade = std::sqrt(v);
          const QColor colour(static_cast<int>(255 - shade * (255 - 40)), static_cast<int>(255 - shade * (255 - 80)),
                              static_cast<int>(255 - shade * (255 - 160)));
          // Row a counts from the bottom. The extra half unit overlaps the neighbouring bins, so
          // that antialiased edges leave no pale lines between them.
          painter.fillRect(QRectF(c.x + b * bin, c.y + c.size - (a + 1) * bin, bin + 0.5, bin + 0.5), colour);
        }
      }
      painter.setBrush(Qt::NoBrush);
      if (density.level95 > 0.0) {
        painter.setPen(QPen(QColor(10, 30, 90), 1.2, Qt::DashLine));
        drawContour(painter, density, density.level95, c);
      }
      if (density.level68 > 0.0) {
        painter.setPen(QPen(QColor(10, 30, 90), 1.6));
        drawContour(painter, density, density.level68, c);
      }
      const PosteriorEntry& ey = p.parameters[static_cast<std::size_t>(i)];
      if (std::isfinite(e.best) && std::isfinite(ey.best)) {
        const QPointF best(c.x + c.size * rx.share(e.best), c.y + c.size * (1.0 - ry.share(ey.best)));
        painter.setPen(QPen(kMinos, 1.5));
        painter.drawLine(best - QPointF(4, 0), best + QPointF(4, 0));
        painter.drawLine(best - QPointF(0, 4), best + QPointF(0, 4));
      }
      painter.setPen(frame);
      painter.drawRect(QRectF(c.x, c.y, c.size, c.size));
    }
    // The axes: ticks and names along the bottom row and the left column.
    painter.setFont(font);
    painter.setPen(Qt::black);
    const Cell bottom = cellAt(d - 1, j);
    const std::vector<double> ticks = ticksOf(rx);
    for (double t : ticks) {
      const double px = bottom.x + bottom.size * rx.share(t);
      painter.drawLine(QPointF(px, bottom.y + bottom.size), QPointF(px, bottom.y + bottom.size + 4));
      painter.save();
      painter.translate(px, bottom.y + bottom.size + 6);
      painter.rotate(-35);
      // The box ends at the tick, so right-aligned text finishes there and, turned by -35 degrees,
      // runs down to the left; long numbers collide less than they would if level.
      painter.drawText(QRectF(-120, -2, 120, font.pixelSize() * 1.3), Qt::AlignRight | Qt::AlignTop, numberText(t, tickStep(ticks)));
      painter.restore();
    }
    painter.setFont(nameFont);
    painter.drawText(QRectF(bottom.x, size - nameFont.pixelSize() * 1.6, bottom.size, nameFont.pixelSize() * 1.5),
                     Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(e.name));
    // The top left cell is a histogram, whose height is a count, so the first parameter gets no
    // axis on the left.
    if (j == 0) continue;
    const Cell left = cellAt(j, 0);
    painter.setFont(font);
    for (double t : ticks) {
      const double py = left.y + left.size * (1.0 - rx.share(t));
      painter.drawLine(QPointF(left.x - 4, py), QPointF(left.x, py));
      painter.drawText(QRectF(left.x - 64, py - font.pixelSize(), 58, 2 * font.pixelSize()),
                       Qt::AlignRight | Qt::AlignVCenter, numberText(t, tickStep(ticks)));
    }
    painter.save();
    painter.setFont(nameFont);
    painter.translate(nameFont.pixelSize() * 0.4, left.y + left.size / 2);
    painter.rotate(-90);
    painter.drawText(QRectF(-left.size / 2, 0, left.size, nameFont.pixelSize() * 1.4), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(e.name));
    painter.restore();
  }
  // What the lines mean, in the empty corner above the diagonal.
  if (d >= 2) {
    QFont keyFont("DejaVu Sans");
    keyFont.setPixelSize(std::clamp(size / 60, 12, 20));
    painter.setFont(keyFont);
    const double x = kLeft + cellSize * (d / 2 + 1) + 8;
    double y = kTop + 10;
    const double line = keyFont.pixelSize() * 1.5;
    const auto key = [&](const QPen& pen, const QString& text) {
      painter.setPen(pen);
      painter.drawLine(QPointF(x, y + line / 2), QPointF(x + 40, y + line / 2));
      painter.setPen(Qt::black);
      painter.drawText(QRectF(x + 48, y, size - x - 48 - kRight, line), Qt::AlignLeft | Qt::AlignVCenter, text);
      y += line;
    };
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x, y, size - x - kRight, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::asprintf("posterior: %d walkers x %d samples, seed %llu", p.walkers, p.samples,
                                       static_cast<unsigned long long>(p.seed)));
    y += line;
    key(QPen(kLine, 1.5), "median");
    key(QPen(kLine, 1.2, Qt::DashLine), "68 % interval");
    key(QPen(kMinos, 1.8, Qt::DotLine), "MINOS interval");
    key(QPen(QColor(10, 30, 90), 1.6), "68 % contour");
    key(QPen(QColor(10, 30, 90), 1.2, Qt::DashLine), "95 % contour");
    key(QPen(kMinos, 1.5), "+ minimum");
  }
}

}  // namespace

// 150 units per parameter plus the side margins: 5 parameters give 856, 3 give 556 and are raised
// to 560, and from 13 on the limit of 2000 holds.
int cornerSize(int parameters) { return std::clamp(150 * parameters + kLeft + kRight, 560, 2000); }

CornerFiles cornerPicture(const PosteriorSummary& posterior) {
  CornerFiles files;
  const int size = cornerSize(static_cast<int>(posterior.parameters.size()));
  // columns may hold derived quantities after the parameters, so a larger number is fine; with
  // fewer, paintCorner would read past the end.
  if (posterior.columns.size() < posterior.parameters.size()) {
    files.error = "the posterior's samples are gone";
    return files;
  }
  {
    QImage image(size, size, QImage::Format_RGB32);
    // Declared after the image, so the painter is destroyed before the surface it draws on, also
    // on an early return.
    QPainter painter;
    if (!painter.begin(&image)) {
      files.error = "cannot paint the corner picture";
      return files;
    }
    paintCorner(painter, posterior, size);
    painter.end();
    // 3779 dots per metre is 96 dots per inch.
    image.setDotsPerMeterX(3779);
    image.setDotsPerMeterY(3779);
    std::string error;
    if (!encodePng(image, PngSettings{}, files.png, error)) {
      files.error = error;
      return files;
    }
  }
  PdfPage page(size, size, 72);
  QPainter painter;
  if (!painter.begin(&page)) {
    files.error = "cannot start a PDF page";
    return files;
  }
  // Maps the square that paintCorner draws in onto the whole page, whatever the page's own device
  // units are.
  painter.setWindow(QRect(0, 0, size, size));
  paintCorner(painter, posterior, size);
  painter.end();
  // The quoted parts of the pattern are literal, which gives the PDF date form: D:, fourteen
  // digits of UTC time and Z.
  const std::string now = QDateTime::currentDateTimeUtc().toString("'D:'yyyyMMddHHmmss'Z'").toStdString();
  files.pdf = page.file(QStringLiteral("posterior"), QStringLiteral("kestor"), now, 3);
  return files;
}

}  // namespace kestor
