/*
 * Converts between wide and narrow strings and formats text from printf-style formats that follow
 * the Windows conventions. toNarrowString and toWideString choose a converter by encoding number.
 * The UTF-8 and UTF-16 converters are strict and throw std::range_error on bad input, while those
 * of the C locale return an empty string. The formatting functions first pass the format through
 * portableFormat, then let the C library do the work, and return an empty string when it reports
 * an error.
 */
#include "core/text/StringConv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void badConversion() {
  throw std::range_error("bad conversion");
}

// Surrogates, 0xD800 to 0xDFFF, are halves of UTF-16 pairs and not characters, so both directions
// refuse them.
bool isScalarValue(std::uint32_t cp) {
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

}  // namespace

// Does not check c: encodeUtf8 does so beforehand, and other callers must pass a scalar value
// themselves. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

std::string encodeUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    // One wchar_t is taken as a whole code point, so a surrogate pair held in two of them is
    // refused.
    auto cp = static_cast<std::uint32_t>(wc);
    if (!isScalarValue(cp)) badConversion();
    appendUtf8(out, static_cast<char32_t>(cp));
  }
  return out;
}

std::wstring decodeUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::uint32_t cp = *p++;
    int extra = 0;
    // The smallest code point that needs this sequence length; a smaller result means an overlong
    // form. C0 80 decodes to 0, below 0x80, and is refused.
    std::uint32_t min = 0;
    // An ASCII byte is already the code point: extra and min stay 0 and the checks below let it
    // through.
    if (cp < 0x80) {
    } else if ((cp & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp &= 0x1F;
    } else if ((cp & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp &= 0x0F;
    } else if ((cp & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp &= 0x07;
    } else {
      // Reached by a continuation byte without a lead byte, and by bytes from 0xF8 up.
      badConversion();
    }
    // Must come before the loop, which reads extra bytes without looking at end. E2 82 at the end
    // of the text has one byte left where two are needed.
    if (end - p < extra) badConversion();
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) badConversion();
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (*p & 0x3F);
    }
    // Overlong forms and surrogates are not valid UTF-8.
    if (cp < min || !isScalarValue(cp)) badConversion();
    out += static_cast<wchar_t>(cp);
  }
  return out;
}

// Writes the high byte first. The unit must be below 0x10000, or its upper bits are lost.
void putUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit >> 8);
  out += static_cast<char>(unit & 0xFF);
}

std::string encodeUtf16BE(const std::wstring& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (wchar_t wc : text) {
    auto cp = static_cast<std::uint32_t>(wc);
    if (!isScalarValue(cp)) badConversion();
    if (cp < 0x10000) {
      putUnit(out, cp);
    } else {
      // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, which splits into D83D and
      // DE00. No byte order mark is written.
      cp -= 0x10000;
      putUnit(out, 0xD800 | (cp >> 10));
      putUnit(out, 0xDC00 | (cp & 0x3FF));
    }
  }
  return out;
}

std::wstring decodeUtf16BE(const std::string& text) {
  if (text.size() % 2 != 0) badConversion();
  std::wstring out;
  out.reserve(text.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Reads two bytes without a check of its own: the size is even, so p < end means that both are
  // there.
  auto unit = [&] {
    std::uint32_t u = (std::uint32_t{p[0]} << 8) | p[1];
    p += 2;
    return u;
  };
  while (p < end) {
    std::uint32_t u = unit();
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate as the last unit has no partner to read.
      if (p == end) badConversion();
      std::uint32_t low = unit();
      if (low < 0xDC00 || low > 0xDFFF) badConversion();
      // Undoes the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      // A low surrogate is valid only right after a high one, where the branch above consumes it.
      badConversion();
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

// Rewrites a format written with the Windows conventions into the form the C
// library here understands. Only the length modifiers change; everything else
// (positions, flags, width, precision) is copied as written.
template <typename CharT>
std::basic_string<CharT> portableFormat(const CharT* format, bool wideFormat) {
  std::basic_string<CharT> out;
  // A null format acts as an empty one, so the formatting functions return empty text for it.
  if (format == nullptr) return out;
  auto isDigit = [](CharT c) { return c >= '0' && c <= '9'; };
  const CharT* p = format;
  while (*p != 0) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == '%') {
      // The pair is copied together, so the second '%' is not taken for the start of a conversion.
      out += *p++;
      continue;
    }
    // Argument position "n$", flags, width, precision: copied unchanged.
    auto copyNumberOrStar = [&] {
      if (*p == '*') out += *p++;
      while (isDigit(*p)) out += *p++;
      if (*p == '$') out += *p++;
    };
    // Digits here may be a position or already the width. In "%2$-10s" this call copies "2$" and
    // the one after the flags copies "10".
    copyNumberOrStar();
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') {
      out += *p++;
    }
    copyNumberOrStar();
    if (*p == '.') {
      out += *p++;
      copyNumberOrStar();
    }
    enum class Size { none, narrow, wide, other };
    Size size = Size::none;
    std::basic_string<CharT> length;
    // A doubled 'h' or 'l' is left to the last branch, which copies it as it is.
    if (*p == 'h' && p[1] != 'h') {
      size = Size::narrow;
      length += *p++;
    } else if ((*p == 'l' && p[1] != 'l') || *p == 'w') {
      size = Size::wide;
      // The Windows 'w' becomes 'l' as well, so "%ws" turns into "%ls".
      length += 'l';
      ++p;
    } else if (*p == 'I') {
      // I64 and I32 name the argument width; a bare I is pointer-sized.
      size = Size::other;
      if (p[1] == '6' && p[2] == '4') {
        length = {'l', 'l'};
        p += 3;
      } else if (p[1] == '3' && p[2] == '2') {
        // I32 is dropped without a replacement, as int already has 32 bits: "%I32d" becomes "%d",
        // while "%I64d" becomes "%lld" and "%Id" becomes "%zd".
        p += 3;
      } else {
        length += 'z';
        ++p;
      }
    } else {
      while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' ||
             *p == 't') {
        size = Size::other;
        length += *p++;
      }
    }
    CharT conv = *p;
    bool isString = conv == 's' || conv == 'S';
    bool isChar = conv == 'c' || conv == 'C';
    // Strings and characters get a new length of their own, so the collected one is not copied. In
    // a narrow format "%s" stays and "%S" becomes "%ls"; in a wide format "%s" becomes "%ls" and
    // "%S" becomes "%s".
    if ((isString || isChar) && size != Size::other) {
      bool wideArg;
      if (size == Size::narrow) {
        wideArg = false;
      } else if (size == Size::wide) {
        wideArg = true;
      } else {
        // Unsized: lower case follows the format's width, upper case the other.
        wideArg = (conv == 's' || conv == 'c') == wideFormat;
      }
      if (wideArg) out += 'l';
      out += isString ? CharT('s') : CharT('c');
      ++p;
      continue;
    }
    out += length;
    // A format that ends inside a conversion stops here, so p does not step past the terminator.
    if (conv != 0) out += *p++;
  }
  return out;
}

