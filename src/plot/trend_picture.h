// The trend picture of a sequence: one small panel per free parameter and mean lifetime, the
// members' values with their error bars against the energy or the member number, the panels of a
// column sharing their x axis.
#pragma once

#include <memory>
#include <vector>

#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"
#include "graphics/TGraphErrors.h"
#include "graphics/TMultiGraph.h"
#include "output/trend_series.h"

namespace kestor {

// Panels in one column up to this many, in two beyond.
inline constexpr int trendPanelsInOneColumn = 6;

class TrendPicture {
 public:
  // Draws the canvas "trend"; the series need not outlive it.
  explicit TrendPicture(const TrendSeries& series);
  TCanvas& canvas() { return *canvas_; }

  // Columns and rows of panels, and the canvas size in pixels, for `panels` panels.
  static int columnsFor(int panels) { return panels <= trendPanelsInOneColumn ? 1 : 2; }
  static int rowsFor(int panels) { return (panels + columnsFor(panels) - 1) / columnsFor(panels); }
  static int widthFor(int panels) { return 640 * columnsFor(panels); }
  static int heightFor(int panels) { return 40 + 150 * rowsFor(panels); }

 private:
  // The canvas first, so that it outlives what it shows.
  std::unique_ptr<TCanvas> canvas_;
  std::vector<std::unique_ptr<TMultiGraph>> frames_;
  std::vector<std::unique_ptr<TGraph>> graphs_;
};

}  // namespace kestor
