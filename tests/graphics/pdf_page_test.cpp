// The program's own PDF pages against Qt's PDF writer: the same picture when a viewer renders both
// (poppler's pdftoppm), the text readable back (pdftotext), and a file whose cross-references
// point at its objects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "graphics/TApplication.h"
#include "graphics/pdf_page.h"
#include "test_support.h"

namespace {

using kestor::test::readFile;
using kestor::test::TempDir;
using kestor::test::writeFile;

constexpr int pageWidth = 600, pageHeight = 400, dpi = 100;

// What the plots use, and some they may: fills with alpha, clips, dashes, caps, curves, rotated
// and bold text, a ligature, an image.
void paintSample(QPainter& painter) {
  painter.setWindow(QRect(0, 0, pageWidth, pageHeight));
  painter.fillRect(QRectF(20, 20, 560, 360), QColor(240, 240, 255));
  painter.setBrush(QColor(255, 0, 0, 128));
  painter.setPen(QPen(Qt::black, 2));
  painter.drawRect(QRectF(40, 40, 200, 120));
  painter.setClipRect(QRectF(100, 230, 200, 90));
  painter.setPen(QPen(QColor(0, 0, 255), 6, Qt::DashLine, Qt::RoundCap));
  QPainterPath curve;
  curve.moveTo(30, 340);
  curve.cubicTo(150, 150, 250, 450, 400, 220);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(curve);
  painter.setClipping(false);
  const QPointF zigzag[] = {{300, 60}, {340, 140}, {380, 60}, {420, 140}, {460, 60}};
  painter.setPen(QPen(QColor(0, 160, 0), 1));
  painter.drawPolyline(zigzag, 5);
  painter.setPen(QPen(Qt::black, 0));
  painter.drawLine(QLineF(20, 190, 580, 190));
  painter.setPen(QPen(Qt::darkMagenta, 1, Qt::DotLine));
  painter.drawLine(QLineF(20, 200, 580, 200));
  painter.setPen(Qt::black);
  painter.setFont(QFont("DejaVu Sans", 10));
  painter.drawText(QPointF(300, 300), QStringLiteral("fit: \u03c41 = 0.161 ns, \u03c7\u00b2/dof = 0.955"));
  QFont bold("DejaVu Sans", 10);
  bold.setBold(true);
  painter.setFont(bold);
  painter.drawText(QPointF(300, 330), QStringLiteral("spectrum-a.dat"));
  painter.save();
  painter.translate(560, 300);
  painter.rotate(-90);
  painter.setFont(QFont("DejaVu Sans", 11));
  painter.drawText(QPointF(0, 0), QStringLiteral("counts"));
  painter.restore();
  QImage image(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(6 * x, 8 * y, 128));
  painter.drawImage(QRectF(480, 300, 80, 60), image);
}

std::string ownPdf() {
  PdfPage page(pageWidth, pageHeight, dpi);
  QPainter painter(&page);
  paintSample(painter);
  painter.end();
  return page.file(QStringLiteral("sample"), QStringLiteral("kestor"), "D:20260101000000Z", 3);
}

std::string qtPdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(dpi);
    QPageLayout layout;
    layout.setMode(QPageLayout::FullPageMode);
    layout.setOrientation(QPageLayout::Portrait);
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    layout.setPageSize(QPageSize(QSize(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageLayout(layout);
    QPainter painter(&writer);
    paintSample(painter);
  }
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string commandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
    pclose(pipe);
  }
  return out;
}

// The page as poppler renders it at `resolution`: RGB bytes, row by row.
struct Rendered {
  int width = 0, height = 0;
  std::string pixels;
};

Rendered render(const TempDir& dir, const std::string& pdf, const std::string& name, int resolution) {
  writeFile(dir / (name + ".pdf"), pdf);
  const std::string base = (dir / name).string();
  const std::string errors = commandOutput("pdftoppm -r " + std::to_string(resolution) + " -singlefile '" + base +
                                           ".pdf' '" + base + "' 2>&1");
  EXPECT_EQ(errors, "") << name << " renders without complaint";
  const std::string ppm = readFile(base + ".ppm");
  Rendered image;
  int maximum = 0, consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maximum, &consumed) == 3) {
    image.pixels = ppm.substr(static_cast<std::size_t>(consumed) + 1);
  }
  return image;
}

// Share of pixels whose colour differs by more than a quarter of the range in some channel.
double differingShare(const Rendered& a, const Rendered& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty()) {
    ADD_FAILURE() << "pictures of " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
    return 1.0;
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
    bool differs = false;
    for (std::size_t c = 0; c < 3; ++c) {
      differs |= std::abs(int(static_cast<unsigned char>(a.pixels[i + c])) -
                          int(static_cast<unsigned char>(b.pixels[i + c]))) > 64;
    }
    differing += differs;
  }
  return double(differing) / double(a.pixels.size() / 3);
}

bool popplerPresent() { return std::system("pdftoppm -v > /dev/null 2>&1") == 0; }

class PdfPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::EnsureExists();
    ASSERT_TRUE(popplerPresent()) << "pdftoppm and pdftotext (poppler-utils) are needed: tools/install-deps.sh";
  }
};

