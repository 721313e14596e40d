/*
 * Counts values into equal bins kept in one vector, with the out-of-range counts at its two ends.
 * The constructor repairs bad bin counts and ranges, so Fill can divide by the bin width.
 */
#include "graphics/TH1F.h"

#include <algorithm>
#include <cmath>

#include "graphics/TCanvas.h"

TH1F::TH1F(const char* name, const char* title, int nbins, double xlow, double xup)
    : name_(name ? name : ""),
      title_(title ? title : ""),
      nbins_(std::max(nbins, 1)),
      xlow_(xlow),
      xup_(xup > xlow ? xup : xlow + 1.0),
      content_(nbins_ + 2, 0.0) {}

int TH1F::Fill(double x) {
  int bin;
  if (x < xlow_) {
    bin = 0;
  } else if (!(x < xup_)) {
    bin = nbins_ + 1;
  } else {
    // Rounding can lift a value just below xup_ to a quotient of nbins_, and min keeps it in the
    // last bin. With 10 bins over [0, 5), 1.2 gives 1 + floor(2.4) = bin 3.
    bin = std::min(1 + static_cast<int>(std::floor((x - xlow_) / binWidth())), nbins_);
  }
  content_[bin] += 1.0;
  entries_ += 1.0;
  return bin;
}

void TH1F::Reset() {
  std::fill(content_.begin(), content_.end(), 0.0);
  entries_ = 0.0;
}

double TH1F::GetBinContent(int bin) const {
  if (bin < 0 || bin > nbins_ + 1) return 0.0;
  return content_[bin];
}

double TH1F::GetMaximum() const { return *std::max_element(content_.begin() + 1, content_.end() - 1); }

void TH1F::Draw(const char* option) { TCanvas::DrawInCurrentPad(this, option); }
