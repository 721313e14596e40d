// The drawing steps of a run: the initial drawing before the fit, the fitted resolution function,
// the fit drawing, and the image files.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "output/trend_series.h"
#include "plot/plot_set.h"
#include "plot/trend_picture.h"
#include "state/fit_state.h"
#include "threads/thread_budget.h"

namespace kestor {

class Plots {
 public:
  // Before the fit, with the start values. Needs, per spectrum: channelIndex, counts, fitChannels
  // and logFitCurve for k = 0 ... fitLast - fitFirst (see initialModelLog), the componentCurves by
  // channel, rf.curve, and for the legend and the time axis the unpacked model values and t0.
  // The first call makes the PlotSets.
  void drawInitial(const MemberData& state);
  // The two halves of drawInitial: the spectrum pad of the fit canvas, and the RF canvas.
  void drawInitialSpectra(const MemberData& state);
  void drawInitialRf(const MemberData& state);
  // After the fitted RF curve has been computed into rf.curve: adds it in thick lines.
  void drawFinalRf(const MemberData& state);
  // After the fitted curves: fitChannels, logFitCurve and residuals for k = 0 ... fitLast - fitFirst - 1,
  // the componentCurves by channel, and chi2PerDof for the legend.
  void drawFit(const MemberData& state);
  // The files' stem: kestor by default.
  void setFileStem(const std::string& stem) { fileStem_ = stem; }
  // Whether saveImages writes the publication figure of each fitted spectrum (-f).
  void setFigures(bool figures) { figures_ = figures; }
  // Writes every canvas that has been drawn as <stem>.<canvas name>.png and .pdf into directory (the
  // residual canvas only after a fit drawing). False (with a message on standard error) if a file
  // could not be written. The files written are added to `written` when given.
  bool saveImages(const std::filesystem::path& directory = ".",
                  std::vector<std::filesystem::path>* written = nullptr);
  // With more than one thread the files are finished later, by finishImages.

  // The pictures of a whole sequence: <stem>.trend.png and .pdf, and where the members have
  // positions <stem>.map-<identifier>.png for every quantity. The trend canvas stays, a window
  // like the others. False (with a message on standard error) if a file could not be written.
  bool saveTrend(const TrendSeries& series, const std::filesystem::path& directory = ".",
                 std::vector<std::filesystem::path>* written = nullptr);

  // The run's threads, on which the image files are encoded and written beside the run (one
  // thread: saveImages writes them).
  static void setThreads(const ThreadBudget& threads);
  // Waits until every image file saved so far is written: before the files are read or copied and
  // before the run ends. False (with a message on standard error per file) if one could not be written.
  static bool finishImages();
  // While held, image files are written under temporary names and put in place by the caller,
  // together with its other files (see TCanvas::HoldImages).
  static void holdImages(bool held);
  // Waits for every image file saved so far; the files written, and the names and reasons of
  // those that could not be.
  static std::vector<FileReplacement> finishHeldImages(std::vector<ImageWriteFailure>& failures);

  int size() const { return static_cast<int>(sets().size()); }
  PlotSet& set(int spectrum) { return *sets().at(spectrum); }

 private:
  void ensureSets(const MemberData& state);
  std::vector<std::unique_ptr<PlotSet>>& sets() { return sets_; }
  const std::vector<std::unique_ptr<PlotSet>>& sets() const { return sets_; }
  std::vector<std::unique_ptr<PlotSet>> sets_;
  std::unique_ptr<TrendPicture> trend_;
  std::string fileStem_ = "kestor";
  bool figures_ = false;
};

}  // namespace kestor
