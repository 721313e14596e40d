// Figures of Minuit2 (through iminuit) on the reference problems, from tools/minuit_reference.py.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kestor::test {

struct Minuit2Parameter {
  std::string name;
  double value, error, minosLower, minosUpper;
  bool minosValid;
};

struct Minuit2Fit {
  bool valid = false, accurate = false;
  double fval = 0.0, edm = 0.0;
  int migradCalls = 0, hesseCalls = 0, minosCalls = 0;
  std::vector<Minuit2Parameter> parameters;
};

// Key "<problem> <run>" with run "default" (iminuit's defaults) or "precise" (tolerance 1e-8).
using Minuit2Figures = std::map<std::string, Minuit2Fit>;

// Runs the script with /usr/bin/python3; empty if the interpreter or iminuit is missing.
Minuit2Figures runMinuit2Reference(const std::string& scriptPath);

}  // namespace kestor::test
