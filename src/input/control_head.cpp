/*
 * Reads the spectrum section in two calls that share one reader and one FitState: the head first,
 * then the geometry, which needs the spectrum count and continues at the read position the head
 * left behind. Values are checked before they are stored, and a bad one ends the read with a
 * Failure that names its line. Accepted values are echoed as they are read, and the lines sent
 * through out.cont repeat the record order, so that output can be read as a control file again.
 */
#include "input/control_head.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "state/failure.h"

namespace kestor {
namespace {

// The test of the first character keeps out names such as "inf" or "nan", which strtod would
// accept as numbers. The whole word must then be used up: "1024" and "1e3" are numbers, "22na.dat"
// is a name.
bool isNumber(const std::string& word) {
  if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '+' ||
                        word[0] == '-' || word[0] == '.')) {
    return false;
  }
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0';
}

}  // namespace

void readControlHead(FitState& state, ControlReader& reader) {
  ReportSink& out = state.out;
  // Stands in for the header line that skipHeaderLine discards when the continuation file is read
  // as a control file.
  out.cont("#spectrum\n");
  out.resultsOnly("****************** kestor initial ******************\n");
  out.resultsOnly("\n");

  reader.skipHeaderLine("the header line of the spectrum section");
  const auto [count, layout] = reader.readIntPair("number of spectra, type of spectra (\"N,layout\")");
  // Taken before skipLine, which moves the reader to the next line; a later message would
  // otherwise name the wrong one.
  const int lineOfCounts = reader.line();
  reader.skipLine();
  if (count < 1) {
    reader.failAtLine(lineOfCounts,
                  "the number of spectra must be at least 1, found " + std::to_string(count));
  }
  // The count is at least 1 from here on, since failAtLine never returns; the geometry divides by
  // it.
  state.spectrumCount = count;
  state.spectrumLayout = layout;
  out.both("number of spectra: %d\n", count);
  if (layout == 1) {
    out.both("type of spectra: %d > xy format\n", layout);
  } else if (layout == 2) {
    out.both("type of spectra: %d > 3-column format\n", layout);
  } else {
    // Every layout other than 1 and 2 is accepted and means one count per channel, matching the
    // last branch of parseSpectrum.
    out.both("type of spectra: %d > 1 column format\n", layout);
  }
  out.cont("%d,%d !number of spectra, type of spectra\n", count, layout);

  // The names are words anywhere on one or several lines; the rest of the last line stays for
  // the channel count.
  state.spectrumNames.clear();
  for (int s = 0; s < count; ++s) {
    const int lineBefore = reader.line();
    const std::string what = "name of spectrum " + std::to_string(s + 1);
    state.spectrumNames.push_back(reader.readWord(what));
    // A number where a name belongs is the channel count after too few names: the names' line is
    // what needs the fix.
    if (isNumber(state.spectrumNames.back())) {
      reader.failAtLine(s == 0 ? reader.line() : lineBefore,
                        "expected " + what + ", found the number '" + state.spectrumNames.back() + "'");
    }
    out.both("PL spectrum %d: %s\n", s + 1, state.spectrumNames.back().c_str());
    out.cont("%s\n", state.spectrumNames.back().c_str());
  }
}

// The pointers refer to the vectors inside `state`, so they stay valid when those are resized, but
// not beyond the life of `state`. Listing the vectors once here lets allocation and other users
// work on the same set.
std::array<std::vector<double>*, 6> perSpectrumModelValues(FitState& state) {
  return {&state.bcg, &state.t0, &state.invFraction, &state.netArea, &state.modelValue,
          &state.partialValue};
}

void allocateSpectrumArrays(FitState& state) {
  const std::size_t n = static_cast<std::size_t>(state.spectrumCount);
  const std::size_t channels = static_cast<std::size_t>(state.channelCount);
  // Replaces every SpectrumData, fitted ranges included, so it has to run after both counts are
  // set and before any range is stored.
  state.spectra.assign(n, SpectrumData{});
  for (SpectrumData& spectrum : state.spectra) {
    for (std::vector<double>* array :
         {&spectrum.channelIndex, &spectrum.channelTime, &spectrum.counts, &spectrum.logCounts,
          &spectrum.fitCurve, &spectrum.logFitCurve, &spectrum.residuals, &spectrum.fitChannels}) {
      array->assign(channels, 0.0);
    }
  }
  for (std::vector<double>* perSpectrum : perSpectrumModelValues(state)) perSpectrum->assign(n, 0.0);
}

