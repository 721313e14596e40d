/*
 * Builds the run-wide texts in memory by setting a member's label in front of text that is already
 * formatted. Curve rows and chain rows both go through one helper that copies whole lines
 * unchanged, while headings are assembled from names and counts. Nothing is written to disk here,
 * so the caller has to put a head before its rows.
 */
#include "output/member_column_files.h"

#include <cstdio>

namespace kestor {
namespace {

// Numbers run from 1 and a count of 0 adds nothing: "source" with 2 gives " source_1 source_2".
void appendNamed(std::string& head, const char* name, int count) {
  for (int i = 1; i <= count; ++i) {
    head += ' ';
    head += name;
    head += '_';
    head += std::to_string(i);
  }
}

// `text`'s lines, each behind `prefix`, from line `firstLine` (counted from 0) on.
std::string prefixedLines(const std::string& prefix, const std::string& text, std::size_t firstLine) {
  std::string rows;
  rows.reserve(text.size() + (text.size() / 40 + 1) * prefix.size());
  std::size_t start = 0;
  for (std::size_t line = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    // The line end is copied with its line; a last line without one stops at the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    if (line >= firstLine) {
      rows += prefix;
      rows.append(text, start, end - start);
    }
    start = end;
  }
  // Closing the last line lets the next member's rows be appended directly; an empty result stays
  // empty.
  if (!rows.empty() && rows.back() != '\n') rows += '\n';
  return rows;
}

}  // namespace

std::string memberHeading(int member, const std::vector<std::string>& spectrumNames) {
  std::string line = "=== member " + std::to_string(member) + ":";
  for (const std::string& name : spectrumNames) line += " " + name;
  return line + " ===\n";
}

std::string curveTableHead(const ComponentColumns& columns) {
  std::string head = "member spectrum channel counts fit";
  appendNamed(head, "sample", columns.sampleSimple);
  appendNamed(head, "sample_complex", columns.sampleComplex);
  appendNamed(head, "source", columns.sourceSimple);
  appendNamed(head, "source_complex", columns.sourceComplex);
  return head + "\n";
}

std::string curveTableRows(int member, const std::string& spectrumName, const std::string& curveText) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d ", member);
  return prefixedLines(number + spectrumName + " ", curveText, 0);
}

std::string chainWithMemberColumn(int member, const std::string& chainCsv, bool withHead) {
  std::string rows;
  if (withHead) {
    const std::size_t end = chainCsv.find('\n');
    rows = "member," + chainCsv.substr(0, end == std::string::npos ? chainCsv.size() : end) + "\n";
  }
  return rows + prefixedLines(std::to_string(member) + ",", chainCsv, 1);
}

}  // namespace kestor
