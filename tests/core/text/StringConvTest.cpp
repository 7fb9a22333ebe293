/*
 * Checks conversions between narrow and wide text in UTF-8, big-endian UTF-16 and the process's C
 * locale, and printf-style formatting into strings. Malformed UTF text must throw
 * std::range_error, while text the C locale cannot convert, or an unknown selector, gives an empty
 * result. The test that needs particular locales switches them through a scoped guard, because
 * setlocale acts on the whole process.
 */
#include "core/text/StringConv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// Switches the process's C locale for one test and puts the old one back.
class ScopedCLocale {
 public:
  // With a null name setlocale only reports the current locale. The answer is copied into a string
  // because a later setlocale call may overwrite it, and it is taken before the body switches.
  explicit ScopedCLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    // A failed setlocale returns null and leaves the locale as it was, so restoring it in the
    // destructor stays harmless.
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedCLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_;
};

using namespace std::string_literals;

struct UnicodeCase {
  std::wstring wide;
  std::string utf8;
  std::string utf16be;
};

TEST(StringConv, UtfEncodingsRoundTrip) {
  // The s suffix keeps NUL bytes that a plain literal would end at. For U+1F600, subtracting
  // 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
  // DE00.
  const UnicodeCase cases[] = {
      {L"", "", ""},
      {L"A", "A", "\0A"s},
      {L"\u00e9", "\xC3\xA9", "\x00\xE9"s},
      {L"\u20ac", "\xE2\x82\xAC", "\x20\xAC"},
      {L"\U0001F600", "\xF0\x9F\x98\x80", "\xD8\x3D\xDE\x00"s},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF", "\xDB\xFF\xDF\xFF"},
      {L"a\0b"s, "a\0b"s, "\0a\0\0\0b"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toNarrowString(c.wide, kEncodingUtf8), c.utf8);
    EXPECT_EQ(toWideString(c.utf8, kEncodingUtf8), c.wide);
    EXPECT_EQ(toNarrowString(c.wide, kEncodingUtf16BE), c.utf16be);
    EXPECT_EQ(toWideString(c.utf16be, kEncodingUtf16BE), c.wide);
  }
}

// An exception of another type is not caught here and fails the test by escaping; no exception at
// all is recorded as a failure.
void expectBadConversion(const std::function<void()>& convert, const std::string& what) {
  try {
    convert();
    ADD_FAILURE() << "no error for " << what;
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "bad conversion") << what;
  }
}

TEST(StringConv, InvalidUtfTextThrowsRangeError) {
  const std::string badUtf8[] = {
      "\x80",              // continuation byte without a lead
      "\xC3",              // truncated sequence
      "\xE2\x82",          // truncated sequence
      "\xC0\xAF",          // overlong '/'
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
  };
  for (const auto& s : badUtf8) {
    expectBadConversion([&] { toWideString(s, kEncodingUtf8); }, "utf-8 " + s);
  }
  const std::string badUtf16[] = {
      "\x00"s,              // odd byte count
      "\xD8\x3D"s,          // high surrogate at the end
      "\xD8\x3D\x00\x41"s,  // high surrogate without a low one
      "\xDE\x00"s,          // low surrogate alone
  };
  for (const auto& s : badUtf16) {
    expectBadConversion([&] { toWideString(s, kEncodingUtf16BE); }, "utf-16");
  }
  // A surrogate, the value just past the last code point, and -1: none of them is a character.
  const std::wstring badWide[] = {std::wstring(1, wchar_t(0xD800)),
                                  std::wstring(1, wchar_t(0x110000)), std::wstring(1, wchar_t(-1))};
  for (const auto& w : badWide) {
    expectBadConversion([&] { toNarrowString(w, kEncodingUtf8); }, "wide to utf-8");
    expectBadConversion([&] { toNarrowString(w, kEncodingUtf16BE); }, "wide to utf-16");
  }
}

// An unknown selector does not throw, so its result looks the same as that of empty input.
TEST(StringConv, UnknownSelectorGivesEmptyResult) {
  for (int selector : {3, -1, 100}) {
    EXPECT_EQ(toNarrowString(L"text", selector), "");
    EXPECT_EQ(toWideString("text", selector), L"");
  }
}

