// Saved pictures: the same pixels as QCustomPlot's own export, files finished whole or not at all,
// no painting in batch mode until a file is saved.
#include <gtest/gtest.h>
// Before the toolkit: its emit macro clashes with TBB's headers.
#include <qcustomplot.h>
#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TLegend.h"
#include "graphics/TMultiGraph.h"
#include "graphics/TPaveText.h"
#include "graphics/png_encoder.h"
#include "image_checks.h"
#include "test_support.h"

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string temporaries.
std::string numbered(const char* prefix, int number, const char* suffix = "") {
  std::string name = prefix;
  name += std::to_string(number);
  name += suffix;
  return name;
}

using kestor::test::TempDir;

QCustomPlot* plotOf(const TCanvas& canvas) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == canvas.GetName()) return qobject_cast<QCustomPlot*>(widget);
  }
  return nullptr;
}

// Pixels whose colours differ (any size or format): 0 when the pictures look the same.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return differing;
}

// Curves like the program's: a noisy falling spectrum on log values and a smooth model over it.
struct Drawing {
  std::vector<double> x, data, model;
  TGraph dataGraph, modelGraph, residualGraph;
  TMultiGraph frame, residualFrame;
  TH1F histogram{"h", "h", 40, -5.0, 5.0};

  explicit Drawing(int n) {
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      const double noise = ((state >> 16) % 1000) / 1000.0 - 0.5;
      x.push_back(i);
      model.push_back(4.0 - i * 3.0 / n);
      data.push_back(model.back() + 0.1 * noise);
      histogram.Fill(6.0 * noise);
    }
    dataGraph = TGraph(n, x.data(), data.data());
    dataGraph.SetLineColor(2);
    modelGraph = TGraph(n, x.data(), model.data());
    modelGraph.SetLineColor(3);
    modelGraph.SetLineWidth(2);
    frame.Add(&dataGraph, "");
    frame.Add(&modelGraph, "");
    frame.GetYaxis()->SetLogValues();
    std::vector<double> residuals;
    for (int i = 0; i < n; ++i) residuals.push_back(10.0 * (data[i] - model[i]));
    residualGraph = TGraph(n, x.data(), residuals.data());
    residualGraph.SetLineColor(4);
    residualFrame.Add(&residualGraph, "");
    histogram.SetFillColor(632);
  }
};

// The canvas shapes the program draws: two stacked pads, one pad of lines, a histogram.
void drawInto(TCanvas& canvas, Drawing& drawing, int kind) {
  if (kind == 0) {
    canvas.Divide(1, 2);
    canvas.cd(1);
    drawing.residualFrame.Draw("AL");
    canvas.cd(2);
    drawing.frame.Draw("AL");
  } else if (kind == 1) {
    canvas.cd();
    drawing.frame.Draw("AL");
  } else {
    canvas.cd();
    drawing.histogram.Draw("B");
  }
}

TEST(ImageFiles, PngShowsTheSamePixelsAsQCustomPlotsOwnExport) {
  TempDir dir;
  const struct {
    const char* name;
    int kind, width, height;
  } cases[] = {{"pads", 0, 1200, 800}, {"lines", 1, 600, 400}, {"bars", 2, 600, 400}};
  for (const auto& c : cases) {
    Drawing drawing(900);
    TCanvas canvas(c.name, "t", 0, 0, c.width, c.height);
    drawInto(canvas, drawing, c.kind);
    const std::string fresh = (dir / (std::string(c.name) + ".png")).string();
    ASSERT_TRUE(canvas.SaveAs(fresh.c_str())) << c.name;
    const QString reference = QString::fromStdString((dir / (std::string(c.name) + "-qt.png")).string());
    ASSERT_TRUE(plotOf(canvas)->savePng(reference, c.width, c.height)) << c.name;
    const QImage mine(QString::fromStdString(fresh)), theirs(reference);
    ASSERT_FALSE(mine.isNull()) << c.name;
    EXPECT_EQ(differingPixels(mine, theirs), 0) << c.name;
    EXPECT_EQ(mine.dotsPerMeterX(), theirs.dotsPerMeterX()) << c.name;
  }
}

// The drawing commands of a PDF file's pages, inflated.
std::string pdfPageCommands(const std::string& pdf) {
  std::string commands;
  for (size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at)) {
    at += 7;
    const size_t end = pdf.find("endstream", at);
    if (end == std::string::npos) break;
    QByteArray packed(4, '\0');
    packed[0] = 0x7f;  // qUncompress wants a size to start with: a large one, it stops at the stream's end
    packed.append(pdf.data() + at, static_cast<int>(end - at));
    const QByteArray plain = qUncompress(packed);
    commands.append(plain.constData(), static_cast<size_t>(plain.size()));
    at = end + 9;  // past "endstream", which ends in "stream" too
  }
  return commands;
}

