/*
 * Turns names and numbers into the text fields of the simulator's input files. Each writer builds
 * its characters in a local buffer, or takes them as given, and passes them on by unformatted
 * output, so a width or precision set on the stream has no effect. reactQuote alone returns its
 * text and leaves the writing to its caller.
 */
#include "react/ReactFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace react {

namespace {

// snprintf's numeric conversions follow LC_NUMERIC; the library never sets
// it, so they give the C locale's point. Every field fits this buffer.
constexpr size_t kField = 64;

void put(std::ostream& out, const char* text, int length) {
  // snprintf returns a negative length on failure, and then nothing is written.
  if (length > 0) out.write(text, length);
}

}  // namespace

std::string reactQuote(std::string_view text, std::string_view what) {
  // The limit itself passes: 53 characters are quoted and 54 throw.
  if (text.size() > kMaxQuotedName) {
    throw std::invalid_argument(std::string(what) + " '" + std::string(text) + "' has " +
                                std::to_string(text.size()) + " characters; the simulator reads " +
                                std::to_string(kMaxQuotedName) + " at most");
  }
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

void reactLeft20(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  for (size_t n = text.size(); n < 20; ++n) out.put(' ');
}

void reactSci(std::ostream& out, double value, Adjust adjust) {
  char text[kField];
  const int length =
      std::snprintf(text, sizeof text, adjust == Adjust::Left ? "%-10.3e" : "%10.3e", value);
  put(out, text, length);
}

void reactFixed(std::ostream& out, double value) {
  char text[kField];
  // Values beyond 1e40 would need more than the buffer in fixed notation.
  if (std::isfinite(value) && std::fabs(value) < 1e40) {
    // Below 1e40 the text takes at most 43 characters, with sign, point and decimal. The 5 columns
    // are a minimum: 12.34 gives " 12.3" and 12345.0 gives "12345.0".
    put(out, text, std::snprintf(text, sizeof text, "%#5.1f", value));
  } else {
    // Infinities and NaN come here too, as text such as "  inf".
    put(out, text, std::snprintf(text, sizeof text, "%#5.1e", value));
  }
}

void reactInt(std::ostream& out, int value) {
  reactWidthInt(out, value, 5);
}

void reactWidthInt(std::ostream& out, int value, int width, Adjust adjust) {
  char text[kField];
  put(out, text,
      std::snprintf(text, sizeof text, adjust == Adjust::Left ? "%-*d" : "%*d", width, value));
}

void reactPlain(std::ostream& out, int value) {
  char text[kField];
  put(out, text, std::snprintf(text, sizeof text, "%d", value));
}

void reactPlain(std::ostream& out, double value) {
  char text[kField];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general);
  if (result.ec != std::errc()) throw std::logic_error("a number that does not fit its field");
  // to_chars adds no terminating null, so the length comes from the end pointer it returns.
  out.write(text, result.ptr - text);
}

}  // namespace react
