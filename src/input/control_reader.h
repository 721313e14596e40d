// Formatted, strictly sequential reading of a control file held in memory.
//
// The file is read completely when it is opened, so a run may write its continuation file over the
// very control file it reads. Reads follow scanf's rules ("%d" and "%lf" pass over blanks and line
// ends; a literal ',' does not), but a field that cannot be read is an error naming the file, the
// line and what was expected.
#pragma once

#include <string>
#include <utility>

namespace kestor {

class ControlReader {
 public:
  ControlReader(std::string fileName, std::string text);
  // Throws Failure("cannot open <role> file '<name>': <reason>").
  static ControlReader open(const std::string& fileName, const std::string& role = "control", bool pipeToo = false);

  const std::string& fileName() const { return fileName_; }
  const std::string& text() const { return text_; }
  int line() const { return line_; }  // 1-based line of the read position
  bool atEnd() const { return pos_ >= text_.size(); }
  // True when only blanks and line ends are left.
  bool onlyBlanksLeft() const;
  // True when the rest of the current line holds only blanks.
  bool restOfLineBlank() const;
  // True at the end of the file or before a blank: the field just read is not glued to more text.
  bool atFieldEnd() const;

  // Discards characters up to and including the next line end (or to the end of the file).
  void skipLine();
  // A whole line that is skipped unread; at the end of the file it is an error.
  void skipHeaderLine(const std::string& what);

  int readInt(const std::string& what);
  long readLong(const std::string& what);
  double readDouble(const std::string& what);
  std::string readWord(const std::string& what);
  // A literal character right at the read position (no blanks passed over), as in "%d,%d".
  void expectChar(char c, const std::string& what);
  // "%d,%d"
  std::pair<int, int> readIntPair(const std::string& what);

  // Throws Failure("<file>:<line>: <message>") at the current position.
  [[noreturn]] void fail(const std::string& message) const;
  // The same for an earlier line, such as a record already skipped to its end.
  [[noreturn]] void failAtLine(int line, const std::string& message) const;
  // Throws "expected <what>, found '<next word>'" (or "found end of file").
  [[noreturn]] void failExpected(const std::string& what) const;

 private:
  void skipBlanks();
  void advance(std::size_t count);

  std::string fileName_;
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace kestor
