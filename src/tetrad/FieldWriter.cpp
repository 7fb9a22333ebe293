#include "tetrad/FieldWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tetrad {

namespace {

constexpr int kRealWidth = 10;

size_t fixed(char* out, double value, int precision) {
  return static_cast<size_t>(
      std::to_chars(out, out + kMaxNumberText, value, std::chars_format::fixed, precision).ptr -
      out);
}

// Scientific with the most decimals that leave a blank in a field of `width`,
// trailing zeros of the mantissa dropped down to one decimal.
size_t scientificWithin(char* out, double value, int width) {
  size_t length = 0;
  // d.dddde+XX takes precision + 6 columns: start where that leaves a blank.
  for (int precision = width - 7; precision >= 1; --precision) {
    length = static_cast<size_t>(
        std::to_chars(out, out + kMaxNumberText, value, std::chars_format::scientific, precision)
            .ptr -
        out);
    if (length < static_cast<size_t>(width)) break;
  }
  const char* e = static_cast<const char*>(std::memchr(out, 'e', length));
  if (e == nullptr) return length;  // nan, inf
  const char* point = static_cast<const char*>(std::memchr(out, '.', length));
  if (point == nullptr) return length;
  const char* last = e - 1;
  while (last > point + 1 && *last == '0') --last;
  const size_t kept = static_cast<size_t>(last + 1 - out);
  const size_t exponent = static_cast<size_t>(out + length - e);
  std::memmove(out + kept, e, exponent);
  return kept + exponent;
}

}  // namespace

size_t formatTetradReal(char* out, double value) {
  const double a = std::fabs(value);
  if (std::floor(value) - value == 0 && a < 1e6) return fixed(out, value, 1);
  if (a >= 1e3 && a < 1e5) return fixed(out, value, 2);
  if (a >= 1 && a < 1e3) return fixed(out, value, 4);
  if (a > 0.001 && a < 1) return fixed(out, value, 6);
  return scientificWithin(out, value, kRealWidth);
}

void FieldWriter::real15(double value) {
  char digits[kMaxNumberText];
  field(std::string_view(digits, formatReal15(digits, value)), 15);
}

}  // namespace tetrad
