/*
 * Turns a parsed definition into an edited one by way of its text. The line numbers kept in the
 * parsed value lead back to the text lines to replace or cut, and the joined text goes through
 * parseDefinition to become a new value. Parameters are reached by address: parameterEntries
 * builds the address list, findParameter searches it by name, and withParameterValues takes the
 * address found. An address holds an index into groups(), so it belongs to the definition it was
 * made from.
 */
#include "input/definition_edit.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "state/failure.h"
#include "state/report_sink.h"

namespace kestor {
namespace {

// The text as lines, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // The last line may lack a line end; it then runs to the end of the text, so joining the lines
    // gives back the text unchanged.
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The shortest text that reads back as the same double.
std::string number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The line end of a line as it stands ("\r\n", "\n" or none at the end of the file).
std::string lineEnd(const std::string& line) {
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
  return !line.empty() && line.back() == '\n' ? "\n" : "";
}

// The mode comes separately because splitting a shared line writes -1 in place of the line's own
// mode. A line without a line end gets one, or copies written in a row would run together.
std::string parameterText(const ParameterLine& line, int mode, const std::string& end) {
  return std::to_string(line.number) + " " + line.name + " " + number(line.value) + " " + number(line.step) + " " +
         number(line.lower) + " " + number(line.upper) + " " + std::to_string(mode) + (end.empty() ? "\n" : end);
}

const GroupDefinition& groupAt(const Definition& definition, int group) {
  const std::vector<const GroupDefinition*> groups = definition.groups();
  if (group < 0 || group >= static_cast<int>(groups.size())) throw Failure("no parameter group " + std::to_string(group));
  return *groups[static_cast<std::size_t>(group)];
}

// Keeps commandsRead, so a definition made without its commands is read again without them.
Definition reparsed(const Definition& definition, const std::string& text) {
  return parseDefinition(definition.fileName, text, definition.commandsRead);
}

}  // namespace

std::vector<ParameterEntry> parameterEntries(const Definition& definition) {
  std::vector<ParameterEntry> entries;
  const std::vector<const GroupDefinition*> groups = definition.groups();
  const int n = definition.spectra.spectrumCount;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const GroupDefinition& group = *groups[g];
    const int k = static_cast<int>(g);
    // With two spectra, a group T0 of mode 0 gives T0 (spectrum -1), T0(1) (spectrum 0) and T0(2)
    // (spectrum 1); mode -1 gives the last two, and mode 1 or above gives T0 alone.
    if (group.mode() != -1) entries.push_back({group.name, group.lines.front().name, {k, -1}});
    if (group.mode() >= 1) continue;
    for (int s = 0; s < n; ++s) {
      const ParameterLine& line = group.lines[group.mode() == -1 ? static_cast<std::size_t>(s) : 0];
      entries.push_back({formatText("%s(%d)", group.name.c_str(), s + 1), line.name, {k, s}});
    }
  }
  return entries;
}

ParameterAddress findParameter(const Definition& definition, const std::string& name) {
  const std::vector<ParameterEntry> entries = parameterEntries(definition);
  for (const ParameterEntry& entry : entries) {
    if (entry.name == name) return entry.address;
  }
  // The written name names a line; "written(s)" the spectrum's parameter, as the minimiser names it.
  std::vector<const ParameterEntry*> matches;
  for (const ParameterEntry& entry : entries) {
    const bool perSpectrum = entry.address.spectrum >= 0;
    const std::string minimiserName =
        perSpectrum ? formatText("%s(%d)", entry.writtenName.c_str(), entry.address.spectrum + 1) : entry.writtenName;
    // The spectrum entries of a shared line all carry its written name. If they matched the bare
    // name too, one line shared by two spectra would give three matches and count as ambiguous;
    // they answer to "written(s)" instead.
    const bool lineOfItsOwn = !perSpectrum || groupAt(definition, entry.address.group).mode() == -1;
    if (minimiserName == name || (lineOfItsOwn && entry.writtenName == name)) matches.push_back(&entry);
  }
  if (matches.size() == 1) return matches.front()->address;
  if (matches.empty()) {
    std::string names;
    for (const ParameterEntry& entry : entries) names += (names.empty() ? "" : ", ") + entry.name;
    throw Failure("no parameter '" + name + "' (the parameters: " + names + ")");
  }
  std::string names;
  for (const ParameterEntry* entry : matches) names += (names.empty() ? "" : ", ") + entry->name;
  throw Failure("the name '" + name + "' is written on more than one line: " + names);
}

