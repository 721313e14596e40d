// The pictures of a two-spectrum run (per spectrum: a two-pad fit canvas 1200x800, an RF canvas and a
// residual histogram 600x400), saved as PNG and PDF by the old route (a replot at every update,
// QCustomPlot's export through Qt's PNG writer and QPrinter) and by the new one, side by side.
// Prints the ratios; then the PNG row filters and deflate levels, time against file size, and the
// bands of rows deflated side by side against one thread.
//
//   build/image_bench [repetitions]
// Before the toolkit: its emit macro clashes with TBB's headers.
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "graphics/TApplication.h"
#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TMultiGraph.h"
#include "graphics/png_encoder.h"

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string temporaries.
std::string numbered(const char* prefix, int number, const char* suffix = "") {
  std::string name = prefix;
  name += std::to_string(number);
  name += suffix;
  return name;
}

using Clock = std::chrono::steady_clock;

// Calls may be nested: the main loop times the whole job and, inside it, the part that the calling
// thread spends.
double millisecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, because sorting would disturb the caller's order. The list must not be
// empty. For an even count it returns the upper of the two middle values: 1, 2, 3, 4 gives index
// 2, which is 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One spectrum's canvases with curves like the program's: 1024 noisy channels on log values.
struct SpectrumCanvases {
  // The graphs, frames and histogram are handed on by address, so an object must stay where it was
  // built; main keeps each behind a unique_ptr, and growing its vector moves only the pointers.
  std::vector<double> x, data, model, residuals, rfX, rf;
  TGraph dataGraph, modelGraph, residualGraph, rfGraph;
  TMultiGraph frame, residualFrame, rfFrame;
  TH1F histogram;
  // Declared last and so destroyed first, while the graphs and the histogram drawn on them still
  // exist.
  TCanvas fit, rfCanvas, residualCanvas;

  // The number goes into every canvas name, because those names serve both as file names and as
  // the key by which plotOf finds the widget; two equal names would overwrite each other's
  // pictures.
  explicit SpectrumCanvases(int number)
      : histogram(numbered("h", number).c_str(), "residuals", 50, -5.0, 5.0),
        fit(numbered("cfit-", number).c_str(), "fit", 10, 10, 1200, 800),
        rfCanvas(numbered("RF-", number).c_str(), "RF", 300, 600, 600, 400),
        residualCanvas(numbered("cres-", number).c_str(), "res", 1200, 600, 600, 400) {
    // A small linear congruential generator seeded by the spectrum number: the two spectra differ,
    // yet every run draws the same curves, so times and file sizes can be compared between runs.
    unsigned state = 977u * number;
    for (int i = 0; i < 1024; ++i) {
      state = state * 1103515245u + 12345u;
      // The upper bits modulo 2000 give 0 to 1999, hence noise from -1.0 to 0.999.
      const double noise = ((state >> 16) % 2000) / 1000.0 - 1.0;
      // A steep rise up to channel 200 and a slower decay after it, on a background of 10. At
      // channel 200 both exponentials are 1, giving 20010; channel 192 (8 before) and channel 280
      // (80 after) both give about 7368.
      const double counts = 10.0 + 2e4 * std::exp(-std::max(i - 200, 0) / 80.0) * (i < 200 ? std::exp((i - 200) / 8.0) : 1.0);
      x.push_back(i);
      model.push_back(std::log10(counts));
      // The floor of 1 keeps the logarithm defined and not negative. With at least 10 counts and
      // noise of at least -1 the value stays above 6.8, so it would take effect only if the
      // background were lowered.
      data.push_back(std::log10(std::max(counts + std::sqrt(counts) * noise, 1.0)));
      residuals.push_back(noise * 1.7);
      // Scaled noise lies within -1.7 to 1.7, so all entries fall inside the histogram's range of
      // -5 to 5.
      histogram.Fill(noise * 1.7);
    }
    for (int i = 0; i < 400; ++i) {
      // Runs from 150 to 249.75 in steps of 0.25; the Gaussian of width 6 peaks at 200, which is
      // point 200.
      rfX.push_back(150 + i * 0.25);
      rf.push_back(std::exp(-0.5 * std::pow((rfX.back() - 200.0) / 6.0, 2)));
    }
    dataGraph = TGraph(1024, x.data(), data.data());
    dataGraph.SetLineColor(2);
    modelGraph = TGraph(1024, x.data(), model.data());
    modelGraph.SetLineColor(3);
    modelGraph.SetLineWidth(2);
    residualGraph = TGraph(1024, x.data(), residuals.data());
    residualGraph.SetLineColor(4);
    rfGraph = TGraph(400, rfX.data(), rf.data());
    rfGraph.SetLineColor(2);
    rfGraph.SetLineWidth(3);
    frame.Add(&dataGraph, "");
    frame.Add(&modelGraph, "");
    // This frame's curves already hold log10 of the counts, unlike those of the other two frames,
    // so only its axis gets this call.
    frame.GetYaxis()->SetLogValues();
    residualFrame.Add(&residualGraph, "");
    rfFrame.Add(&rfGraph, "");
    histogram.SetFillColor(632);
    // Draw goes to the current pad, so each one below must follow the cd that selects its place;
    // residuals go in pad 1, the curves in pad 2.
    fit.Divide(1, 2);
    fit.cd(1);
    residualFrame.Draw("AL");
    fit.cd(2);
    frame.Draw("AL");
    rfCanvas.cd();
    rfFrame.Draw("AL");
    residualCanvas.cd();
    histogram.Draw("B");
  }
  // The order matters: updatesOf takes index 2 to be the histogram's canvas.
  std::vector<TCanvas*> canvases() { return {&fit, &rfCanvas, &residualCanvas}; }
};