void readSpectrumGeometry(FitState& state, ControlReader& reader) {
  ReportSink& out = state.out;
  // readInt passes over blanks and line ends, so the count may follow the last name on its line or
  // stand on a later one.
  const int channels = reader.readInt("total number of channels");
  const int lineOfChannels = reader.line();
  reader.skipLine();
  // The fitted range needs a channel before and after it (the chi-square starts one channel
  // before the range, the curves end one channel after it), so two channels are the least.
  if (channels < 2 ||
      static_cast<std::size_t>(channels) * static_cast<std::size_t>(state.spectrumCount) >
          maxChannelValues) {
    // The limit in the message is the shared budget divided by the spectra: 4194304 values for 4
    // spectra allow 1048576 channels each.
    reader.failAtLine(lineOfChannels,
                  "the number of channels must lie between 2 and " +
                  std::to_string(maxChannelValues / static_cast<std::size_t>(state.spectrumCount)) +
                  " for " + std::to_string(state.spectrumCount) + " spectra, found " +
                  std::to_string(channels));
  }
  state.channelCount = channels;
  out.both("\n");
  out.both("total number of channels: %d\n", channels);
  out.cont("%d\n", channels);

  out.consoleOnly("Allocation of arrays .....");
  try {
    allocateSpectrumArrays(state);
  } catch (const std::bad_alloc&) {
    // Reported at the channel count's line because the arrays' size follows from that record.
    reader.failAtLine(lineOfChannels, "out of memory while allocating the arrays of " +
                                          std::to_string(state.spectrumCount) + " spectra of " +
                                          std::to_string(channels) + " channels");
  }
  out.consoleOnly(".... OK\n");

  for (int s = 0; s < state.spectrumCount; ++s) {
    const auto [first, last] =
        reader.readIntPair("fitted range of spectrum " + std::to_string(s + 1) + " (\"first,last\")");
    const int lineOfRange = reader.line();
    reader.skipLine();
    // The chi-square starts at channel first-1 and the curves reach channel last.
    if (first < 1 || first > channels - 1 || last < 1 || last > channels - 1) {
      reader.failAtLine(lineOfRange,
                    "fitted range " + std::to_string(first) + "," + std::to_string(last) +
                    " of spectrum " + std::to_string(s + 1) + " must lie within channels 1 .. " +
                    std::to_string(channels - 1));
    }
    // Equal ends pass, so a range of a single channel is allowed.
    if (last < first) {
      reader.failAtLine(lineOfRange,
                    "fitted range " + std::to_string(first) + "," + std::to_string(last) +
                    " of spectrum " + std::to_string(s + 1) + " ends before it begins");
    }
    // Stored only now, since the allocation above has just reset the spectra.
    state.spectra[static_cast<std::size_t>(s)].fitFirst = first;
    state.spectra[static_cast<std::size_t>(s)].fitLast = last;
    out.cont("%d,%d\n", first, last);
  }

  reader.skipHeaderLine("the header line before the calibration");
  out.cont("#calibration (ns)\n");
  const double calibration = reader.readDouble("calibration in ns per channel");
  const int lineOfCalibration = reader.line();
  reader.skipLine();
  // Zero is refused along with negative values: parseSpectrum multiplies the channel number by the
  // calibration, and all channels would get the same time.
  if (!std::isfinite(calibration) || calibration <= 0.0) {
    reader.failAtLine(lineOfCalibration,
                  "the calibration must be a positive number of ns per channel, found " +
                  formatText("%g", calibration));
  }
  state.calibration = calibration;
  out.both("calibration: %10.8lf ns per channel\n", calibration);
  out.cont("%10.8lf\n", calibration);
}

}  // namespace kestor
