// Canvas windows and pads on QCustomPlot (pad_overlays.cpp draws the boxes on them), and the
// painting of what they hold.
#include "graphics/TCanvas.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/TApplication.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TMultiGraph.h"
#include "graphics/color_index.h"
#include "graphics/deflate.h"
#include "graphics/drawing_fingerprint.h"
#include "graphics/file_replacement.h"
#include "graphics/image_queue.h"
#include "graphics/line_style.h"
#include "graphics/pad_overlays.h"
#include "graphics/pdf_page.h"
#include "graphics/png_encoder.h"
#include "graphics/window_placement.h"

namespace {

const char* const fontFamily = "DejaVu Sans";

QColor qColor(int index) {
  const RgbColor rgb = colorFromIndex(index);
  return QColor(rgb.red, rgb.green, rgb.blue);
}

bool interactive() {
  const TApplication* application = TApplication::Current();
  return application != nullptr && !application->IsBatch();
}

// The first picture of a run would load the font database and the glyphs of its labels on the
// main thread, after the fit. One task of the run's threads does it while the program reads and
// fits; the main thread waits for it before it paints, so the fonts are never used by two threads
// at once. The fonts are the pads' and the boxes' (plain 10 and 11 points, bold 10), painted into
// an image and a PDF page as the pictures paint them.
class FontWarmUp {
 public:
  // Once per process, on the main thread.
  void start(const kestor::ThreadBudget& threads) {
    if (started_ || QGuiApplication::instance() == nullptr) return;
    started_ = true;
    threads.start([this] {
      load();
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      ready_.notify_all();
    });
  }
  void wait() {
    if (!started_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return done_; });
  }

 private:
  static void load() {
    QFont bold(fontFamily, 10);
    bold.setBold(true);
    const QFont fonts[] = {QFont(fontFamily, 10), QFont(fontFamily, 11), bold};
    const auto paint = [&fonts](QPaintDevice& device, const QString& characters) {
      QPainter painter(&device);
      for (const QFont& font : fonts) {
        painter.setFont(font);
        painter.drawText(0, 12, characters);
      }
    };
    QImage image(1200, 16, QImage::Format_RGB32);  // wide enough that every glyph is painted
    paint(image, QStringLiteral("0123456789.e+-"));
    PdfPage page(1200, 16, 96);
    paint(page, QString::fromUtf8("0123456789.,-+e()%/=: abcdefghijklmnopqrstuvwxyzT\u03c4\u03c7\u03bd\u00b2"));
  }

  bool started_ = false;  // main thread only
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
};

FontWarmUp& fontWarmUp() {
  static FontWarmUp warmUp;
  return warmUp;
}

// The window: q or Ctrl+Q closes every window, a double click shows the whole drawing again.
class CanvasWidget : public QCustomPlot {
 public:
  using QCustomPlot::QCustomPlot;
  std::function<void()> resetView;
  std::function<void()> beforePaint;  // brings a stale window up to date when it is painted
  std::function<void()> boxMoved;     // a box left the place the drawing gives it

