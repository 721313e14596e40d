// The README's walkthrough as printed: its control file, run on its spectrum, prints the lines the
// README shows, so the manual cannot drift from the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;

// Takes the walkthrough's control file out of the README, runs the program on it and looks for the
// README's sample lines in what comes out. fencedBlockAfter cuts the control file and the results
// sample from fenced blocks, printedAfter collects the console lines shown under a command, and
// expectEveryLineIn does the comparing. Both sides pass through linesOf, which strips blanks and
// carriage returns from line ends, so padding makes no difference. The preview run and the fit
// share one directory.
std::string withoutTrailingBlanks(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(withoutTrailingBlanks(line));
  return lines;
}

// The first fenced block after `heading`.
std::string fencedBlockAfter(const std::string& readme, const std::string& heading) {
  const std::size_t at = readme.find(heading);
  if (at == std::string::npos) return "";
  // The opening fence must be bare: with a language name after the backquotes this search would
  // pass it by and stop at a later fence.
  const std::size_t open = readme.find("```\n", at);
  const std::size_t close = readme.find("\n```", open + 4);
  // A missing opening fence is caught only here; until then open + 4 has wrapped round to 3, still
  // a valid place to search from.
  if (open == std::string::npos || close == std::string::npos) return "";
  // The length takes in the newline before the closing fence: for "```\nab\n```" open is 0 and
  // close is 6, so 3 characters, "ab\n", are returned.
  return readme.substr(open + 4, close - open - 3);
}

// The printed lines of the indented block that starts with the command `command` ("    $ ...").
std::vector<std::string> printedAfter(const std::string& readme, const std::string& command) {
  std::vector<std::string> printed;
  const std::vector<std::string> lines = linesOf(readme);
  bool in = false;
  for (const std::string& line : lines) {
    if (!in) {
      in = line == "    $ " + command;
      continue;
    }
    // An empty line does not end the block, but the first unindented text does.
    if (!line.empty() && !line.starts_with("    ")) break;
    if (line.starts_with("    $ ")) break;
    const std::string text = line.empty() ? "" : line.substr(4);
    if (!text.empty() && text != "...") printed.push_back(text);
  }
  return printed;
}

void expectEveryLineIn(const std::vector<std::string>& shown, const std::string& output, const std::string& where) {
  const std::vector<std::string> lines = linesOf(output);
  // A set, so neither the order of the lines nor how often they occur is checked.
  const std::set<std::string> written(lines.begin(), lines.end());
  for (const std::string& line : shown) {
    // The README shows the console's lines without their trailing blanks.
    bool found = written.contains(line);
    for (const std::string& candidate : written) found = found || withoutTrailingBlanks(candidate) == line;
    EXPECT_TRUE(found) << where << " does not print the README's line\n" << line;
  }
}

TEST(ReadmeWalkthrough, TheControlFileAsPrintedGivesTheLinesShown) {
  const std::string readme = test::readFile(test::sourcePath("README.md"));
  const std::string control = fencedBlockAfter(readme, "### 2. The control file");
  ASSERT_NE(control.find("#commands"), std::string::npos) << control;
  test::TempDir dir;
  fs::copy_file(test::sourcePath("examples/two-spectra/spectrum-a.dat"), dir / "spectrum-a.dat");
  test::writeFile(dir / "kestor.ini", control);

  const std::vector<std::string> preview = printedAfter(readme, "kestor -1 -b");
  // An empty list would pass expectEveryLineIn without checking anything, so a README whose block
  // is no longer found must fail here.
  ASSERT_GE(preview.size(), 5u);
  const test::CommandResult previewRun = test::runKestor(dir.path(), "-1 -b -n");
  ASSERT_EQ(previewRun.exitStatus, 0) << previewRun.errors;
  expectEveryLineIn(preview, previewRun.output, "the preview run");

  // With the figure, as the walkthrough's paper step runs it.
  const test::CommandResult fit = test::runKestor(dir.path(), "-b -f");
  ASSERT_EQ(fit.exitStatus, 0) << fit.errors;
  for (const char* figure : {"kestor.figure-1.pdf", "kestor.figure-1.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / figure)) << figure;
  }
  const std::vector<std::string> results = linesOf(fencedBlockAfter(readme, "### 5. Read the results"));
  ASSERT_GE(results.size(), 20u);
  std::vector<std::string> shown;
  for (const std::string& line : results) {
    if (!line.empty()) shown.push_back(line);
  }
  expectEveryLineIn(shown, test::readFile(dir / "kestor.res"), "kestor.res");
}

}  // namespace
}  // namespace kestor
