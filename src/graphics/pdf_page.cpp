/*
 * Records what QPainter draws as PDF operators and builds a one-page PDF file from them. PdfPage
 * is the paint device; its PdfPageEngine turns paths, images and text into a content stream and
 * gathers the fonts, images and alpha pairs the stream names by index. State changes are
 * remembered first and written when something is next drawn, inside a q ... Q group that fixes the
 * clip and transform. After painting has ended, PdfPage::file() writes the gathered resources
 * under the same index names, compresses the stream and lets PdfFile add the cross-reference
 * table.
 */
#include "graphics/pdf_page.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "graphics/deflate.h"

namespace {

// Numbers as PDF wants them: fixed point, no exponent, trailing zeros dropped.
void appendNumber(std::string& out, double value, int decimals = 3) {
  // to_chars would write "inf" or "nan", which are not PDF numbers.
  if (!std::isfinite(value)) value = 0.0;
  char buffer[64];
  // Unlike printf, to_chars ignores the locale, so the decimal separator is a point everywhere.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  char* end = result.ptr;
  // Zeros are dropped only behind a point: 2.500 becomes 2.5 and 3.000 becomes 3, but 100 written
  // with no decimals has to keep its zeros.
  if (std::find(buffer, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  // A small negative value such as -0.0001 is rounded to -0.000 and trimmed to -0; it is written
  // as plain 0.
  if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
    out += '0';
    return;
  }
  out.append(buffer, end);
}

void appendNumbers(std::string& out, std::initializer_list<double> values, const char* op, int decimals = 3) {
  for (double value : values) {
    appendNumber(out, value, decimals);
    out += ' ';
  }
  out += op;
  out += '\n';
}

void appendHex(std::string& out, unsigned value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  // Goes from the highest digit down, with leading zeros: 10 in two digits gives 0A. Bits above
  // the asked digits are dropped.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

void appendPath(std::string& out, const QPainterPath& path, int decimals = 3) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    switch (element.type) {
      case QPainterPath::MoveToElement: appendNumbers(out, {element.x, element.y}, "m", decimals); break;
      case QPainterPath::LineToElement: appendNumbers(out, {element.x, element.y}, "l", decimals); break;
      case QPainterPath::CurveToElement:
        // Qt stores a cubic curve as three elements, this one and two data elements; all three go
        // into one "c" operator, and the index skips the two used here. A curve cut short at the
        // end of the path is left out.
        if (i + 2 < path.elementCount()) {
          const QPainterPath::Element second = path.elementAt(i + 1), end = path.elementAt(i + 2);
          appendNumbers(out, {element.x, element.y, second.x, second.y, end.x, end.y}, "c", decimals);
          i += 2;
        }
        break;
      case QPainterPath::CurveToDataElement: break;
    }
  }
}

// A text string as PDF wants it for metadata: UTF-16BE with a byte-order mark, in hex.
std::string textString(const QString& text) {
  // "A" becomes <FEFF0041>. Characters outside the basic plane come as their two surrogates, which
  // is what UTF-16 asks for.
  std::string out = "<FEFF";
  for (QChar c : text) appendHex(out, c.unicode(), 4);
  return out + ">";
}

using FaceKey = std::tuple<QString, QString, int, int>;  // family, style name, weight, style

// The pixel size is left out on purpose of the key: outlines are made at one fixed size, so text
// of one face in several sizes shares its glyphs.
FaceKey faceOf(const QRawFont& raw) {
  return {raw.familyName(), raw.styleName(), static_cast<int>(raw.weight()), static_cast<int>(raw.style())};
}

// A glyph as a Type 3 glyph procedure, in thousandths of an em.
struct GlyphOutline {
  double width = 0.0;
  QRectF bounds;
  std::string procedure;
};

// Expects `outlines` at 1000 pixels per em, so that advances and coordinates are already in glyph
// units and need no scaling.
GlyphOutline makeOutline(const QRawFont& outlines, quint32 glyph) {
  GlyphOutline made;
  const QVector<QPointF> advance = outlines.advancesForGlyphIndexes(QVector<quint32>{glyph});
  made.width = advance.isEmpty() ? 0.0 : advance[0].x();
  // Glyph space points up: the outlines, drawn downwards, are mirrored. A thousandth of an em is
  // far below a pixel: whole units are enough.
  const QPainterPath outline = QTransform(1, 0, 0, -1, 0, 0).map(outlines.pathForGlyph(glyph));
  made.bounds = outline.boundingRect();
  if (outline.isEmpty()) {
    appendNumbers(made.procedure, {made.width, 0.0}, "d0", 2);  // a space: a width, nothing to fill
  } else {
    // "d1" declares the width and a bounding box, and leaves the colour to the text that shows the
    // glyph. The box is rounded outwards so that it still encloses the outline, whose points are
    // rounded to whole units. After the mirroring, top() is the smaller y and thus the lower edge
    // in glyph space.
    appendNumbers(made.procedure,
                  {made.width, 0.0, std::floor(made.bounds.left()), std::floor(made.bounds.top()),
                   std::ceil(made.bounds.right()), std::ceil(made.bounds.bottom())},
                  "d1", 2);
    appendPath(made.procedure, outline, 0);
    made.procedure += "f\n";
  }
  return made;
}

// Glyphs made once for every page of the run, on any thread: the fonts do not change. A glyph is
// made outside the lock, so that other pages go on meanwhile; two threads making the same glyph at
// once make the same outline, and the first one kept is used.
const GlyphOutline& glyphOutline(const FaceKey& face, const QRawFont& outlines, quint32 glyph) {
  static std::mutex mutex;
  static std::map<std::pair<FaceKey, quint32>, GlyphOutline> made;
  const auto key = std::make_pair(face, glyph);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
  }
  GlyphOutline outline = makeOutline(outlines, glyph);
  const std::lock_guard<std::mutex> lock(mutex);
  // emplace() keeps an entry that is already there. Entries are never erased and map nodes do not
  // move, so the reference stays valid for the fonts that store its address.
  return made.emplace(key, std::move(outline)).first->second;
}