// Reaches the plot widget behind a canvas by matching the object name to the canvas name among the
// application's top-level windows. Gives null if no window has that name or the one found isn't a
// QCustomPlot.
QCustomPlot* plotOf(const TCanvas& canvas) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == canvas.GetName()) return qobject_cast<QCustomPlot*>(widget);
  }
  return nullptr;
}

// Updates per canvas in a run: 4 for the fit and RF canvases, 3 for the histogram (22 for two spectra).
int updatesOf(int canvasIndex) { return canvasIndex == 2 ? 3 : 4; }

// The ending must include its dot, as extension() returns ".png". Subfolders aren't entered.
std::uintmax_t folderBytes(const std::filesystem::path& folder, const char* ending) {
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ending) total += entry.file_size();
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that isn't a number reads as 0 and is raised to 1, so the medians always have a value to
  // work on.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // The toolkit is told of one argument only, so it doesn't see the repetition count.
  int appArgc = 1;
  TApplication application("bench", &appArgc, argv, true);
  std::vector<std::unique_ptr<SpectrumCanvases>> spectra;
  for (int s = 1; s <= 2; ++s) spectra.push_back(std::make_unique<SpectrumCanvases>(s));
  const std::filesystem::path oldDir = std::filesystem::temp_directory_path() / "kestor-image-bench-old";
  const std::filesystem::path newDir = std::filesystem::temp_directory_path() / "kestor-image-bench-new";
  for (const auto& dir : {oldDir, newDir}) std::filesystem::create_directories(dir);
  auto fileOf = [](const std::filesystem::path& dir, const TCanvas* canvas, const char* ending) {
    return (dir / (std::string(canvas->GetName()) + ending)).string();
  };
  // The pads hold their plottables from here on, for the old route too.
  for (auto& spectrum : spectra)
    for (TCanvas* canvas : spectrum->canvases()) canvas->SaveAs(fileOf(newDir, canvas, ".png").c_str());

  // Draws through the same widgets as the new route, so the two differ in how often they replot
  // and how they export, not in what is shown. Each call repeats the run's updates, whichever
  // formats are asked for.
  auto oldRoute = [&](bool png, bool pdf) {
    for (auto& spectrum : spectra) {
      const std::vector<TCanvas*> canvases = spectrum->canvases();
      for (size_t c = 0; c < canvases.size(); ++c) {
        QCustomPlot* plot = plotOf(*canvases[c]);
        for (int u = 0; u < updatesOf(int(c)); ++u) plot->replot();
        const int w = canvases[c]->GetWw(), h = canvases[c]->GetWh();
        // The comma makes both calls depend on the condition: one more replot, then the export.
        if (png) plot->replot(), plot->savePng(QString::fromStdString(fileOf(oldDir, canvases[c], ".png")), w, h);
        if (pdf) {
          plot->replot();
          plot->savePdf(QString::fromStdString(fileOf(oldDir, canvases[c], ".pdf")), w, h, QCP::epAllowCosmetic,
                        "kestor", canvases[c]->GetTitle());
        }
      }
    }
  };
  // Has the same loops and update counts as the old route, but goes through the canvas's own
  // Update and SaveAs.
  auto newRoute = [&](bool png, bool pdf) {
    for (auto& spectrum : spectra) {
      const std::vector<TCanvas*> canvases = spectrum->canvases();
      for (size_t c = 0; c < canvases.size(); ++c) {
        for (int u = 0; u < updatesOf(int(c)); ++u) canvases[c]->Update();
        if (png) canvases[c]->SaveAs(fileOf(newDir, canvases[c], ".png").c_str());
        if (pdf) canvases[c]->SaveAs(fileOf(newDir, canvases[c], ".pdf").c_str());
      }
    }
  };

  // The program's thread and four more (-j 5): the pictures are painted on the program's thread,
  // encoded and written on the others.
  const kestor::ThreadBudget besideThreads(5);
  // hardware_concurrency may return 0 when the number is unknown; at least one thread is then
  // used.
  const kestor::ThreadBudget everyCore(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  std::vector<double> oldPng, oldPdf, newPng, newPdf, newBoth, criticalPath, finished;
  // Every repetition runs both routes in turn, so a slow spell of the machine touches both and the
  // medians stay comparable.
  for (int r = 0; r < repetitions; ++r) {
    oldPng.push_back(millisecondsOf([&] { oldRoute(true, false); }));
    oldPdf.push_back(millisecondsOf([&] { oldRoute(false, true); }));
    TCanvas::SetThreadBudget(kestor::ThreadBudget());
    newPng.push_back(millisecondsOf([&] { newRoute(true, false); }));
    newPdf.push_back(millisecondsOf([&] { newRoute(false, true); }));
    // Adds the two separate passes, each with its own updates, to match the way the old total is
    // formed.
    newBoth.push_back(newPng.back() + newPdf.back());
    TCanvas::SetThreadBudget(besideThreads);
    // Two figures come from one job: the inner time ends when newRoute returns, the outer one also
    // waits for the pending images. If newRoute took 40 ms and the wait 25, they would be 40 and
    // 65. The wait must stay inside, so that no image is still being written when the next
    // repetition or the size count begins.
    double main = 0.0;
    finished.push_back(millisecondsOf([&] {
      main = millisecondsOf([&] { newRoute(true, true); });
      TCanvas::FinishPendingImages();
    }));
    criticalPath.push_back(main);
    TCanvas::SetThreadBudget(kestor::ThreadBudget());
  }
  const double oldBoth = median(oldPng) + median(oldPdf);
  std::printf("six canvases, median of %d runs (ms)         old     new   old/new\n", repetitions);
  std::printf("PNG x6 (replots as in a run), one thread  %7.1f %7.1f %7.2fx\n", median(oldPng), median(newPng),
              median(oldPng) / median(newPng));
  std::printf("PDF x6, one thread                        %7.1f %7.1f %7.2fx\n", median(oldPdf), median(newPdf),
              median(oldPdf) / median(newPdf));
  std::printf("PNG + PDF, one thread                     %7.1f %7.1f %7.2fx\n", oldBoth, median(newBoth),
              oldBoth / median(newBoth));
  std::printf("PNG + PDF, -j 5: the program waits for    %7.1f %7.1f %7.2fx\n", oldBoth, median(criticalPath),
              oldBoth / median(criticalPath));
  std::printf("PNG + PDF, -j 5: all files written        %7.1f %7.1f %7.2fx\n", oldBoth, median(finished),
              oldBoth / median(finished));
  // File names repeat, so each repetition overwrites the last and the folders hold one set of
  // pictures. The ratios below are new over old, the reverse of the time table: under 1 means
  // smaller files.
  const double oldPngBytes = double(folderBytes(oldDir, ".png")), newPngBytes = double(folderBytes(newDir, ".png"));
  const double oldPdfBytes = double(folderBytes(oldDir, ".pdf")), newPdfBytes = double(folderBytes(newDir, ".pdf"));
  std::printf("file sizes (kB)                              old     new   new/old\n");
  std::printf("PNG x6                                    %7.1f %7.1f %7.2fx\n", oldPngBytes / 1e3, newPngBytes / 1e3,
              newPngBytes / oldPngBytes);
  std::printf("PDF x6                                    %7.1f %7.1f %7.2fx\n", oldPdfBytes / 1e3, newPdfBytes / 1e3,
              newPdfBytes / oldPdfBytes);

  // The encoder alone on the six pictures: time and size of each choice against Qt's writer.
  std::vector<QImage> pictures;
  // Read back from the saved files and brought to one pixel format, so both encoders get the same
  // input and no painting is timed.
  for (auto& spectrum : spectra)
    for (TCanvas* canvas : spectrum->canvases()) pictures.push_back(QImage(QString::fromStdString(fileOf(newDir, canvas, ".png"))).convertToFormat(QImage::Format_RGB32));
  std::vector<double> qtTimes;
  double qtBytes = 0.0;
  for (int r = 0; r < repetitions; ++r) {
    // Reset in each repetition, so the figure is the size of one set of six pictures, not the sum
    // over all repetitions.
    qtBytes = 0.0;
    qtTimes.push_back(millisecondsOf([&] {
      for (const QImage& picture : pictures) {
        QByteArray bytes;
        // Written to memory, which keeps the disk out of the comparison.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        qtBytes += bytes.size();
      }
    }));
  }
  std::printf("PNG encoding of the six pictures alone      ms      kB  Qt time / this  size / Qt\n");
  std::printf("Qt's writer (libpng, adaptive, level 6) %7.2f %7.1f\n", median(qtTimes), qtBytes / 1e3);
  const struct {
    const char* name;
    PngFilter filter;
  } filters[] = {{"none", PngFilter::None}, {"sub", PngFilter::Sub}, {"up", PngFilter::Up}, {"adaptive", PngFilter::Adaptive}};
  for (const auto& f : filters) {
    for (int level : {0, 1, 2, 3}) {
      std::vector<double> times;
      double bytes = 0.0;
      for (int r = 0; r < repetitions; ++r) {
        bytes = 0.0;
        times.push_back(millisecondsOf([&] {
          for (const QImage& picture : pictures) {
            std::string png, error;
            // The braces fill the settings in order: filter, level, threads. All these rows use
            // every core, whereas Qt's writer is called from one thread.
            encodePng(picture, {f.filter, level, everyCore}, png, error);
            bytes += double(png.size());
          }
        }));
      }
      // In the last two columns a time ratio above 1 means faster than Qt, and a size ratio below
      // 1 means smaller.
      std::printf("banded  %-8s level %d                %7.2f %7.1f %10.2fx %9.2fx\n", f.name, level, median(times),
                  bytes / 1e3, median(qtTimes) / median(times), bytes / qtBytes);
    }
  }
  // The program's choice, its bands on every core against one thread.
  std::vector<double> poolTimes, oneTimes;
  // Changes only the threads and leaves the filter and level at the defaults of PngSettings. The
  // label printed below is fixed text, so it has to be edited along with those defaults.
  const auto encodeAll = [&](const kestor::ThreadBudget& threads) {
    for (const QImage& picture : pictures) {
      std::string png, error;
      PngSettings settings;
      settings.threads = threads;
      encodePng(picture, settings, png, error);
    }
  };
  for (int r = 0; r < repetitions; ++r) {
    poolTimes.push_back(millisecondsOf([&] { encodeAll(everyCore); }));
    oneTimes.push_back(millisecondsOf([&] { encodeAll(kestor::ThreadBudget()); }));
  }
  std::printf("up level 3: one thread %.2f ms, bands side by side %.2f ms (%.2fx)\n", median(oneTimes),
              median(poolTimes), median(oneTimes) / median(poolTimes));
  // Comes last because the encoder tests took their pictures from the new folder; the sizes have
  // been read by now too.
  for (const auto& dir : {oldDir, newDir}) std::filesystem::remove_all(dir);
  return 0;
}
