#include "output/members_table.h"

#include <cmath>


namespace kestor {
namespace {

// A field that holds a comma, a quote or a line end is quoted, its quotes doubled.
std::string field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Full precision; empty where undefined.
std::string number(double value) { return std::isfinite(value) ? formatText("%.17g", value) : ""; }

}  // namespace

namespace {

std::string line(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) text += ',';
    text += field(fields[i]);
  }
  return text + "\n";
}

}  // namespace

std::string membersTableHead(const MemberSummary& first) {
  std::vector<std::string> head{"member"};
  if (first.hasEnergy) head.push_back("energy_kev");
  for (std::size_t s = 0; s < first.spectra.size(); ++s) head.push_back(formatText("spectrum_%zu", s + 1));
  for (const ParameterResult& p : first.minimiser.parameters) {
    head.push_back(p.name);
    head.push_back(p.name + "_error");
  }
  for (std::size_t s = 0; s < first.spectra.size(); ++s)
    head.push_back(formatText("chi2_per_dof_%zu", s + 1));
  head.push_back("status");
  return line(head);
}

std::string membersTableRow(const MemberSummary& first, const MemberSummary& m) {
  std::vector<std::string> row{std::to_string(m.member)};
  if (first.hasEnergy) row.push_back(number(m.energy));
  for (const SpectrumSummary& s : m.spectra) row.push_back(s.name);
  for (const ParameterResult& p : m.minimiser.parameters) {
    row.push_back(number(p.value));
    row.push_back(m.hasErrors() ? number(p.error) : "");
  }
  for (const SpectrumSummary& s : m.spectra)
    row.push_back(m.status == "preview" ? "" : number(s.chi2PerDof));
  row.push_back(m.status);
  return line(row);
}

std::string membersTable(const std::vector<MemberSummary>& members) {
  if (members.empty()) return "";
  std::string table = membersTableHead(members.front());
  for (const MemberSummary& m : members) table += membersTableRow(members.front(), m);
  return table;
}

}  // namespace kestor
