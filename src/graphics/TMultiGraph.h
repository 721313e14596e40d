// A frame of several graphs drawn together on common axes.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "graphics/TAxis.h"

class TGraph;

class TMultiGraph {
 public:
  struct Member {
    const TGraph* graph;
    std::string option;  // "" draws the graph with the frame's own option
  };

  TMultiGraph() = default;
  TMultiGraph(const TMultiGraph&) = delete;
  TMultiGraph& operator=(const TMultiGraph&) = delete;

  // The graph is not copied: later changes to it show at the next drawing. It must outlive the frame.
  void Add(const TGraph* graph, const char* option = "");
  // Forgets every graph, so the frame can be refilled.
  void Clear() { members_.clear(); }
  const std::vector<Member>& GetListOfGraphs() const { return members_; }

  // Into the current pad; "AL" clears the pad, draws axes and the graphs as lines. A graph added
  // with "P" (and no "L") shows its markers alone.
  void Draw(const char* option = "");

  // Lowest value the y axis shows, in the values of the graphs (decimal logarithms on a log-values
  // axis); points below it are cut off. Without it (or after NaN) the axis starts just below the
  // lowest point.
  void SetMinimum(double minimum) { minimum_ = minimum; }
  double GetMinimum() const { return minimum_; }
  bool HasMinimum() const { return !std::isnan(minimum_); }

  TAxis* GetXaxis() { return &xAxis_; }
  TAxis* GetYaxis() { return &yAxis_; }
  const TAxis& xAxis() const { return xAxis_; }
  const TAxis& yAxis() const { return yAxis_; }

 private:
  std::vector<Member> members_;
  double minimum_ = std::nan("");
  TAxis xAxis_;
  TAxis yAxis_;
};