  // The painting commands of QCustomPlot's PNG export (toPixmap) or of its PDF export (vectorized),
  // onto a painter begun on a file's page; the white page is left to the caller. The two differ: the
  // raster commands shift antialiased lines half a pixel and draw 1 px curves as hairlines.
  void paintPicture(QCPPainter& painter, int width, int height, bool vectorized) {
    const QRect oldViewport = viewport();
    setViewport(QRect(0, 0, width, height));
    painter.setMode(QCPPainter::pmVectorized, vectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    if (mBackgroundBrush.style() != Qt::NoBrush && mBackgroundBrush.color() != Qt::white &&
        mBackgroundBrush.color().alpha() > 0) {
      painter.fillRect(viewport(), mBackgroundBrush);
    }
    draw(&painter);
    setViewport(oldViewport);
    // The window's own layout again: a window smaller than its pictures would otherwise take
    // clicks and wheel turns by where the picture had its pads.
    updateLayout();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    fontWarmUp().wait();
    if (beforePaint) beforePaint();
    QCustomPlot::paintEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Q &&
        (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ControlModifier)) {
      QApplication::closeAllWindows();
      return;
    }
    QCustomPlot::keyPressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QCustomPlot::mouseDoubleClickEvent(event);
    if (resetView) resetView();
  }
  // A legend or text box is dragged with the left button instead of the data beneath it.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && grabBox(event->pos())) return;
    QCustomPlot::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragged_.box != nullptr) {
      moveBox(event->pos());
      return;
    }
    QCustomPlot::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (dragged_.box != nullptr) {
      dragged_ = {};
      return;
    }
    QCustomPlot::mouseReleaseEvent(event);
  }

 private:
  struct DraggedBox {
    QCPAxisRect* rect = nullptr;
    const QCPLayoutElement* box = nullptr;  // only compared: a new drawing may have replaced it
    int index = -1;
    QPoint grip;  // where the box was taken, from its top left corner
  };
  DraggedBox dragged_;

  // The boxes of a pad lie in its inset layout; the one under `pos` is set free to move, at the
  // place and size it has now, as fractions of the pad.
  bool grabBox(const QPoint& pos) {
    for (QCPAxisRect* rect : axisRects()) {
      if (!rect->visible() || rect->width() <= 0 || rect->height() <= 0) continue;
      QCPLayoutInset* inset = rect->insetLayout();
      for (int i = inset->elementCount() - 1; i >= 0; --i) {
        const QCPLayoutElement* box = inset->elementAt(i);
        if (box == nullptr || !box->outerRect().contains(pos)) continue;
        const QRect area = rect->rect();
        const QRect outer = box->outerRect();
        inset->setInsetPlacement(i, QCPLayoutInset::ipFree);
        inset->setInsetRect(i, QRectF(double(outer.x() - area.x()) / area.width(),
                                      double(outer.y() - area.y()) / area.height(),
                                      double(outer.width()) / area.width(), double(outer.height()) / area.height()));
        dragged_ = {rect, box, i, pos - outer.topLeft()};
        if (boxMoved) boxMoved();
        return true;
      }
    }
    return false;
  }
  void moveBox(const QPoint& pos) {
    QCPAxisRect* rect = dragged_.rect;
    if (!axisRects().contains(rect) || dragged_.index >= rect->insetLayout()->elementCount() ||
        rect->insetLayout()->elementAt(dragged_.index) != dragged_.box) {
      dragged_ = {};  // redrawn meanwhile
      return;
    }
    const QRect area = rect->rect();
    const QRectF size = rect->insetLayout()->insetRect(dragged_.index);
    const QPoint topLeft = pos - dragged_.grip;
    const double x =
        std::clamp(double(topLeft.x() - area.x()) / area.width(), 0.0, std::max(0.0, 1.0 - size.width()));
    const double y =
        std::clamp(double(topLeft.y() - area.y()) / area.height(), 0.0, std::max(0.0, 1.0 - size.height()));
    rect->insetLayout()->setInsetRect(dragged_.index, QRectF(x, y, size.width(), size.height()));
    replot(rpQueuedReplot);
  }
};

// Smallest and largest finite values seen.
struct Bounds {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  bool empty() const { return low > high; }
};

QCPRange paddedRange(const Bounds& bounds, double share) {
  if (bounds.empty()) return QCPRange(0.0, 1.0);
  double span = bounds.high - bounds.low;
  if (span <= 0.0) span = std::max(std::fabs(bounds.low), 1.0);
  return QCPRange(bounds.low - share * span, bounds.high + share * span);
}

// A picture painted for its files: the image of a PNG or the page of a PDF.
struct PaintedPicture {
  QImage image;
  std::unique_ptr<PdfPage> page;
  std::string error;  // empty: painted
};

// Paints the drawing onto a white width x height image as QCustomPlot's PNG export does, or onto
// a PDF page of width x height points as its PDF export lays it out. On the widget's own thread
// only: the workers get the finished picture.
std::shared_ptr<const PaintedPicture> paintFrom(CanvasWidget& widget, int width, int height, bool vectorized,
                                                int dpi) {
  auto painted = std::make_shared<PaintedPicture>();
  QCPPainter painter;
  if (vectorized) {
    painted->page = std::make_unique<PdfPage>(width, height, dpi);
    if (!painter.begin(painted->page.get())) {
      painted->error = "cannot start a PDF page";
      return painted;
    }
    painter.setWindow(QRect(0, 0, width, height));
  } else {
    painted->image = QImage(width, height, QImage::Format_RGB32);
    painted->image.fill(Qt::white);
    if (!painter.begin(&painted->image)) {
      painted->error = "cannot paint the picture";
      return painted;
    }
  }
  widget.paintPicture(painter, width, height, vectorized);
  painter.end();
  if (!vectorized) {
    painted->image.setDotsPerMeterX(3779);  // 96 dpi, as QCustomPlot writes
    painted->image.setDotsPerMeterY(3779);
  }
  return painted;
}

bool encodePicturePng(const PaintedPicture& painted, const kestor::ThreadBudget& threads, std::string& png,
                      std::string& error) {
  if (!painted.error.empty()) {
    error = painted.error;
    return false;
  }
  PngSettings settings;
  settings.threads = threads;
  return encodePng(painted.image, settings, png, error);
}

// PDF streams: igzip's strongest level deflates a fit page 12 % smaller than zlib's level 3, in 40 % of
// the time.
constexpr int pdfDeflateLevel = strongestDeflateLevel;

bool encodePdf(const PaintedPicture& painted, const QString& title, std::string& pdf, std::string& error) {
  if (!painted.error.empty()) {
    error = painted.error;
    return false;
  }
  const std::string now = QDateTime::currentDateTimeUtc().toString("'D:'yyyyMMddHHmmss'Z'").toStdString();
  pdf = painted.page->file(title, QStringLiteral("kestor"), now, pdfDeflateLevel);
  return true;
}

