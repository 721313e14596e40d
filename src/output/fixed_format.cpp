#include "output/fixed_format.h"

#include <array>
#include <charconv>

namespace kestor {
namespace {

void appendPadded(std::string& text, const char* begin, const char* end, int width) {
  const int length = static_cast<int>(end - begin);
  if (length < width) text.append(static_cast<std::size_t>(width - length), ' ');
  text.append(begin, end);
}

}  // namespace

void appendFixed(std::string& text, double value, int width, int precision) {
  // to_chars with a precision rounds the exact binary value as printf does; 400 characters hold
  // every double with up to 60 decimals.
  std::array<char, 400> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, precision);
  appendPadded(text, buffer.data(), result.ptr, width);
}

void appendInteger(std::string& text, long value, int width) {
  std::array<char, 24> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  appendPadded(text, buffer.data(), result.ptr, width);
}

}  // namespace kestor
