/*
 * Paints legends, text boxes and a second axis over a plot's axis rectangle. paint() first takes
 * away the boxes of the previous call, then turns each legend or text box into a QCPLegend inside
 * a margin holder, one BoxLine per line, and sets up the top axis from a TGaxis. The holders are
 * remembered in boxes_ together with the rectangle they belong to, so that the next call can
 * remove them. MappedTicker lets the top axis show a scale of its own while it keeps the pad's
 * coordinates.
 */
#include "graphics/pad_overlays.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/TGaxis.h"
#include "graphics/TLegend.h"
#include "graphics/TPaveText.h"
#include "graphics/line_style.h"

namespace {

const char* const fontFamily = "DejaVu Sans";
constexpr int lineSampleWidth = 36;
constexpr int itemPadding = 6;
constexpr int boxGap = 6;

// One line of a box: an optional line sample, then the text.
class BoxLine : public QCPAbstractLegendItem {
 public:
  // A null `pen` means a line without a sample; otherwise the pen is copied, so the caller's may
  // go out of scope.
  BoxLine(QCPLegend* parent, const QString& text, const QPen* pen, bool bold)
      : QCPAbstractLegendItem(parent), text_(text) {
    if (pen != nullptr) {
      pen_ = *pen;
      hasLine_ = true;
    }
    QFont font(fontFamily, 10);
    font.setBold(bold);
    setFont(font);
    setSelectable(false);
  }

 protected:
  void draw(QCPPainter* painter) override {
    const QRect area = rect();
    int textLeft = area.left();
    if (hasLine_) {
      painter->setPen(pen_);
      const int y = area.top() + area.height() / 2;
      painter->drawLine(QLineF(area.left(), y, area.left() + lineSampleWidth, y));
      textLeft += lineSampleWidth + itemPadding;
    }
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    // QRect::right() is left + width - 1, hence the 1 added: in an area from 0 with width 100,
    // text after a sample starts at 42 and gets 99 - 42 + 1 = 58 pixels.
    painter->drawText(QRect(textLeft, area.top(), area.right() - textLeft + 1, area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text_);
  }
  QSize minimumOuterSizeHint() const override {
    const QFontMetrics metrics(mFont);
    const int width = metrics.horizontalAdvance(text_) + (hasLine_ ? lineSampleWidth + itemPadding : 0);
    // The item clips what it paints to its rectangle: the font's height alone would cut off an
    // underscore, which lies at the bottom of the descent.
    const int height = std::max(metrics.height(), metrics.ascent() + metrics.underlinePos() + metrics.lineWidth() + 1);
    return QSize(width + mMargins.left() + mMargins.right(), height + 1 + mMargins.top() + mMargins.bottom());
  }

 private:
  QString text_;
  QPen pen_;
  bool hasLine_ = false;
};

// The box goes into a holder whose margins keep it off the pad's frame.
QCPLegend* makeBox(QCPAxisRect* rect, const PadBox& box, std::vector<QCPLayoutElement*>& holders) {
  auto* holder = new QCPLayoutGrid();
  holder->setMargins(QMargins(boxGap, boxGap, boxGap, boxGap));
  const Qt::Alignment alignment =
      (box.right() ? Qt::AlignRight : Qt::AlignLeft) | (box.top() ? Qt::AlignTop : Qt::AlignBottom);
  rect->insetLayout()->addElement(holder, alignment);  // gives the holder its widget
  // The holder, not the legend, is what lies in the inset layout, so it is the one to remember for
  // removal.
  holders.push_back(holder);
  auto* legend = new QCPLegend();
  holder->addElement(0, 0, legend);
  legend->setLayer(QLatin1String("legend"));  // over the graphs
  legend->setBrush(QBrush(Qt::white));
  legend->setBorderPen(QPen(Qt::black, 1));
  legend->setSelectableParts(QCPLegend::spNone);
  legend->setRowSpacing(1);
  return legend;
}

void addLine(QCPLegend* legend, const std::string& text, const QPen* pen, bool bold = false) {
  legend->addItem(new BoxLine(legend, QString::fromStdString(text), pen, bold));
}

// Ticks of a second axis: the ticks of the mapped range, put back at their pad positions.
class MappedTicker : public QCPAxisTicker {
 public:
  explicit MappedTicker(const TGaxis& axis) : origin_(axis.GetOrigin()), scale_(axis.GetScale()) {}

