#include "bridge/DispatchIndices.h"

#include <set>
#include <stdexcept>
#include <vector>

#include "bridge/INativeHeader.h"

namespace {

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A Java identifier of ASCII letters, digits and underscores, not starting with a digit.
bool isIdentifier(std::string_view name) {
  if (name.empty() || isDigit(name[0])) return false;
  for (char c : name) {
    if (!isUpper(c) && !isLower(c) && !isDigit(c) && c != '_') return false;
  }
  return true;
}

}  // namespace

std::string javaIndexConstant(std::string_view methodName, bool isStatic) {
  std::string constant = isStatic ? "STATIC_" : "";
  for (size_t i = 0; i < methodName.size(); ++i) {
    char c = methodName[i];
    if (isUpper(c) && i > 0) {
      char before = methodName[i - 1];
      bool wordEnds = isLower(before) || isDigit(before);
      bool acronymEnds = isUpper(before) && i + 1 < methodName.size() && isLower(methodName[i + 1]);
      if (wordEnds || acronymEnds) constant += '_';
    }
    constant += isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return constant;
}

std::string javaDispatchIndices(std::string_view javaPackage,
                                std::span<INativeHeader* const> headers) {
  std::string out;
  out += "// Written by the build from the dispatch tables of the native classes; do not edit.\n";
  out += "package " + std::string(javaPackage) + ";\n\n";
  out += "/** The method indices of the command protocol, one interface per native class. */\n";
  out += "public final class DispatchIndices {\n";
  out += "    private DispatchIndices() {}\n";
  for (INativeHeader* header : headers) {
    std::string_view name = header->javaClassName();
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.substr(0, dot) != javaPackage) continue;
    std::string className(name.substr(dot + 1));
    std::set<std::string> constants;
    std::string body;
    for (bool statics : {false, true}) {
      std::vector<std::string_view> methods = header->methodNames(statics);
      for (size_t index = 0; index < methods.size(); ++index) {
        std::string_view method = methods[index];
        if (!isIdentifier(method)) {
          throw std::invalid_argument("A method of " + std::string(name) + " is named \"" +
                                      std::string(method) + "\", which is no Java identifier");
        }
        std::string constant = javaIndexConstant(method, statics);
        if (!constants.insert(constant).second) {
          throw std::invalid_argument("Two methods of " + std::string(name) +
                                      " give the index constant " + constant);
        }
        body += "        int " + constant + " = " + std::to_string(index) + ";\n";
      }
    }
    out += "\n    /** The method indices of " + className + ". */\n";
    out += "    public interface " + className + "Methods {\n" + body + "    }\n";
  }
  out += "}\n";
  return out;
}
