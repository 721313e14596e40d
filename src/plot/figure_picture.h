// The publication figure of one spectrum: a column-wide page (16 x 11 cm) with the data as points,
// the fit as a line over them, each component and the background in a palette colour-blind readers
// can tell apart, a narrow strip of residuals below on the same time axis in ns, and a box with the
// spectrum, the curves and the results with their errors.
#pragma once

#include <string>
#include <vector>

class QPainter;

namespace kestor {

struct FigureCurve {
  std::string label;
  std::vector<double> values;  // counts, one per point of FigureData::time
};

struct FigureData {
  std::string name;               // the spectrum
  std::vector<double> time;       // ns after T0, one per fitted channel
  std::vector<double> counts;     // the data
  std::vector<double> fit;        // the model
  std::string fitLabel = "fit";   // the model's name in the box ("start model" in a preview)
  std::vector<double> residuals;  // (counts - model) / sqrt(model)
  std::vector<FigureCurve> components;  // each the background plus the component
  double background = 0.0;
  std::vector<std::string> results;  // the table's lines: "τ1 = 0.1600 ± 0.0011 ns", ...
  std::string note;                  // "fit failed", "poor fit", ... or empty for a good fit
};

// The page in points (1/72 inch).
inline constexpr int figureWidthPoints = 454;   // 16.0 cm
inline constexpr int figureHeightPoints = 312;  // 11.0 cm
// The PNG's resolution: enough for slides and a preview; the PDF is the figure for print.
inline constexpr int figureDotsPerInch = 150;

// Paints onto a painter whose window is the page in points.
void paintFigure(QPainter& painter, const FigureData& figure);

// At most about 600 points per curve of data or residuals: every k-th channel of a long spectrum.
int figurePointStride(std::size_t channels);

}  // namespace kestor
