// The fit's chi-square as a line-oriented service, so that another minimiser can work on exactly
// the problem the program sets up from a control file.
//
//   kestor-objective CONTROL.ini
//
// The control file is read with the program's own readers (spectra, background and T0 start
// values, model sections), in the directory it is started from. Single fits only: a sequence
// member is compared through a control file that names its spectrum.
//
// At start-up it writes the parameter table, one line per parameter, then "ready":
//   param <number> <name> <start> <step> <lower> <upper> <kind>
// with kind "constant" (step <= 0), "free" (no limits: both limits zero) or "bounded" (lower and
// upper as the minimiser will use them, swapped if given reversed). Every parameter is listed,
// constants included. Then each input line holds one value per parameter (all of them, in number
// order) and is answered with one line: the chi-square, or "error <message>".
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/sequence.h"
#include "input/control_head.h"
#include "app/member_setup.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace {

const char* kindOf(double step, double lower, double upper) {
  if (step <= 0.0) return "constant";
  if (lower == 0.0 && upper == 0.0) return "free";
  return "bounded";
}

void printParameterTable(const kestor::ParameterTable& table) {
  for (int k = 0; k < table.parameterCount; ++k) {
    double lower = table.lower[k];
    double upper = table.upper[k];
    if (upper < lower) std::swap(lower, upper);
    std::printf("param %d %s %.17g %.17g %.17g %.17g %s\n", k + 1, table.name[k].c_str(),
                table.value[k], table.step[k], lower, upper,
                kindOf(table.step[k], table.lower[k], table.upper[k]));
  }
  std::printf("ready\n");
  std::fflush(stdout);
}

// One request: the values of all parameters; false with a message if the line does not hold them.
bool parseValues(const std::string& line, std::vector<double>& values, std::string& message) {
  std::istringstream fields(line);
  const std::size_t wanted = values.size();
  std::size_t count = 0;
  double value = 0.0;
  while (fields >> value) {
    if (count < wanted) values[count] = value;
    ++count;
  }
  if (!fields.eof()) {
    message = "unreadable value in the request";
    return false;
  }
  if (count != wanted) {
    message = "expected " + std::to_string(wanted) + " values, found " + std::to_string(count);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestor-objective CONTROL.ini\n";
    return 1;
  }
  try {
    const kestor::Definition definition = kestor::readDefinition(argv[1], false);
    kestor::FitState state;
    // Stdout carries the replies only; the readers' echo and the objective's progress line go nowhere.
    state.out.console = nullptr;
    std::FILE* devNull = std::fopen("/dev/null", "w");
    TMinuit minuit;
    minuit.SetPrintStream(devNull);
    kestor::applySpectrumHead(state, state.out, definition);
    if (kestor::sequenceModeOf(state.spectrumNames.at(0)) != kestor::SequenceMode::Single) {
      throw kestor::Failure("kestor-objective: sequences are not served; name the member's spectrum "
                            "in a control file of its own");
    }
    kestor::setUpMember(state, minuit, definition);
    TMinuit::FcnFunction objective =
        kestor::ChiSquareFcn(state, state.parameters, state, state.out).minimiserFcn();
    printParameterTable(state.parameters);

    std::vector<double> values(static_cast<std::size_t>(state.parameters.parameterCount), 0.0);
    // The objective may read the whole table's room, not only the defined parameters.
    std::vector<double> external(state.parameters.mode.size(), 0.0);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::string message;
      if (!parseValues(line, values, message)) {
        std::printf("error %s\n", message.c_str());
        std::fflush(stdout);
        continue;
      }
      std::copy(values.begin(), values.end(), external.begin());
      int freeCount = minuit.GetNumFreePars();
      double f = 0.0;
      try {
        objective(freeCount, nullptr, f, external.data(), 4);
        std::printf("%.17g\n", f);
      } catch (const kestor::Failure& failure) {
        std::printf("error %s\n", failure.what());
      }
      std::fflush(stdout);
    }
    std::fclose(devNull);
  } catch (const kestor::Failure& failure) {
    std::cerr << failure.what() << "\n";
    return failure.exitStatus();
  }
  return 0;
}