// One Type 3 font: up to 255 glyphs of one font, coded 1, 2, ... in the order first shown.
struct Type3Font {
  QRawFont outlines;  // at 1000 pixels per em: glyph space is thousandths of an em
  std::map<quint32, int> codes;
  std::vector<quint32> glyphs;
  std::vector<QString> texts;  // what each glyph shows, for copying text out of the page
  std::vector<const GlyphOutline*> outlinesOf;
};

}  // namespace

// Keeps two levels of saved graphics state in the stream: the outer one, from begin() to end(),
// holds the page's scale, and the inner one holds the current clip and transform. Every drawing
// method calls prepare() or prepareText() before it writes its shape, so that the pending state
// comes first.
class PdfPageEngine : public QPaintEngine {
 public:
  PdfPageEngine(const PdfPage* page, int heightPoints, int dpi)
      // Only what the page writes itself: solid pens and fills with alpha, paths, transforms of
      // shapes and images. For gradients, hatch patterns, textures and pens painted with a brush
      // QPainter paints the shape into an image, which the page then takes as an image.
      : QPaintEngine(PaintEngineFeatures(PrimitiveTransform | PixmapTransform | AlphaBlend | PainterPaths |
                                         Antialiasing | ConstantOpacity)),
        page_(page), heightPoints_(heightPoints), dpi_(dpi) {}

