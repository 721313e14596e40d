// The command line: upper case, the command words, then the numbers, as MINUIT reads them.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "minuit/command_tables.h"

namespace kestor::minuit {

// Turns a text line into a command word and numbers for executeCommand. The line is upper-cased
// and cut into fields; leading words form the command, and from the first numeric field on
// everything is read as a number. A blank line and the PAR, SET TIT and SET COV forms return 1, 5,
// 7 and 8 without running a command.
std::string upperCase(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

int executeLine(Core& c, const std::string& text) {
  std::string line = upperCase(text);
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) {
    c.out.line(" BLANK COMMAND IGNORED.");
    return 1;
  }
  line = line.substr(first);
  if (line.compare(0, 3, "PAR") == 0) return 5;
  if (line.compare(0, 7, "SET TIT") == 0) return 7;
  if (line.compare(0, 7, "SET COV") == 0) return 8;

  // Fields are separated by blanks and/or one comma; an empty field between commas reads as 0.
  std::vector<std::string> fields;
  size_t pos = 0;
  // "MINOS 500,,3" gives the fields MINOS, 500, an empty one and 3.
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos < line.size() && line[pos] == ',') ++pos;
  }
  auto numeric = [](const std::string& f) {
    // The first character alone decides.
    return f.empty() || std::string("1234567890-.+").find(f[0]) != std::string::npos;
  };
  std::string command;
  std::vector<double> numbers;
  bool inNumbers = false;
  for (const std::string& f : fields) {
    if (!inNumbers && !numeric(f)) {
      std::string word = f;
      if (word.size() > 19) {
        c.out.line(" MINUIT WARNING: INPUT WORD %s TRUNCATED", word.c_str());
        word = word.substr(0, 19);
      }
      // The command holds 20 characters with its blanks; a word that does not fit is left out.
      if (command.size() + word.size() + 1 <= 20) command += word + " ";
      continue;
    }
    inNumbers = true;
    if (static_cast<int>(numbers.size()) >= c.table.maxInternal) break;
    // A word after the first number reads as 0.
    numbers.push_back(f.empty() ? 0.0 : std::strtod(f.c_str(), nullptr));
  }
  return executeCommand(c, command, numbers.data(), static_cast<int>(numbers.size()));
}

}  // namespace kestor::minuit
