// The pictures of a run as the program asks for them: the toolkit, its windows and the canvases of
// every spectrum. The desk lives in a library of its own (kestor_pictures), opened only by a run
// that makes pictures, so that a run without them never loads the toolkit. This header names no
// toolkit type.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/file_replacement.h"
#include "graphics/image_queue.h"
#include "output/trend_series.h"
#include "plot/corner_picture.h"
#include "state/fit_state.h"
#include "threads/thread_budget.h"

namespace kestor {

class PictureDesk {
 public:
  virtual ~PictureDesk() = default;

  // No windows and no event loop: asked for, or no display to be had.
  virtual bool batch() const = 0;
  // The run's threads, on which the picture files are encoded and written beside the run.
  virtual void setThreads(const ThreadBudget& threads) = 0;
  // The drawing steps of a member (see Plots).
  virtual void drawInitialSpectra(const MemberData& state) = 0;
  virtual void drawInitialRf(const MemberData& state) = 0;
  virtual void drawFinalRf(const MemberData& state) = 0;
  virtual void drawFit(const MemberData& state) = 0;
  // The pictures are <stem>.<canvas>.<png, pdf> (kestor by default).
  virtual void setFileStem(const std::string& stem) = 0;
  // The publication figures <stem>.figure-<n> after each fit (off by default).
  virtual void setFigures(bool figures) = 0;
  // The pictures of a whole sequence, <stem>.trend.* and <stem>.map-*.png (see Plots::saveTrend),
  // into the working folder; false if a file could not be written.
  virtual bool saveTrend(const TrendSeries& series) = 0;
  // Saves every canvas drawn into the working folder; false if a file could not be written.
  virtual bool saveImages(std::vector<std::filesystem::path>& written) = 0;
  // Waits until every picture file saved so far is written; false if one could not be.
  virtual bool finishImages() = 0;
  // Keeps the windows on screen until the user closes them; returns at once in batch mode.
  virtual void run() = 0;
  // Pictures finished beside the run stay under their temporary names until taken (held), so that
  // they are put in place with the other files of their member.
  virtual void holdImages(bool held) = 0;
  // Waits for the pictures saved since the last call and hands the finished ones over, unplaced;
  // `failures` gets the ones that could not be written.
  virtual std::vector<FileReplacement> finishHeldImages(std::vector<ImageWriteFailure>& failures) = 0;
  // Removes the library's temporary files, for a process about to end on a signal.
  virtual void removeTemporaryFilesForExit() = 0;
  // The corner picture of a posterior that still holds its samples (plot/corner_picture.h).
  virtual CornerFiles cornerPicture(const PosteriorSummary& posterior) = 0;
};

// The library's one entry point, found by this name: starts the toolkit (argc must outlive the
// desk) and returns a desk the caller owns.
using OpenPictureDesk = PictureDesk* (*)(int* argc, char** argv, bool batch);
inline constexpr const char* openPictureDeskSymbol = "kestor_open_picture_desk";

}  // namespace kestor
