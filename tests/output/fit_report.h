// Reading numbers back out of a run's results file, continuation file and console text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestor::test {

struct ReportedParameter {
  std::string label;  // for example "tau1" or "bcg(2)"
  double value = 0.0;
  double error = 0.0;
};

// The report lines "<number> <label> <value> +/- <error>" after the results banner, by number.
std::map<int, ReportedParameter> reportedParameters(const std::string& results);

// The numbers of "spectrum <s> chi2 per degrees of freedom: <value> +/- <spread>", by spectrum.
std::vector<double> chi2PerDof(const std::string& results);

// "fitted range (channels): <first> - <last>" of every spectrum, in order.
std::vector<std::pair<int, int>> fittedRanges(const std::string& results);

// "number of free parameters : <n>" after the fit.
int freeParameterCount(const std::string& results);

// The first running chi-square the objective printed: its value at the start point.
std::optional<double> firstObjectiveValue(const std::string& console);

struct ContinuationLine {
  std::string text;  // the whole line
  bool isParameter = false;
  int number = 0;
  std::string name;
  double value = 0.0, step = 0.0, lower = 0.0, upper = 0.0;
  int mode = 0;
};

// Every line of a continuation file; parameter lines of the '#parameters' part are split up.
std::vector<ContinuationLine> continuationLines(const std::string& continuation);

}  // namespace kestor::test
