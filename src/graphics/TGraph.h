// A polyline of n points with a line colour (palette index), width and style, and optional markers
// at the points.
#pragma once

#include <vector>

class TGraph {
 public:
  TGraph() = default;
  // Copies the points; n <= 0 or a missing array gives an empty graph.
  TGraph(int n, const double* x, const double* y);
  virtual ~TGraph() = default;
  TGraph(const TGraph&) = default;
  TGraph& operator=(const TGraph&) = default;

  void SetLineColor(int color) { lineColor_ = color; }
  void SetLineWidth(int width) { lineWidth_ = width; }
  int GetLineColor() const { return lineColor_; }
  int GetLineWidth() const { return lineWidth_; }
  // 1 solid, 2 dashed, 3 dotted, 4 dash-dotted; any other value is drawn solid.
  void SetLineStyle(int style) { lineStyle_ = style; }
  int GetLineStyle() const { return lineStyle_; }

  // Markers at the points: 0 none (the default), 20 a filled disc, 21 a filled square, 24 an open
  // circle, 5 a cross; any other value a filled disc. The size is the marker's width in pixels
  // divided by 7, as markers of size 1 are 7 pixels wide.
  void SetMarkerStyle(int style) { markerStyle_ = style; }
  void SetMarkerColor(int color) { markerColor_ = color; }
  void SetMarkerSize(double size) { markerSize_ = size; }
  int GetMarkerStyle() const { return markerStyle_; }
  int GetMarkerColor() const { return markerColor_; }
  double GetMarkerSize() const { return markerSize_; }

  int GetN() const { return static_cast<int>(x_.size()); }
  const double* GetX() const { return x_.data(); }
  const double* GetY() const { return y_.data(); }
  // The errors of the points (TGraphErrors); none here.
  virtual const double* GetEX() const { return nullptr; }
  virtual const double* GetEY() const { return nullptr; }

  // Into the current pad: with "A" the pad is cleared and gets axes, otherwise the graph is drawn
  // over what the pad holds. The graph must outlive the pad's use of it.
  void Draw(const char* option = "") const;

 private:
  std::vector<double> x_;
  std::vector<double> y_;
  int lineColor_ = 1;
  int lineWidth_ = 1;
  int lineStyle_ = 1;
  int markerStyle_ = 0;
  int markerColor_ = 1;
  double markerSize_ = 1.0;
};