  bool begin(QPaintDevice*) override {
    content_.clear();
    const double scale = 72.0 / dpi_;
    // Device units of 1/dpi inch, y downwards from the top of the page.
    // Stroke adjustment, as Qt's writer asks for: viewers keep thin lines from blurring over two pixels.
    content_ += "q\n/SA gs\n";
    // PDF measures upwards from the bottom in points. At 144 dpi and a height of 842 points the
    // scale is 0.5: device y 0 lands at 842 and device y 1684 at 0. Eight decimals matter because
    // the factor is applied to large coordinates: 72/110 cut to 0.655 would move a point 1000
    // units away by almost half a point.
    appendNumbers(content_, {scale, 0.0, 0.0, -scale, 0.0, double(heightPoints_)}, "cm", 8);
    groupOpen_ = false;
    groupDirty_ = true;
    setActive(true);
    return true;
  }
  // Closes the inner group, if one is open, and then the one from begin(): each q needs its Q.
  bool end() override {
    if (groupOpen_) content_ += "Q\n";
    groupOpen_ = false;
    content_ += "Q\n";
    setActive(false);
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  // Writes nothing to the stream. The transform is taken over before the clip, because setClip()
  // maps the new clip path with matrix_; in the other order the clip would be placed with the
  // previous transform.
  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags flags = state.state();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyOpacity) opacity_ = state.opacity();
    if (flags & DirtyTransform) {
      // Setting the same transform again does not cost a new group.
      if (state.transform() != matrix_) groupDirty_ = true;
      matrix_ = state.transform();
    }
    if (flags & DirtyClipEnabled) {
      // Read before the clip path, so that setClip(), which switches the clip on or off itself,
      // has the last word when both have changed.
      clipEnabled_ = state.isClipEnabled();
      groupDirty_ = true;
    }
    if (flags & DirtyClipPath) setClip(state.clipPath(), state.clipOperation());
    if (flags & DirtyClipRegion) {
      QPainterPath path;
      path.addRegion(state.clipRegion());
      setClip(path, state.clipOperation());
    }
  }

  void drawPath(const QPainterPath& path) override {
    const bool stroke = strokes(), fill = fills();
    if (!stroke && !fill) return;
    prepare(stroke, fill);
    appendPath(content_, path);
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    // The capital operators leave open subpaths open, as QPainter does when it strokes a path. The
    // star selects the even-odd rule instead of nonzero winding.
    content_ += stroke && fill ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "S\n";
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    // Guards the access to points[0] below.
    if (count < 1) return;
    const bool stroke = strokes(), fill = mode != PolylineMode && fills();
    if (!stroke && !fill) return;
    prepare(stroke, fill);
    appendNumbers(content_, {points[0].x(), points[0].y()}, "m");
    for (int i = 1; i < count; ++i) appendNumbers(content_, {points[i].x(), points[i].y()}, "l");
    if (mode == PolylineMode) {
      content_ += "S\n";
      return;
    }
    const bool evenOdd = mode == OddEvenMode;
    // The small letters close the outline before stroking, so the last point is joined to the
    // first; a polyline has returned above with an open "S".
    content_ += stroke && fill ? (evenOdd ? "b*\n" : "b\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "s\n";
  }

  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    std::vector<QPointF> real(points, points + count);
    drawPolygon(real.data(), count, mode);
  }

  void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
    drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
  }

  void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                 Qt::ImageConversionFlags) override {
    // The source is widened to whole pixels; copying is needed only when it is not the entire
    // image.
    const QImage part = source.toAlignedRect() == image.rect() ? image : image.copy(source.toAlignedRect());
    if (part.isNull()) return;
    prepare(false, false);
    // The position in images_ is also the number in the resource name, which PdfPage::file() forms
    // in the same way.
    const int index = static_cast<int>(images_.size());
    images_.push_back(part);
    content_ += "q\n";
    // PDF paints an image into the unit square with its top row at y = 1. For a target at (10, 20)
    // of size 30 by 40 the matrix is 30 0 0 -40 10 60, which takes (0, 1) to (10, 20), the upper
    // left corner. The q and Q around it restore the group's transform, so what shown_ records
    // still holds.
    appendNumbers(content_, {target.width(), 0.0, 0.0, -target.height(), target.x(), target.y() + target.height()},
                  "cm");
    content_ += "/Im" + std::to_string(index) + " Do\nQ\n";
  }

  void drawTextItem(const QPointF& origin, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty() || pen_.style() == Qt::NoPen) return;
    // The text is laid out again for this device, because the glyph indexes and positions needed
    // here are had from a QTextLayout.
    QTextLayout layout(text, item.font(), const_cast<PdfPage*>(page_));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return;
    // Layout positions count from the top of the line, while `origin` lies on the baseline. With
    // an ascent of 12, a glyph at layout y 12 and an origin at y 100 comes out at y = 100 + 12 -
    // 12 = 100.
    const double ascent = line.ascent();
    prepareText();
    content_ += "BT\n";
    int shownFont = -1;
    bool inArray = false;
    double expectedX = 0.0, lineY = 0.0;
    int next = 0;  // the first character no glyph has shown yet
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (int r = 0; r < runs.size(); ++r) {
      const QRawFont raw = runs[r].rawFont();
      const double size = raw.pixelSize();
      const QVector<quint32> glyphs = runs[r].glyphIndexes();
      const QVector<QPointF> positions = runs[r].positions();
      for (int i = 0; i < glyphs.size(); ++i) {
        // At the end of a run there is no following glyph to compare with, which charactersOf() is
        // told by notAGlyph.
        const quint32 following = i + 1 < glyphs.size() ? glyphs[i + 1] : notAGlyph;
        const QString shows = charactersOf(raw, glyphs[i], following, r + 1 == runs.size(), text, next);
        const Code code = codeOf(raw, glyphs[i], shows);
        const double x = origin.x() + positions[i].x(), y = origin.y() + positions[i].y() - ascent;
        // One array of glyphs can go on only in the same font and on the same baseline; otherwise
        // it is closed and a new text matrix is set.
        if (code.font != shownFont || !inArray || std::fabs(y - lineY) > 1e-6) {
          if (inArray) content_ += "] TJ\n";
          if (code.font != shownFont) content_ += "/T" + std::to_string(code.font) + " 1 Tf\n";
          // The font is selected at size 1 and the matrix carries the real size. The negative
          // fourth value turns the glyphs upright again, since the page's y axis was flipped in
          // begin().
          appendNumbers(content_, {size, 0.0, 0.0, -size, x, y}, "Tm");
          content_ += '[';
          shownFont = code.font;
          inArray = true;
          lineY = y;
        } else {
          // Kerning and rounding: the distance from where the last glyph's width ends.
          const double shift = (expectedX - x) * 1000.0 / size;
          // A number in the array is subtracted from the position, in thousandths of the font
          // size: with the glyph expected at 50 but wanted at 49 and size 10, it is 100 and moves
          // back by one unit. Below 0.05 it would be rounded away at one decimal.
          if (std::fabs(shift) >= 0.05) {
            appendNumber(content_, shift, 1);
          }
        }
        content_ += '<';
        appendHex(content_, static_cast<unsigned>(code.code), 2);
        content_ += '>';
        // The width is in thousandths of an em: 600 at size 10 advances by 6 units, as the viewer
        // does from the font's width table.
        expectedX = x + code.width / 1000.0 * size;
      }
    }
    if (inArray) content_ += "] TJ\n";
    content_ += "ET\n";
  }

  // The page's objects after the catalogue: written by PdfPage::file.
  const std::string& content() const { return content_; }
  const std::vector<Type3Font>& fonts() const { return fonts_; }
  const std::vector<QImage>& images() const { return images_; }
  const std::vector<std::pair<int, int>>& alphas() const { return alphas_; }

 private:
  // A fully transparent pen counts as no pen, so an invisible shape adds nothing to the stream;
  // fills() treats the brush alike.
  bool strokes() const { return pen_.style() != Qt::NoPen && pen_.color().alpha() > 0 && opacity_ > 0.0; }
  bool fills() const { return brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0 && opacity_ > 0.0; }

  void setClip(const QPainterPath& path, Qt::ClipOperation operation) {
    groupDirty_ = true;
    if (operation == Qt::NoClip) {
      clips_.clear();
      clipEnabled_ = false;
      return;
    }
    if (operation == Qt::ReplaceClip) clips_.clear();
    // Mapped to device units at once, so that later transforms leave the clip where it was set.
    // Any operation other than replacing adds to the list, which narrows the clip.
    clips_.push_back(matrix_.map(path));
    clipEnabled_ = true;
  }

  // A group of operators under the current clip and transform: a new one when either changes.
  void openGroup() {
    // A PDF clip can only shrink and "cm" only multiplies onto the current matrix; returning to
    // the saved state with Q is the way to get rid of either, hence a fresh group for each change.
    if (!groupDirty_) return;
    if (groupOpen_) content_ += "Q\n";
    content_ += "q\n";
    if (clipEnabled_) {
      for (const QPainterPath& clip : clips_) {
        // The clips are written before the group's own "cm", since they are in device units and
        // must not be transformed again. "n" ends each path without painting it, and successive
        // "W" operators intersect.
        appendPath(content_, clip);
        content_ += clip.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
      }
    }
    appendNumbers(content_, {matrix_.m11(), matrix_.m12(), matrix_.m21(), matrix_.m22(), matrix_.dx(), matrix_.dy()},
                  "cm", 8);
    groupOpen_ = true;
    groupDirty_ = false;
    // Q has brought back the state from before the group, so colours, widths and dashes set inside
    // it no longer apply and have to be written anew.
    shown_ = Shown{};
  }

  void setAlpha(int stroke, int fill) {
    const std::pair<int, int> wanted{stroke, fill};
    // Compared as a pair because one resource sets both alphas.
    if (shown_.alpha == wanted) return;
    // Each distinct pair is kept once, and its position becomes the number in the /A name. The
    // search is linear, which suits a page with few different pairs.
    auto found = std::find(alphas_.begin(), alphas_.end(), wanted);
    if (found == alphas_.end()) found = alphas_.insert(alphas_.end(), wanted);
    content_ += "/A" + std::to_string(found - alphas_.begin()) + " gs\n";
    shown_.alpha = wanted;
  }

  static int alphaOf(const QColor& color, double opacity) {
    // The colour's own alpha and the painter's opacity are multiplied: 128 at opacity 0.5 gives
    // 64.
    return static_cast<int>(std::lround(color.alpha() * std::clamp(opacity, 0.0, 1.0)));
  }

  void setFillColor(const QColor& color) {
    // Alpha is masked off, as it is set separately by setAlpha(); two colours differing only in
    // alpha need no second "rg".
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    if (shown_.fill == std::optional<QRgb>(rgb)) return;
    appendNumbers(content_, {color.redF(), color.greenF(), color.blueF()}, "rg");
    shown_.fill = rgb;
  }

  // The pen's width in user units, as Qt's writer draws it: a zero-width pen is the thinnest line
  // the viewer can show, another cosmetic pen that many device units whatever the transform.
  double penWidth() const {
    const double width = pen_.widthF();
    if (width <= 0.0 || !pen_.isCosmetic()) return std::max(width, 0.0);
    // The square root of the determinant is the transform's mean scale. Under a scaling by 2 in
    // both directions it is 2, so a cosmetic pen 3 wide is written as 1.5 and drawn as 3 again. A
    // transform that collapses the area has scale 0, and the width is kept to avoid dividing by
    // it.
    const double scale = std::sqrt(std::fabs(matrix_.determinant()));
    return scale > 0.0 ? width / scale : width;
  }

  // Each property is written only where it differs from what the group has already set, which
  // keeps long runs of similar lines short.
  void setPen() {
    const QColor color = pen_.color();
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    if (shown_.stroke != std::optional<QRgb>(rgb)) {
      appendNumbers(content_, {color.redF(), color.greenF(), color.blueF()}, "RG");
      shown_.stroke = rgb;
    }
    const double width = penWidth();
    if (shown_.width != std::optional<double>(width)) {
      appendNumbers(content_, {width}, "w");
      shown_.width = width;
    }
    // PDF's codes: caps are 0 flat, 1 round, 2 square, and joins are 0 mitred, 1 round, 2
    // bevelled. Any other style of Qt falls back to 0.
    const int cap = pen_.capStyle() == Qt::RoundCap ? 1 : pen_.capStyle() == Qt::SquareCap ? 2 : 0;
    const int join = pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0;
    if (shown_.cap != cap) {
      content_ += std::to_string(cap) + " J\n";
      shown_.cap = cap;
    }
    if (shown_.join != join) {
      content_ += std::to_string(join) + " j\n";
      shown_.join = join;
    }
    // The limit has an effect on mitred joins alone, so it is left unset for the others.
    if (join == 0 && shown_.miter != std::optional<double>(pen_.miterLimit())) {
      appendNumbers(content_, {pen_.miterLimit()}, "M");
      shown_.miter = pen_.miterLimit();
    }
    // Dash lengths are in pen widths; a pen thinner than one unit dashes as if one wide.
    std::string dash = "[";
    if (pen_.style() != Qt::SolidLine) {
      // A pattern of 4 and 2 with a pen 2 wide becomes "[8 4 ] 0 d"; with a pen 0.5 wide it stays
      // "[4 2 ] 0 d". A solid pen gives "[] 0 d", which switches off dashes set earlier in the
      // group.
      const double unit = std::max(width, 1.0);
      for (qreal length : pen_.dashPattern()) {
        appendNumber(dash, length * unit);
        dash += ' ';
      }
      dash += "] ";
      appendNumber(dash, pen_.dashOffset() * unit);
    } else {
      dash += "] 0";
    }
    dash += " d\n";
    if (shown_.dash != dash) {
      content_ += dash;
      shown_.dash = dash;
    }
  }

  void prepare(bool stroke, bool fill) {
    // Has to come first: opening a group ends the old one and clears shown_, so anything set
    // before it would be lost with the old group.
    openGroup();
    if (stroke || fill) {
      // The side that is not painted gets 255, so that shapes which differ only in an unused
      // colour share one alpha pair.
      setAlpha(stroke ? alphaOf(pen_.color(), opacity_) : 255, fill ? alphaOf(brush_.color(), opacity_) : 255);
    }
    if (stroke) setPen();
    if (fill) setFillColor(brush_.color());
  }

  // Text is filled with the pen's colour.
  void prepareText() {
    openGroup();
    // Glyphs are filled, not stroked, so the pen's alpha goes into the fill half of the pair.
    setAlpha(255, alphaOf(pen_.color(), opacity_));
    setFillColor(pen_.color());
  }

  // Stands both for "no following glyph" and for a character without a single glyph of its own.
  static constexpr quint32 notAGlyph = 0xFFFFFFFF;

  static QString characterAt(const QString& text, int at) {
    // A surrogate pair is taken as one character; half of it would match no glyph. A high
    // surrogate at the very end is returned alone.
    return text.mid(at, text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1);
  }
  static quint32 glyphOf(const QRawFont& raw, const QString& character) {
    const QVector<quint32> indexes = raw.glyphIndexesForString(character);
    return indexes.size() == 1 ? indexes[0] : notAGlyph;
  }

  // The characters of `text` from `next` on that a glyph shows: the character whose glyph it is,
  // or a ligature's characters, up to the one the following glyph shows. Moves `next` past them.
  static QString charactersOf(const QRawFont& raw, quint32 glyph, quint32 following, bool lastRun, const QString& text,
                              int& next) {
    // Further glyphs after the text is used up show nothing; toUnicodeMap() leaves such empty
    // entries out.
    if (next >= text.size()) return QString();
    const QString first = characterAt(text, next);
    int end = next + first.size();
    if (glyphOf(raw, first) != glyph) {
      // The last glyph of the text takes all that remains, so no character is missing from copied
      // text.
      if (following == notAGlyph && lastRun) {
        end = text.size();
      } else {
        // For "fix" with a ligature for "fi", the glyph is not that of "f", and the following one
        // is that of "x": the loop passes "i", stops at "x", and the ligature shows "fi". At the
        // end of an earlier run there is nothing to search for, and the glyph takes one character.
        while (end < text.size() && following != notAGlyph && glyphOf(raw, characterAt(text, end)) != following) {
          end += characterAt(text, end).size();
        }
      }
    }
    const QString shown = text.mid(next, end - next);
    next = end;
    return shown;
  }

  struct Code {
    int font;
    int code;
    double width;  // thousandths of an em
  };

  // The font resource and code of a glyph, added to the page's fonts when first shown.
  Code codeOf(const QRawFont& raw, quint32 glyph, const QString& shows) {
    const FaceKey face = faceOf(raw);
    std::vector<int>& candidates = fontsByFace_[face];
    // A face may have several fonts, and a glyph is in at most one of them, so a match in any can
    // be used right away.
    for (int index : candidates) {
      const Type3Font& font = fonts_[static_cast<std::size_t>(index)];
      const auto found = font.codes.find(glyph);
      if (found != font.codes.end()) {
        return {index, found->second, font.outlinesOf[static_cast<std::size_t>(found->second - 1)]->width};
      }
    }
    // Codes are written as one byte and start at 1, so a font is full at 255 glyphs. The 256th
    // glyph of a face opens a second font and gets code 1 there.
    if (candidates.empty() || fonts_[static_cast<std::size_t>(candidates.back())].glyphs.size() == 255) {
      candidates.push_back(static_cast<int>(fonts_.size()));
      Type3Font font;
      font.outlines = raw;
      font.outlines.setPixelSize(1000);
      fonts_.push_back(std::move(font));
    }
    // Looked up after the possible push_back, which may move the fonts in memory.
    Type3Font& font = fonts_[static_cast<std::size_t>(candidates.back())];
    const int code = static_cast<int>(font.glyphs.size()) + 1;
    font.codes[glyph] = code;
    font.glyphs.push_back(glyph);
    // The text recorded is that of the glyph's first showing; later showings find the glyph above
    // and do not change it.
    font.texts.push_back(shows);
    font.outlinesOf.push_back(&glyphOutline(face, font.outlines, glyph));
    return {candidates.back(), code, font.outlinesOf.back()->width};
  }

  // What the current group has set already; anything unset is written before it is used.
  struct Shown {
    // The optional values start empty and cap and join at -1, which no real setting equals, so the
    // first use in a group writes them.
    std::optional<QRgb> stroke, fill;
    std::optional<double> width, miter;
    int cap = -1, join = -1;
    std::string dash;
    // Full opacity is PDF's own starting state, so a page of opaque shapes never needs an alpha
    // resource.
    std::pair<int, int> alpha{255, 255};
  };

  const PdfPage* page_;
  int heightPoints_, dpi_;
  std::string content_;
  QPen pen_;
  QBrush brush_;
  double opacity_ = 1.0;
  QTransform matrix_;
  bool clipEnabled_ = false;
  std::vector<QPainterPath> clips_;  // in device units; the clip is their intersection
  bool groupOpen_ = false, groupDirty_ = true;
  Shown shown_;
  // The index in this list is the number in the /T name, so fonts are appended and never
  // reordered.
  std::vector<Type3Font> fonts_;
  std::map<FaceKey, std::vector<int>> fontsByFace_;
  std::vector<QImage> images_;
  std::vector<std::pair<int, int>> alphas_;  // stroking and filling alpha, 0 ... 255
};