// The PDF keeps the vector export's pens: a 1 px curve is a line one unit wide, not a hairline as in
// the raster export's commands.
TEST(ImageFiles, PdfCurvesOfOnePixelAreOneUnitWide) {
  TempDir dir;
  const double x[] = {0.0, 10.0, 20.0}, y[] = {0.0, 10.0, 5.0};
  TGraph graph(3, x, y);
  graph.SetLineColor(2);
  TMultiGraph frame;
  frame.Add(&graph, "");
  TCanvas canvas("pens", "t", 0, 0, 300, 200);
  frame.Draw("AL");
  ASSERT_TRUE(canvas.SaveAs((dir / "p.pdf").string().c_str()));
  const std::string commands = pdfPageCommands(kestor::test::readFile(dir / "p.pdf"));
  // The pen's colour, then its width on the next line.
  const std::string colour = "1 0 0 RG\n";
  const size_t red = commands.find(colour);
  ASSERT_NE(red, std::string::npos) << "the curve's colour is in the page";
  const size_t pen = red + colour.size();
  EXPECT_EQ(commands.substr(pen, commands.find('\n', pen) - pen), "1 w");
}

TEST(ImageFiles, EveryFilterAndLevelDecodesToThePicture) {
  Drawing drawing(500);
  TCanvas canvas("filters", "t", 0, 0, 301, 203);  // odd sizes: rows not a multiple of 4 bytes
  drawInto(canvas, drawing, 1);
  TempDir dir;
  ASSERT_TRUE(canvas.SaveAs((dir / "f.png").string().c_str()));
  const QImage picture = QImage(QString::fromStdString((dir / "f.png").string())).convertToFormat(QImage::Format_RGB32);
  for (PngFilter filter : {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Adaptive}) {
    for (int level : {0, 1, 2, 3}) {
      std::string png, error;
      ASSERT_TRUE(encodePng(picture, {filter, level, {}}, png, error)) << error;
      const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
      EXPECT_EQ(differingPixels(decoded, picture), 0) << int(filter) << " " << level;
    }
  }
  std::string png, error;
  EXPECT_FALSE(encodePng(QImage(), {}, png, error));
  EXPECT_FALSE(error.empty());
}

// Noise exercises every filter's arithmetic; the height leaves a short last band of rows.
TEST(ImageFiles, PngBytesAreTheSameOnOneThreadAndOnMany) {
  QImage noise(257, 3 * pngRowsPerBand + 5, QImage::Format_RGB32);
  unsigned state = 7u;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      state = state * 1103515245u + 12345u;
      noise.setPixel(x, y, (x * y) % 7 == 0 ? qRgb(255, 255, 255) : 0xff000000u | (state >> 8));
    }
  // The pictures' level: levels 1 and 2 choose their matches by where their state lies in memory,
  // so their bytes may differ between threads whatever the encoder does.
  const int level = PngSettings{}.level;
  for (PngFilter filter : {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Adaptive}) {
    std::string one, error;
    ASSERT_TRUE(encodePng(noise, {filter, level, {}}, one, error)) << error;
    // The run's threads (-j), whatever their number, change nothing.
    for (int threads : {2, 3, 8}) {
      std::string many;
      ASSERT_TRUE(encodePng(noise, {filter, level, kestor::ThreadBudget(threads)}, many, error)) << error;
      EXPECT_EQ(many, one) << int(filter) << " on " << threads;
    }
    const std::string& many = one;
    const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(many.data()), static_cast<int>(many.size()));
    EXPECT_EQ(differingPixels(decoded, noise), 0) << int(filter);
  }
}

TEST(ImageFiles, BatchUpdatesPaintNothingAndASavePaintsOnce) {
  Drawing drawing(300);
  TCanvas canvas("replots", "t", 0, 0, 400, 300);
  drawInto(canvas, drawing, 0);
  int replots = 0;
  QObject::connect(plotOf(canvas), &QCustomPlot::afterReplot, [&replots] { ++replots; });
  for (int i = 0; i < 5; ++i) canvas.Update();
  TempDir dir;
  ASSERT_TRUE(canvas.SaveAs((dir / "r.png").string().c_str()));
  ASSERT_TRUE(canvas.SaveAs((dir / "r.pdf").string().c_str()));
  EXPECT_EQ(replots, 0);
  // A window painted after all brings itself up to date first: the residuals show in the upper pad.
  const QImage grabbed = plotOf(canvas)->grab().toImage();
  EXPECT_GT(replots, 0);
  EXPECT_GT(kestor::test::countColor(grabbed, QRect(0, 0, 400, 150), 0, 0, 255), 100);
}

