/*
 * Turns member summaries into CSV text: a wide table of results and a narrower sequence table of
 * values and errors. Column names come from one path that cleans the names and makes them
 * distinct, and both tables pass their cells through the same quoting and number formatting. Head
 * and row are built by separate functions that have to push their cells in the same order, since
 * nothing checks one against the other. In the wide table the first member decides the columns for
 * all rows.
 */
#include "output/members_table.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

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

// The shortest text that reads back as the same double; empty where undefined.
std::string number(double value) {
  if (!std::isfinite(value)) return "";
  char text[32];
  // to_chars writes no terminating null, so the string is built from the two pointers.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : formatText("%.17g", value);
}

// An empty field still gets its comma, so later cells stay under their heads.
std::string line(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) text += ',';
    text += field(fields[i]);
  }
  return text + "\n";
}

// A name as a column identifier: letters, digits and single underscores ("bcg(2)" -> "bcg_2").
std::string identifier(const std::string& name) {
  std::string id;
  for (char c : name) {
    // The cast is needed because isalnum is undefined for negative char values. An underscore in
    // the name is kept as it stands; only a run of other characters shrinks to one.
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    if (word) {
      id += c;
    } else if (!id.empty() && id.back() != '_') {
      id += '_';
    }
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  return id.empty() ? "parameter" : id;
}

// Names made identifiers; a name taken before gets _2, _3, ...
std::vector<std::string> distinctIdentifiers(const std::vector<std::string>& given) {
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(identifier(name));
  std::set<std::string> taken;
  for (std::string& name : names) {
    std::string unique = name;
    // The first holder keeps the plain name. Each candidate is checked against the final names
    // given so far, so "a", "a", "a_2" become "a", "a_2", "a_2_2".
    for (int n = 2; taken.contains(unique); ++n) {
      unique = name;
      unique += '_';
      unique += std::to_string(n);
    }
    taken.insert(unique);
    name = unique;
  }
  return names;
}

// Column stems: the parameters' report names (the control file's names where the definition is not
// known), then the derived quantities with their spectrum.
std::vector<std::string> stems(const MemberSummary& first) {
  std::vector<std::string> names;
  // The identities may be fewer than the parameters; the rest fall back to the minimiser's names.
  for (std::size_t k = 0; k < first.minimiser.parameters.size(); ++k) {
    names.push_back(k < first.identities.size() ? first.identities[k].reportName : first.minimiser.parameters[k].name);
  }
  for (const DerivedQuantity& q : first.derived) {
    std::string name = q.name;
    // Spectrum 0 adds no suffix.
    if (q.spectrum != 0) {
      name += '_';
      name += std::to_string(q.spectrum);
    }
    names.push_back(name);
  }
  // Parameters and derived quantities are made distinct in one pass, so a derived quantity that
  // shares a parameter's name is the one that gets the number.
  return distinctIdentifiers(names);
}

}  // namespace

std::vector<std::string> columnIdentifiers(const MemberSummary& first) { return stems(first); }

// A parameter takes five columns and a derived quantity two. With 2 parameters, 1 derived
// quantity, 1 spectrum and no energy that makes 1 + 1 + 10 + 2 + 1 + 2 = 17 columns. Any change
// here needs the same change in membersTableRow.
std::string membersTableHead(const MemberSummary& first) {
  std::vector<std::string> head{"member"};
  if (first.hasEnergy) head.push_back("energy_kev");
  for (std::size_t s = 0; s < first.spectra.size(); ++s) head.push_back(formatText("spectrum_%zu", s + 1));
  const std::vector<std::string> names = stems(first);
  const std::size_t parameters = first.minimiser.parameters.size();
  for (std::size_t k = 0; k < names.size(); ++k) {
    head.push_back(names[k]);
    head.push_back(names[k] + "_error");
    if (k < parameters) {
      for (const char* column : {"_minos_lower", "_minos_upper", "_fixed"}) head.push_back(names[k] + column);
    }
  }
  for (std::size_t s = 0; s < first.spectra.size(); ++s) head.push_back(formatText("chi2_per_dof_%zu", s + 1));
  head.push_back("chi2_per_dof_total");
  head.push_back("status");
  return line(head);
}

// The energy cell and the derived cells follow `first`, but spectra and parameters are taken from
// `m` itself, so `m` needs as many of both as `first` for its cells to fall under the right heads.
std::string membersTableRow(const MemberSummary& first, const MemberSummary& m) {
  std::vector<std::string> row{std::to_string(m.member)};
  if (first.hasEnergy) row.push_back(number(m.energy));
  for (const SpectrumSummary& s : m.spectra) row.push_back(s.name);
  const bool errors = m.hasErrors();
  for (const ParameterResult& p : m.minimiser.parameters) {
    row.push_back(number(p.value));
    row.push_back(errors ? number(p.error) : "");
    // MINOS cells depend on the parameter's own flag and not on whether the member has errors.
    row.push_back(p.hasMinos ? number(p.minosLower) : "");
    row.push_back(p.hasMinos ? number(p.minosUpper) : "");
    row.push_back(p.fixed ? "1" : "0");
  }
  // The columns follow the first member; a member without the derived quantities (a preview) leaves
  // them empty.
  for (std::size_t d = 0; d < first.derived.size(); ++d) {
    const bool known = d < m.derived.size();
    row.push_back(known ? number(m.derived[d].value) : "");
    row.push_back(known && errors ? number(m.derived[d].error) : "");
  }
  // A preview keeps its chi-square cells but leaves them empty, so the total and the status stay
  // in their columns.
  for (const SpectrumSummary& s : m.spectra) row.push_back(m.status == "preview" ? "" : number(s.chi2PerDof));
  row.push_back(number(totalChiSquare(m).perDof));
  row.push_back(m.status);
  return line(row);
}

// The names go through the same rule as the wide table's, where parameters come before derived
// quantities, so equal report names give equal parameter columns in both.
std::string sequenceTableHead(const std::vector<std::string>& reportNames) {
  std::vector<std::string> head{"member"};
  for (const std::string& name : distinctIdentifiers(reportNames)) {
    head.push_back(name);
    head.push_back(name + "_error");
  }
  return line(head);
}

std::string sequenceTableRow(int memberNumber, const MemberSummary& member) {
  std::vector<std::string> row{std::to_string(memberNumber)};
  for (const ParameterResult& p : member.minimiser.parameters) {
    row.push_back(number(p.value));
    row.push_back(member.hasErrors() ? number(p.error) : "");
  }
  return line(row);
}

// The head is written once, from the front member; no members give an empty text without a head.
std::string membersTable(const std::vector<MemberSummary>& members) {
  if (members.empty()) return "";
  std::string table = membersTableHead(members.front());
  for (const MemberSummary& m : members) table += membersTableRow(members.front(), m);
  return table;
}

}  // namespace kestor