// Where SaveAs hands its pictures; finished inside SaveAs until the program gives it threads.
std::unique_ptr<ImageQueue>& imageQueue() {
  static std::unique_ptr<ImageQueue> queue = std::make_unique<ImageQueue>();
  return queue;
}


int screenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

}  // namespace

struct TCanvas::Impl {
  struct Pad {
    QCPAxisRect* rect = nullptr;  // null: pad 0 of a divided canvas
    std::vector<Primitive> drawn;
    std::vector<QCPAbstractPlottable*> plottables;
    QCPRange homeX{0.0, 1.0};  // the whole drawing, shown again by a double click
    QCPRange homeY{0.0, 1.0};
    PadOverlays overlays;
  };

  std::string name;
  std::string title;
  int x, y, width, height;
  CanvasWidget* widget = nullptr;
  std::vector<Pad> pads;  // index = pad number
  QCPMarginGroup* marginGroup = nullptr;
  bool stale = true;  // the window's buffers do not show what the pads hold
  bool placed = false;
  // The pictures for files (raster, vector), painted here on the widget's thread, and the drawing
  // they show; cleared by any drawing call and whenever the drawing has changed since. A picture
  // lives while a file of it is on its way: a run of many spectra keeps no picture of a canvas
  // whose files are written.
  bool picturedDrawingKnown = false;
  std::uint64_t picturedDrawing = 0;
  std::weak_ptr<const PaintedPicture> pictures[2];

  std::uint64_t drawing() const;
  void forgetPictures();
  std::shared_ptr<const PaintedPicture> picture(bool vectorized);

  void makeWidget();
  void divide(int nx, int ny, float xmargin, float ymargin, int color);
  QCPAxisRect* makeRect(int backgroundColor);
  void paintPad(Pad& pad);
  void rebuild();
  void refreshWindow();
  void show();
  void placeWaitingWindows();
  WindowSize placedWithDecoration;  // the frame assumed when the window was placed
  void resetView();
};

namespace {

std::vector<TCanvas*>& liveCanvases() {
  static std::vector<TCanvas*> canvases;
  return canvases;
}

TCanvas* currentCanvas = nullptr;
int currentPad = 0;

}  // namespace

void TCanvas::Impl::makeWidget() {
  widget = new CanvasWidget();
  widget->setObjectName(QString::fromStdString(name));
  widget->setWindowTitle(QString::fromStdString(title));
  widget->setFont(QFont(fontFamily, 10));
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  // The boxes list what they are given: the first box made would otherwise become the plot's
  // legend and gather every graph drawn after it, in every pad.
  widget->setAutoAddPlottableToLegend(false);
  widget->plotLayout()->clear();
  widget->resize(width, height);
  widget->move(x, y);
  widget->resetView = [this] { resetView(); };
  // Pictures for files show every box where the drawing puts it: they are painted anew.
  widget->boxMoved = [this] { forgetPictures(); };
  widget->beforePaint = [this] {
    if (stale) refreshWindow();
  };
  pads.assign(1, Pad{});
  pads[0].rect = makeRect(0);
  widget->plotLayout()->addElement(0, 0, pads[0].rect);
}

QCPAxisRect* TCanvas::Impl::makeRect(int backgroundColor) {
  auto* rect = new QCPAxisRect(widget, true);
  rect->setupFullAxesBox(true);
  rect->setBackground(QBrush(qColor(backgroundColor)));
  rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
  for (QCPAxis* axis : rect->axes()) {
    axis->setTickLabelFont(QFont(fontFamily, 10));
    axis->setLabelFont(QFont(fontFamily, 11));
    axis->grid()->setVisible(false);
  }
  rect->setVisible(false);  // an empty pad shows nothing
  return rect;
}

