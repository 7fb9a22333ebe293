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

// One value kind of a wire signature (TypedDispatch.h): its letter, and the length of a fixed
// array ('[') or 0.
struct WireKind {
  char letter;
  char element;
  size_t length;
};

[[noreturn]] void refuseSignature(std::string_view signature) {
  throw std::invalid_argument("The wire signature \"" + std::string(signature) +
                              "\" cannot be read");
}

std::vector<WireKind> parseKinds(std::string_view kinds, std::string_view signature) {
  std::vector<WireKind> out;
  size_t at = 0;
  auto refuse = [&] { refuseSignature(signature); };
  while (at < kinds.size()) {
    char c = kinds[at++];
    if (c == '[') {
      size_t length = 0;
      while (at < kinds.size() && isDigit(kinds[at])) length = length * 10 + (kinds[at++] - '0');
      if (length == 0 || at >= kinds.size()) refuse();
      char element = kinds[at++];
      if (element != 'F' && element != 'D' && element != 'I') refuse();
      out.push_back({'[', element, length});
    } else if (c == '*') {
      char element = at < kinds.size() ? kinds[at++] : '?';
      if (element != 'B' && element != 'I') refuse();
      out.push_back({'*', element, 0});
    } else if (std::string_view("ZBSCIJFDTKOV").find(c) != std::string_view::npos) {
      out.push_back({c, 0, 0});
    } else {
      refuse();
    }
  }
  return out;
}

const char* javaScalar(char letter) {
  switch (letter) {
    case 'Z':
      return "boolean";
    case 'B':
      return "byte";
    case 'S':
      return "short";
    case 'C':
      return "char";
    case 'I':
    case 'K':
      return "int";
    case 'J':
      return "long";
    case 'F':
      return "float";
    case 'D':
      return "double";
    case 'T':
      return "String";
    default:
      return "";
  }
}

std::string javaType(const WireKind& kind) {
  if (kind.letter == '[') return std::string(javaScalar(kind.element)) + "[]";
  if (kind.letter == '*') return kind.element == 'B' ? "byte[]" : "int[]";
  if (kind.letter == 'O') return "ObjectRef";
  return javaScalar(kind.letter);
}

// The CommandBuffer call that writes one argument.
std::string javaPut(const WireKind& kind, const std::string& name) {
  switch (kind.letter) {
    case '[': {
      const char* put = kind.element == 'F'   ? "putFloats"
                        : kind.element == 'D' ? "putDoubles"
                                              : "putInts";
      return std::string(put) + "(" + name + ", " + std::to_string(kind.length) + ")";
    }
    case '*':
      return (kind.element == 'B' ? "putByteArray(" : "putIntArray(") + name + ")";
    case 'Z':
      return "putBool(" + name + ")";
    case 'B':
      return "putByte(" + name + ")";
    case 'S':
      return "putShort(" + name + ")";
    case 'C':
      return "putChar(" + name + ")";
    case 'I':
    case 'K':
      return "putInt(" + name + ")";
    case 'J':
      return "putLong(" + name + ")";
    case 'F':
      return "putFloat(" + name + ")";
    case 'D':
      return "putDouble(" + name + ")";
    case 'T':
      return "putString(" + name + ")";
    default:
      return "";
  }
}

// The expression that reads one reply value from ByteBuffer `reply`.
std::string javaGet(const WireKind& kind) {
  switch (kind.letter) {
    case '[': {
      const char* get = kind.element == 'F'   ? "readFloats"
                        : kind.element == 'D' ? "readDoubles"
                                              : "readInts";
      return std::string("CommandBuffer.") + get + "(reply, " + std::to_string(kind.length) + ")";
    }
    case '*':
      return kind.element == 'B' ? "CommandBuffer.readByteArray(reply)"
                                 : "CommandBuffer.readIntArray(reply)";
    case 'Z':
      return "reply.get() != 0";
    case 'B':
      return "reply.get()";
    case 'S':
      return "reply.getShort()";
    case 'C':
      return "reply.getChar()";
    case 'I':
    case 'K':
      return "reply.getInt()";
    case 'J':
      return "reply.getLong()";
    case 'F':
      return "reply.getFloat()";
    case 'D':
      return "reply.getDouble()";
    case 'T':
      return "CommandBuffer.readString(reply)";
    case 'O':
      return "ObjectRef.read(reply)";
    default:
      return "";
  }
}

