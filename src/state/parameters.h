// The parameter table: every minimiser parameter with its start values, sharing mode and result.
#pragma once

#include <string>
#include <vector>

namespace kestor {

struct ParameterTable {
  // The most the minimiser's growing table holds.
  static constexpr int limit = 100000;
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

  // Room for parameters 0 ... count - 1; the table never shrinks.
  void reserveParameters(int count) {
    if (count <= static_cast<int>(mode.size())) return;
    const std::size_t n = static_cast<std::size_t>(count);
    mode.resize(n, 0);
    for (std::vector<double>* column : {&value, &step, &lower, &upper, &fitted, &error}) column->resize(n, 0.0);
    name.resize(n);
  }
};

}  // namespace kestor