  void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                QVector<double>* subTicks, QVector<QString>* tickLabels) override {
    // With origin 10 and scale 2, a pad range of 10 to 20 is mapped to 0 to 20. A negative scale
    // swaps the ends, which normalize() puts back in order.
    QCPRange mapped((range.lower - origin_) * scale_, (range.upper - origin_) * scale_);
    mapped.normalize();
    QCPAxisTicker::generate(mapped, locale, formatChar, precision, ticks, subTicks, tickLabels);
    // Done after the labels were made, so they show mapped values: the tick labelled 4 is put at
    // 10 + 4 / 2 = 12 on the pad.
    for (double& tick : ticks) tick = origin_ + tick / scale_;
    if (subTicks != nullptr) {
      for (double& tick : *subTicks) tick = origin_ + tick / scale_;
    }
  }

 private:
  double origin_;
  double scale_;
};

void showSecondAxis(QCPAxisRect* rect, const TGaxis* axis) {
  QCPAxis* top = rect->axis(QCPAxis::atTop);
  if (axis == nullptr) {
    if (!top->tickLabels() && top->label().isEmpty()) return;
    // A MappedTicker left from the last painting would go on placing ticks by the old scale.
    top->setTicker(QSharedPointer<QCPAxisTicker>::create());
    top->setTickLabels(false);
    top->setLabel(QString());
    return;
  }
  top->setTicker(QSharedPointer<MappedTicker>::create(*axis));
  top->setTickLabels(true);
  top->setNumberFormat("gb");
  top->setNumberPrecision(6);
  top->setLabel(QString::fromStdString(axis->GetTitle()));
}

}  // namespace

void PadOverlays::removeBoxes() {
  if (rect_ != nullptr) {
    // Removing an element from a QCustomPlot layout deletes it, and the holder takes its legend
    // along. After forget() there is no rectangle, and the pointers are dropped without being
    // used.
    for (QCPLayoutElement* box : boxes_) rect_->insetLayout()->remove(box);
  }
  boxes_.clear();
}

void PadOverlays::paint(QCPAxisRect* rect, const std::vector<TCanvas::Primitive>& drawn) {
  // Must come before rect_ changes, since the old boxes lie in the old rectangle.
  removeBoxes();
  rect_ = rect;
  if (rect == nullptr) return;
  const TGaxis* secondAxis = nullptr;
  for (const TCanvas::Primitive& object : drawn) {
    if (const auto* legend = std::get_if<const TLegend*>(&object)) {
      QCPLegend* box = makeBox(rect, (*legend)->box(), boxes_);
      if (*(*legend)->GetHeader() != '\0') addLine(box, (*legend)->GetHeader(), nullptr, true);
      for (const TLegend::Entry& entry : (*legend)->GetListOfPrimitives()) {
        const QPen pen = linePen(entry.lineColor, entry.lineWidth, entry.lineStyle);
        addLine(box, entry.label, entry.hasLine ? &pen : nullptr);
      }
    } else if (const auto* text = std::get_if<const TPaveText*>(&object)) {
      QCPLegend* box = makeBox(rect, (*text)->box(), boxes_);
      for (const std::string& line : (*text)->GetListOfLines()) addLine(box, line, nullptr);
    } else if (const auto* axis = std::get_if<const TGaxis*>(&object)) {
      // With several axes in the list the last one wins, as there is one top axis.
      secondAxis = *axis;
    }
  }
  // Called without an axis too, so that one shown by an earlier painting is cleared.
  showSecondAxis(rect, secondAxis);
}