// Sizes are raised to at least 1, which also keeps the engine's 72 / dpi from dividing by zero.
// The engine is built from the corrected members, so they have to be initialised before it.
PdfPage::PdfPage(int widthPoints, int heightPoints, int dpi)
    : widthPoints_(std::max(widthPoints, 1)), heightPoints_(std::max(heightPoints, 1)), dpi_(std::max(dpi, 1)),
      engine_(std::make_unique<PdfPageEngine>(this, heightPoints_, dpi_)) {}

// Defined here, where PdfPageEngine is a complete type: deleting the engine needs its definition.
PdfPage::~PdfPage() = default;

QPaintEngine* PdfPage::paintEngine() const { return engine_.get(); }

int PdfPage::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    // Pixels are points times dpi / 72: a width of 595 points at 144 dpi is 1190 pixels, and 210
    // mm.
    case PdmWidth: return static_cast<int>(std::lround(widthPoints_ * dpi_ / 72.0));
    case PdmHeight: return static_cast<int>(std::lround(heightPoints_ * dpi_ / 72.0));
    case PdmWidthMM: return static_cast<int>(std::lround(widthPoints_ * 25.4 / 72.0));
    case PdmHeightMM: return static_cast<int>(std::lround(heightPoints_ * 25.4 / 72.0));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
  }
  return 0;
}