// Glyphs are filled outlines here and hinted TrueType in Qt's file: text edges may differ by a
// pixel; a line of another width, a shifted clip or a missing fill would differ far more.
TEST_F(PdfPageTest, ShowsWhatQtsWriterShows) {
  TempDir dir;
  const std::string own = ownPdf(), qt = qtPdf();
  const struct {
    int resolution;
    double allowed;
  } cases[] = {{72, 0.006}, {200, 0.003}};
  for (const auto& c : cases) {
    const double share = differingShare(render(dir, own, "own", c.resolution), render(dir, qt, "qt", c.resolution));
    EXPECT_LT(share, c.allowed) << c.resolution << " dpi";
  }
}

TEST_F(PdfPageTest, TextReadsBackAsDrawn) {
  TempDir dir;
  writeFile(dir / "own.pdf", ownPdf());
  const std::string text = commandOutput("pdftotext '" + (dir / "own.pdf").string() + "' - 2>&1");
  for (const char* shown : {"fit: \u03c41 = 0.161 ns, \u03c7\u00b2/dof = 0.955", "spectrum-a.dat", "counts"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
  }
}

TEST_F(PdfPageTest, CrossReferencesPointAtTheObjects) {
  const std::string pdf = ownPdf();
  const std::size_t table = pdf.rfind("\nxref\n");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10)), table + 1);
  int first = 0, count = 0;
  ASSERT_EQ(std::sscanf(pdf.c_str() + table + 6, "%d %d", &first, &count), 2);
  const std::size_t entries = pdf.find('\n', table + 6) + 1;
  for (int number = 1; number < count; ++number) {
    const std::string entry = pdf.substr(entries + 20 * static_cast<std::size_t>(number), 20);
    ASSERT_EQ(entry.size(), 20u);
    EXPECT_EQ(entry.substr(10), " 00000 n \n") << number;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(number).size() + 6, std::to_string(number) + " 0 obj"), 0)
        << "object " << number;
  }
  EXPECT_NE(pdf.find("/CreationDate (D:20260101000000Z)"), std::string::npos);
}

}  // namespace

// Brushes the page does not draw itself (gradients, hatch patterns, a pen painted with a gradient)
// must still show on the page, not come out in one solid colour: the page claims only what it
// draws, and Qt paints the rest as an image.
TEST_F(PdfPageTest, GradientsAndPatternsAreNotDrawnSolid) {
  QLinearGradient across(0, 0, 200, 0);
  across.setColorAt(0.0, Qt::red);
  across.setColorAt(1.0, Qt::blue);
  QRadialGradient around(100, 50, 50);
  around.setColorAt(0.0, Qt::white);
  around.setColorAt(1.0, Qt::black);
  const struct {
    const char* name;
    QBrush brush;
    bool asPen;
  } cases[] = {{"linear", QBrush(across), false},
               {"radial", QBrush(around), false},
               {"hatched", QBrush(Qt::black, Qt::DiagCrossPattern), false},
               {"gradient pen", QBrush(across), true}};
  TempDir dir;
  for (const auto& c : cases) {
    PdfPage page(200, 100, 72);
    {
      QPainter painter(&page);
      if (c.asPen) {
        painter.setPen(QPen(c.brush, 40));
        painter.drawLine(QPointF(0, 50), QPointF(200, 50));
      } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.brush);
        painter.drawRect(QRectF(0, 0, 200, 100));
      }
    }
    const Rendered shown = render(dir, page.file("t", "kestor", "D:20260101000000Z", 1), c.name, 72);
    ASSERT_EQ(shown.pixels.size(), 200u * 100u * 3u) << c.name;
    std::set<std::string> colours;
    for (std::size_t i = 0; i + 2 < shown.pixels.size(); i += 3) {
      // Quantised to eighths: shades of one colour at the edges do not count as a gradient.
      std::string colour;
      for (std::size_t k = 0; k < 3; ++k) colour += char(static_cast<unsigned char>(shown.pixels[i + k]) / 32);
      colours.insert(colour);
    }
    EXPECT_GE(colours.size(), 3u) << c.name << " is drawn in " << colours.size() << " colours";
  }
}

// What the engine tells QPainter it draws itself: every claim is one of the operations it writes.
TEST(PdfPageFeatures, ClaimsNoBrushItCannotDraw) {
  TApplication::EnsureExists();
  PdfPage page(10, 10, 72);
  const QPaintEngine* engine = page.paintEngine();
  for (QPaintEngine::PaintEngineFeature unclaimed :
       {QPaintEngine::LinearGradientFill, QPaintEngine::RadialGradientFill, QPaintEngine::ConicalGradientFill,
        QPaintEngine::ObjectBoundingModeGradients, QPaintEngine::PatternBrush, QPaintEngine::PatternTransform,
        QPaintEngine::BrushStroke, QPaintEngine::MaskedBrush, QPaintEngine::BlendModes, QPaintEngine::PorterDuff,
        QPaintEngine::RasterOpModes, QPaintEngine::PerspectiveTransform}) {
    EXPECT_FALSE(engine->hasFeature(unclaimed)) << std::hex << unclaimed;
  }
  for (QPaintEngine::PaintEngineFeature claimed : {QPaintEngine::PrimitiveTransform, QPaintEngine::PixmapTransform,
                                                   QPaintEngine::AlphaBlend, QPaintEngine::PainterPaths,
                                                   QPaintEngine::ConstantOpacity}) {
    EXPECT_TRUE(engine->hasFeature(claimed)) << std::hex << claimed;
  }
}
