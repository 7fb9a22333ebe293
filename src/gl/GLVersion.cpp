#include "gl/GLVersion.h"

#include "core/text/Log.h"
#include "core/text/StringConv.h"

#include <charconv>
#include <optional>
// Under the sanitizers' instrumentation, g++'s -Wmaybe-uninitialized reports that moving one of
// std::regex's automaton states may read its std::function matcher uninitialised: the move
// constructor reads that member only for a matcher state, and the states it reports were built
// as other kinds. A false report inside the library's header, silenced for that header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string_view>

namespace gl {

namespace {

std::optional<std::uint32_t> toNumber(const std::ssub_match& digits) {
  std::uint32_t value = 0;
  const char* first = &*digits.first;
  const char* last = first + digits.length();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

void parseGLVersionText(const char* s, std::wstring& text, GLVersion& version, std::wstring& rest) {
  if (!s) return;
  const std::string whole = s;
  const std::size_t blank = whole.find(' ');
  const std::string head = whole.substr(0, blank);
  const std::string tail = blank == std::string::npos ? std::string() : whole.substr(blank + 1);
  try {
    std::smatch match;
    GLVersion parsed;
    bool found = false;
    if (std::regex_search(head, match, std::regex("([0-9]+)\\.([0-9]+)\\.([0-9]+)"))) {
      const auto major = toNumber(match[1]);
      const auto minor = toNumber(match[2]);
      const auto release = toNumber(match[3]);
      found = major && minor && release;
      if (found) parsed = {*major, *minor, *release};
    } else if (std::regex_search(head, match, std::regex("([0-9]+)\\.([0-9]+)"))) {
      const auto major = toNumber(match[1]);
      const auto minor = toNumber(match[2]);
      found = major && minor;
      if (found) parsed = {*major, *minor, 0};
    } else {
      found = true;  // no version in the text: 0.0.0, nothing to report
    }
    if (!found) {
      logFormat(LogSeverity::warning, "Cannot parse OpenGL version \"%s\"):\n%s", s,
                "a number is out of range");
    }
    version = parsed;
  } catch (const std::regex_error& error) {
    logFormat(LogSeverity::warning, "Cannot parse OpenGL version \"%s\"):\n%s", s, error.what());
  }
  text = toWideString(whole, kEncodingCLocale);
  rest = toWideString(tail, kEncodingCLocale);
}

void parseGLVersion(GLenum name, std::wstring& text, GLVersion& version, std::wstring& rest) {
  parseGLVersionText(reinterpret_cast<const char*>(glGetString(name)), text, version, rest);
}

}  // namespace gl
