// The entries of a list file after its last member number: the spectrum names, N per member, each
// member's names optionally followed by the member's position on the sample, `xy=<x>,<y>`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "input/control_reader.h"
#include "state/run_control.h"

namespace kestor {

struct ListEntries {
  std::vector<std::string> names;
  std::vector<MemberPosition> positions;  // one per member of those fitted, or none
};

// A word beginning with this is a position, never a spectrum name.
inline constexpr const char* positionPrefix = "xy=";

// Reads to the end of the file. Positions are given to every one of the `members` fitted members or
// to none; each follows its member's `spectraPerMember` names, holds two finite numbers and differs
// from every other member's. Anything else fails naming the file and the line.
ListEntries readListEntries(ControlReader& reader, int spectraPerMember, std::size_t members);

}  // namespace kestor