namespace {

// Objects numbered from 1 in the order written, with their offsets for the cross-reference table.
class PdfFile {
 public:
  // The comment line of bytes above 127 marks the file as binary for programs that would otherwise
  // treat it as text.
  PdfFile() { bytes_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }
  // Hands out a number before the object is written, so that objects can refer to each other in
  // any direction. Each reserved number must be given to object() before finish(), or its table
  // entry keeps offset 0.
  int reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
  }
  void object(int number, const std::string& body) {
    // The offset is that of the object's first byte, so it is taken before anything is appended.
    offsets_[static_cast<std::size_t>(number - 1)] = bytes_.size();
    bytes_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  void stream(int number, const std::string& dictionary, const std::string& data) {
    // The length counts the data alone; the line end before "endstream" does not belong to it.
    object(number, "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream");
  }
  std::string finish(int root, int info) {
    const std::size_t table = bytes_.size();
    // One more than the number of objects, because entry 0 is the head of the free list.
    bytes_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets_) {
      // Each entry must be exactly 20 bytes, including the space and line end, because readers
      // find an object's entry by multiplication.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      bytes_ += entry;
    }
    bytes_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(root) +
              " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    // Gives the bytes away, so this is the last call on the object.
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> offsets_;
};

std::string toUnicodeMap(const Type3Font& font) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<01> <FF>\nendcodespacerange\n";
  std::vector<std::size_t> mapped;
  for (std::size_t i = 0; i < font.texts.size(); ++i) {
    // Remembers the index, from which the glyph's code follows as index + 1.
    if (!font.texts[i].isEmpty()) mapped.push_back(i);
  }
  // A bfchar block may hold at most 100 entries: 255 glyphs are written as blocks of 100, 100 and
  // 55.
  for (std::size_t start = 0; start < mapped.size(); start += 100) {
    const std::size_t end = std::min(mapped.size(), start + 100);
    map += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t k = start; k < end; ++k) {
      map += '<';
      appendHex(map, static_cast<unsigned>(mapped[k] + 1), 2);
      map += "> <";
      // A ligature maps to several characters: "fi" is written as <00660069>.
      for (QChar c : font.texts[mapped[k]]) appendHex(map, c.unicode(), 4);
      map += ">\n";
    }
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// A Type 3 font's objects: its glyph procedures, widths, encoding and text map. Returns the font's
// object number.
int writeFont(PdfFile& pdf, const Type3Font& font) {
  const int fontObject = pdf.reserve();
  const int unicodeObject = pdf.reserve();
  std::vector<int> procedures;
  // All numbers are reserved up front, so that the procedures follow each other and the font can
  // name them.
  for (std::size_t i = 0; i < font.glyphs.size(); ++i) procedures.push_back(pdf.reserve());
  QRectF box;
  std::string widths = "[";
  std::string charProcs = "<<";
  // The 1 says that the names after it belong to codes 1, 2 and so on, the same codes codeOf()
  // gave out.
  std::string differences = "[1";
  for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
    const GlyphOutline& outline = *font.outlinesOf[i];
    // The font's box has to enclose all its glyphs; the empty bounds of a space leave the union as
    // it is.
    box = box.united(outline.bounds);
    pdf.stream(procedures[i], "", outline.procedure);
    appendNumber(widths, outline.width, 2);
    widths += ' ';
    const std::string name = "/g" + std::to_string(i + 1);
    charProcs += ' ' + name + ' ' + std::to_string(procedures[i]) + " 0 R";
    differences += ' ' + name;
  }
  widths += "]";
  std::string bbox = "[";
  appendNumbers(bbox, {std::floor(box.left()), std::floor(box.top()), std::ceil(box.right()), std::ceil(box.bottom())},
                "]", 0);
  bbox.pop_back();  // the line end after the bracket
  pdf.stream(unicodeObject, "", toUnicodeMap(font));
  pdf.object(fontObject, "<< /Type /Font /Subtype /Type3 /FontBBox " + bbox +
                             " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs " + charProcs + " >> /Encoding << /Type "
                             "/Encoding /Differences " + differences + "] >> /FirstChar 1 /LastChar " +
                             std::to_string(font.glyphs.size()) + " /Widths " + widths +
                             " /Resources << >> /ToUnicode " + std::to_string(unicodeObject) + " 0 R >>");
  return fontObject;
}

