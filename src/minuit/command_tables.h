// What the command files share: the arguments a command handler gets and the SET/SHOW entry points.
#pragma once

#include <string>
#include <vector>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

// One command as the handlers see it: the upper-cased word, its numbers (at least 11, unused ones 0) and how
// many numbers were given.
struct CommandArgs {
  Core& c;
  const std::string& word;
  const std::vector<double>& w;
  int nargs;
};

std::string upperCase(std::string s);

// SET and SHOW (set_show.cpp): the option is looked up in the six characters after "SET "/"SHOW".
int runSet(const CommandArgs& a);
int runShow(const CommandArgs& a);

}  // namespace kestor::minuit