namespace {

// What the first frame or histogram drawn into a pad says about the pad's axes.
struct PadAxes {
  const TAxis* x = nullptr;
  const TAxis* y = nullptr;
  const TMultiGraph* frame = nullptr;  // null when a histogram owns the axes
  bool logValues() const { return y != nullptr && y->GetLogValues(); }
};

PadAxes axesOwner(const std::vector<TCanvas::Primitive>& drawn) {
  for (const TCanvas::Primitive& object : drawn) {
    if (const auto* frame = std::get_if<const TMultiGraph*>(&object)) {
      return {&(*frame)->xAxis(), &(*frame)->yAxis(), *frame};
    }
    if (const auto* histogram = std::get_if<const TH1F*>(&object)) {
      return {&(*histogram)->xAxis(), &(*histogram)->yAxis()};
    }
  }
  return {};
}

// The values of the points whose x lies in the axis's user range, if it has one.
struct ShownBounds {
  const TAxis* xAxis = nullptr;
  Bounds y;
  void add(double x, double value) {
    if (xAxis != nullptr && xAxis->HasUserRange() && x >= xAxis->GetUserFirst() && x <= xAxis->GetUserLast()) {
      y.add(value);
    }
  }
};

QCPScatterStyle::ScatterShape markerShape(int style) {
  switch (style) {
    case 21: return QCPScatterStyle::ssSquare;
    case 24: return QCPScatterStyle::ssCircle;
    case 5: return QCPScatterStyle::ssCross;
    default: return QCPScatterStyle::ssDisc;
  }
}

// An error that draws no bar counts as 0.
double barLength(const double* errors, int i) {
  if (errors == nullptr) return 0.0;
  const double error = errors[i];
  return std::isfinite(error) && error > 0.0 ? error : 0.0;
}

// Values on a log-values axis are decimal logarithms: they are drawn at the height of 10^value.
// `option` is the graph's option in its frame: "P" without "L" draws the markers alone. A graph with
// errors gets its bars, which the pad's range holds; they are added to `plottables` after the graph.
void addGraph(QCPAxis* xAxis, QCPAxis* yAxis, const TGraph& graph, const std::string& option, bool logValues,
              Bounds& xBounds, Bounds& yBounds, ShownBounds& shown, std::vector<QCPAbstractPlottable*>& plottables) {
  auto* line = new QCPGraph(xAxis, yAxis);
  plottables.push_back(line);
  const int n = graph.GetN();
  const double* ex = graph.GetEX();
  const double* ey = graph.GetEY();
  // Keys that already rise (channels, times) need no sorting; equal or unordered keys are sorted as
  // always, the errors with their points.
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  const double* x = graph.GetX();
  const bool rising = std::adjacent_find(x, x + n, [](double a, double b) { return !(a < b); }) == x + n;
  if (!rising && (ex != nullptr || ey != nullptr)) {
    std::stable_sort(order.begin(), order.end(), [x](int a, int b) { return x[a] < x[b]; });
  }
  QVector<double> keys, values, xErrors, lowErrors, highErrors;
  for (int i : order) {
    keys.push_back(x[i]);
    const double value = graph.GetY()[i];
    values.push_back(logValues ? std::pow(10.0, value) : value);
    const double dx = barLength(ex, i), dy = barLength(ey, i);
    xErrors.push_back(dx);
    if (logValues) {
      lowErrors.push_back(values.back() - std::pow(10.0, value - dy));
      highErrors.push_back(std::pow(10.0, value + dy) - values.back());
    } else {
      lowErrors.push_back(dy);
      highErrors.push_back(dy);
    }
    xBounds.add(x[i] - dx);
    xBounds.add(x[i] + dx);
    for (double edge : {value - dy, value + dy}) {
      yBounds.add(edge);
      shown.add(x[i], edge);
    }
  }
  line->setData(keys, values, rising || ex != nullptr || ey != nullptr);
  line->setPen(linePen(graph.GetLineColor(), graph.GetLineWidth(), graph.GetLineStyle()));
  std::string upper = option;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const bool markersOnly = upper.find('P') != std::string::npos && upper.find('L') == std::string::npos;
  line->setLineStyle(markersOnly ? QCPGraph::lsNone : QCPGraph::lsLine);
  const QColor markerColor = qColor(graph.GetMarkerColor());
  if (graph.GetMarkerStyle() != 0) {
    line->setScatterStyle(QCPScatterStyle(markerShape(graph.GetMarkerStyle()), markerColor,
                                          graph.GetMarkerStyle() == 24 || graph.GetMarkerStyle() == 5 ? Qt::white : markerColor,
                                          std::max(1.0, 7.0 * graph.GetMarkerSize())));
  }
  const QPen barPen(markerColor, 1.2);
  const auto addBars = [&](QCPErrorBars::ErrorType type, const QVector<double>& low, const QVector<double>& high) {
    auto* bars = new QCPErrorBars(xAxis, yAxis);
    bars->setDataPlottable(line);
    bars->setErrorType(type);
    bars->setData(low, high);
    bars->setPen(barPen);
    bars->setWhiskerWidth(6);
    bars->setSymbolGap(0);
    plottables.push_back(bars);
  };
  if (ey != nullptr) addBars(QCPErrorBars::etValueError, lowErrors, highErrors);
  if (ex != nullptr && std::any_of(xErrors.begin(), xErrors.end(), [](double e) { return e > 0.0; })) {
    addBars(QCPErrorBars::etKeyError, xErrors, xErrors);
  }
}

// The drawn bins only: under- and overflow stay out of the picture and out of the range.
QCPBars* addBars(QCPAxis* xAxis, QCPAxis* yAxis, const TH1F& histogram, Bounds& xBounds, Bounds& yBounds) {
  auto* bars = new QCPBars(xAxis, yAxis);
  QVector<double> keys, values;
  for (int bin = 1; bin <= histogram.GetNbinsX(); ++bin) {
    keys.push_back(histogram.GetBinCenter(bin));
    values.push_back(histogram.GetBinContent(bin));
  }
  bars->setData(keys, values, true);
  bars->setWidth(histogram.GetBinWidth());
  bars->setBrush(QBrush(qColor(histogram.GetFillColor())));
  bars->setPen(QPen(qColor(1), 1));
  xBounds.add(histogram.GetXmin());
  xBounds.add(histogram.GetXmax());
  yBounds.add(0.0);
  yBounds.add(histogram.GetMaximum());
  return bars;
}

void setValueScale(QCPAxis* axis, bool logarithmic) {
  const QCPAxis::ScaleType wanted = logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear;
  if (axis->scaleType() == wanted) return;
  axis->setScaleType(wanted);
  if (logarithmic) {
    axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    axis->setNumberFormat("eb");  // 10^n labels
    axis->setNumberPrecision(0);
  } else {
    axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    axis->setNumberFormat("gbd");
    axis->setNumberPrecision(6);
  }
}

}  // namespace

