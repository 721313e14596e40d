// The texts of a List run that writes one file per kind for the whole run (-m): every member's part
// of the results and continuation files after a heading line, the curve files and the posterior
// chain as one table with a member column.
#pragma once

#include <string>
#include <vector>

#include "output/component_columns.h"

namespace kestor {

// "=== member <m>: <name> <name> ... ===\n": the line before member m's results and continuation.
std::string memberHeading(int member, const std::vector<std::string>& spectrumNames);

// The head of a curve table: "member spectrum channel counts fit", then one name per component
// column in curve-file order (sample_1 .., sample_complex_1 .., source_1 .., source_complex_1 ..).
std::string curveTableHead(const ComponentColumns& columns);

// Every line of a member's curve file text behind "%5d <spectrum name> ".
std::string curveTableRows(int member, const std::string& spectrumName, const std::string& curveText);

// A member's chain CSV with a first column "member": its head line too when `withHead`.
std::string chainWithMemberColumn(int member, const std::string& chainCsv, bool withHead);

}  // namespace kestor
