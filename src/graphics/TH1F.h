// A one-dimensional histogram with fixed equal bins, an underflow bin 0 and an overflow bin nbins+1.
#pragma once

#include <string>
#include <vector>

#include "graphics/TAxis.h"

class TH1F {
 public:
  // nbins below 1 becomes 1; an empty or reversed range becomes [xlow, xlow + 1).
  TH1F(const char* name, const char* title, int nbins, double xlow, double xup);
  TH1F(const TH1F&) = delete;
  TH1F& operator=(const TH1F&) = delete;

  // Adds one entry; returns its bin (0 below xlow, nbins+1 from xup on or for NaN).
  int Fill(double x);
  void Reset();

  int GetNbinsX() const { return nbins_; }
  double GetBinContent(int bin) const;
  double GetBinLowEdge(int bin) const { return xlow_ + (bin - 1) * binWidth(); }
  double GetBinCenter(int bin) const { return xlow_ + (bin - 0.5) * binWidth(); }
  double GetBinWidth() const { return binWidth(); }
  double GetXmin() const { return xlow_; }
  double GetXmax() const { return xup_; }
  double GetEntries() const { return entries_; }
  // Largest content of the bins that are drawn (under- and overflow excluded).
  double GetMaximum() const;

  void SetFillColor(int color) { fillColor_ = color; }
  int GetFillColor() const { return fillColor_; }

  const char* GetName() const { return name_.c_str(); }
  const char* GetTitle() const { return title_.c_str(); }
  TAxis* GetXaxis() { return &xAxis_; }
  TAxis* GetYaxis() { return &yAxis_; }
  const TAxis& xAxis() const { return xAxis_; }
  const TAxis& yAxis() const { return yAxis_; }

  // Into the current pad, replacing what it holds unless the option has "SAME"; "B" draws bars.
  void Draw(const char* option = "");

 private:
  double binWidth() const { return (xup_ - xlow_) / nbins_; }

  std::string name_;
  std::string title_;
  int nbins_;
  double xlow_;
  double xup_;
  std::vector<double> content_;  // nbins + 2 bins
  double entries_ = 0.0;
  int fillColor_ = 0;
  TAxis xAxis_;
  TAxis yAxis_;
};
