// A box of text lines drawn over a pad.
#pragma once

#include <string>
#include <vector>

#include "graphics/pad_box.h"

class TPaveText {
 public:
  // The box in fractions of the pad: the text goes into the pad's corner nearest its centre.
  TPaveText(double x1 = 0.02, double y1 = 0.8, double x2 = 0.3, double y2 = 0.98);

  void AddText(const char* text) { lines_.emplace_back(text ? text : ""); }
  void Clear() { lines_.clear(); }
  const std::vector<std::string>& GetListOfLines() const { return lines_; }
  const PadBox& box() const { return box_; }

  // Into the current pad, over what it holds. The box must outlive the pad's use of it.
  void Draw(const char* option = "") const;

 private:
  PadBox box_;
  std::vector<std::string> lines_;
};
