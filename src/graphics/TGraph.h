// A polyline of n points with a line colour (palette index), width and style.
#pragma once

#include <vector>

class TGraph {
 public:
  TGraph() = default;
  // Copies the points; n <= 0 or a missing array gives an empty graph.
  TGraph(int n, const double* x, const double* y);

  void SetLineColor(int color) { lineColor_ = color; }
  void SetLineWidth(int width) { lineWidth_ = width; }
  int GetLineColor() const { return lineColor_; }
  int GetLineWidth() const { return lineWidth_; }
  // 1 solid, 2 dashed, 3 dotted, 4 dash-dotted; any other value is drawn solid.
  void SetLineStyle(int style) { lineStyle_ = style; }
  int GetLineStyle() const { return lineStyle_; }

  int GetN() const { return static_cast<int>(x_.size()); }
  const double* GetX() const { return x_.data(); }
  const double* GetY() const { return y_.data(); }

  // Into the current pad: with "A" the pad is cleared and gets axes, otherwise the graph is drawn
  // over what the pad holds. The graph must outlive the pad's use of it.
  void Draw(const char* option = "") const;

 private:
  std::vector<double> x_;
  std::vector<double> y_;
  int lineColor_ = 1;
  int lineWidth_ = 1;
  int lineStyle_ = 1;
};