void TCanvas::Impl::paintPad(Pad& pad) {
  if (pad.rect == nullptr) return;
  for (QCPAbstractPlottable* plottable : pad.plottables) widget->removePlottable(plottable);
  pad.plottables.clear();
  pad.rect->setVisible(!pad.drawn.empty());
  if (pad.drawn.empty()) return;

  QCPAxis* xAxis = pad.rect->axis(QCPAxis::atBottom);
  QCPAxis* yAxis = pad.rect->axis(QCPAxis::atLeft);
  const PadAxes axes = axesOwner(pad.drawn);
  Bounds xBounds, yBounds;
  ShownBounds shown;
  shown.xAxis = axes.x;
  bool hasHistogram = false;
  for (const Primitive& object : pad.drawn) {
    if (const auto* graph = std::get_if<const TGraph*>(&object)) {
      addGraph(xAxis, yAxis, **graph, "", axes.logValues(), xBounds, yBounds, shown, pad.plottables);
    } else if (const auto* frame = std::get_if<const TMultiGraph*>(&object)) {
      for (const TMultiGraph::Member& member : (*frame)->GetListOfGraphs()) {
        addGraph(xAxis, yAxis, *member.graph, member.option, axes.logValues(), xBounds, yBounds, shown,
                 pad.plottables);
      }
    } else if (const auto* histogram = std::get_if<const TH1F*>(&object)) {
      pad.plottables.push_back(addBars(xAxis, yAxis, **histogram, xBounds, yBounds));
      hasHistogram = true;
    }
  }

  xAxis->setLabel(axes.x ? QString::fromStdString(axes.x->GetTitle()) : QString());
  yAxis->setLabel(axes.y ? QString::fromStdString(axes.y->GetTitle()) : QString());
  const auto valueRange = [&](const Bounds& values) {
    QCPRange range = paddedRange(values, 0.05);
    if (axes.frame != nullptr && axes.frame->HasMinimum() && values.high > axes.frame->GetMinimum()) {
      const double minimum = axes.frame->GetMinimum();
      range = QCPRange(minimum, values.high + 0.05 * (values.high - minimum));
    }
    if (axes.logValues()) range = QCPRange(std::pow(10.0, range.lower), std::pow(10.0, range.upper));
    return range;
  };
  if (hasHistogram) {
    // Bars stand on zero and the histogram's range is shown whole.
    pad.homeX = QCPRange(xBounds.low, xBounds.high);
    pad.homeY = QCPRange(0.0, yBounds.high > 0.0 ? 1.05 * yBounds.high : 1.0);
  } else {
    pad.homeX = paddedRange(xBounds, 0.0);
    pad.homeY = valueRange(yBounds);
  }
  // The first view: the user range of x, with the values that lie inside it.
  QCPRange viewX = pad.homeX, viewY = pad.homeY;
  if (axes.x != nullptr && axes.x->HasUserRange()) {
    viewX = QCPRange(axes.x->GetUserFirst(), axes.x->GetUserLast());
    if (!hasHistogram && !shown.y.empty()) viewY = valueRange(shown.y);
  }
  setValueScale(yAxis, axes.logValues());
  xAxis->setRange(viewX);
  yAxis->setRange(viewY);
  pad.overlays.paint(pad.rect, pad.drawn);
}

std::uint64_t TCanvas::Impl::drawing() const {
  std::uint64_t digest = pads.size();
  for (const Pad& pad : pads) digest = digest * 1099511628211ull ^ drawingFingerprint(pad.drawn);
  return digest;
}

void TCanvas::Impl::forgetPictures() {
  picturedDrawingKnown = false;
  for (std::weak_ptr<const PaintedPicture>& picture : pictures) picture.reset();
}

// The pads are rebuilt once per drawing. Saving the same drawing again while a file of it is on its
// way takes that file's picture; later, the picture is painted anew.
std::shared_ptr<const PaintedPicture> TCanvas::Impl::picture(bool vectorized) {
  const std::uint64_t now = drawing();
  if (!picturedDrawingKnown || picturedDrawing != now) {
    forgetPictures();
    if (widget->isVisible()) {
      refreshWindow();
    } else {
      rebuild();
    }
    picturedDrawingKnown = true;
    picturedDrawing = now;
  }
  std::shared_ptr<const PaintedPicture> painted = pictures[vectorized ? 1 : 0].lock();
  if (!painted) {
    fontWarmUp().wait();
    painted = paintFrom(*widget, width, height, vectorized, screenDpi());
    pictures[vectorized ? 1 : 0] = painted;
  }
  return painted;
}

