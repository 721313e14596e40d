#include "input/spectrum_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <system_error>

#include "input/text_file.h"
#include "state/failure.h"
#include "state/run_control.h"

namespace kestor {
namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The values of a spectrum file, word by word; blanks and line ends (LF or CRLF) separate them
// alike, so the file's line structure does not matter.
class ValueScanner {
 public:
  // Scanning starts at `start`, which lies on line `line`.
  ValueScanner(const std::string& fileName, const std::string& text, std::size_t start, int line)
      : fileName_(fileName), text_(text), pos_(start), line_(line) {}

  // False at the end of the file.
  bool next() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    word_ = std::string_view(text_).substr(start, pos_ - start);
    return true;
  }

  // `field` and `channel` name the value in a message; no text is built unless it is needed.
  long long integer(const char* field, int channel) const {
    const std::string_view digits = withoutPlus(word_);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      fail(expected(field, channel) + " (an integer)");
    }
    return value;
  }

  double real(const char* field, int channel) const {
    const std::string_view digits = withoutPlus(word_);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      fail(expected(field, channel) + " (a number)");
    }
    return value;
  }

  static std::string expected(const char* field, int channel) {
    return std::string("expected ") + field + " of channel " + std::to_string(channel);
  }

  [[noreturn]] void fail(const std::string& expected) const {
    const std::string_view shown = word_.substr(0, 40);
    throw Failure(fileName_ + ":" + std::to_string(line_) + ": " + expected +
                  ", found '" + std::string(shown) + "'");
  }

 private:
  // from_chars takes a leading '-' but no '+'; a '+' may lead a number that is not itself signed.
  static std::string_view withoutPlus(std::string_view word) {
    if (word.size() > 1 && word.front() == '+' && word[1] != '-' && word[1] != '+') {
      word.remove_prefix(1);
    }
    return word;
  }

  const std::string& fileName_;
  const std::string& text_;
  std::size_t pos_;
  int line_;
  std::string_view word_;
};

// The header of a spectrum file: before the first value, lines starting with '#' and one line of
// column names holding no digit (blank lines are only blanks between values).
struct Header {
  std::size_t valuesStart = 0;
  int valuesLine = 1;
  int skippedLines = 0;
};

Header findHeader(const std::string& text) {
  Header header;
  bool columnNames = false;
  int lineNumber = 1;
  for (std::size_t pos = 0; pos < text.size(); ++lineNumber) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r\v\f");
    if (first == std::string_view::npos) continue;  // blank: the scanner passes it again if values follow
    const bool noDigit = std::none_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (line[first] != '#' && !(noDigit && !columnNames)) break;
    columnNames = columnNames || line[first] != '#';
    ++header.skippedLines;
    header.valuesStart = std::min(pos, text.size());
    header.valuesLine = lineNumber + 1;
  }
  return header;
}

int countInRange(const ValueScanner& scanner, long long value, int channel) {
  if (value < INT_MIN || value > INT_MAX) {
    scanner.fail(ValueScanner::expected("count", channel) + " within the integer range");
  }
  return static_cast<int>(value);
}

// Channel j of a spectrum whose statistics were reset: one way for a file and for counts given in memory.
void storeCount(SpectrumData& spectrum, int j, int count, double calibration) {
  const std::size_t k = static_cast<std::size_t>(j);
  spectrum.channelIndex[k] = j;
  spectrum.channelTime[k] = channelCentreTime(calibration, j);
  spectrum.counts[k] = count;
  if (count > spectrum.maxCount) {  // strict: the first of equal maxima wins
    spectrum.maxCount = count;
    spectrum.maxChannel = j;
  }
  spectrum.logCounts[k] = count > 0 ? std::log10(static_cast<double>(count)) : 1.0;
  spectrum.totalCounts += count;
}

void resetStatistics(SpectrumData& spectrum) {
  spectrum.totalCounts = 0.0;
  spectrum.maxCount = 0;
  // A spectrum without any positive count keeps its maximum in channel 0 (with maxCount 0),
  // whatever an earlier sequence member found.
  spectrum.maxChannel = 0;
}

}  // namespace

