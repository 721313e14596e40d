// Where the program's text goes: the console, the results file and the continuation file.
// Nearly every message goes to the console and the results file at once with the same text.
#pragma once

#include <cstdio>
#include <string>

namespace kestor {

#define KESTOR_PRINTF(fmt_index) __attribute__((format(printf, fmt_index, fmt_index + 1)))

class ReportSink {
 public:
  std::FILE* console = stdout;
  std::FILE* results = nullptr;
  std::FILE* continuation = nullptr;

  // Console and results file.
  void both(const char* format, ...) KESTOR_PRINTF(2);
  void consoleOnly(const char* format, ...) KESTOR_PRINTF(2);
  void resultsOnly(const char* format, ...) KESTOR_PRINTF(2);
  void cont(const char* format, ...) KESTOR_PRINTF(2);
};

// printf into a std::string.
std::string formatText(const char* format, ...) KESTOR_PRINTF(1);

}  // namespace kestor
