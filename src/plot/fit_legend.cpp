/*
 * Rebuilds the legend from nothing on each call: header, data, model, then the component graphs
 * family by family.
 */
#include "plot/fit_legend.h"

namespace kestor {

void fillSpectrumLegend(PlotSet& set, const std::string& header, const std::vector<std::string>& componentLabels,
                        bool fitted) {
  TLegend& legend = set.spectrumLegend;
  legend.Clear();
  legend.SetHeader(header.c_str());
  legend.AddEntry(&set.dataGraph, "data", "l");
  legend.AddEntry(&set.modelGraph, fitted ? "fit" : "model with the start values", "l");
  // Runs on across the families: with 2 sample graphs and no complex ones, the first source graph
  // takes label 2. Graphs beyond the last label are called "component".
  size_t label = 0;
  for (const auto* family :
       {&set.sampleGraphs, &set.complexSampleGraphs, &set.sourceGraphs, &set.complexSourceGraphs}) {
    for (const TGraph& graph : *family) {
      const std::string text = label < componentLabels.size() ? componentLabels[label] : "component";
      legend.AddEntry(&graph, text.c_str(), "l");
      ++label;
    }
  }
}

}  // namespace kestor
