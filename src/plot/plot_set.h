// The three canvases of one spectrum and everything drawn in them.
#pragma once

#include <string>
#include <vector>

#include "graphics/TCanvas.h"
#include "graphics/TGaxis.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TLegend.h"
#include "graphics/TMultiGraph.h"
#include "graphics/TPaveText.h"
#include "plot/figure_picture.h"

namespace kestor {

// One per spectrum, made at the first drawing of a run and refilled by every later sequence member.
// The frames hold pointers to the graphs beside them, so a PlotSet never moves.
struct PlotSet {
  // number: the spectrum's number from 1; name: its entry of spectrumNames.
  PlotSet(int number, const std::string& name);
  PlotSet(const PlotSet&) = delete;
  PlotSet& operator=(const PlotSet&) = delete;

  // Later sequence members reuse the canvases: their titles name the member's spectrum.
  void setSpectrumName(const std::string& name);

  // The canvases come first so they outlive the objects they show.
  TCanvas fitCanvas;       // "cfit-N": pad 1 residuals, pad 2 spectrum on the log scale
  TCanvas rfCanvas;        // "RF-N"
  TCanvas residualCanvas;  // "cres-N"

  TMultiGraph residualFrame;
  TMultiGraph spectrumFrame;
  TGraph dataGraph;
  TGraph modelGraph;
  TGraph residualGraph;
  TGraph zeroLine;
  std::vector<TGraph> sampleGraphs;
  std::vector<TGraph> complexSampleGraphs;
  std::vector<TGraph> sourceGraphs;
  std::vector<TGraph> complexSourceGraphs;
  TLegend spectrumLegend{0.6, 0.6, 0.98, 0.98};  // top right of the spectrum pad
  TGaxis timeAxis;                               // along the top of both fit pads
  bool hasTimeAxis = false;

  TMultiGraph rfFrame;
  std::vector<TGraph> rfGaussianGraphs;
  TGraph rfTotalGraph;
  std::vector<TGraph> rfFinalGaussianGraphs;
  TGraph rfFinalTotalGraph;
  // The spectrum, which line is which and each total's FWHM (ns), top right where the curves fall off.
  TLegend rfLegend{0.64, 0.6, 0.98, 0.98};
  std::string spectrumName;
  double rfStartFwhm = 0.0;
  double rfFinalFwhm = 0.0;

  TH1F residualHistogram;
  TGraph gaussReference;
  // Top left: the spectrum, the residuals' count, mean, RMS and chi-square, and the entries beyond
  // the bins; top right, what the bars and the curve are.
  TPaveText residualOutside{0.02, 0.5, 0.3, 0.98};
  TLegend residualLegend{0.66, 0.8, 0.98, 0.98};
  bool residualsDrawn = false;                      // not in a preview run
  bool startFigure = false;                         // the figure shows the start model (a preview)

  // The publication figure of the last fit drawn (plot/figure_picture.h).
  FigureData figure;
};

}  // namespace kestor
