// A graph whose points carry errors: each point is drawn with a bar of its error either way in y
// (and in x where x errors are given), and the pad's range holds the bars.
#pragma once

#include <vector>

#include "graphics/TGraph.h"

class TGraphErrors : public TGraph {
 public:
  TGraphErrors() = default;
  // Copies the points and their errors; a missing error array means errors of 0. A NaN or negative
  // error draws no bar.
  TGraphErrors(int n, const double* x, const double* y, const double* ex, const double* ey);

  const double* GetEX() const override { return ex_.data(); }
  const double* GetEY() const override { return ey_.data(); }

 private:
  std::vector<double> ex_;
  std::vector<double> ey_;
};
