// The results a spectrum's publication figure lists: every parameter of the spectrum that the fit
// varied or holds at a value other than 0, and the derived quantities, each with its error rounded
// to two significant digits, then the chi-square per degree of freedom.
#pragma once

#include <string>
#include <vector>

#include "output/fit_summary.h"

namespace kestor {

// `spectrum` from 1. Lifetimes and widths in ns, intensities in %, T0 in ns after channel 0.
std::vector<std::string> figureResults(const MemberSummary& summary, int spectrum);

// "0.1600 ± 0.0011": the error to two significant digits, the value to the same place; the value
// alone (four significant digits) where there is no error.
std::string valueWithError(double value, double error);

}  // namespace kestor
