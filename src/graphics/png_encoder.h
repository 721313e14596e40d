// PNG files from rendered pictures: 8-bit RGB, one row filter for every row, deflated (igzip) in
// bands of rows side by side.
#pragma once

#include <string>

#include "threads/thread_budget.h"

class QImage;

// Plots are mostly flat background with thin lines: a fixed row filter keeps the files small at a
// fraction of the cost of trying every filter on every row. igzip's levels 1 and 2 choose their
// matches by where the deflate state lies in memory (so the same picture could give other bytes
// from run to run and thread to thread); level 3 and level 0 do not.
enum class PngFilter { None, Sub, Up, Adaptive };

struct PngSettings {
  PngFilter filter = PngFilter::Up;
  int level = 3;  // igzip level 0 ... 3
  kestor::ThreadBudget threads;  // the bands side by side on these (one thread by default)
};

// Each band of rows is filtered and deflated on its own (a dictionary of its own, ended on a byte
// boundary) and the bands are joined into one stream: the bytes depend on the picture and the
// settings only, never on how many threads encoded it.
constexpr int pngRowsPerBand = 32;

// The encoded file in `png`; false with a reason in `error`. Thread-safe: reads the image only, so
// a copy of a finished QImage can be encoded on any thread; the bands run on `settings.threads`.
bool encodePng(const QImage& image, const PngSettings& settings, std::string& png, std::string& error);
