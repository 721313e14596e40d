#include "graphics/TMultiGraph.h"

#include "graphics/TCanvas.h"

void TMultiGraph::Add(const TGraph* graph, const char* option) {
  if (graph != nullptr) members_.push_back({graph, option ? option : ""});
}

void TMultiGraph::Draw(const char* option) {
  const std::string text = option ? option : "";
  const bool withAxes = text.find_first_of("Aa") != std::string::npos;
  TCanvas::DrawInCurrentPad(this, text.c_str(), withAxes);
}
