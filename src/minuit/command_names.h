// The minimiser's own command names, for callers that check a command word before passing it on.
#pragma once

#include <string>
#include <vector>

namespace kestor::minuit {

// The full name of every command in lookup order, in capitals; of a name of several words ("CALL fcn",
// "SET xxx", "ERROR DEF") the first word.
const std::vector<std::string>& commandNames();

}  // namespace kestor::minuit
