/*
 * Draws one fitted spectrum as a page: counts on a logarithmic panel, residuals in a strip under
 * it, a key, and a column of result lines if there are any. paintFigure first settles the widths,
 * then builds an Axis each for time, log10 of the counts and residuals, through which the data,
 * curves and ticks are placed. Later painting covers earlier, so the fit comes after the
 * components and the key's white box comes after the curves. Clips and rotations stay between save
 * and restore, so that they do not reach the next step.
 */
#include "plot/figure_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "plot/round_ticks.h"

namespace kestor {
namespace {

// Okabe and Ito's palette: vermillion for the fit, then blue, bluish green, orange, reddish purple,
// sky blue and yellow for the components.
const QColor fitColor(213, 94, 0);
// The panel and the key both index this by component number modulo its length, so a key row
// matches its curve even when the colours start again after the sixth.
const QColor componentColors[] = {QColor(0, 114, 178),  QColor(0, 158, 115),  QColor(230, 159, 0),
                                  QColor(204, 121, 167), QColor(86, 180, 233), QColor(240, 228, 66)};
const QColor dataColor(40, 40, 40);
const QColor backgroundColor(110, 110, 110);
const QColor failedColor(190, 0, 0);

// Page points. The two panels share 312 - 12 - 30 - 5 = 265 in height, of which the strip takes
// 58.3.
constexpr double left = 46.0, right = 6.0, top = 12.0, bottom = 30.0, gap = 5.0;
constexpr double stripShare = 0.22;  // of the height of both panels

QFont font(int points, bool bold = false) {
  QFont f("DejaVu Sans");
  f.setPixelSize(points);  // the painter's units are points
  f.setBold(bold);
  return f;
}

// The vertical axes pass their lower edge as `from`, because painter y grows downwards. low and
// high must differ, or at() divides by zero; paintFigure ensures it with a least time span, at
// least one decade and a residual reach of at least 3.
struct Axis {
  double low, high, from, to;  // values low .. high onto positions from .. to
  double at(double v) const { return from + (v - low) / (high - low) * (to - from); }
};


// Decimals follow the tick spacing, which must be positive: a step of 0.5 has the logarithm -0.30,
// floored to -1, and gives one decimal; 20 gives none. The 1e-9 absorbs rounding: 0.3 - 0.2 comes
// out just under 0.1 and would otherwise ask for two.
QString tickText(double value, double step) {
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return QString::number(value, 'f', decimals);
}

// A polyline through the points that lie on the log scale; gaps where a value is not positive.
void drawCurve(QPainter& painter, const Axis& x, const Axis& y, const std::vector<double>& time,
               const std::vector<double>& values) {
  QPainterPath path;
  bool open = false;
  for (std::size_t i = 0; i < time.size() && i < values.size(); ++i) {
    // Negated so that NaN breaks the line too. A lone positive value between two gaps only moves
    // the pen and draws nothing.
    if (!(values[i] > 0.0)) {
      open = false;
      continue;
    }
    const QPointF p(x.at(time[i]), y.at(std::log10(values[i])));
    if (open) {
      path.lineTo(p);
    } else {
      path.moveTo(p);
      open = true;
    }
  }
  painter.drawPath(path);
}

// x is the frame's left edge, y the height of the tick. The label is laid out from right to left:
// the measured width of the exponent decides where the 10 ends.
void drawDecadeLabel(QPainter& painter, double x, double y, int decade) {
  const QFont base = font(8), exponent = font(6);
  const QString power = QString::number(decade);
  const double powerWidth = QFontMetricsF(exponent).horizontalAdvance(power);
  const double tenWidth = QFontMetricsF(base).horizontalAdvance("10");
  painter.setFont(base);
  painter.drawText(QRectF(x - powerWidth - tenWidth - 3, y - 6, tenWidth, 12), Qt::AlignRight | Qt::AlignVCenter,
                   "10");
  painter.setFont(exponent);
  painter.drawText(QRectF(x - powerWidth - 3, y - 10, powerWidth + 1, 8), Qt::AlignLeft | Qt::AlignVCenter, power);
}

// The counts' decades: from below the lowest positive value plotted to above the highest.
std::pair<int, int> decades(const FigureData& f) {
  double lowest = INFINITY, highest = 0.0;
  for (const std::vector<double>* values : {&f.counts, &f.fit}) {
    for (double v : *values) {
      if (v > 0.0) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
    }
  }
  if (!(highest > 0.0)) return {0, 1};
  // The limit of 0.5 keeps a model that falls towards zero from stretching the axis: log10(0.5) =
  // -0.30 rounds down to -1, so the axis starts at 0.1 counts at the lowest.
  const int low = static_cast<int>(std::floor(std::log10(std::max(lowest, 0.5))));
  // The factor 1.3 leaves room above the peak: 700 counts give 910 and the axis ends at 1000,
  // while 900 give 1170 and it ends at 10000.
  const int high = std::max(low + 1, static_cast<int>(std::ceil(std::log10(highest * 1.3))));
  return {low, high};
}

}  // namespace

// Division rounded up: 600 channels give 1, 601 give 2, and 8192 give 14, which leaves 586 points.
// The lower limit of 1 keeps it usable as a loop step for zero channels.
int figurePointStride(std::size_t channels) { return std::max(1, static_cast<int>((channels + 599) / 600)); }

void paintFigure(QPainter& painter, const FigureData& f) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(QRectF(0, 0, figureWidthPoints, figureHeightPoints), Qt::white);
  if (f.time.empty()) return;
  const double panels = figureHeightPoints - top - bottom - gap;
  const double stripHeight = panels * stripShare;
  const double mainBottom = top + panels - stripHeight;
  const double stripTop = mainBottom + gap;
  // The results stand in a column of their own beside the panels.
  const QFont keyFont = font(7), titleFont = font(7, true);
  double column = 0.0;
  for (const std::string& result : f.results) {
    column = std::max(column, QFontMetricsF(keyFont).horizontalAdvance(QString::fromStdString(result)));
  }
  // At the widest column, 180, the panels end at 454 - 6 - 180 - 8 = 260; without results they run
  // to 448.
  if (column > 0.0) column = std::clamp(column + 8.0, 100.0, 180.0);
  const double plotRight = figureWidthPoints - right - column - (column > 0.0 ? 8.0 : 0.0);