// A drawing's pictures are painted once; whatever changes in what the pads show makes the next file
// paint anew, even with no drawing call between the saves.
TEST(ImageFiles, AChangeBetweenSavesIsPaintedIntoTheNextFile) {
  TempDir dir;
  struct Scene {
    Drawing drawing{300};
    TLegend legend;
    TPaveText text;
  };
  const struct {
    const char* name;
    void (*change)(Scene&);
  } cases[] = {
      {"points", [](Scene& s) { s.drawing.dataGraph = TGraph(3, s.drawing.x.data(), s.drawing.model.data()); }},
      {"user range", [](Scene& s) { s.drawing.frame.GetXaxis()->SetRangeUser(50.0, 100.0); }},
      {"frame minimum", [](Scene& s) { s.drawing.frame.SetMinimum(3.5); }},
      {"axis title", [](Scene& s) { s.drawing.frame.GetYaxis()->SetTitle("counts"); }},
      {"legend entry", [](Scene& s) { s.legend.AddEntry(&s.drawing.modelGraph, "model", "l"); }},
      {"text line", [](Scene& s) { s.text.AddText("chi2 = 1.02"); }},
      {"line colour", [](Scene& s) { s.drawing.modelGraph.SetLineColor(4); }},
  };
  for (const auto& c : cases) {
    Scene scene;
    TCanvas canvas("change", "t", 0, 0, 400, 300);
    drawInto(canvas, scene.drawing, 1);
    scene.legend.AddEntry(&scene.drawing.dataGraph, "data", "l");
    scene.legend.Draw();
    scene.text.AddText("fit");
    scene.text.Draw();
    const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();
    ASSERT_TRUE(canvas.SaveAs(first.c_str()));
    ASSERT_TRUE(canvas.SaveAs((dir / "first.pdf").string().c_str()));
    c.change(scene);
    ASSERT_TRUE(canvas.SaveAs(second.c_str()));
    EXPECT_GT(differingPixels(QImage(QString::fromStdString(first)), QImage(QString::fromStdString(second))), 0)
        << c.name;
  }
  Drawing drawing(300);  // a histogram refilled between saves
  TCanvas canvas("bars", "t", 0, 0, 400, 300);
  drawInto(canvas, drawing, 2);
  ASSERT_TRUE(canvas.SaveAs((dir / "before.png").string().c_str()));
  for (int i = 0; i < 200; ++i) drawing.histogram.Fill(4.0);
  ASSERT_TRUE(canvas.SaveAs((dir / "after.png").string().c_str()));
  EXPECT_GT(differingPixels(QImage(QString::fromStdString((dir / "before.png").string())),
                            QImage(QString::fromStdString((dir / "after.png").string()))),
            0);
}

class Workers : public ::testing::Test {
 protected:
  void SetUp() override { TCanvas::SetThreadBudget(kestor::ThreadBudget(3)); }
  void TearDown() override {
    EXPECT_TRUE(TCanvas::FinishPendingImages().empty());
    TCanvas::SetThreadBudget(kestor::ThreadBudget());
  }
};

