// A window with one pad, or a grid of pads after Divide, that draws graphs, frames and histograms.
// Drawing calls only record what a pad shows; the picture is made at Update and SaveAs, so graphs
// refilled after drawing show their new points.
#pragma once

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "graphics/image_queue.h"

class QPainter;
class TGaxis;
class TGraph;
class TH1F;
class TLegend;
class TMultiGraph;
class TPaveText;

class TCanvas {
 public:
  // Corner (wtopx, wtopy) and size ww x wh in pixels; the images have exactly that size.
  // The new canvas becomes the current pad.
  TCanvas(const char* name, const char* title, int wtopx, int wtopy, int ww, int wh);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // nx columns and ny rows of pads, numbered 1 ... nx*ny row by row from the top left; the margins
  // are fractions of the canvas size, color the pads' background colour index. Pads in one column
  // zoom and pan together along x.
  void Divide(int nx, int ny = 1, float xmargin = 0.01f, float ymargin = 0.01f, int color = 0);
  // Makes pad n current (0 the whole canvas, which draws nothing once divided). Null if n is no pad.
  TCanvas* cd(int subpadnumber = 0);
  // An interactive canvas is shown (placed on the free screen the first time) and repainted at once;
  // in batch mode nothing is painted until a file is saved.
  void Update();
  // Writes the picture by the file name's ending: .png or .pdf. The picture shows the pads as they
  // are now; it is painted here, on the canvas's own thread, once per drawing and kind of file
  // (what the pads show decides, not the calls since); the canvas may change as soon as this
  // returns. It is encoded and written under a temporary name in the same folder, then renamed
  // into place. False for an unknown ending or a folder where no file can be made. With more than
  // one thread (see SetThreadBudget) the file is finished later and a failure to write it (a full
  // disk) is reported by FinishPendingImages only: callers must call it before they rely on the
  // files or exit.
  bool SaveAs(const char* filename);
  // A picture of no canvas, written as SaveAs writes a canvas's: `paint` paints it onto a page of
  // width x height points (the painter's window), here, on the calling thread; a PNG has `dpi`
  // pixels per inch, a PDF the page and the title `title`.
  static bool SavePainting(const char* filename, const char* title, int widthPoints, int heightPoints, int dpi,
                           const std::function<void(QPainter&)>& paint);
  // The run's threads: saved pictures are encoded and written as their tasks, beside the program
  // (one thread, the default, finishes every file inside SaveAs; the bytes are the same for any
  // number). Finishes the files already on their way first.
  static void SetThreadBudget(const kestor::ThreadBudget& threads);
  // Waits until every saved picture is written; the files that could not be, in the order saved.
  static std::vector<ImageWriteFailure> FinishPendingImages();
  // While held, finished pictures stay under their temporary names, every failure (a folder where
  // no file can be made too) is reported by FinishPendingImages, and TakeHeldImages hands the
  // files over to be put in place with others. Letting go drops the files not taken.
  static void HoldImages(bool held);
  static std::vector<FileReplacement> TakeHeldImages();

  const char* GetName() const;
  const char* GetTitle() const;
  // The window's title and the title of its PDF pages.
  void SetTitle(const char* title);
  int GetWindowTopX() const;
  int GetWindowTopY() const;
  int GetWw() const;
  int GetWh() const;
  // Pads that can be drawn into: 1 for an undivided canvas, else nx*ny.
  int GetNumberOfPads() const;
  bool IsVisible() const;

  // Used by the drawing calls of the drawable classes.
  using Primitive =
      std::variant<const TGraph*, const TMultiGraph*, const TH1F*, const TLegend*, const TPaveText*, const TGaxis*>;
  // With axes ("A") a graph or frame replaces what the pad holds, a histogram unless "SAME";
  // legends, text boxes and second axes are drawn over it.
  static void DrawInCurrentPad(Primitive object, const char* option);
  // Used by the application object: paint every canvas before the event loop, and let go of the
  // windows before the toolkit closes down.
  static void UpdateAll();
  static void ReleaseAllWindows();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