void TCanvas::Impl::rebuild() {
  for (Pad& pad : pads) paintPad(pad);
  stale = true;
}

// Only a window on screen needs QCustomPlot's own buffers; pictures for files are painted on their own.
void TCanvas::Impl::refreshWindow() {
  stale = false;
  rebuild();
  stale = false;
  widget->replot(QCustomPlot::rpQueuedRefresh);
}

void TCanvas::Impl::resetView() {
  for (Pad& pad : pads) {
    if (pad.rect == nullptr || pad.drawn.empty()) continue;
    pad.rect->axis(QCPAxis::atBottom)->setRange(pad.homeX);
    pad.rect->axis(QCPAxis::atLeft)->setRange(pad.homeY);
  }
  widget->replot();
}

TCanvas::TCanvas(const char* name, const char* title, int wtopx, int wtopy, int ww, int wh)
    : impl_(std::make_unique<Impl>()) {
  TApplication::EnsureExists();
  impl_->name = name ? name : "";
  impl_->title = title ? title : "";
  impl_->x = wtopx;
  impl_->y = wtopy;
  impl_->width = std::max(ww, 1);
  impl_->height = std::max(wh, 1);
  impl_->makeWidget();
  liveCanvases().push_back(this);
  currentCanvas = this;
  currentPad = 0;
}

TCanvas::~TCanvas() {
  auto& canvases = liveCanvases();
  canvases.erase(std::remove(canvases.begin(), canvases.end(), this), canvases.end());
  if (currentCanvas == this) currentCanvas = nullptr;
  delete impl_->widget;
}

void TCanvas::Divide(int nx, int ny, float xmargin, float ymargin, int color) {
  if (impl_->widget == nullptr || nx < 1 || ny < 1) return;
  impl_->divide(nx, ny, xmargin, ymargin, color);
  if (currentCanvas == this) currentPad = 0;
}

void TCanvas::Impl::divide(int nx, int ny, float xmargin, float ymargin, int color) {
  for (Pad& pad : pads) {
    for (QCPAbstractPlottable* plottable : pad.plottables) widget->removePlottable(plottable);
  }
  widget->plotLayout()->clear();
  delete marginGroup;
  marginGroup = new QCPMarginGroup(widget);

  QCPLayoutGrid* grid = widget->plotLayout();
  const int marginX = static_cast<int>(std::lround(xmargin * width));
  const int marginY = static_cast<int>(std::lround(ymargin * height));
  grid->setMargins(QMargins(marginX, marginY, marginX, marginY));
  grid->setColumnSpacing(2 * marginX);
  grid->setRowSpacing(2 * marginY);

  pads.assign(1 + nx * ny, Pad{});
  forgetPictures();
  for (int row = 0; row < ny; ++row) {
    for (int column = 0; column < nx; ++column) {
      QCPAxisRect* rect = makeRect(color);
      rect->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup);
      grid->addElement(row, column, rect);
      pads[1 + row * nx + column].rect = rect;
    }
  }
  // Pads of one column share the channel axis: zooming one zooms all.
  for (int column = 0; column < nx; ++column) {
    for (int row = 0; row + 1 < ny; ++row) {
      QCPAxis* upper = pads[1 + row * nx + column].rect->axis(QCPAxis::atBottom);
      QCPAxis* lower = pads[1 + (row + 1) * nx + column].rect->axis(QCPAxis::atBottom);
      QObject::connect(upper, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), lower,
                       qOverload<const QCPRange&>(&QCPAxis::setRange));
      QObject::connect(lower, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), upper,
                       qOverload<const QCPRange&>(&QCPAxis::setRange));
    }
  }
}

TCanvas* TCanvas::cd(int subpadnumber) {
  if (subpadnumber < 0 || subpadnumber >= static_cast<int>(impl_->pads.size())) return nullptr;
  currentCanvas = this;
  currentPad = subpadnumber;
  return this;
}

void TCanvas::Update() {
  if (impl_->widget == nullptr) return;
  // In batch mode nothing is shown: the pads are painted when a file is saved or a window painted.
  impl_->stale = true;
  impl_->forgetPictures();
  if (!interactive()) return;
  impl_->refreshWindow();
  if (!impl_->widget->isVisible()) impl_->show();
  QApplication::processEvents();
}

