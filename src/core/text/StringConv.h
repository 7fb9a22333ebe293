#pragma once

// Conversions between narrow and wide text, and printf-style formatting into
// standard strings. wchar_t holds one UTF-32 code point here.

#include <cstdarg>
#include <cstddef>
#include <string>

// Encoding selectors of toNarrowString / toWideString. Any other value
// converts nothing and gives an empty result.
inline constexpr int kEncodingUtf8 = 0;
// UTF-16 code units stored big-endian, two bytes each, without byte-order mark.
inline constexpr int kEncodingUtf16BE = 1;
// The multibyte encoding of the process's current C locale.
inline constexpr int kEncodingCLocale = 2;

// Converts by the current C locale (as mbstowcs does). A text the locale
// cannot convert gives an empty string; a null text gives an empty string.
std::wstring widenCLocale(const char* text);
// The same over at most count bytes; the conversion still ends at the first NUL.
std::wstring widenCLocale(const char* text, std::size_t count);

// The reverse conversion (as wcstombs does), with the same failure rules.
std::string narrowCLocale(const wchar_t* text);
std::string narrowCLocale(const wchar_t* text, std::size_t count);

// Appends the UTF-8 bytes of one code point (at most 0x10FFFF; the caller
// decides what to do with surrogates before).
void appendUtf8(std::string& out, char32_t c);

// Selector 0 or 1 throws std::range_error("bad conversion") on text that is
// not valid in that encoding; selector 2 reports failure by an empty result.
std::string toNarrowString(const std::wstring& text, int encoding);
std::wstring toWideString(const std::string& text, int encoding);

// printf-style formatting; arguments may be named by position ("%2$s %1$d").
// The Windows conventions for string and character arguments are honoured:
// in a wide format "%s" and "%c" take wide arguments, "%hs"/"%hc" (and "%S"/"%C")
// narrow ones; "%ls"/"%ws" are wide in both kinds of format; "%I64d" is a
// 64-bit and "%Iu" a size_t conversion. A format the C library rejects gives
// an empty string.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring formatWideString(const wchar_t* format, ...);
std::string vformatString(const char* format, va_list args);
std::wstring vformatWideString(const wchar_t* format, va_list args);