  const double span = std::max(f.time.back() - f.time.front(), 1e-9);
  // Takes the first and last time as the extremes, so the times must ascend. The 1 % margin keeps
  // the outer dots off the frame.
  const Axis x{f.time.front() - 0.01 * span, f.time.back() + 0.01 * span, left, plotRight};
  const auto [lowDecade, highDecade] = decades(f);
  const Axis y{static_cast<double>(lowDecade), static_cast<double>(highDecade), mainBottom, top};
  double largest = 3.0;
  for (double r : f.residuals) {
    if (std::isfinite(r)) largest = std::max(largest, std::abs(r));
  }
  // A whole number from 3 to 8, so the strip's labels need no decimals. A largest residual of 4.2
  // gives 5; one of 12 gives 8, and its dot is then clamped to the strip's edge instead of being
  // cut away.
  const double reach = std::min(std::ceil(largest), 8.0);
  const Axis r{-reach, reach, stripTop + stripHeight, stripTop};

  const int stride = figurePointStride(f.time.size());
  const QPen axisPen(Qt::black, 0.6);

  // The main panel: the data as points, the background, the components, the fit over all.
  painter.save();
  // decades() looks at the counts and the fit alone, so a component or the background may run
  // below the foot of the axis; the clip cuts it off at the frame.
  painter.setClipRect(QRectF(left, top, plotRight - left, mainBottom - top));
  // Points as round dots of a wide pen: one call, far cheaper than an ellipse each.
  QPolygonF dots;
  // The stride thins the dots but not the curves, which run through every channel. Channels
  // without counts have no place on the log scale and are skipped.
  for (std::size_t i = 0; i < f.time.size() && i < f.counts.size(); i += static_cast<std::size_t>(stride)) {
    if (f.counts[i] > 0.0) dots << QPointF(x.at(f.time[i]), y.at(std::log10(f.counts[i])));
  }
  painter.setPen(QPen(dataColor, 1.5, Qt::SolidLine, Qt::RoundCap));
  painter.setRenderHint(QPainter::Antialiasing, false);  // hundreds of dots: smoothing each costs more than the rest
  painter.drawPoints(dots);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // drawPath fills with the current brush, so the curves need it switched off.
  painter.setBrush(Qt::NoBrush);
  if (f.background > 0.0) {
    painter.setPen(QPen(backgroundColor, 0.7, Qt::DashLine));
    const double level = y.at(std::log10(f.background));
    painter.drawLine(QPointF(left, level), QPointF(plotRight, level));
  }
  for (std::size_t c = 0; c < f.components.size(); ++c) {
    painter.setPen(QPen(componentColors[c % std::size(componentColors)], 0.9));
    drawCurve(painter, x, y, f.time, f.components[c].values);
  }
  painter.setPen(QPen(fitColor, 1.1));
  drawCurve(painter, x, y, f.time, f.fit);
  painter.restore();

