/*
 * Copies both coordinate arrays, so the caller may free its own, and draws through the current
 * pad.
 */
#include "graphics/TGraph.h"

#include "graphics/TCanvas.h"

TGraph::TGraph(int n, const double* x, const double* y) {
  if (n <= 0 || x == nullptr || y == nullptr) return;
  x_.assign(x, x + n);
  y_.assign(y, y + n);
}

void TGraph::Draw(const char* option) const { TCanvas::DrawInCurrentPad(this, option); }
