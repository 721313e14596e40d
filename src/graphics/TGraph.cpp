#include "graphics/TGraph.h"

#include <string>

#include "graphics/TCanvas.h"

TGraph::TGraph(int n, const double* x, const double* y) {
  if (n <= 0 || x == nullptr || y == nullptr) return;
  x_.assign(x, x + n);
  y_.assign(y, y + n);
}

void TGraph::Draw(const char* option) const {
  const std::string text = option ? option : "";
  const bool withAxes = text.find_first_of("Aa") != std::string::npos;
  TCanvas::DrawInCurrentPad(this, option ? option : "", withAxes);
}
