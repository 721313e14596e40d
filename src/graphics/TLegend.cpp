/*
 * Builds up the legend's lines in call order and hands the legend to the current pad. A line
 * sample is stored as plain numbers, so no graph pointer is kept.
 */
#include "graphics/TLegend.h"

#include <string_view>

#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"

TLegend::TLegend(double x1, double y1, double x2, double y2, const char* header)
    : box_{x1, y1, x2, y2}, header_(header ? header : "") {}

void TLegend::AddEntry(const TGraph* graph, const char* label, const char* option) {
  Entry entry;
  entry.label = label ? label : "";
  const std::string_view chosen = option ? option : "";
  // A null option was turned into an empty one above, so it finds no letter and the entry stays
  // text only.
  if (graph != nullptr && (chosen.find('l') != std::string_view::npos || chosen.find('L') != std::string_view::npos)) {
    entry.hasLine = true;
    entry.lineColor = graph->GetLineColor();
    entry.lineWidth = graph->GetLineWidth();
    entry.lineStyle = graph->GetLineStyle();
  }
  entries_.push_back(entry);
}

void TLegend::Clear() {
  header_.clear();
  entries_.clear();
}

void TLegend::Draw(const char* option) const { TCanvas::DrawInCurrentPad(this, option); }
