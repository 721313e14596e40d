// PNG files from rendered pictures, through libspng: 8-bit RGB, one row filter for every row.
#pragma once

#include <string>

class QImage;

// Plots are mostly flat background with thin lines: a fixed row filter and a fast deflate level
// keep the files small at a fraction of the cost of trying every filter on every row.
enum class PngFilter { None, Sub, Up, Adaptive };

struct PngSettings {
  PngFilter filter = PngFilter::Up;
  int level = 2;  // zlib level 0 ... 9
};

// The encoded file in `png`; false with a reason in `error` if libspng refused the picture.
// Thread-safe: reads the image only, so a copy of a finished QImage can be encoded on any thread.
bool encodePng(const QImage& image, const PngSettings& settings, std::string& png, std::string& error);
