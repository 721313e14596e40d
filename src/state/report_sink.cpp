/*
 * Formats printf-style text for the console, results and continuation files, or into a string.
 * Each sink method hands its arguments to one helper, which skips a file that is null, so text for
 * an unopened file is dropped silently.
 */
#include "state/report_sink.h"

#include <cstdarg>

namespace kestor {
namespace {

void write(std::FILE* file, const char* format, va_list args) {
  if (file) std::vfprintf(file, format, args);
}

}  // namespace

void ReportSink::both(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Formatting uses up a va_list, so the second file needs its own copy.
  va_copy(copy, args);
  write(console, format, args);
  write(results, format, copy);
  va_end(copy);
  va_end(args);
}

void ReportSink::consoleOnly(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(console, format, args);
  va_end(args);
}

void ReportSink::resultsOnly(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(results, format, args);
  va_end(args);
}

void ReportSink::cont(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(continuation, format, args);
  va_end(args);
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures; an error or empty text gives an empty string.
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // The extra byte is for the terminating null, which lands on the string's own terminator.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

}  // namespace kestor