// An image as 8-bit RGB, with its alpha as a soft mask where it has one.
int writeImage(PdfFile& pdf, const QImage& image, int level) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::string pixels;
  // The cast comes first so that the product is formed in size_t; in int it would overflow for an
  // image of 30000 by 30000 pixels.
  pixels.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height() * 3);
  for (int y = 0; y < rgb.height(); ++y) {
    // Copied row by row because QImage pads its rows to multiples of 4 bytes: 5 pixels are 15
    // bytes of data in a row of 16, and the padding must not reach the file.
    pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), static_cast<std::size_t>(rgb.width()) * 3);
  }
  const std::string size = "/Width " + std::to_string(rgb.width()) + " /Height " + std::to_string(rgb.height());
  std::string mask;
  // An image without an alpha channel gets no mask, which leaves it opaque and saves an object.
  if (image.hasAlphaChannel()) {
    const QImage alpha = image.convertToFormat(QImage::Format_ARGB32);
    std::string values;
    for (int y = 0; y < alpha.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
      for (int x = 0; x < alpha.width(); ++x) values += static_cast<char>(qAlpha(line[x]));
    }
    const int maskObject = pdf.reserve();
    pdf.stream(maskObject, "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8 "
                           "/Filter /FlateDecode",
               zlibStream(values, level));
    mask = " /SMask " + std::to_string(maskObject) + " 0 R";
  }
  const int imageObject = pdf.reserve();
  pdf.stream(imageObject,
             "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8" + mask +
                 " /Filter /FlateDecode",
             zlibStream(pixels, level));
  return imageObject;
}

}  // namespace

