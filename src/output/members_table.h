// kestor.csv: one row per sequence member with the spectrum names, every parameter's value, error,
// MINOS errors and fixed flag, every derived quantity with its error, each spectrum's chi-square per
// degree of freedom and the status, for spreadsheets and plotting programs. Columns are named by
// the report names as identifiers (bcg_2, RFw1, tau_mean).
#pragma once

#include <string>
#include <vector>

#include "output/fit_summary.h"

namespace kestor {

// The header line and one line per member; the columns follow the first member.
std::string membersTable(const std::vector<MemberSummary>& members);
// Its parts: the header line, and the line of `member` in a table whose columns follow `first`.
std::string membersTableHead(const MemberSummary& first);
std::string membersTableRow(const MemberSummary& first, const MemberSummary& member);

// The identifiers kestor.csv's columns are named by: one per parameter, then one per derived
// quantity, in their order (bcg_2, RFw1, tau_mean).
std::vector<std::string> columnIdentifiers(const MemberSummary& first);

// <stem>-seq.csv, the headed form of a sessions sequence's table: its header line from the
// parameters' report names, and the line of a member, numbered as the table numbers it, with every
// parameter's value and error.
std::string sequenceTableHead(const std::vector<std::string>& reportNames);
std::string sequenceTableRow(int memberNumber, const MemberSummary& member);

}  // namespace kestor