TEST(StringConv, CLocaleConversionFollowsTheProcessLocale) {
  ScopedCLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(widenCLocale("h\xC3\xA9"), L"h\u00e9");
  EXPECT_EQ(narrowCLocale(L"h\u00e9"), "h\xC3\xA9");
  EXPECT_EQ(toWideString("h\xC3\xA9", kEncodingCLocale), L"h\u00e9");
  EXPECT_EQ(toNarrowString(L"h\u00e9", kEncodingCLocale), "h\xC3\xA9");

  // What the locale cannot convert gives an empty result, not an exception.
  EXPECT_EQ(widenCLocale("ok\xE9"), L"");
  EXPECT_EQ(narrowCLocale(std::wstring(1, wchar_t(-1)).c_str()), "");

  // Destroyed before utf8, so the locale goes back to C.UTF-8 first and then to the one the test
  // began with.
  ScopedCLocale plain("C");
  EXPECT_EQ(widenCLocale("plain"), L"plain");
}

TEST(StringConv, CLocaleConversionStopsAtNulAndAtCount) {
  EXPECT_EQ(widenCLocale(""), L"");
  EXPECT_EQ(narrowCLocale(L""), "");
  EXPECT_EQ(widenCLocale(nullptr), L"");
  EXPECT_EQ(narrowCLocale(nullptr), "");

  const std::string embedded = "ab\0cd"s;
  // The count is 5, but the NUL at index 2 ends the text first. The UTF selectors, by contrast,
  // carry an embedded NUL through.
  EXPECT_EQ(widenCLocale(embedded.data(), embedded.size()), L"ab");
  EXPECT_EQ(toWideString(embedded, kEncodingCLocale), L"ab");
  EXPECT_EQ(toNarrowString(L"ab\0cd"s, kEncodingCLocale), "ab");

  // The count bounds the read even when no NUL comes within it.
  const char unterminated[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(widenCLocale(unterminated, 3), L"wxy");
  const wchar_t wideUnterminated[3] = {L'p', L'q', L'r'};
  EXPECT_EQ(narrowCLocale(wideUnterminated, 2), "pq");
}

TEST(StringConv, FormatStringHonoursPositions) {
  EXPECT_EQ(formatString("%d-%s", 7, "x"), "7-x");
  EXPECT_EQ(formatString("%2$s %1$d", 42, "answer"), "answer 42");
  EXPECT_EQ(formatString("%1$s%1$s", "ab"), "abab");
  EXPECT_EQ(formatString("%s", ""), "");
  // 2.25 is exact in binary and lies halfway, so it rounds to the even digit: 2.2, padded to five
  // columns. The 3 is left-aligned in four.
  EXPECT_EQ(formatString("%5.1f|%-4d|%%", 2.25, 3), "  2.2|3   |%");
  // Wide arguments in a narrow format.
  EXPECT_EQ(formatString("%ls/%S", L"w1", L"w2"), "w1/w2");
}

// In a wide format %s takes wide text and %S narrow text, whereas %S in formatString above takes
// wide text.
TEST(StringConv, FormatWideStringMapsWindowsConventions) {
  // Needs more than 32 bits, so an argument read as a 32-bit integer would not print
  // 1099511627776.
  const std::int64_t big = 1LL << 40;
  const std::size_t size = 12345;
  struct Case {
    std::wstring actual;
    std::wstring expected;
  };
  const Case cases[] = {
      {formatWideString(L"File Error: %ls", L"/tmp/a"), L"File Error: /tmp/a"},
      {formatWideString(L"%s", L"wide"), L"wide"},
      {formatWideString(L"%hs", "narrow"), L"narrow"},
      {formatWideString(L"%S", "narrow"), L"narrow"},
      {formatWideString(L"%ws", L"wide"), L"wide"},
      {formatWideString(L"%c%hc%C", L'w', 'n', 'N'), L"wnN"},
      {formatWideString(L"%I64d %I32d %Iu", big, 5, size), L"1099511627776 5 12345"},
      {formatWideString(L"%2$ls: %1$hs", "detail", L"Error"), L"Error: detail"},
      {formatWideString(L"[%-6s][%.2hs][%*d]", L"ab", "xyz", 4, 7), L"[ab    ][xy][   7]"},
      {formatWideString(L"%d%% %g", 50, 0.5), L"50% 0.5"},
      {formatWideString(L""), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(StringConv, FormatWideStringHasNoLengthLimit) {
  const std::wstring longText(100000, L'q');
  EXPECT_EQ(formatWideString(L"<%ls>", longText.c_str()), L"<" + longText + L">");
  const std::string longNarrow(100000, 'n');
  EXPECT_EQ(formatString("<%s>", longNarrow.c_str()), "<" + longNarrow + ">");
}

}  // namespace
