#include "input/control_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "input/text_file.h"
#include "state/failure.h"

namespace kestor {
namespace {

// isspace is undefined for negative values other than EOF, which a plain char can hold for
// non-ASCII bytes; hence the cast.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

ControlReader::ControlReader(std::string fileName, std::string text)
    : fileName_(std::move(fileName)), text_(std::move(text)) {}

ControlReader ControlReader::open(const std::string& fileName, const std::string& role, bool pipeToo) {
  return ControlReader(fileName, readTextFile(fileName, role, pipeToo));
}

bool ControlReader::onlyBlanksLeft() const {
  for (std::size_t i = pos_; i < text_.size(); ++i) {
    if (!isBlank(text_[i])) return false;
  }
  return true;
}

bool ControlReader::atFieldEnd() const { return pos_ >= text_.size() || isBlank(text_[pos_]); }

bool ControlReader::restOfLineBlank() const {
  for (std::size_t i = pos_; i < text_.size() && text_[i] != '\n'; ++i) {
    if (!isBlank(text_[i])) return false;
  }
  return true;
}

// Line ends are counted here, so code that may pass a '\n' has to move through this method rather
// than change pos_ itself.
void ControlReader::advance(std::size_t count) {
  for (std::size_t i = 0; i < count && pos_ < text_.size(); ++i, ++pos_) {
    if (text_[pos_] == '\n') ++line_;
  }
}

void ControlReader::skipBlanks() {
  while (pos_ < text_.size() && isBlank(text_[pos_])) advance(1);
}

void ControlReader::skipLine() {
  while (pos_ < text_.size()) {
    // Looked at before advancing, because afterwards pos_ is already on the next character. A last
    // line without a line end just stops at the end of the text.
    const bool lineEnd = text_[pos_] == '\n';
    advance(1);
    if (lineEnd) return;
  }
}

void ControlReader::skipHeaderLine(const std::string& what) {
  if (atEnd()) failExpected(what);
  skipLine();
}

void ControlReader::fail(const std::string& message) const { failAtLine(line_, message); }

void ControlReader::failAtLine(int line, const std::string& message) const {
  throw Failure(fileName_ + ":" + std::to_string(line) + ": " + message);
}

void ControlReader::failExpected(const std::string& what) const {
  // Show the next word, also when the read stopped at a blank (as a missing ',' does); the line is
  // the one that word stands on.
  std::size_t start = pos_;
  // Works on copies of the position and line, which leaves the reader unmoved. For "12 ,3" the
  // read stops at the blank after 12, and the message shows ',3'.
  int line = line_;
  while (start < text_.size() && isBlank(text_[start])) {
    if (text_[start] == '\n') ++line;
    ++start;
  }
  std::size_t end = start;
  while (end < text_.size() && !isBlank(text_[end]) && end - start < 40) ++end;
  const std::string where = fileName_ + ":" + std::to_string(line) + ": ";
  if (end == start) throw Failure(where + "expected " + what + ", found end of file");
  throw Failure(where + "expected " + what + ", found '" + text_.substr(start, end - start) + "'");
}

long ControlReader::readLong(const std::string& what) {
  skipBlanks();
  if (atEnd()) failExpected(what);
  const char* start = text_.c_str() + pos_;
  // An optional sign and at least one digit, as "%d" reads a number.
  const char* p = start;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) failExpected(what);
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  // "1e3" or "12.5" is no integer: reading its leading digits alone would take a wrong value. Any
  // other text right after the digits ("128channels") is the record's comment, as scanf reads it.
  if (errno == ERANGE || *end == '.' || *end == 'e' || *end == 'E') {
    failExpected(what);
  }
  advance(static_cast<std::size_t>(end - start));
  return value;
}

int ControlReader::readInt(const std::string& what) {
  const std::size_t before = pos_;
  const int lineBefore = line_;
  const long value = readLong(what);
  if (value < INT_MIN || value > INT_MAX) {
    // readLong has already moved past the number. Where long has 64 bits, 3000000000 gets this
    // far, and without going back the message would show the word after it.
    pos_ = before;
    line_ = lineBefore;
    skipBlanks();
    failExpected(what);
  }
  return static_cast<int>(value);
}

double ControlReader::readDouble(const std::string& what) {
  skipBlanks();
  if (atEnd()) failExpected(what);
  const char* start = text_.c_str() + pos_;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // "nan", "inf" and numbers beyond the range of a double are no values to fit with.
  if (end == start || !std::isfinite(value)) failExpected(what);
  advance(static_cast<std::size_t>(end - start));
  return value;
}

std::string ControlReader::readWord(const std::string& what) {
  skipBlanks();
  if (atEnd()) failExpected(what);
  // Raising pos_ without advance is enough: a word holds no blanks, so no line end is passed.
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
  return text_.substr(start, pos_ - start);
}

void ControlReader::expectChar(char c, const std::string& what) {
  if (atEnd() || text_[pos_] != c) failExpected(what);
  advance(1);
}

std::pair<int, int> ControlReader::readIntPair(const std::string& what) {
  const int first = readInt(what);
  expectChar(',', what);
  // Blanks are allowed after the comma but not before it: "12, 3" is read, "12 ,3" is refused.
  const int second = readInt(what);
  return {first, second};
}

}  // namespace kestor