TEST_F(Workers, FilesAreFinishedByTheWaitAndTheLastSaveOfANameStays) {
  TempDir dir;
  Drawing drawing(400);
  TCanvas canvas("workers", "t", 0, 0, 300, 200);
  drawInto(canvas, drawing, 1);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(canvas.SaveAs((dir / numbered("w", i, ".png")).string().c_str()));
    ASSERT_TRUE(canvas.SaveAs((dir / numbered("w", i, ".pdf")).string().c_str()));
  }
  const std::string same = (dir / "same.png").string();
  ASSERT_TRUE(canvas.SaveAs(same.c_str()));
  drawing.histogram.Draw("B");  // replaces the pad
  ASSERT_TRUE(canvas.SaveAs(same.c_str()));
  EXPECT_TRUE(TCanvas::FinishPendingImages().empty());
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(QImage(QString::fromStdString((dir / numbered("w", i, ".png")).string())).isNull());
    const std::string pdf = kestor::test::readFile(dir / numbered("w", i, ".pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  }
  const QImage last(QString::fromStdString(same));
  EXPECT_GT(kestor::test::readFile(same).size(), 0u);
  int barPixels = 0;  // the histogram's red, absent from the line picture
  for (int y = 0; y < last.height(); ++y)
    for (int x = 0; x < last.width(); ++x) barPixels += last.pixel(x, y) == qRgb(255, 0, 0);
  EXPECT_GT(barPixels, 500);
  int names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(names, 0) << "no temporary file is left behind";
}

// A picture is let go once its files are written (a run of many spectra would keep them all): the
// same drawing saved again later is painted anew, to the same bytes.
TEST_F(Workers, TheSameDrawingSavedAfterItsFilesAreWrittenGivesTheSameFiles) {
  TempDir dir;
  Drawing drawing(400);
  TCanvas canvas("again", "t", 0, 0, 300, 200);
  drawInto(canvas, drawing, 0);
  for (const char* name : {"first", "again"}) {
    ASSERT_TRUE(canvas.SaveAs((dir / (std::string(name) + ".png")).string().c_str()));
    ASSERT_TRUE(canvas.SaveAs((dir / (std::string(name) + ".pdf")).string().c_str()));
    EXPECT_TRUE(TCanvas::FinishPendingImages().empty());
  }
  EXPECT_EQ(kestor::test::readFile(dir / "first.png"), kestor::test::readFile(dir / "again.png"));
  const auto withoutDate = [](std::string pdf) {
    const std::size_t at = pdf.find("/CreationDate (");
    return at == std::string::npos ? pdf : pdf.erase(at, pdf.find(')', at) - at);
  };
  EXPECT_EQ(withoutDate(kestor::test::readFile(dir / "first.pdf")), withoutDate(kestor::test::readFile(dir / "again.pdf")));
}

// The pictures are painted when saved; a canvas drawn anew at once (other pads, other points), while
// the files are still being encoded, must not change the files saved before.
TEST_F(Workers, AFileShowsTheDrawingAsItWasWhenSaved) {
  TempDir dir;
  Drawing lines(900), bars(900);
  TCanvas canvas("redrawn", "t", 0, 0, 1200, 800);
  drawInto(canvas, lines, 0);
  const std::string png = (dir / "first.png").string(), pdf = (dir / "first.pdf").string();
  ASSERT_TRUE(canvas.SaveAs(png.c_str()));
  ASSERT_TRUE(canvas.SaveAs(pdf.c_str()));
  canvas.Divide(2, 1);
  canvas.cd(1);
  bars.histogram.Draw("B");
  ASSERT_TRUE(canvas.SaveAs((dir / "second.png").string().c_str()));
  EXPECT_TRUE(TCanvas::FinishPendingImages().empty());

  TCanvas::SetThreadBudget(kestor::ThreadBudget());
  TCanvas alone("alone", "t", 0, 0, 1200, 800);
  drawInto(alone, lines, 0);
  ASSERT_TRUE(alone.SaveAs((dir / "alone.png").string().c_str()));
  ASSERT_TRUE(alone.SaveAs((dir / "alone.pdf").string().c_str()));
  EXPECT_EQ(differingPixels(QImage(QString::fromStdString(png)),
                            QImage(QString::fromStdString((dir / "alone.png").string()))),
            0);
  EXPECT_EQ(pdfPageCommands(kestor::test::readFile(pdf)),
            pdfPageCommands(kestor::test::readFile(dir / "alone.pdf")));
  EXPECT_GT(differingPixels(QImage(QString::fromStdString(png)),
                            QImage(QString::fromStdString((dir / "second.png").string()))),
            0);
}


// A large picture and then a small one saved under one name: the small one is encoded first, but
// the file is the one saved last.
TEST_F(Workers, TheLaterOfTwoFilesOfOneNameStaysThoughFinishedFirst) {
  TempDir dir;
  Drawing large(20000), small(10);
  TCanvas first("large", "t", 0, 0, 2400, 1600), second("small", "t", 0, 0, 40, 30);
  drawInto(first, large, 0);
  drawInto(second, small, 1);
  const std::string file = (dir / "one.png").string();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(first.SaveAs(file.c_str()));
    ASSERT_TRUE(second.SaveAs(file.c_str()));
  }
  EXPECT_TRUE(TCanvas::FinishPendingImages().empty());
  EXPECT_EQ(QImage(QString::fromStdString(file)).size(), QSize(40, 30));
}

// A file that cannot be written whole (here: larger than the process may write) keeps its previous
// version, names itself in the failures, and leaves no temporary file.
TEST_F(Workers, AFailedWriteIsReportedAndLeavesThePreviousFileWhole) {
  TempDir dir;
  Drawing drawing(900);
  TCanvas canvas("full", "t", 0, 0, 1200, 800);
  drawInto(canvas, drawing, 0);
  const std::string file = (dir / "full.png").string();
  kestor::test::writeFile(file, "previous");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool accepted = canvas.SaveAs(file.c_str());
  const std::vector<ImageWriteFailure> failures = TCanvas::FinishPendingImages();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_TRUE(accepted);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, file);
  EXPECT_NE(failures[0].reason.find("cannot write"), std::string::npos) << failures[0].reason;
  EXPECT_EQ(kestor::test::readFile(file), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(ImageFiles, WithoutWorkersAFailedWriteIsTheAnswerOfSaveAs) {
  TempDir dir;
  Drawing drawing(900);
  TCanvas canvas("fullsync", "t", 0, 0, 1200, 800);
  drawInto(canvas, drawing, 0);
  const std::string file = (dir / "full.pdf").string();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 2000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool accepted = canvas.SaveAs(file.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(TCanvas::FinishPendingImages().empty());
}

}  // namespace
