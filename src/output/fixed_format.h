// printf's "%W.Plf" and "%Wd" appended to a string, for files of many numbers: the same bytes
// without parsing a format for every value.
#pragma once

#include <string>

namespace kestor {

// As "%*.*lf" with this width and precision (C locale).
void appendFixed(std::string& text, double value, int width, int precision);
// As "%*d".
void appendInteger(std::string& text, long value, int width);

}  // namespace kestor
