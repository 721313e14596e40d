// A legend: a header line, then entries of a line sample (copied from a graph) and a label, or of
// text only.
#pragma once

#include <string>
#include <vector>

#include "graphics/pad_box.h"

class TGraph;

class TLegend {
 public:
  struct Entry {
    std::string label;
    bool hasLine = false;  // false: a line of text only
    int lineColor = 1;
    int lineWidth = 1;
    int lineStyle = 1;
  };

  // The box in fractions of the pad: the legend goes into the pad's corner nearest its centre.
  TLegend(double x1 = 0.7, double y1 = 0.7, double x2 = 0.98, double y2 = 0.98, const char* header = "");

  void SetHeader(const char* header) { header_ = header ? header : ""; }
  const char* GetHeader() const { return header_.c_str(); }
  // Option "l" (or anything holding an l) shows the graph's line beside the label; a null graph
  // or an option without l gives a line of text only. The line's look is copied now.
  void AddEntry(const TGraph* graph, const char* label, const char* option = "l");
  // Forgets the header and the entries, so the legend can be refilled.
  void Clear();
  const std::vector<Entry>& GetListOfPrimitives() const { return entries_; }
  const PadBox& box() const { return box_; }

  // Into the current pad, over what it holds. The legend must outlive the pad's use of it.
  void Draw(const char* option = "") const;

 private:
  PadBox box_;
  std::string header_;
  std::vector<Entry> entries_;
};
