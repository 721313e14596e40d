/*
 * Sorts the words left in a list file into names and positions. The two vector sizes track the
 * progress: names.size() divided by the names per member gives the members complete so far, and
 * positions.size() is the next member, from 0, still without a position. Each position is checked
 * against these as it is read, and the result is cut to the fitted members.
 */
#include "input/list_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "state/report_sink.h"

namespace kestor {
namespace {

// One finite number filling the whole text.
bool readNumber(const std::string& text, double& value) {
  // For an empty text strtod stops at its start, which is also its end, so "xy=,2" would otherwise
  // pass with x as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

MemberPosition positionOf(const ControlReader& reader, const std::string& word) {
  const std::string numbers = word.substr(std::string(positionPrefix).size());
  const std::size_t comma = numbers.find(',');
  MemberPosition position;
  if (comma == std::string::npos || !readNumber(numbers.substr(0, comma), position.x) ||
      !readNumber(numbers.substr(comma + 1), position.y)) {
    reader.fail("expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found '" + word + "'");
  }
  return position;
}

std::string spectraText(int spectraPerMember) {
  return spectraPerMember == 1 ? "the spectrum name" : "the " + std::to_string(spectraPerMember) + " spectrum names";
}

}  // namespace

ListEntries readListEntries(ControlReader& reader, int spectraPerMember, std::size_t members) {
  ListEntries entries;
  const std::size_t perMember = static_cast<std::size_t>(spectraPerMember);
  std::map<std::pair<double, double>, std::size_t> taken;
  // Members whose names are all read.
  const auto complete = [&] { return entries.names.size() / perMember; };
  const auto missing = [&](std::size_t member) {
    reader.fail(formatText("list member %zu has no position: give every member an %s<x>,<y> after its names, or none",
                           member, positionPrefix));
  };
  while (!reader.onlyBlanksLeft()) {
    const std::string word = reader.readWord("spectrum name");
    if (!word.starts_with(positionPrefix)) {
      // A member's first name: the member before it has its position if any member has.
      const bool starts = entries.names.size() % perMember == 0;
      // With 2 names per member, 4 names and 1 position read, a fifth name fails here: member 1 is
      // complete but has no position. Without any position yet, the gap shows when the first one
      // comes.
      if (starts && !entries.positions.empty() && complete() <= members && entries.positions.size() < complete()) {
        missing(entries.positions.size());
      }
      entries.names.push_back(word);
      continue;
    }
    const MemberPosition position = positionOf(reader, word);
    if (entries.names.empty() || entries.names.size() % perMember != 0) {
      reader.fail("position '" + word + "' stands where a spectrum name is expected: a position follows " +
                  spectraText(spectraPerMember) + " of its member");
    }
    const std::size_t member = complete() - 1;
    if (entries.positions.size() > member) {
      reader.fail(formatText("list member %zu has a second position '%s'", member, word.c_str()));
    }
    if (entries.positions.size() < member) missing(entries.positions.size());
    if (member < members) {
      // Numbers are compared, not text, so 1.5 and 1.50 clash. emplace keeps the earlier entry,
      // which then names the other member.
      const auto [earlier, added] = taken.emplace(std::make_pair(position.x, position.y), member);
      if (!added) {
        reader.fail(formatText("list members %zu and %zu share the position '%s': every member needs a place of its own",
                               earlier->second, member, word.c_str()));
      }
    }
    entries.positions.push_back(position);
  }
  if (!entries.positions.empty()) {
    // No further name follows the last member, so its missing position is caught here.
    if (entries.positions.size() < std::min(members, complete())) missing(entries.positions.size());
    // Drops the positions of members past the fitted ones.
    entries.positions.resize(std::min(members, entries.positions.size()));
  }
  return entries;
}

}  // namespace kestor
