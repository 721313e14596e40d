#include "plot/trend_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kestor {
namespace {

constexpr int pointColor = 4;
constexpr int joinColor = 920;
constexpr int fullMarker = 20;
constexpr int openMarker = 24;

// The x range of every member with a margin, so that the outer points and their bars show whole.
std::pair<double, double> xRange(const TrendSeries& series) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const TrendMember& m : series.members) {
    low = std::min(low, m.x);
    high = std::max(high, m.x);
  }
  if (!(low <= high)) return {0.0, 1.0};
  const double margin = high > low ? 0.05 * (high - low) : 1.0;
  return {low - margin, high + margin};
}

// The members of a status, the first few of them.
std::string memberList(const TrendSeries& series, const char* status) {
  constexpr int most = 8;
  std::string text;
  int count = 0;
  for (const TrendMember& m : series.members) {
    if (m.status != status || ++count > most) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(m.member);
  }
  if (count > most) text += " and " + std::to_string(count - most) + " more";
  return text;
}

// What is not drawn as a full disc: said under the first column, where it covers no point.
std::string noteOf(const TrendSeries& series) {
  std::string note;
  const std::string poor = memberList(series, "poor fit");
  if (!poor.empty()) note = "open circles: poor fit (member " + poor + ")";
  const std::string leftOut = series.leftOut();
  if (!leftOut.empty()) note += (note.empty() ? "" : "; ") + ("left out: member " + leftOut);
  return note;
}

}  // namespace

TrendPicture::TrendPicture(const TrendSeries& series) {
  const int panels = static_cast<int>(series.quantities.size());
  const int columns = columnsFor(panels), rows = rowsFor(panels);
  canvas_ = std::make_unique<TCanvas>("trend", "trend", 60, 60, widthFor(panels), heightFor(panels));
  canvas_->Divide(columns, rows, 0.005f, 0.005f, 0);
  const auto [first, last] = xRange(series);
  const std::string note = noteOf(series);
  for (int q = 0; q < panels; ++q) {
    // The converged members in x order: a light line joins them, full discs for good fits and open
    // circles for poor ones carry the error bars.
    std::vector<double> joinX, joinY, x[2], y[2], ey[2];
    std::vector<const TrendMember*> shown;
    for (const TrendMember& m : series.members) {
      if (m.shown && std::isfinite(m.values[static_cast<std::size_t>(q)])) shown.push_back(&m);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const TrendMember* a, const TrendMember* b) { return a->x < b->x; });
    for (const TrendMember* m : shown) {
      const double value = m->values[static_cast<std::size_t>(q)];
      joinX.push_back(m->x);
      joinY.push_back(value);
      const int kind = m->status == "poor fit" ? 1 : 0;
      x[kind].push_back(m->x);
      y[kind].push_back(value);
      ey[kind].push_back(m->errors[static_cast<std::size_t>(q)]);
    }
    auto frame = std::make_unique<TMultiGraph>();
    auto join = std::make_unique<TGraph>(static_cast<int>(joinX.size()), joinX.data(), joinY.data());
    join->SetLineColor(joinColor);
    frame->Add(join.get(), "L");
    graphs_.push_back(std::move(join));
    for (int kind = 0; kind < 2; ++kind) {
      if (x[kind].empty()) continue;
      auto points = std::make_unique<TGraphErrors>(static_cast<int>(x[kind].size()), x[kind].data(), y[kind].data(),
                                                   nullptr, ey[kind].data());
      points->SetMarkerStyle(kind == 0 ? fullMarker : openMarker);
      points->SetMarkerColor(pointColor);
      points->SetMarkerSize(kind == 0 ? 1.0 : 1.1);
      frame->Add(points.get(), "P");
      graphs_.push_back(std::move(points));
    }
    // Panels fill the columns from the top: the x axis is named under the lowest of each column.
    const int column = q / rows, row = q % rows;
    canvas_->cd(1 + row * columns + column);
    frame->Draw("AP");
    frame->GetXaxis()->SetRangeUser(first, last);
    const bool lowest = row == rows - 1 || q == panels - 1;
    const std::string xTitle = column == 0 && !note.empty() ? series.xTitle + "      " + note : series.xTitle;
    frame->GetXaxis()->SetTitle(lowest ? xTitle.c_str() : "");
    frame->GetYaxis()->SetTitle(series.quantities[static_cast<std::size_t>(q)].title().c_str());
    frame->GetYaxis()->CenterTitle();
    frames_.push_back(std::move(frame));
  }
  canvas_->Update();
}

}  // namespace kestor