int parseSpectrum(SpectrumSet& spectra, int s, const std::string& fileName, const std::string& text) {
  SpectrumData& spectrum = spectra.spectra[static_cast<std::size_t>(s)];
  const int channels = spectra.channelCount;
  const double calibration = spectra.calibration;
  const Header header = findHeader(text);
  ValueScanner scanner(fileName, text, header.valuesStart, header.valuesLine);

  resetStatistics(spectrum);

  auto tooShort = [&](int channel) {
    throw Failure("spectrum file '" + fileName + "' holds " + std::to_string(channel) +
                  " counts, the control file gives " + std::to_string(channels) + " channels");
  };

  for (int j = 0; j < channels; ++j) {
    int count = 0;
    if (spectra.spectrumLayout == 1) {
      // time or channel value (discarded), integer count
      if (!scanner.next()) tooShort(j);
      scanner.real("time", j);
      if (!scanner.next()) tooShort(j);
      count = countInRange(scanner, scanner.integer("count", j), j);
    } else if (spectra.spectrumLayout == 2) {
      // channel number and time (both discarded), count as a floating value truncated to an integer
      if (!scanner.next()) tooShort(j);
      scanner.integer("channel number", j);
      if (!scanner.next()) tooShort(j);
      scanner.real("time", j);
      if (!scanner.next()) tooShort(j);
      const double value = std::trunc(scanner.real("count", j));
      if (!(value >= INT_MIN && value <= INT_MAX)) {
        scanner.fail(ValueScanner::expected("count", j) + " within the integer range");
      }
      count = static_cast<int>(value);
    } else {
      if (!scanner.next()) tooShort(j);
      count = countInRange(scanner, scanner.integer("count", j), j);
    }

    storeCount(spectrum, j, count, calibration);
  }
  return header.skippedLines;
}

void printSpectrumStatistics(const SpectrumSet& spectra, int s, ReportSink& out) {
  const SpectrumData& spectrum = spectra.spectra[static_cast<std::size_t>(s)];
  out.both("\n");
  out.both("Spectrum %s: \n", spectra.spectrumNames[static_cast<std::size_t>(s)].c_str());
  out.both("fitted range (channels): %d - %d\n", spectrum.fitFirst, spectrum.fitLast);
  out.both("total statistics: %f \n", spectrum.totalCounts);
  out.both("maximum %d in channel %d\n", spectrum.maxCount, spectrum.maxChannel);
}

void readSpectra(SpectrumSet& spectra, ReportSink& out, const std::string& folder) {
  for (int s = 0; s < spectra.spectrumCount; ++s) {
    const std::string& name = spectra.spectrumNames[static_cast<std::size_t>(s)];
    out.consoleOnly("%s\n", name.c_str());
    std::string text;
    try {
      text = readTextFile(inputPath(folder, name), "spectrum");
    } catch (const Failure& failure) {
      // The control file's line that names the spectrum is where the fix goes.
      const std::size_t index = static_cast<std::size_t>(s);
      if (index >= spectra.spectrumNameSources.size() || spectra.spectrumNameSources[index].empty()) throw;
      throw Failure(spectra.spectrumNameSources[index] + ": " + failure.what(), failure.exitStatus());
    }
    const int headerLines = parseSpectrum(spectra, s, name, text);
    if (headerLines > 0) {
      out.consoleOnly("%s: %d header line%s skipped\n", name.c_str(), headerLines, headerLines == 1 ? "" : "s");
    }
    printSpectrumStatistics(spectra, s, out);
  }
  out.both("\n");
}

void takeSpectra(SpectrumSet& state, ReportSink& out, const std::vector<std::vector<int>>& counts) {
  if (counts.size() != static_cast<std::size_t>(state.spectrumCount)) {
    throw Failure(formatText("%zu spectra given, the control file names %d", counts.size(), state.spectrumCount));
  }
  for (int s = 0; s < state.spectrumCount; ++s) {
    const std::vector<int>& given = counts[static_cast<std::size_t>(s)];
    if (given.size() < static_cast<std::size_t>(state.channelCount)) {
      throw Failure(formatText("spectrum %d holds %zu counts, the control file gives %d channels", s + 1,
                               given.size(), state.channelCount));
    }
  }
  for (int s = 0; s < state.spectrumCount; ++s) {
    out.consoleOnly("%s\n", state.spectrumNames[static_cast<std::size_t>(s)].c_str());
    SpectrumData& spectrum = state.spectra[static_cast<std::size_t>(s)];
    resetStatistics(spectrum);
    const std::vector<int>& given = counts[static_cast<std::size_t>(s)];
    for (int j = 0; j < state.channelCount; ++j) {
      storeCount(spectrum, j, given[static_cast<std::size_t>(j)], state.calibration);
    }
    printSpectrumStatistics(state, s, out);
  }
  out.both("\n");
}

}  // namespace kestor
