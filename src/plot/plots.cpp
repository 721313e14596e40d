/*
 * Turns a member's fitted or start state into the pictures of its spectra and writes them to
 * files. A drawing method first has ensureSets provide one PlotSet per spectrum, copies the
 * member's arrays into the graphs of that set, and then refills the frames and legends, which hold
 * pointers to those graphs. So graphs are rebuilt before the frame that shows them is drawn. The
 * sets outlive a member and carry values between calls: the start FWHM from drawInitialRf appears
 * in the legend of drawFinalRf, and the residualsDrawn and startFigure flags decide what
 * saveImages writes. Saving hands pictures to TCanvas, and finishImages or finishHeldImages later
 * waits for them and collects the failures.
 */
#include "plot/plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "output/component_columns.h"
#include "output/curve_values.h"
#include "plot/component_labels.h"
#include "plot/fit_legend.h"
#include "plot/fit_view.h"
#include "plot/map_picture.h"

namespace kestor {

namespace {

// Colours of the curves, as palette indices.
constexpr int dataColor = 2;
constexpr int modelColor = 3;
constexpr int residualColor = 4;
constexpr int zeroLineColor = 1;
constexpr int sampleColor = 4;
constexpr int complexSampleColor = 7;
constexpr int sourceColor = 6;
constexpr int complexSourceColor = 6;
constexpr int rfTotalColor = 1;
constexpr int gaussReferenceColor = 9;
constexpr int residualBarColor = 632;

// Line widths: the fitted resolution function thick over the initial one.
constexpr int rfInitialGaussianWidth = 1;
constexpr int rfInitialTotalWidth = 2;
constexpr int rfFinalGaussianWidth = 3;
constexpr int rfFinalTotalWidth = 4;
constexpr int gaussReferenceWidth = 3;

// 30 bins of 1/3 from -5 end at -5 + 30/3 = 5. The texts "below −5" and "above 5" in
// drawResidualHistogram quote these limits, so they change together with the three constants.
constexpr int histogramBins = 30;
constexpr double histogramLow = -5.0;
constexpr double histogramBinWidth = 1.0 / 3.0;

// Components of one colour differ by line style: solid, dashed, dotted, dash-dotted, solid, ...
constexpr int lineStyles = 4;

TGraph coloredGraph(int n, const double* x, const double* y, int color, int width = 1, int style = 1) {
  TGraph graph(n, x, y);
  graph.SetLineColor(color);
  graph.SetLineWidth(width);
  graph.SetLineStyle(style);
  return graph;
}

// The first `count` points of a k-indexed curve, bounded by what the arrays hold.
TGraph rangeGraph(const std::vector<double>& x, const std::vector<double>& y, int count, int color) {
  // A count below zero gives an empty graph, and a short array shortens the graph instead of being
  // read past its end: count 500 with 500 x values and 480 y values gives 480 points.
  const int n = std::max(0, std::min({count, static_cast<int>(x.size()), static_cast<int>(y.size())}));
  return coloredGraph(n, x.data(), y.data(), color);
}

// One component curve (raw values by channel) on the log scale over channels first ... last.
TGraph componentGraph(const std::vector<double>& curve, int first, int last, int color, int style) {
  std::vector<double> x, y;
  // The curve is indexed by the channel number itself, not by the distance from first, and last is
  // included. With first 100, last 299 and a curve of 250 values the graph holds channels 100 ...
  // 249, 150 points.
  for (int channel = std::max(first, 0); channel <= last && channel < static_cast<int>(curve.size());
       ++channel) {
    x.push_back(channel);
    y.push_back(plotLog(curve[channel]));
  }
  return coloredGraph(static_cast<int>(x.size()), x.data(), y.data(), color, 1, style);
}

// Rebuilds the four component families of one spectrum, in the curve order of componentCurves.
void buildComponentGraphs(PlotSet& set, const MemberData& state, const SpectrumData& data, int lastChannel) {
  const ComponentColumns columns = componentColumns(state);
  // The complex source components share the source's colour: their styles follow the simple ones'.
  const struct {
    // A reference into the set, so the resize and the assignments below change the set's own
    // graphs.
    std::vector<TGraph>& graphs;
    int count;
    int color;
    int firstStyle;
  } families[] = {{set.sampleGraphs, columns.sampleSimple, sampleColor, 0},
                  {set.complexSampleGraphs, columns.sampleComplex, complexSampleColor, 0},
                  {set.sourceGraphs, columns.sourceSimple, sourceColor, 0},
                  {set.complexSourceGraphs, columns.sourceComplex, complexSourceColor,
                   std::max(columns.sourceSimple, 0)}};
  // Runs on across the four families, because componentCurves is one flat list. The order of the
  // table above must therefore match the order of that list, or curves get the colour of another
  // family.
  size_t curve = 0;
  static const std::vector<double> noCurve;
  for (const auto& family : families) {
    // Resizing can move the graphs in memory, which leaves the pointers held by spectrumFrame
    // stale until fillSpectrumFrame clears and refills it.
    family.graphs.resize(std::max(family.count, 0));
    int style = family.firstStyle;
    for (TGraph& graph : family.graphs) {
      // A component without a curve gets an empty graph, and the index still advances, so the
      // number of graphs follows the component counts.
      const std::vector<double>& values = curve < data.componentCurves.size() ? data.componentCurves[curve] : noCurve;
      // Styles run 1 ... 4 and repeat: the sixth component of a family starting at 0 gets 1 + 5 %
      // 4 = 2. With two simple source components the first complex one starts at 2 and gets 1 + 2
      // % 4 = 3.
      graph = componentGraph(values, data.fitFirst, lastChannel, family.color, 1 + style++ % lineStyles);
      ++curve;
    }
  }
}

void setCentredTitles(TAxis* xAxis, const char* xTitle, TAxis* yAxis, const char* yTitle) {
  xAxis->SetTitle(xTitle);
  yAxis->SetTitle(yTitle);
  xAxis->CenterTitle();
  yAxis->CenterTitle();
}

// The fitted window with a margin first; the second axis gives the time after T0.
void drawFitPadExtras(PlotSet& set, TMultiGraph& frame, const ChannelWindow& window) {
  // Both fit pads get the same window, so a channel lies at the same horizontal position in the
  // residuals and in the spectrum.
  frame.GetXaxis()->SetRangeUser(window.first, window.last);
  // Goes into the pad the caller selected with cd(). The flag and the axis come from
  // drawSpectrumPad, which therefore has to run before drawResidualPad.
  if (set.hasTimeAxis) set.timeAxis.Draw();
}

void fillSpectrumFrame(PlotSet& set, double foot, const ChannelWindow& window) {
  // Drops the pointers of the previous drawing, which may no longer be valid once
  // buildComponentGraphs has resized the families.
  set.spectrumFrame.Clear();
  set.spectrumFrame.Add(&set.dataGraph, "");
  set.spectrumFrame.Add(&set.modelGraph, "");
  for (auto* family : {&set.sampleGraphs, &set.complexSampleGraphs, &set.sourceGraphs, &set.complexSourceGraphs}) {
    for (const TGraph& graph : *family) set.spectrumFrame.Add(&graph, "");
  }
  // A model without background falls towards zero away from the peak; drawn to its lowest value
  // it would squeeze the spectrum into a strip, so the count axis starts just below the data.
  set.spectrumFrame.SetMinimum(foot);
  set.fitCanvas.cd(2);
  set.spectrumFrame.Draw("AL");
  setCentredTitles(set.spectrumFrame.GetXaxis(), "channel", set.spectrumFrame.GetYaxis(), "counts");
  set.spectrumFrame.GetYaxis()->SetLogValues();
  drawFitPadExtras(set, set.spectrumFrame, window);
  set.spectrumLegend.Draw();
}

// Draws the data, model and component graphs of spectrum s with their legend.
void drawSpectrumPad(PlotSet& set, const MemberData& state, int s, bool fitted) {
  // The data graph is made here, but the model and component graphs must already be in the set,
  // since the frame filled at the end takes pointers to them.
  const SpectrumData& data = state.spectra[s];
  // One foot serves both the data curve and the lower end of the count axis, so the two agree.
  const double foot = countAxisFoot(data.counts);
  const std::vector<double> dataY = dataCurve(data.counts, foot);
  set.dataGraph = rangeGraph(data.channelIndex, dataY, static_cast<int>(data.channelIndex.size()), dataColor);
  // The range check comes first and guards state.t0[s]. A spectrum without a T0 gets no time axis,
  // in the residual pad either, because that pad reads the same flag.
  set.hasTimeAxis = s < static_cast<int>(state.t0.size()) && setTimeAxis(set.timeAxis, state.calibration, state.t0[s]);
  const std::string name = s < static_cast<int>(state.spectrumNames.size()) ? state.spectrumNames[s] : "";
  std::string quality = fitted ? chi2Label(data.chi2PerDof) : "start values";
  if (fitted && !state.fitNote.empty()) quality += "    " + state.fitNote;
  // A member that was not minimised shows its start model, not a fit.
  fillSpectrumLegend(set, name + "    " + quality, componentLabels(state, s),
                     fitted && state.fitNote != notFittedStatus);
  fillSpectrumFrame(set, foot, visibleChannels(data.fitFirst, data.fitLast, state.channelCount));
}

// Rebuilds the vector, so the rfFrame and rfLegend pointers into it must be renewed by drawRfFrame
// before the canvas is shown again. Gaussian g gets colour g + 2, leaving colour 1 to the total:
// three Gaussians get 2, 3 and 4.
void rfGraphs(const RfCurve& curve, std::vector<TGraph>& gaussians, TGraph& total, int gaussianWidth,
              int totalWidth) {
  gaussians.clear();
  for (size_t g = 0; g < curve.perGaussian.size(); ++g) {
    gaussians.push_back(coloredGraph(RfCurve::points, curve.time.data(), curve.perGaussian[g].data(),
                                     static_cast<int>(g) + 2, gaussianWidth));
  }
  total = coloredGraph(RfCurve::points, curve.time.data(), curve.total.data(), rfTotalColor, totalWidth);
}

// Thin lines the start values, thick ones the fit; the Gaussians in their colours when there are
// several (one Gaussian lies under its total).
void fillRfLegend(PlotSet& set, bool withFinal) {
  TLegend& legend = set.rfLegend;
  legend.Clear();
  legend.SetHeader(("FWHM, " + set.spectrumName).c_str());
  legend.AddEntry(&set.rfTotalGraph, formatText("start: %.4f ns", set.rfStartFwhm).c_str(), "l");
  if (withFinal) legend.AddEntry(&set.rfFinalTotalGraph, formatText("fit: %.4f ns", set.rfFinalFwhm).c_str(), "l");
  // Start and fitted Gaussians of the same number share a colour, so naming one family is enough
  // to identify both.
  const std::vector<TGraph>& gaussians = withFinal ? set.rfFinalGaussianGraphs : set.rfGaussianGraphs;
  if (gaussians.size() < 2) return;
  for (std::size_t g = 0; g < gaussians.size(); ++g) {
    legend.AddEntry(&gaussians[g], formatText("Gaussian %zu", g + 1).c_str(), "l");
  }
}

void drawRfFrame(PlotSet& set, bool withFinal) {
  // The frame is refilled from nothing because rfGraphs has replaced the graphs it pointed to. The
  // fitted curves are added after the start ones.
  set.rfFrame.Clear();
  for (const TGraph& graph : set.rfGaussianGraphs) set.rfFrame.Add(&graph, "");
  set.rfFrame.Add(&set.rfTotalGraph, "");
  if (withFinal) {
    for (const TGraph& graph : set.rfFinalGaussianGraphs) set.rfFrame.Add(&graph, "");
    set.rfFrame.Add(&set.rfFinalTotalGraph, "");
  }
  set.rfCanvas.cd();
  set.rfFrame.Draw("AL");
  setCentredTitles(set.rfFrame.GetXaxis(), "time (ns)", set.rfFrame.GetYaxis(), "RF");
  fillRfLegend(set, withFinal);
  set.rfLegend.Draw();
  set.rfCanvas.Update();
}

void drawResidualPad(PlotSet& set, int channelCount, const ChannelWindow& window) {
  // The line spans the full channel range rather than the window, so it crosses the pad whichever
  // part is visible.
  const double zeroX[] = {0.0, static_cast<double>(channelCount)};
  const double zeroY[] = {0.0, 0.0};
  set.zeroLine = coloredGraph(2, zeroX, zeroY, zeroLineColor);
  set.residualFrame.Clear();
  set.residualFrame.Add(&set.residualGraph, "");
  set.residualFrame.Add(&set.zeroLine, "");
  set.fitCanvas.cd(1);
  set.residualFrame.Draw("AL");
  setCentredTitles(set.residualFrame.GetXaxis(), "channel", set.residualFrame.GetYaxis(), "residuals");
  drawFitPadExtras(set, set.residualFrame, window);
}

// The first n residuals in bars, under the number expected per bin from a standard normal
// distribution, taken at each bin's lower edge.
void drawResidualHistogram(PlotSet& set, const std::vector<double>& residuals, int n, double chi2PerDof) {
  // The histogram belongs to a set reused by later members; without the reset their residuals
  // would pile up on those of the member before.
  set.residualHistogram.Reset();
  const int residualCount = std::min(n, static_cast<int>(residuals.size()));
  double sum = 0.0, squares = 0.0;
  for (int k = 0; k < residualCount; ++k) {
    // Residuals beyond the bins still enter both sums, so the mean and the RMS cover the full
    // residualCount and not just the bars drawn.
    set.residualHistogram.Fill(residuals[k]);
    sum += residuals[k];
    squares += residuals[k] * residuals[k];
  }
  const double mean = residualCount > 0 ? sum / residualCount : std::nan("");
  // The RMS is taken about zero, not about the mean: residuals 1 and 3 have mean 2 and RMS √5 =
  // 2.236. Without residuals both are NaN, which avoids a division by zero.
  const double rms = residualCount > 0 ? std::sqrt(squares / residualCount) : std::nan("");
  double referenceX[histogramBins], referenceY[histogramBins];
  for (int p = 0; p < histogramBins; ++p) {
    referenceX[p] = histogramLow + p * histogramBinWidth;
    // Entries times bin width times normal density. For n = 300, p = 15 has its lower edge at -5 +
    // 15/3 = 0, and the curve there is 300 · 1/3 · 0.3989 = 39.9 entries.
    referenceY[p] = n * histogramBinWidth * std::exp(-referenceX[p] * referenceX[p] / 2.0) /
                    std::sqrt(2.0 * std::numbers::pi);
  }
  set.gaussReference = coloredGraph(histogramBins, referenceX, referenceY, gaussReferenceColor,
                                    gaussReferenceWidth);

  // Residuals beyond the bins are not drawn: the box says how many there are.
  set.residualOutside.Clear();
  set.residualOutside.AddText(set.spectrumName.c_str());
  set.residualOutside.AddText(("entries: " + std::to_string(residualCount)).c_str());
  set.residualOutside.AddText(formatText("mean: %.3f", mean).c_str());
  set.residualOutside.AddText(formatText("RMS: %.3f", rms).c_str());
  // The line is left out when there is no finite chi-square to show.
  if (std::isfinite(chi2PerDof)) set.residualOutside.AddText(formatText("χ²/ν: %.4f", chi2PerDof).c_str());
  // Bin 0 collects what lies below the first bin and bin histogramBins + 1 = 31 what lies above
  // the last; the drawn bins are 1 ... 30.
  const int below = static_cast<int>(set.residualHistogram.GetBinContent(0));
  const int above = static_cast<int>(set.residualHistogram.GetBinContent(histogramBins + 1));
  set.residualOutside.AddText(("below −5: " + std::to_string(below)).c_str());
  set.residualOutside.AddText(("above 5: " + std::to_string(above)).c_str());
  set.residualLegend.Clear();
  // A null object makes this a line of text without a sample line beside it.
  set.residualLegend.AddEntry(nullptr, "bars: residuals per bin", "");
  set.residualLegend.AddEntry(&set.gaussReference, "standard normal", "l");

  set.residualHistogram.SetFillColor(residualBarColor);
  set.residualCanvas.cd();
  set.residualHistogram.Draw("B");
  set.gaussReference.Draw("L");
  set.residualOutside.Draw();
  set.residualLegend.Draw();
  // From here on saveImages includes this set's residual canvas and, if figures are on, its
  // publication figure. Nothing here resets the flag, so it holds for later members too.
  set.residualsDrawn = true;
  setCentredTitles(set.residualHistogram.GetXaxis(), "residuals", set.residualHistogram.GetYaxis(), "number");
  set.residualCanvas.Update();
}

}  // namespace

void Plots::ensureSets(const MemberData& state) {
  std::vector<std::unique_ptr<PlotSet>>& current = sets();
  // Sets are added but not removed: after a member with two spectra, one with three adds a third
  // set, numbered 3, and the first two keep their canvases. The sets are held by pointer, so
  // growing the vector does not move a PlotSet that frames point into.
  for (int s = static_cast<int>(current.size()); s < state.spectrumCount; ++s) {
    const std::string name = s < static_cast<int>(state.spectrumNames.size()) ? state.spectrumNames[s] : "";
    current.push_back(std::make_unique<PlotSet>(s + 1, name));
  }
  // Existing sets are renamed for the present member; a set beyond the list of names keeps the
  // name it had.
  const int named = std::min(static_cast<int>(current.size()), static_cast<int>(state.spectrumNames.size()));
  for (int s = 0; s < named; ++s) current[s]->setSpectrumName(state.spectrumNames[s]);
}

namespace {

// Spectrum s's fitted channels in ns after T0, with the curves the fit left.
FigureData figureData(const MemberData& state, int s) {
  const SpectrumData& data = state.spectra[static_cast<std::size_t>(s)];
  FigureData figure;
  if (static_cast<std::size_t>(s) < state.spectrumNames.size()) figure.name = state.spectrumNames[static_cast<std::size_t>(s)];
  // Without a T0 the times stay on the scale of channelTime.
  const double t0 = s < static_cast<int>(state.t0.size()) ? state.t0[static_cast<std::size_t>(s)] : 0.0;
  const std::vector<std::string> labels = componentLabels(state, s);
  figure.components.resize(data.componentCurves.size());
  for (std::size_t c = 0; c < figure.components.size(); ++c) {
    figure.components[c].label = c < labels.size() ? labels[c] : "component";
  }
  // fitLast itself is excluded, as in drawFit: a window of 100 to 300 gives 200 points, channels
  // 100 ... 299.
  const int end = std::min(data.fitLast, static_cast<int>(data.counts.size()));
  for (int j = std::max(data.fitFirst, 0); j < end; ++j) {
    // Residuals count from fitFirst, while counts, fit and components are indexed by channel: with
    // fitFirst 100, channel 105 uses residuals[5] but fitCurve[105].
    const std::size_t k = static_cast<std::size_t>(j - data.fitFirst);
    const double time = static_cast<std::size_t>(j) < data.channelTime.size() ? data.channelTime[static_cast<std::size_t>(j)]
                                                                              : channelCentreTime(state.calibration, j);
    figure.time.push_back(time - t0);
    figure.counts.push_back(data.counts[static_cast<std::size_t>(j)]);
    // Every list gets one value per channel even where the source array is too short, which keeps
    // them the same length as time. Missing curve values become 0, missing residuals NaN.
    figure.fit.push_back(j < static_cast<int>(data.fitCurve.size()) ? data.fitCurve[static_cast<std::size_t>(j)] : 0.0);
    figure.residuals.push_back(k < data.residuals.size() ? data.residuals[k] : std::nan(""));
    for (std::size_t c = 0; c < figure.components.size(); ++c) {
      const std::vector<double>& curve = data.componentCurves[c];
      figure.components[c].values.push_back(j < static_cast<int>(curve.size()) ? curve[static_cast<std::size_t>(j)] : 0.0);
    }
  }
  figure.background = s < static_cast<int>(state.bcg.size()) ? state.bcg[static_cast<std::size_t>(s)] : 0.0;
  if (static_cast<std::size_t>(s) < state.figureResults.size()) figure.results = state.figureResults[static_cast<std::size_t>(s)];
  figure.note = state.fitNote;
  return figure;
}

}  // namespace

void Plots::drawInitial(const MemberData& state) {
  drawInitialSpectra(state);
  drawInitialRf(state);
}

void Plots::drawInitialSpectra(const MemberData& state) {
  ensureSets(state);
  // Bounded by both the declared number and the spectra present; ensureSets has just made at least
  // spectrumCount sets, so indexing them by s is valid.
  const int count = std::min(state.spectrumCount, static_cast<int>(state.spectra.size()));
  for (int s = 0; s < count; ++s) {
    PlotSet& set = *sets()[s];
    const SpectrumData& data = state.spectra[s];
    // Before the fit the model is drawn over the whole range, both ends included.
    set.modelGraph = rangeGraph(data.fitChannels, data.logFitCurve, data.fitLast - data.fitFirst + 1, modelColor);
    buildComponentGraphs(set, state, data, data.fitLast);
    drawSpectrumPad(set, state, s, false);
    set.fitCanvas.Update();
    set.startFigure = state.startFigures;
    if (set.startFigure) {
      // Stored now for saveImages; a later drawFit replaces the whole figure, label included.
      set.figure = figureData(state, s);
      set.figure.fitLabel = "start model";
    }
  }
}

void Plots::drawInitialRf(const MemberData& state) {
  ensureSets(state);
  const int count = std::min(state.spectrumCount, static_cast<int>(state.rf.curve.size()));
  for (int s = 0; s < count; ++s) {
    PlotSet& set = *sets()[s];
    rfGraphs(state.rf.curve[s], set.rfGaussianGraphs, set.rfTotalGraph, rfInitialGaussianWidth, rfInitialTotalWidth);
    set.spectrumName = state.spectrumNames[s];
    // Kept in the set because drawFinalRf reads the fitted curves from the same state.rf.curve,
    // and its legend still lists the start FWHM.
    set.rfStartFwhm = state.rf.curve[s].totalFwhm;
    // A new member starts with only its own initial curves.
    set.rfFinalGaussianGraphs.clear();
    drawRfFrame(set, false);
  }
}

void Plots::drawFinalRf(const MemberData& state) {
  ensureSets(state);
  const int count = std::min(state.spectrumCount, static_cast<int>(state.rf.curve.size()));
  for (int s = 0; s < count; ++s) {
    PlotSet& set = *sets()[s];
    // Fills the final graphs and leaves the start ones from drawInitialRf untouched, so both
    // appear in one frame.
    rfGraphs(state.rf.curve[s], set.rfFinalGaussianGraphs, set.rfFinalTotalGraph, rfFinalGaussianWidth,
             rfFinalTotalWidth);
    set.rfFinalFwhm = state.rf.curve[s].totalFwhm;
    drawRfFrame(set, true);
  }
}

void Plots::drawFit(const MemberData& state) {
  ensureSets(state);
  const int count = std::min(state.spectrumCount, static_cast<int>(state.spectra.size()));
  for (int s = 0; s < count; ++s) {
    PlotSet& set = *sets()[s];
    const SpectrumData& data = state.spectra[s];
    const int n = std::max(data.fitLast - data.fitFirst, 0);
    set.modelGraph = rangeGraph(data.fitChannels, data.logFitCurve, n, modelColor);
    set.residualGraph = rangeGraph(data.fitChannels, data.residuals, n, residualColor);
    // componentGraph includes its last channel, hence fitLast - 1 to cover the same n channels as
    // the model.
    buildComponentGraphs(set, state, data, data.fitLast - 1);
    drawSpectrumPad(set, state, s, true);
    // Comes after drawSpectrumPad, which decides for this member whether there is a time axis.
    drawResidualPad(set, state.channelCount, visibleChannels(data.fitFirst, data.fitLast, state.channelCount));
    set.fitCanvas.Update();
    // Set before the histogram is drawn, since the name is the first line of its text box.
    set.spectrumName = state.spectrumNames[s];
    drawResidualHistogram(set, data.residuals, n, data.chi2PerDof);
    set.figure = figureData(state, s);
  }
}

bool Plots::saveImages(const std::filesystem::path& directory, std::vector<std::filesystem::path>* written) {
  struct Picture {
    TCanvas* canvas;  // null: the set's publication figure
    int kind;         // fit, RF, residuals, figure
    std::filesystem::path file;
    bool saved = false;
    const FigureData* figure = nullptr;
  };
  // Listed set by set, canvas by canvas; the fit canvases, the largest pictures, are handed to the
  // image workers first.
  std::vector<Picture> pictures;
  for (const auto& set : sets()) {
    TCanvas* const canvases[] = {&set->fitCanvas, &set->rfCanvas, &set->residualCanvas};
    for (int kind = 0; kind < 3; ++kind) {
      if (kind == 2 && !set->residualsDrawn) continue;  // a preview draws no residuals
      TCanvas* canvas = canvases[kind];
      for (const char* ending : {".png", ".pdf"}) {
        pictures.push_back({canvas, kind, directory / (fileStem_ + "." + canvas->GetName() + ending)});
      }
    }
    // The figure after a fit (or of a preview's start model), named like the fit canvas (cfit-n
    // gives figure-n).
    if ((set->residualsDrawn || set->startFigure) && figures_) {
      // Skips the five characters of "cfit-": "cfit-2" gives "2", and so figure-2. A canvas name
      // shorter than five characters would make substr throw.
      const std::string number = std::string(set->fitCanvas.GetName()).substr(5);
      for (const char* ending : {".png", ".pdf"}) {
        pictures.push_back({nullptr, 3, directory / (fileStem_ + ".figure-" + number + ending), false, &set->figure});
      }
    }
  }
  // One pass per kind over the same list: with two sets the order is cfit-1, cfit-2, RF-1, RF-2,
  // then residuals and figures. The outcome is noted in the list, so the report below still goes
  // set by set.
  for (int kind = 0; kind < 4; ++kind) {
    for (Picture& picture : pictures) {
      if (picture.kind != kind) continue;
      if (picture.canvas != nullptr) {
        picture.saved = picture.canvas->SaveAs(picture.file.string().c_str());
      } else {
        const FigureData& figure = *picture.figure;
        picture.saved = TCanvas::SavePainting(picture.file.string().c_str(), figure.name.c_str(), figureWidthPoints,
                                              figureHeightPoints, figureDotsPerInch,
                                              [&figure](QPainter& painter) { paintFigure(painter, figure); });
      }
    }
  }
  // A picture that fails does not stop the others; it is reported, left out of written, and turns
  // the result false. Failures that show up while files are being finished come out of
  // finishImages instead.
  bool allWritten = true;
  for (const Picture& picture : pictures) {
    if (!picture.saved) {
      std::fprintf(stderr, "kestor: cannot write %s\n", picture.file.string().c_str());
      allWritten = false;
    } else if (written) {
      written->push_back(picture.file);
    }
  }
  return allWritten;
}

bool Plots::saveTrend(const TrendSeries& series, const std::filesystem::path& directory,
                      std::vector<std::filesystem::path>* written) {
  // Kept as a member, so the canvas lives on after this call until the next series replaces it.
  trend_ = std::make_unique<TrendPicture>(series);
  bool allWritten = true;
  // Shared by the trend and the map files: reports a failure and goes on, or adds the file to the
  // caller's list if there is one.
  const auto saved = [&](bool ok, const std::filesystem::path& file) {
    if (!ok) {
      std::fprintf(stderr, "kestor: cannot write %s\n", file.string().c_str());
      allWritten = false;
    } else if (written) {
      written->push_back(file);
    }
  };
  for (const char* ending : {".png", ".pdf"}) {
    const std::filesystem::path file = directory / (fileStem_ + ".trend" + ending);
    saved(trend_->canvas().SaveAs(file.string().c_str()), file);
  }
  // Without positions there is nothing to map, and the trend files are the whole result.
  if (!series.positions) return allWritten;
  std::vector<MemberPosition> positions;
  for (const TrendMember& m : series.members) positions.push_back(m.position);
  // Worked out once, as the layout depends on the positions alone and is the same for the map of
  // each quantity.
  const PositionGrid grid = positionGrid(positions);
  for (std::size_t q = 0; q < series.quantities.size(); ++q) {
    // The identifier is what tells the map files apart, so two quantities sharing one would write
    // to the same name.
    const std::filesystem::path file = directory / (fileStem_ + ".map-" + series.quantities[q].identifier + ".png");
    saved(TCanvas::SavePainting(file.string().c_str(), series.quantities[q].name.c_str(), mapWidthPoints,
                                mapHeightPoints, mapDotsPerInch,
                                [&](QPainter& painter) { paintMap(painter, series, q, grid); }),
          file);
  }
  return allWritten;
}

void Plots::setThreads(const ThreadBudget& threads) { TCanvas::SetThreadBudget(threads); }

bool Plots::finishImages() {
  // Waits for the pending pictures before the result is known; with none pending and no failure
  // the answer is true.
  const std::vector<ImageWriteFailure> failures = TCanvas::FinishPendingImages();
  for (const ImageWriteFailure& failure : failures) {
    std::fprintf(stderr, "kestor: cannot write %s: %s\n", failure.file.c_str(), failure.reason.c_str());
  }
  return failures.empty();
}

}  // namespace kestor

namespace kestor {

void Plots::holdImages(bool held) { TCanvas::HoldImages(held); }

std::vector<FileReplacement> Plots::finishHeldImages(std::vector<ImageWriteFailure>& failures) {
  // Waiting comes first, so that pictures still being written are finished before the held ones
  // are taken. The caller's list is replaced, not extended.
  failures = TCanvas::FinishPendingImages();
  return TCanvas::TakeHeldImages();
}

}  // namespace kestor
