/*
 * Searches a blank-separated list in place, cutting out one token at a time as a view and
 * comparing it whole, so no text is copied.
 */
#include "gl/ExtensionList.h"

namespace gl {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool matches(std::string_view token, std::string_view name) {
  if (token == name) return true;
  constexpr std::string_view kPrefix = "GL_";
  return token.size() == kPrefix.size() + name.size() && token.starts_with(kPrefix) &&
         token.substr(kPrefix.size()) == name;
}

}  // namespace

bool isExtensionListed(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && isBlank(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !isBlank(list[end])) ++end;
    // Trailing blanks leave end equal to pos; that empty token is skipped and the loop then ends.
    if (end > pos && matches(list.substr(pos, end - pos), name)) return true;
    pos = end;
  }
  return false;
}

}  // namespace gl
