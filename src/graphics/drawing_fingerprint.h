// A digest of everything a pad's drawing shows, so a picture painted for one file can be reused for the
// next file only while the graphs, histograms, axes and boxes it was painted from are unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/TCanvas.h"

std::uint64_t drawingFingerprint(const std::vector<TCanvas::Primitive>& drawn);
