// The parameter table: every minimiser parameter with its start values, sharing mode and result.
#pragma once

#include <string>
#include <vector>

namespace kestor {

struct ParameterTable {
  static constexpr int capacity = 50;
  std::vector<int> mode;  // 1 common, 0 one line for all spectra, -1 own line per spectrum
  std::vector<double> value;
  std::vector<double> step;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<double> fitted;
  std::vector<double> error;
  std::vector<std::string> name;  // name given to the minimiser
  int nextParam = 0;
  int parameterCount = 0;

  ParameterTable()
      : mode(capacity, 0), value(capacity, 0.0), step(capacity, 0.0), lower(capacity, 0.0),
        upper(capacity, 0.0), fitted(capacity, 0.0), error(capacity, 0.0), name(capacity) {}
};

}  // namespace kestor