namespace {

// The frame the window manager adds around the windows, as last seen; none until a window shows one.
WindowSize& seenDecoration() {
  static WindowSize decoration;
  return decoration;
}

WindowSize decorationOf(const QWidget& widget) {
  const QSize extra = widget.frameGeometry().size() - widget.geometry().size();
  return {std::max(0, extra.width()), std::max(0, extra.height())};
}

// Lets the window system show the window (at most a second): then the window manager's frame
// around it is known, and it is painted before the run goes on with its work.
void waitUntilExposed(QWidget& widget) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 1000) {
    const QWindow* window = widget.windowHandle();
    if (window != nullptr && window->isExposed()) break;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace

// Every canvas not placed yet gets its place now, all together, so that they tile the free screen
// around the windows already shown.
void TCanvas::Impl::placeWaitingWindows() {
  std::vector<Impl*> waiting;
  std::vector<WindowRect> taken;
  for (TCanvas* canvas : liveCanvases()) {
    Impl& other = *canvas->impl_;
    if (other.widget == nullptr) continue;
    if (!other.placed) {
      waiting.push_back(&other);
    } else if (other.widget->isVisible()) {
      const QRect frame = other.widget->frameGeometry();
      taken.push_back({frame.x(), frame.y(), frame.width(), frame.height()});
    }
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const WindowSize decoration = seenDecoration();
  std::vector<WindowSize> sizes;
  for (const Impl* impl : waiting) sizes.push_back({impl->width, impl->height});
  std::vector<WindowRect> frames;
  if (screen != nullptr) {
    const QRect free = screen->availableGeometry();
    frames = tileWindows(sizes, decoration, {free.x(), free.y(), free.width(), free.height()}, taken);
  }
  for (size_t i = 0; i < waiting.size(); ++i) {
    Impl& impl = *waiting[i];
    impl.placed = true;
    impl.placedWithDecoration = decoration;
    if (i >= frames.size()) continue;
    impl.widget->resize(std::max(1, frames[i].width - decoration.width),
                        std::max(1, frames[i].height - decoration.height));
    impl.widget->move(frames[i].x, frames[i].y);
  }
}

void TCanvas::Impl::show() {
  if (!placed) placeWaitingWindows();
  widget->show();
  waitUntilExposed(*widget);
  // The first frame of a window manager tells how much room each window really takes: this window
  // and those still hidden are placed again with it.
  const WindowSize decoration = decorationOf(*widget);
  if (decoration.width != placedWithDecoration.width || decoration.height != placedWithDecoration.height) {
    seenDecoration() = decoration;
    for (TCanvas* canvas : liveCanvases()) {
      Impl& other = *canvas->impl_;
      if (other.widget != nullptr && (&other == this || !other.widget->isVisible())) other.placed = false;
    }
    placeWaitingWindows();
  }
}

namespace {

// Whether `file` names a picture the canvases write, and then whether a PNG (else a PDF).
bool pictureKind(const std::string& file, bool& png) {
  const QString name = QString::fromLocal8Bit(file.c_str());
  png = name.endsWith(".png", Qt::CaseInsensitive);
  return png || name.endsWith(".pdf", Qt::CaseInsensitive);
}

// A file that cannot be replaced fails its save, unless the queue holds the files: then the
// failure is reported with the others and the save answers true.
bool keptFailure(ImageQueue& queue, const std::string& file, const FileReplacement& replacement) {
  if (!queue.holding()) return false;
  queue.keepFailure({file, replacement.error()});
  return true;
}

// Hands the painted picture to the run's threads, which encode it as a PNG or a PDF page titled
// `title` and write it. With one thread the file is finished already and its outcome is the
// answer; held files report their failures with the others.
bool submitPicture(ImageQueue& queue, FileReplacement replacement, std::shared_ptr<const PaintedPicture> picture,
                   bool png, const QString& title) {
  ImageQueue::Encoder encode;
  if (png) {
    encode = [picture, threads = queue.threads()](std::string& bytes, std::string& error) {
      return encodePicturePng(*picture, threads, bytes, error);
    };
  } else {
    encode = [picture, title](std::string& bytes, std::string& error) {
      return encodePdf(*picture, title, bytes, error);
    };
  }
  queue.submit(std::move(replacement), std::move(encode));
  return queue.beside() || queue.holding() || queue.finish().empty();
}

}  // namespace

bool TCanvas::SaveAs(const char* filename) {
  if (impl_->widget == nullptr || filename == nullptr) return false;
  const std::string file = filename;
  bool png = false;
  if (!pictureKind(file, png)) return false;
  FileReplacement replacement(file);
  ImageQueue& queue = *imageQueue();
  if (!replacement.ok()) return keptFailure(queue, file, replacement);
  // The pads are brought up to date and the picture painted here, on the widget's thread; the
  // run's threads encode and write the file.
  return submitPicture(queue, std::move(replacement), impl_->picture(!png), png, QString::fromStdString(impl_->title));
}

bool TCanvas::SavePainting(const char* filename, const char* title, int widthPoints, int heightPoints, int dpi,
                           const std::function<void(QPainter&)>& paint) {
  if (filename == nullptr || widthPoints < 1 || heightPoints < 1 || dpi < 1) return false;
  const std::string file = filename;
  bool png = false;
  if (!pictureKind(file, png)) return false;
  FileReplacement replacement(file);
  ImageQueue& queue = *imageQueue();
  if (!replacement.ok()) return keptFailure(queue, file, replacement);
  fontWarmUp().wait();
  auto painted = std::make_shared<PaintedPicture>();
  QPainter painter;
  bool begun = false;
  if (png) {
    const int width = static_cast<int>(std::lround(widthPoints * dpi / 72.0));
    const int height = static_cast<int>(std::lround(heightPoints * dpi / 72.0));
    painted->image = QImage(width, height, QImage::Format_RGB32);
    painted->image.fill(Qt::white);
    begun = painter.begin(&painted->image);
    if (begun) painter.scale(static_cast<double>(width) / widthPoints, static_cast<double>(height) / heightPoints);
  } else {
    painted->page = std::make_unique<PdfPage>(widthPoints, heightPoints, 72);
    begun = painter.begin(painted->page.get());
    if (begun) painter.setWindow(QRect(0, 0, widthPoints, heightPoints));
  }
  if (!begun) {
    painted->error = png ? "cannot paint the picture" : "cannot start a PDF page";
  } else {
    paint(painter);
    painter.end();
  }
  if (png) {
    const int perMetre = static_cast<int>(std::lround(dpi / 0.0254));
    painted->image.setDotsPerMeterX(perMetre);
    painted->image.setDotsPerMeterY(perMetre);
  }
  return submitPicture(queue, std::move(replacement), std::move(painted), png,
                       QString::fromUtf8(title != nullptr ? title : ""));
}

void TCanvas::SetThreadBudget(const kestor::ThreadBudget& threads) {
  // The task that loads the fonts uses the threads being replaced, and the toolkit, which a run
  // that stops early takes down right after this.
  fontWarmUp().wait();
  std::unique_ptr<ImageQueue>& queue = imageQueue();
  std::vector<ImageWriteFailure> failures = queue->finish();
  const bool holding = queue->holding();
  std::vector<FileReplacement> held = queue->takeHeld();
  queue.reset();  // its tasks end before the next queue starts
  queue = std::make_unique<ImageQueue>(threads);
  for (ImageWriteFailure& failure : failures) queue->keepFailure(std::move(failure));
  queue->hold(holding);
  for (FileReplacement& file : held) queue->keepHeld(std::move(file));
  // On one thread the first picture loads the fonts itself.
  if (threads.parallel()) fontWarmUp().start(threads);
}

std::vector<ImageWriteFailure> TCanvas::FinishPendingImages() { return imageQueue()->finish(); }
void TCanvas::HoldImages(bool held) { imageQueue()->hold(held); }
std::vector<FileReplacement> TCanvas::TakeHeldImages() { return imageQueue()->takeHeld(); }

const char* TCanvas::GetName() const { return impl_->name.c_str(); }
const char* TCanvas::GetTitle() const { return impl_->title.c_str(); }
void TCanvas::SetTitle(const char* title) {
  impl_->title = title ? title : "";
  if (impl_->widget) impl_->widget->setWindowTitle(QString::fromStdString(impl_->title));
}
int TCanvas::GetWindowTopX() const { return impl_->x; }
int TCanvas::GetWindowTopY() const { return impl_->y; }
int TCanvas::GetWw() const { return impl_->width; }
int TCanvas::GetWh() const { return impl_->height; }
int TCanvas::GetNumberOfPads() const {
  return impl_->pads.size() == 1 ? 1 : static_cast<int>(impl_->pads.size()) - 1;
}
bool TCanvas::IsVisible() const { return impl_->widget != nullptr && impl_->widget->isVisible(); }

void TCanvas::DrawInCurrentPad(Primitive object, const char* option) {
  if (currentCanvas == nullptr) return;
  Impl::Pad& pad = currentCanvas->impl_->pads[currentPad];
  if (pad.rect == nullptr) return;
  std::string upper = option ? option : "";
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // A histogram replaces what the pad holds unless told "SAME"; a graph or frame only with axes ("A");
  // legends, text boxes and second axes never.
  const bool isLine =
      std::holds_alternative<const TGraph*>(object) || std::holds_alternative<const TMultiGraph*>(object);
  const bool replacesPad = std::holds_alternative<const TH1F*>(object) ? upper.find("SAME") == std::string::npos
                                                                       : isLine && upper.find('A') != std::string::npos;
  if (replacesPad) pad.drawn.clear();
  currentCanvas->impl_->forgetPictures();
  pad.drawn.push_back(object);
}

void TCanvas::UpdateAll() {
  for (TCanvas* canvas : liveCanvases()) canvas->Update();
}

void TCanvas::ReleaseAllWindows() {
  // Files still on their way may still be using fonts of the toolkit that is about to close down.
  for (const ImageWriteFailure& failure : imageQueue()->finish()) {
    std::fprintf(stderr, "cannot write %s: %s\n", failure.file.c_str(), failure.reason.c_str());
  }
  for (TCanvas* canvas : liveCanvases()) {
    delete canvas->impl_->widget;
    canvas->impl_->widget = nullptr;
    canvas->impl_->marginGroup = nullptr;
    canvas->impl_->forgetPictures();
    for (Impl::Pad& pad : canvas->impl_->pads) {
      pad.rect = nullptr;
      pad.plottables.clear();
      pad.overlays.forget();
    }
  }
}