std::string PdfPage::file(const QString& title, const QString& creator, const std::string& creationDate,
                          int deflateLevel) const {
  // Reads the finished recording and does not change it. Painting has to have ended, since end()
  // writes the operators that close the open groups.
  const PdfPageEngine& page = *engine_;
  PdfFile pdf;
  // The numbers of these five objects are fixed before the resources are written; their bodies
  // follow at the end, once the resource lists are known.
  const int catalog = pdf.reserve(), pages = pdf.reserve(), pageObject = pdf.reserve(), info = pdf.reserve();
  const int contents = pdf.reserve();
  std::string fonts, images, alphas = " /SA << /Type /ExtGState /SA true >>";
  for (std::size_t i = 0; i < page.fonts().size(); ++i) {
    // writeFont() adds the font's objects to the file and returns the number to refer to, and the
    // name must match the one drawTextItem() wrote.
    fonts += " /T" + std::to_string(i) + ' ' + std::to_string(writeFont(pdf, page.fonts()[i])) + " 0 R";
  }
  for (std::size_t i = 0; i < page.images().size(); ++i) {
    images += " /Im" + std::to_string(i) + ' ' + std::to_string(writeImage(pdf, page.images()[i], deflateLevel)) +
              " 0 R";
  }
  for (std::size_t i = 0; i < page.alphas().size(); ++i) {
    std::string state = "<< /Type /ExtGState /CA ";
    // Alphas go from 0 ... 255 to PDF's 0 ... 1: 128 becomes 0.502. /CA is for stroking and /ca
    // for filling, in the order of the pair.
    appendNumber(state, page.alphas()[i].first / 255.0);
    state += " /ca ";
    appendNumber(state, page.alphas()[i].second / 255.0);
    alphas += " /A" + std::to_string(i) + ' ' + state + " >>";
  }
  pdf.stream(contents, "/Filter /FlateDecode", zlibStream(page.content(), deflateLevel));
  // The page size is in points, independent of the dpi, because the content scales itself down
  // with its first matrix.
  pdf.object(pageObject, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 " +
                             std::to_string(widthPoints_) + ' ' + std::to_string(heightPoints_) + "] /Contents " +
                             std::to_string(contents) + " 0 R /Resources << /ProcSet [/PDF /Text /ImageC] /Font <<" +
                             fonts + " >> /XObject <<" + images + " >> /ExtGState <<" + alphas + " >> >> >>");
  pdf.object(pages, "<< /Type /Pages /Kids [" + std::to_string(pageObject) + " 0 R] /Count 1 >>");
  pdf.object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  // The date is put between the parentheses as given, so the caller has to pass it in PDF's date
  // form.
  pdf.object(info, "<< /Title " + textString(title) + " /Creator " + textString(creator) + " /Producer " +
                       textString(creator) + " /CreationDate (" + creationDate + ") >>");
  return pdf.finish(catalog, info);
}