const ParameterLine& parameterLineAt(const Definition& definition, const ParameterAddress& address) {
  const GroupDefinition& group = groupAt(definition, address.group);
  // A negative spectrum means the common parameter and passes here; it is refused below where the
  // group has no common line.
  if (address.spectrum >= definition.spectra.spectrumCount) {
    throw Failure(formatText("no spectrum %d: the control file names %d", address.spectrum + 1,
                             definition.spectra.spectrumCount));
  }
  if (group.mode() == -1) {
    if (address.spectrum < 0) throw Failure("group " + group.name + " has a line per spectrum: name the spectrum");
    return group.lines[static_cast<std::size_t>(address.spectrum)];
  }
  return group.lines.front();
}

Definition withParameterValues(const Definition& definition, const ParameterAddress& address,
                               const ParameterLine& values) {
  const GroupDefinition& group = groupAt(definition, address.group);
  const ParameterLine& old = parameterLineAt(definition, address);
  std::vector<std::string> lines = linesOf(definition.text);
  auto rewrite = [&](const ParameterLine& line, const ParameterLine& with, int mode) {
    // File lines count from 1. at() throws for a number outside the text, 0 included, as that
    // wraps to a huge index.
    std::string& text = lines.at(static_cast<std::size_t>(line.line - 1));
    ParameterLine written = line;
    written.value = with.value;
    written.step = with.step;
    written.lower = with.lower;
    written.upper = with.upper;
    text = parameterText(written, mode, lineEnd(text));
  };
  ParameterLine expected = old;
  expected.value = values.value;
  expected.step = values.step;
  expected.lower = values.lower;
  expected.upper = values.upper;
  int spectrumLine = 0;  // which line of the group reads back the new values
  // With three spectra and spectrum 1 addressed, the shared line becomes three lines of mode -1,
  // the second with the new values. A spectrum of -1 goes to the other branch and changes the
  // shared line itself.
  if (group.mode() != -1 && group.mode() < 1 && address.spectrum >= 0) {
    // Its own line per spectrum: copies of the shared line, the spectrum's with the new values.
    const ParameterLine& shared = group.lines.front();
    std::string& text = lines.at(static_cast<std::size_t>(shared.line - 1));
    const std::string end = lineEnd(text);
    std::string block;
    for (int s = 0; s < definition.spectra.spectrumCount; ++s) {
      block += parameterText(s == address.spectrum ? expected : shared, -1, end);
    }
    text = block;
    spectrumLine = address.spectrum;
  } else {
    rewrite(old, values, group.mode());
    spectrumLine = group.mode() == -1 ? address.spectrum : 0;
  }
  Definition edited = reparsed(definition, joined(lines));
  // The values read back, or the line was not where a parameter line could be rewritten whole.
  const GroupDefinition& now = groupAt(edited, address.group);
  const ParameterLine& back = now.lines.at(static_cast<std::size_t>(spectrumLine));
  // NaN differs from itself, so without the second test a NaN written and read back would count as
  // a failed rewrite.
  const auto equal = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  const bool same = equal(back.value, expected.value) && equal(back.step, expected.step) &&
                    equal(back.lower, expected.lower) && equal(back.upper, expected.upper);
  if (now.name != group.name || !same) {
    throw Failure(formatText("%s:%d: the parameter line of %s could not be rewritten", definition.fileName.c_str(),
                             old.line, group.label.c_str()));
  }
  return edited;
}

Definition withCommands(const Definition& definition, const std::vector<std::string>& commands) {
  std::vector<std::string> lines = linesOf(definition.text);
  const std::size_t header = static_cast<std::size_t>(definition.commandsHeaderLine);
  std::string text;
  if (header >= 1 && header <= lines.size()) {
    // The header's number, counted from 1, equals the count of lines up to and including it:
    // header 40 keeps 40 lines and drops the old commands and all that follows.
    lines.resize(header);
    text = joined(lines);
    // A header that ends the file without a line end would otherwise take the first command onto
    // its own line.
    if (lineEnd(lines.back()).empty()) text += "\n";
  } else {
    text = definition.text;
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += "#commands\n";
  }
  for (const std::string& command : commands) {
    if (command.find_first_of("\r\n") != std::string::npos) throw Failure("a command holds a line end: '" + command + "'");
    text += command + "\n";
  }
  // Commands are read here even if the given definition was made without them, since the count
  // below needs them.
  Definition edited = parseDefinition(definition.fileName, text, true);
  if (edited.commands.size() != commands.size()) {
    throw Failure(formatText("%zu commands given, %zu read back: a command may not be blank", commands.size(),
                             edited.commands.size()));
  }
  return edited;
}

}  // namespace kestor