std::string capitalized(std::string_view name) {
  std::string out(name);
  if (!out.empty() && isLower(out[0])) out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The writer of one typed call and the reader of its reply (when it replies one value).
std::string javaWriter(const std::string& className, std::string_view method, bool isStatic,
                       bool isInit, const std::string& constant, std::string_view signature) {
  size_t close = signature.find(')');
  if (signature.empty() || signature[0] != '(' || close == std::string_view::npos) {
    refuseSignature(signature);
  }
  std::vector<WireKind> args = parseKinds(signature.substr(1, close - 1), signature);
  std::vector<WireKind> reply = parseKinds(signature.substr(close + 1), signature);
  for (const WireKind& kind : args) {
    if (kind.letter == 'O' || kind.letter == 'V') refuseSignature(signature);
  }
  bool replies = !(reply.size() == 1 && reply[0].letter == 'V');
  for (const WireKind& kind : reply) {
    if (kind.letter == 'V' && reply.size() != 1) refuseSignature(signature);
  }

  std::string writer = isInit     ? "init"
                       : isStatic ? "static" + capitalized(method)
                                  : std::string(method);
  std::string out;
  out += "        /** Writes " +
         std::string(isInit ? "the init command" : "a call of " + std::string(method)) + ": " +
         std::string(signature) + ". */\n";
  out += "        static void " + writer + "(CommandBuffer out";
  if (!isStatic) out += ", int objectKey";
  for (size_t i = 0; i < args.size(); ++i) {
    out += ", " + javaType(args[i]) + " a" + std::to_string(i);
  }
  out += ") {\n";
  // Arrays of the wrong length are refused before the command is started.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].letter == '[') {
      out += "            CommandBuffer.checkLength(a" + std::to_string(i) + ".length, " +
             std::to_string(args[i].length) + ");\n";
    }
  }
  if (isInit) {
    out += "            out.init(objectKey);\n";
  } else if (isStatic) {
    out += "            out.callStatic(" + className + ".class, " + constant + ");\n";
  } else {
    out += "            out.call(" + className + ".class, objectKey, " + constant + ");\n";
  }
  for (size_t i = 0; i < args.size(); ++i) {
    out += "            out." + javaPut(args[i], "a" + std::to_string(i)) + ";\n";
  }
  out += "        }\n";
  if (replies && reply.size() == 1) {
    out += "        /** Reads the reply of " + writer + ". */\n";
    out += "        static " + javaType(reply[0]) + " read" + capitalized(writer) +
           "(java.nio.ByteBuffer reply) {\n";
    out += "            return " + javaGet(reply[0]) + ";\n";
    out += "        }\n";
  }
  return out;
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
  out += "import quenvale.io.nativexfer.CommandBuffer;\n";
  out += "import quenvale.io.nativexfer.ObjectRef;\n\n";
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
    std::string writers;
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
        const char* wire = header->methodWires(statics)[index];
        if (wire != nullptr) {
          std::string wireConstant = constant + "_WIRE";
          if (!constants.insert(wireConstant).second) {
            throw std::invalid_argument("Two methods of " + std::string(name) +
                                        " give the constant " + wireConstant);
          }
          body += "        String " + wireConstant + " = \"" + wire + "\";\n";
          writers += javaWriter(className, method, statics, false, constant, wire);
        }
      }
    }
    if (const char* wire = header->initWire()) {
      if (!constants.insert("INIT_WIRE").second) {
        throw std::invalid_argument("A method of " + std::string(name) +
                                    " gives the constant INIT_WIRE");
      }
      body += "        String INIT_WIRE = \"" + std::string(wire) + "\";\n";
      writers += javaWriter(className, "init", false, true, "", wire);
    }
    body += writers;
    out += "\n    /** The method indices of " + className + ". */\n";
    out += "    public interface " + className + "Methods {\n" + body + "    }\n";
  }
  out += "}\n";
  return out;
}
