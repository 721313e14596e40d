/*
 * Turns a run's text output back into numbers, mostly by splitting it into lines and matching
 * whole lines against a regular expression, so a line with another layout is passed over rather
 * than misread. The two single-number readers search for a key instead and convert what follows
 * its first occurrence. Text that is absent gives an empty container, -1 or nullopt, so a test has
 * to check sizes before it indexes.
 */
#include "fit_report.h"

#include <regex>
#include <sstream>

namespace kestor::test {

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// Without the banner the result is empty, and reportedParameters then returns an empty map instead
// of picking up look-alike lines from before the fit.
std::string afterResultsBanner(const std::string& results) {
  const std::size_t banner = results.find("kestor results");
  return banner == std::string::npos ? std::string() : results.substr(banner);
}

}  // namespace

std::map<int, ReportedParameter> reportedParameters(const std::string& results) {
  static const std::regex line(R"(^\s*(\d+) (\S+)\s+(-?\d+\.\d+) \+/-\s+(-?\d+\.\d+)\s*$)");
  std::map<int, ReportedParameter> parameters;
  for (const std::string& text : lines(afterResultsBanner(results))) {
    std::smatch match;
    if (std::regex_match(text, match, line)) {
      // Assigning by number lets the last line win: if parameter 11 is printed twice after the
      // banner, the later values stay.
      parameters[std::stoi(match[1])] = {match[2], std::stod(match[3]), std::stod(match[4])};
    }
  }
  return parameters;
}

std::vector<double> chi2PerDof(const std::string& results) {
  // The blank before the final $ is part of the printed line and must be there for a match. A
  // value printed as "nan" does not match and adds no entry.
  static const std::regex line(
      R"(^spectrum \d+ chi2 per degrees of freedom: +(-?\d+\.\d+) \+/- +(\d+\.\d+) $)");
  std::vector<double> values;
  for (const std::string& text : lines(results)) {
    std::smatch match;
    if (std::regex_match(text, match, line)) values.push_back(std::stod(match[1]));
  }
  return values;
}

std::vector<std::pair<int, int>> fittedRanges(const std::string& results) {
  static const std::regex line(R"(^fitted range \(channels\): (\d+) - (\d+)$)");
  std::vector<std::pair<int, int>> ranges;
  for (const std::string& text : lines(results)) {
    std::smatch match;
    if (std::regex_match(text, match, line)) ranges.emplace_back(std::stoi(match[1]), std::stoi(match[2]));
  }
  return ranges;
}

int freeParameterCount(const std::string& results) {
  const std::string key = "number of free parameters : ";
  const std::size_t at = results.find(key);
  // stoi skips leading blanks and stops at the first non-digit, so the rest of the report may
  // follow the number; it throws if no number comes after the key.
  return at == std::string::npos ? -1 : std::stoi(results.substr(at + key.size()));
}

std::optional<double> firstObjectiveValue(const std::string& console) {
  const std::string key = "chisq:";
  const std::size_t at = console.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::stod(console.substr(at + key.size()));
}

std::vector<ContinuationLine> continuationLines(const std::string& continuation) {
  static const std::regex parameter(
      R"(^(\d+) (\S+) +(-?\d+\.\d+) +(-?\d+\.\d+) +(-?\d+\.\d+) +(-?\d+\.\d+) +(-?\d+)$)");
  std::vector<ContinuationLine> result;
  bool inParameters = false;
  for (const std::string& text : lines(continuation)) {
    ContinuationLine line;
    line.text = text;
    // The two headings switch the splitting on and off. Numeric rows outside them keep isParameter
    // false even when they fit the pattern.
    if (text == "#parameters") inParameters = true;
    if (text == "#commands") inParameters = false;
    std::smatch match;
    if (inParameters && std::regex_match(text, match, parameter)) {
      line.isParameter = true;
      line.number = std::stoi(match[1]);
      line.name = match[2];
      line.value = std::stod(match[3]);
      line.step = std::stod(match[4]);
      line.lower = std::stod(match[5]);
      line.upper = std::stod(match[6]);
      line.mode = std::stoi(match[7]);
    }
    // Plain lines are kept too, so index i of the result is line i of the file, counted from 0.
    result.push_back(line);
  }
  return result;
}

}  // namespace kestor::test