// The buffer of open_wmemstream comes from malloc, so it must go back through free.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::wstring widenCLocale(const char* text) {
  if (text == nullptr) return {};
  std::mbstate_t state{};
  const char* src = text;
  // The first pass only counts, without the terminator; the second fills a string of exactly that
  // size. One invalid sequence makes the whole result empty.
  std::size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
  if (n == static_cast<std::size_t>(-1)) return {};
  std::wstring out(n, L'\0');
  state = std::mbstate_t{};
  src = text;
  std::mbsrtowcs(out.data(), &src, n, &state);
  return out;
}

std::wstring widenCLocale(const char* text, std::size_t count) {
  if (text == nullptr) return {};
  // The text need not be terminated within count. The copy supplies the terminator that the
  // conversion looks for, and ends at an earlier zero if there is one.
  std::string bounded(text, strnlen(text, count));
  return widenCLocale(bounded.c_str());
}

std::string narrowCLocale(const wchar_t* text) {
  if (text == nullptr) return {};
  std::mbstate_t state{};
  const wchar_t* src = text;
  // Measures and then fills, as widenCLocale does; one character the locale cannot express empties
  // the whole result.
  std::size_t n = std::wcsrtombs(nullptr, &src, 0, &state);
  if (n == static_cast<std::size_t>(-1)) return {};
  std::string out(n, '\0');
  state = std::mbstate_t{};
  src = text;
  std::wcsrtombs(out.data(), &src, n, &state);
  return out;
}

std::string narrowCLocale(const wchar_t* text, std::size_t count) {
  if (text == nullptr) return {};
  std::wstring bounded(text, wcsnlen(text, count));
  return narrowCLocale(bounded.c_str());
}

std::string toNarrowString(const std::wstring& text, int encoding) {
  switch (encoding) {
    case kEncodingUtf8:
      return encodeUtf8(text);
    case kEncodingUtf16BE:
      return encodeUtf16BE(text);
    // This path stops at the first zero character, while the two Unicode encoders carry zeros
    // through.
    case kEncodingCLocale:
      return narrowCLocale(text.c_str(), text.size());
    default:
      return {};
  }
}

std::wstring toWideString(const std::string& text, int encoding) {
  switch (encoding) {
    case kEncodingUtf8:
      return decodeUtf8(text);
    case kEncodingUtf16BE:
      return decodeUtf16BE(text);
    case kEncodingCLocale:
      return widenCLocale(text.c_str(), text.size());
    // An unknown encoding is not reported: the result looks the same as that of an empty text.
    default:
      return {};
  }
}

std::string vformatString(const char* format, va_list args) {
  std::string fmt = portableFormat(format, false);
  va_list measureArgs;
  // Measuring uses up an argument list, so it runs on a copy and args is kept for the real pass.
  va_copy(measureArgs, args);
  int n = std::vsnprintf(nullptr, 0, fmt.c_str(), measureArgs);
  va_end(measureArgs);
  if (n < 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  // The extra one is for the terminator, which lands on the string's own: "%d" with 42 measures 2
  // and is written with a limit of 3.
  std::vsnprintf(out.data(), out.size() + 1, fmt.c_str(), args);
  return out;
}

std::string formatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vformatString(format, args);
  va_end(args);
  return out;
}

std::wstring vformatWideString(const wchar_t* format, va_list args) {
  std::wstring fmt = portableFormat(format, true);
  // The C library has no measuring mode for wide formatting, so the text goes
  // to a growing memory stream instead.
  wchar_t* raw = nullptr;
  std::size_t size = 0;
  std::unique_ptr<std::FILE, FileCloser> stream(open_wmemstream(&raw, &size));
  if (!stream) throw std::bad_alloc();
  int n = std::vfwprintf(stream.get(), fmt.c_str(), args);
  stream.reset();  // closing publishes raw and size
  // Taken over only after the close, when raw is final, and before the error check, so the buffer
  // is freed on that path too.
  std::unique_ptr<wchar_t, FreeDeleter> buffer(raw);
  if (n < 0 || buffer == nullptr) return {};
  return std::wstring(buffer.get(), size);
}

std::wstring formatWideString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out = vformatWideString(format, args);
  va_end(args);
  return out;
}
