/*
 * Formats doubles and ints with std::to_chars and sends them, padded to fixed columns, straight to
 * the stream's buffer. The format functions pick notation and decimals by magnitude, and the write
 * functions pass the text through one shared padding helper. Polynomial coefficients instead go
 * through a string stream that borrows the target's format before they reach that helper.
 */
#include "valuebase/NumberWriters.h"

#include "valuebase/PolyFunc.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

size_t fixed(char* out, double value, int precision) {
  return static_cast<size_t>(
      std::to_chars(out, out + kMaxNumberText, value, std::chars_format::fixed, precision).ptr -
      out);
}

size_t scientific(char* out, double value, int precision) {
  return static_cast<size_t>(
      std::to_chars(out, out + kMaxNumberText, value, std::chars_format::scientific, precision)
          .ptr -
      out);
}

// Writes text right-aligned (or left-aligned) in a field of `width` columns,
// padding with the stream's fill character, through the stream's buffer so
// that no locale facet touches it.
std::ostream& pad(std::ostream& stream, std::string_view text, std::streamsize width, bool left) {
  // The sentry fails when the stream is already in an error state; nothing is written then, but
  // the width is still reset below.
  std::ostream::sentry ok(stream);
  if (ok) {
    const auto size = static_cast<std::streamsize>(text.size());
    const char fill = stream.fill();
    auto blanks = [&](std::streamsize n) {
      for (; n > 0; --n) {
        if (stream.rdbuf()->sputc(fill) == std::char_traits<char>::eof()) return false;
      }
      return true;
    };
    // A count of zero or less writes no blanks, so a text wider than the field goes out whole.
    bool good = left || blanks(width - size);
    good = good && stream.rdbuf()->sputn(text.data(), size) == size;
    good = good && (!left || blanks(width - size));
    if (!good) stream.setstate(std::ios_base::badbit);
  }
  stream.width(0);
  return stream;
}

std::ostream& writeInt(std::ostream& stream, int value, std::streamsize width) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return pad(stream, std::string_view(text, static_cast<size_t>(end - text)), width, false);
}

}  // namespace

// The integral test comes first: 1000 gives 1000.0, while 1234.5 gives 1234.5000 and 0.5 gives
// 0.50000000. NaN fails every comparison and infinity every upper bound, so both reach the
// scientific call.
size_t formatReal15(char* out, double value) {
  const double a = std::fabs(value);
  if (value == std::floor(value) && a < 1e6) return fixed(out, value, 1);
  if (a >= 1000 && a < 1e6) return fixed(out, value, 4);
  if (a >= 1 && a < 1000) return fixed(out, value, 6);
  if (a > 0.001 && a < 1) return fixed(out, value, 8);
  return scientific(out, value, 6);
}

size_t formatToughReal(char* out, double value) {
  const double a = std::fabs(value);
  // Zero is tested apart because the 0.1 bound excludes it; that bound keeps 1e-9 from being
  // printed as 0.0. Both neighbouring integers are tested, so 2.999999999 gives 3.0.
  if (value == 0 ||
      (a > 0.1 && a < 1e6 && (value - std::floor(value) < 1e-8 || std::ceil(value) - value < 1e-8)))
    return fixed(out, value, 1);
  if (a >= 1000 && a < 1e6) return fixed(out, value, 2);
  if (a >= 1 && a < 1000) return fixed(out, value, 4);
  if (a > 0.001 && a < 1) return fixed(out, value, 6);
  // The minus sign takes the column of the third decimal: 1.234e-05 and -1.23e-05 are both nine
  // characters long.
  return scientific(out, value, value > 0 ? 3 : 2);
}

std::ostream& writeReal15(std::ostream& stream, double value) {
  char text[kMaxNumberText];
  return pad(stream, std::string_view(text, formatReal15(text, value)), 15, false);
}

std::ostream& writeToughReal(std::ostream& stream, double value) {
  char text[kMaxNumberText];
  return pad(stream, std::string_view(text, formatToughReal(text, value)), 10, false);
}

std::ostream& writeInt10(std::ostream& stream, int value) {
  return writeInt(stream, value, 10);
}
std::ostream& writeInt5(std::ostream& stream, int value) {
  return writeInt(stream, value, 5);
}
std::ostream& writeInt6(std::ostream& stream, int value) {
  return writeInt(stream, value, 6);
}

std::ostream& writeLeft10(std::ostream& stream, std::string_view text) {
  return pad(stream, text, 10, true);
}

std::ostream& writeLeft20(std::ostream& stream, std::string_view text) {
  return pad(stream, text, 20, true);
}

std::ostream& writeToughInt(std::ostream& stream, int value) {
  if (value > kMaxToughInt || value < kMinToughInt) {
    throw std::out_of_range("writeToughInt: " + std::to_string(value) +
                            " does not fit the 5 columns of a cell identifier (" +
                            std::to_string(kMinToughInt) + " to " + std::to_string(kMaxToughInt) +
                            ")");
  }
  // 1205 becomes 12 in three columns and 5 in two, giving " 12 5" with a blank fill.
  if (value >= 100) {
    writeInt(stream, value / 100, 3);
  } else {
    // These blanks are the text itself, not padding, so the stream's fill character does not
    // affect them.
    pad(stream, "   ", 0, false);
  }
  return writeInt(stream, value % 100, 2);
}

std::ostream& writePolyFunc(std::ostream& stream, PolyFunc& poly) {
  if (poly.getSize() <= 0) {
    poly.setSize(1);
    poly.setCoeff(0, 0.0);
  }
  writeInt(stream, poly.getSize(), 0);
  stream << std::endl;
  // The coefficients take the stream's own format (flags, precision, width),
  // but always the C locale's digits and decimal point.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  for (int i = 0; i < poly.getSize(); ++i) {
    text.str(std::string());
    // copyfmt also copies the stream's locale, so the classic one must be set again before the
    // number is written.
    text.copyfmt(stream);
    text.imbue(std::locale::classic());
    text << poly.getCoeff(i);
    stream.width(0);
    pad(stream, text.str(), 0, false);
    pad(stream, " ", 0, false);
  }
  return stream << std::endl;
}
