#include "gl/GLVersion.h"

#include "core/text/Log.h"
#include "core/text/StringConv.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace gl {

namespace {

std::optional<std::uint32_t> toNumber(std::string_view digits) {
  std::uint32_t value = 0;
  const char* first = digits.data();
  const char* last = first + digits.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The groups of the first place in the text where `parts` runs of digits
// stand joined by dots, each run taken whole; empty when there is none.
// Written out rather than with std::regex, whose use of the locale's
// character tables is not safe on the render threads of several groups
// making their contexts at once.
std::vector<std::string_view> dottedDigits(std::string_view text, std::size_t parts) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1]))) continue;
    std::vector<std::string_view> groups;
    for (std::size_t at = start;;) {
      std::size_t end = at;
      while (end < text.size() && isDigit(text[end])) ++end;
      if (end == at) break;
      groups.push_back(text.substr(at, end - at));
      if (groups.size() == parts || end == text.size() || text[end] != '.') break;
      at = end + 1;
    }
    if (groups.size() == parts) return groups;
  }
  return {};
}

}  // namespace

void parseGLVersionText(const char* s, std::wstring& text, GLVersion& version, std::wstring& rest) {
  if (!s) return;
  const std::string whole = s;
  const std::size_t blank = whole.find(' ');
  const std::string head = whole.substr(0, blank);
  const std::string tail = blank == std::string::npos ? std::string() : whole.substr(blank + 1);
  GLVersion parsed;
  bool found = true;  // no version in the text: 0.0.0, nothing to report
  if (const auto three = dottedDigits(head, 3); !three.empty()) {
    const auto major = toNumber(three[0]);
    const auto minor = toNumber(three[1]);
    const auto release = toNumber(three[2]);
    found = major && minor && release;
    if (found) parsed = {*major, *minor, *release};
  } else if (const auto two = dottedDigits(head, 2); !two.empty()) {
    const auto major = toNumber(two[0]);
    const auto minor = toNumber(two[1]);
    found = major && minor;
    if (found) parsed = {*major, *minor, 0};
  }
  if (!found) {
    logFormat(LogSeverity::warning, "Cannot parse OpenGL version \"%s\"):\n%s", s,
              "a number is out of range");
  }
  version = parsed;
  text = toWideString(whole, kEncodingCLocale);
  rest = toWideString(tail, kEncodingCLocale);
}

void parseGLVersion(GLenum name, std::wstring& text, GLVersion& version, std::wstring& rest) {
  parseGLVersionText(reinterpret_cast<const char*>(glGetString(name)), text, version, rest);
}

}  // namespace gl
