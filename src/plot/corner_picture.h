// The corner picture of a posterior: each free parameter's histogram on the diagonal, below it the
// two-dimensional density of every pair with the contours holding 68 % and 95 % of the samples, the
// report names on the axes, the median and 68 % interval, and the MINOS interval where MINOS ran.
#pragma once

#include <string>

#include "output/posterior_summary.h"

namespace kestor {

struct CornerFiles {
  std::string png, pdf;  // the files' bytes
  std::string error;     // empty when both were made
};

// `posterior` must still hold its samples. The same bytes on every run but for the PDF's date.
CornerFiles cornerPicture(const PosteriorSummary& posterior);

// Side of the square picture in pixels for `parameters` free parameters.
int cornerSize(int parameters);

}  // namespace kestor