  // The residual strip.
  painter.save();
  painter.setClipRect(QRectF(left, stripTop, plotRight - left, stripHeight));
  painter.setPen(QPen(Qt::black, 0.5));
  painter.drawLine(QPointF(left, r.at(0.0)), QPointF(plotRight, r.at(0.0)));
  QPolygonF residualDots;
  for (std::size_t i = 0; i < f.time.size() && i < f.residuals.size(); i += static_cast<std::size_t>(stride)) {
    if (std::isfinite(f.residuals[i])) {
      residualDots << QPointF(x.at(f.time[i]), r.at(std::clamp(f.residuals[i], -reach, reach)));
    }
  }
  painter.setPen(QPen(dataColor, 1.2, Qt::SolidLine, Qt::RoundCap));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawPoints(residualDots);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.restore();

  // Frames, ticks and labels.
  painter.setPen(axisPen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(left, top, plotRight - left, mainBottom - top));
  painter.drawRect(QRectF(left, stripTop, plotRight - left, stripHeight));
  const std::vector<double> timeTicks = roundTicks(x.low, x.high, 8, 20);
  const double timeStep = timeTicks.size() > 1 ? timeTicks[1] - timeTicks[0] : 1.0;
  painter.setFont(font(8));
  for (double t : timeTicks) {
    const double px = x.at(t);
    painter.drawLine(QPointF(px, mainBottom), QPointF(px, mainBottom - 3));
    painter.drawLine(QPointF(px, stripTop + stripHeight), QPointF(px, stripTop + stripHeight - 3));
    painter.drawText(QRectF(px - 20, stripTop + stripHeight + 2, 40, 10), Qt::AlignHCenter | Qt::AlignTop,
                     tickText(t, timeStep));
  }
  painter.setFont(font(9));
  painter.drawText(QRectF(left, figureHeightPoints - 14, plotRight - left, 12), Qt::AlignHCenter | Qt::AlignVCenter,
                   "time after T0 (ns)");
  for (int d = lowDecade; d <= highDecade; ++d) {
    const double py = y.at(d);
    painter.drawLine(QPointF(left, py), QPointF(left + 4, py));
    // Minor ticks at 2 to 9 times the decade: d = 2 and m = 5 land at 2.70, which is 500 counts.
    // The top decade gets none, as they would lie above the frame.
    for (int m = 2; m <= 9 && d < highDecade; ++m) {
      const double minor = y.at(d + std::log10(m));
      painter.drawLine(QPointF(left, minor), QPointF(left + 2, minor));
    }
    drawDecadeLabel(painter, left, py, d);
  }
  painter.setFont(font(8));
  for (double v : {-reach, 0.0, reach}) {
    const double py = r.at(v);
    painter.drawLine(QPointF(left, py), QPointF(left + 3, py));
    painter.drawText(QRectF(left - 30, py - 5, 27, 10), Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
  }
  painter.save();
  painter.setFont(font(9));
  painter.translate(10, (top + mainBottom) / 2);
  painter.rotate(-90);
  painter.drawText(QRectF(-60, -6, 120, 12), Qt::AlignCenter, "counts");
  painter.restore();
  painter.save();
  painter.setFont(font(8));
  painter.translate(10, stripTop + stripHeight / 2);
  painter.rotate(-90);
  painter.drawText(QRectF(-30, -6, 60, 12), Qt::AlignCenter, "residual");
  painter.restore();

  // The box: the spectrum, what each curve is, the results.
  struct Line {
    QString text;
    // Carries the text colour as well: a pen in failedColor turns the row's text red and any other
    // leaves it black, so no curve may use that colour.
    QPen pen;
    bool sample;  // a line sample before the text
    bool dot;     // a point sample
    bool bold;
  };
  std::vector<Line> lines;
  lines.push_back({QString::fromStdString(f.name), QPen(), false, false, true});
  if (!f.note.empty()) lines.push_back({QString::fromStdString(f.note), QPen(failedColor), false, false, true});
  lines.push_back({"data", QPen(), false, true, false});
  lines.push_back({QString::fromStdString(f.fitLabel), QPen(fitColor, 1.1), true, false, false});
  for (std::size_t c = 0; c < f.components.size(); ++c) {
    lines.push_back({QString::fromStdString(f.components[c].label),
                     QPen(componentColors[c % std::size(componentColors)], 0.9), true, false, false});
  }
  if (f.background > 0.0) lines.push_back({"background", QPen(backgroundColor, 0.7, Qt::DashLine), true, false, false});
  const double rowHeight = 8.6, sampleWidth = 14.0;
  double width = 0.0;
  for (const Line& line : lines) {
    const double text = QFontMetricsF(line.bold ? titleFont : keyFont).horizontalAdvance(line.text);
    // The sample and its 3 points of space are added here exactly as the drawing loop shifts the
    // text, or the longest row would run out of the box.
    width = std::max(width, text + (line.sample || line.dot ? sampleWidth + 3 : 0.0));
  }
  const double boxHeight = rowHeight * static_cast<double>(lines.size()) + 6;
  const QRectF box(plotRight - width - 10 - 4, top + 4, width + 10, boxHeight);
  painter.setPen(QPen(Qt::black, 0.5));
  painter.setBrush(Qt::white);
  painter.drawRect(box);
  double rowTop = box.top() + 3;
  for (const Line& line : lines) {
    double textLeft = box.left() + 5;
    const double middle = rowTop + rowHeight / 2;
    if (line.sample) {
      painter.setPen(line.pen);
      painter.drawLine(QPointF(textLeft, middle), QPointF(textLeft + sampleWidth, middle));
    }
    if (line.dot) {
      painter.setPen(QPen(dataColor, 1.8, Qt::SolidLine, Qt::RoundCap));
      painter.drawPoint(QPointF(textLeft + sampleWidth / 2, middle));
    }
    if (line.sample || line.dot) textLeft += sampleWidth + 3;
    painter.setPen(line.pen.color() == failedColor ? QPen(failedColor) : QPen(Qt::black));
    painter.setFont(line.bold ? titleFont : keyFont);
    painter.drawText(QRectF(textLeft, rowTop, box.right() - textLeft, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     line.text);
    rowTop += rowHeight;
  }
  if (!f.results.empty()) {
    // plotRight has already given up the column and 8 points, so the column ends at 454 - 6 - 8 +
    // 10 = 450 whatever its width.
    const double columnLeft = plotRight + 10.0;
    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    double at = top;
    painter.drawText(QRectF(columnLeft, at, column, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, "results");
    at += rowHeight + 1.5;
    painter.setPen(QPen(Qt::black, 0.4));
    painter.drawLine(QPointF(columnLeft, at), QPointF(columnLeft + column - 6.0, at));
    at += 1.5;
    painter.setPen(Qt::black);
    painter.setFont(keyFont);
    for (const std::string& result : f.results) {
      painter.drawText(QRectF(columnLeft, at, column, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(result));
      at += rowHeight;
    }
  }
}

}  // namespace kestor
