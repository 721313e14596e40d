/*
 * Sets a linear estimate of the run's memory against the tightest limit that can be found, and
 * throws when the estimate is larger. The helpers that look up a limit return 0 for "not known",
 * so a source that cannot be read drops out instead of counting as no memory at all. When every
 * source drops out, the run goes ahead unchecked.
 */
#include "app/memory_estimate.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "state/failure.h"

namespace kestor {
namespace {

// Measured on previews of 100 and 400 spectra of 41 channels (maximum resident size): the program
// itself, and per spectrum its three canvases and the pictures painted from them.
constexpr unsigned long long baseBytes = 64ULL << 20;
constexpr unsigned long long bytesPerSpectrum = 160ULL << 10;
// The arrays of one channel (counts, model, weights, residuals, components).
constexpr unsigned long long bytesPerChannel = 96;

// Takes the soft limit, the one the system enforces; an unlimited resource gives 0 like a failed
// query.
unsigned long long limitOf(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return limit.rlim_cur;
}

// A file that does not exist fails the extraction too and so also counts as no limit.
unsigned long long controlGroupLimit() {
  std::ifstream file("/sys/fs/cgroup/memory.max");
  unsigned long long bytes = 0;
  return file >> bytes ? bytes : 0;  // "max" reads as no number
}

unsigned long long systemFree() {
  std::ifstream file("/proc/meminfo");
  std::string line;
  unsigned long long free = 0;
  bool known = false;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key;
    unsigned long long kilobytes = 0;
    fields >> key >> kilobytes;
    if (key == "MemAvailable:" || key == "SwapFree:") {
      // The file gives its figures in kB; the shift by 10 turns them into bytes.
      free += kilobytes << 10;
      known = true;
    }
  }
  return known ? free : 0;
}

// Rounds up, so that a need just over a limit is not printed as equal to it: 1 byte gives "1 MB".
std::string megabytes(unsigned long long bytes) { return std::to_string((bytes + (1ULL << 20) - 1) >> 20) + " MB"; }

}  // namespace

// For 100 spectra of 41 channels: 67108864 + 100 * 163840 + 4100 * 96 = 83886464 bytes, printed as
// 81 MB. Negative counts are taken as 0, since the cast to unsigned would make them enormous.
unsigned long long estimatedRunBytes(long long spectra, long long channels) {
  const auto count = static_cast<unsigned long long>(std::max(0LL, spectra));
  const auto values = count * static_cast<unsigned long long>(std::max(0LL, channels));
  return baseBytes + count * bytesPerSpectrum + values * bytesPerChannel;
}

unsigned long long usableMemoryBytes() {
  unsigned long long usable = 0;
  for (const unsigned long long limit : {limitOf(RLIMIT_AS), limitOf(RLIMIT_DATA), controlGroupLimit(), systemFree()}) {
    // Here `usable == 0` means that no limit has been taken yet, so the first known one is
    // accepted whatever its size.
    if (limit > 0 && (usable == 0 || limit < usable)) usable = limit;
  }
  return usable;
}

void checkRunFitsInMemory(const SpectrumSectionDefinition& spectra) {
  const unsigned long long needed = estimatedRunBytes(spectra.spectrumCount, spectra.channelCount);
  const unsigned long long usable = usableMemoryBytes();
  if (usable == 0 || needed <= usable) return;
  throw Failure("the run needs about " + megabytes(needed) + " (" + std::to_string(spectra.spectrumCount) +
                " spectra of " + std::to_string(spectra.channelCount) + " channels: about " +
                std::to_string(bytesPerSpectrum >> 10) + " kB per spectrum for its canvases and pictures, " +
                std::to_string(bytesPerChannel) + " bytes per channel), more than the " + megabytes(usable) +
                " it may use");
}

}  // namespace kestor
