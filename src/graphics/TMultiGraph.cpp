/*
 * Keeps pointers to graphs in call order, skipping null ones, and draws through the current pad.
 */
#include "graphics/TMultiGraph.h"

#include "graphics/TCanvas.h"

void TMultiGraph::Add(const TGraph* graph, const char* option) {
  if (graph != nullptr) members_.push_back({graph, option ? option : ""});
}

void TMultiGraph::Draw(const char* option) { TCanvas::DrawInCurrentPad(this, option); }
