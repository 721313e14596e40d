/*
 * Runs the reference script through a shell, gathers its output and sorts each line into a fit
 * keyed by problem and run. Parameters keep the order of their lines, by which the comparisons
 * index them. A missing interpreter, a failed pipe or a non-zero exit gives an empty map.
 */
#include "minuit2_reference.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace kestor::test {

Minuit2Figures runMinuit2Reference(const std::string& scriptPath) {
  Minuit2Figures figures;
  if (!std::filesystem::exists("/usr/bin/python3")) return figures;
  const std::string command = "/usr/bin/python3 '" + scriptPath + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return figures;
  std::string output;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  if (pclose(pipe) != 0) return {};
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string problem, run, kind;
    in >> problem >> run >> kind;
    // operator[] creates the fit at its first line, so a "par" line may come before its "fit"
    // line.
    Minuit2Fit& fit = figures[problem + " " + run];
    if (kind == "fit") {
      int valid, accurate;
      in >> valid >> accurate >> fit.fval >> fit.edm >> fit.migradCalls >> fit.hesseCalls >> fit.minosCalls;
      fit.valid = valid != 0;
      fit.accurate = accurate != 0;
    } else if (kind == "par") {
      Minuit2Parameter p;
      int ok;
      in >> p.name >> p.value >> p.error >> p.minosLower >> p.minosUpper >> ok;
      p.minosValid = ok != 0;
      fit.parameters.push_back(p);
    }
  }
  return figures;
}

}  // namespace kestor::test
