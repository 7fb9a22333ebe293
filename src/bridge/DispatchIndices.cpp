#include "bridge/DispatchIndices.h"

#include <cstddef>
#include <map>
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

// One value kind of a wire signature (TypedDispatch.h).
struct WireKind;

// One row of a keyed kind: its name, its id and the kinds of its value (none for a row of void).
struct KeyedRow {
  std::string name;
  std::string id;
  std::vector<WireKind> kinds;
};

struct WireKind {
  char letter = 0;
  // '[': the element letter and the length.
  char element = 0;
  size_t length = 0;
  // '*' and '?': the one kind they hold; '{': its members.
  std::vector<WireKind> parts;
  // '<': the letter of the id, the prefix of the id constants and the rows.
  char idLetter = 0;
  std::string prefix;
  std::vector<KeyedRow> rows;
};

[[noreturn]] void refuseSignature(std::string_view signature) {
  throw std::invalid_argument("The wire signature \"" + std::string(signature) +
                              "\" cannot be read");
}

class KindParser {
 public:
  KindParser(std::string_view kinds, std::string_view signature)
      : kinds_(kinds), signature_(signature) {}

  std::vector<WireKind> all() {
    std::vector<WireKind> out;
    while (at_ < kinds_.size()) out.push_back(kind());
    return out;
  }

 private:
  [[noreturn]] void refuse() const { refuseSignature(signature_); }
  char next() {
    if (at_ >= kinds_.size()) refuse();
    return kinds_[at_++];
  }
  bool peek(char c) const { return at_ < kinds_.size() && kinds_[at_] == c; }
  // Letters, digits and underscores up to `end`.
  std::string word(char end) {
    std::string out;
    for (char c = next(); c != end; c = next()) {
      if (!isUpper(c) && !isLower(c) && !isDigit(c) && c != '_' && c != '-') refuse();
      out += c;
    }
    return out;
  }

  WireKind kind() {
    WireKind out;
    out.letter = next();
    switch (out.letter) {
      case '[': {
        while (at_ < kinds_.size() && isDigit(kinds_[at_])) {
          out.length = out.length * 10 + static_cast<size_t>(kinds_[at_++] - '0');
        }
        out.element = next();
        if (out.length == 0 ||
            std::string_view("BIFD").find(out.element) == std::string_view::npos) {
          refuse();
        }
        return out;
      }
      case '*': {
        // Bytes, 32-bit values, object keys, fixed arrays and (in replies) ObjectRef records.
        out.parts.push_back(kind());
        char element = out.parts[0].letter;
        if (element != 'B' && element != 'I' && element != 'K' && element != '[' &&
            element != 'O') {
          refuse();
        }
        return out;
      }
      case '?': {
        out.parts.push_back(kind());
        if (std::string_view("ZBSCIJFDTK[{").find(out.parts[0].letter) == std::string_view::npos) {
          refuse();
        }
        return out;
      }
      case '{': {
        while (!peek('}')) {
          out.parts.push_back(kind());
          if (std::string_view("ZBSCIJFDTK[").find(out.parts.back().letter) ==
              std::string_view::npos) {
            refuse();
          }
        }
        ++at_;
        if (out.parts.empty()) refuse();
        return out;
      }
      case '<': {
        out.idLetter = next();
        if (out.idLetter != 'I' || next() != '|') refuse();
        out.prefix = word('|');
        for (;;) {
          KeyedRow row;
          row.name = word('=');
          row.id = word(':');
          if (row.name.empty() || row.id.empty()) refuse();
          while (!peek('|') && !peek('>')) {
            row.kinds.push_back(kind());
            if (std::string_view("ZBSCIJFDTK[{").find(row.kinds.back().letter) ==
                std::string_view::npos) {
              refuse();
            }
          }
          out.rows.push_back(std::move(row));
          if (next() == '>') break;
        }
        return out;
      }
      default:
        if (std::string_view("ZBSCIJFDTKOV@").find(out.letter) == std::string_view::npos) {
          refuse();
        }
        return out;
    }
  }

  std::string_view kinds_;
  std::string_view signature_;
  size_t at_ = 0;
};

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

const char* javaBoxed(char letter) {
  switch (letter) {
    case 'Z':
      return "Boolean";
    case 'B':
      return "Byte";
    case 'S':
      return "Short";
    case 'C':
      return "Character";
    case 'I':
      return "Integer";
    case 'J':
      return "Long";
    case 'F':
      return "Float";
    case 'D':
      return "Double";
    default:
      return "";
  }
}

// The Java type of an argument kind that is one value ('{' and '<' are several). An object key is
// given as the object (KeyedObject, null for none), which the command buffer keeps until the
// command has run.
std::string javaType(const WireKind& kind) {
  switch (kind.letter) {
    case 'K':
      return "KeyedObject";
    case '[':
      return std::string(javaScalar(kind.element)) + "[]";
    case '*':
      if (kind.parts[0].letter == 'O') return "ObjectRef[]";
      return javaType(kind.parts[0]) + "[]";
    case 'O':
      return "ObjectRef";
    case '@':
      return "byte[]";
    case '?': {
      const WireKind& held = kind.parts[0];
      std::string boxed = javaBoxed(held.letter);
      return boxed.empty() ? javaType(held) : boxed;
    }
    default:
      return javaScalar(kind.letter);
  }
}

// A Java parameter of a writer: its type and its name.
struct JavaParam {
  std::string type;
  std::string name;
};

// The Java parameters of one argument kind, named a<n> from `next` on. An optional group's
// members are boxed, null when the group is absent.
std::vector<JavaParam> javaParams(const WireKind& kind, size_t& next) {
  std::vector<JavaParam> out;
  if (kind.letter == '{' || (kind.letter == '?' && kind.parts[0].letter == '{')) {
    const WireKind& group = kind.letter == '{' ? kind : kind.parts[0];
    for (const WireKind& part : group.parts) {
      std::string type = javaType(part);
      if (kind.letter == '?' && javaBoxed(part.letter)[0] != '\0') type = javaBoxed(part.letter);
      out.push_back({type, "a" + std::to_string(next++)});
    }
    return out;
  }
  out.push_back({javaType(kind), "a" + std::to_string(next++)});
  return out;
}

std::string indent(size_t depth) {
  return std::string(8 + 4 * depth, ' ');
}

// The checks of one argument's values that come before the command is started: arrays of the
// wrong length and optional groups given in part are refused.
void javaChecks(const WireKind& kind, const std::vector<JavaParam>& params, size_t depth,
                std::string& out) {
  switch (kind.letter) {
    case '[':
      out += indent(depth) + "CommandBuffer.checkLength(" + params[0].name + ".length, " +
             std::to_string(kind.length) + ");\n";
      return;
    case '*':
      if (kind.parts[0].letter == '[') {
        out += indent(depth) + "for (" + javaType(kind.parts[0]) + " value : " + params[0].name +
               ") CommandBuffer.checkLength(value.length, " + std::to_string(kind.parts[0].length) +
               ");\n";
      }
      return;
    case '{':
      for (size_t i = 0; i < kind.parts.size(); ++i) {
        javaChecks(kind.parts[i], {params[i]}, depth, out);
      }
      return;
    case '?': {
      std::string inner;
      if (kind.parts[0].letter == '{') {
        std::string names;
        for (const JavaParam& param : params) names += (names.empty() ? "" : ", ") + param.name;
        out += indent(depth) + "CommandBuffer.checkAllOrNone(" + names + ");\n";
      }
      javaChecks(kind.parts[0], params, depth + 1, inner);
      if (!inner.empty()) {
        out += indent(depth) + "if (" + params[0].name + " != null) {\n" + inner + indent(depth) +
               "}\n";
      }
      return;
    }
    default:
      return;
  }
}

// The CommandBuffer calls that write one argument.
void javaPuts(const WireKind& kind, const std::vector<JavaParam>& params, size_t depth,
              std::string& out) {
  const std::string& name = params[0].name;
  auto line = [&](const std::string& call) { out += indent(depth) + "out." + call + ";\n"; };
  switch (kind.letter) {
    case '[': {
      const char* put = kind.element == 'F'   ? "putFloats"
                        : kind.element == 'D' ? "putDoubles"
                        : kind.element == 'I' ? "putInts"
                                              : "putBytes";
      line(std::string(put) + "(" + name + ", " + std::to_string(kind.length) + ")");
      return;
    }
    case '*':
      if (kind.parts[0].letter == 'B') {
        line("putByteArray(" + name + ")");
      } else if (kind.parts[0].letter == 'I') {
        line("putIntArray(" + name + ")");
      } else if (kind.parts[0].letter == 'K') {
        line("putKeys(" + name + ")");
      } else {
        line("putInt(" + name + ".length)");
        out += indent(depth) + "for (" + javaType(kind.parts[0]) + " value : " + name + ") {\n";
        javaPuts(kind.parts[0], {{"", "value"}}, depth + 1, out);
        out += indent(depth) + "}\n";
      }
      return;
    case '{':
      for (size_t i = 0; i < kind.parts.size(); ++i) {
        javaPuts(kind.parts[i], {params[i]}, depth, out);
      }
      return;
    case '?':
      line("putBool(" + name + " != null)");
      out += indent(depth) + "if (" + name + " != null) {\n";
      javaPuts(kind.parts[0], params, depth + 1, out);
      out += indent(depth) + "}\n";
      return;
    case '@':
      line("putBytes(" + name + ")");
      return;
    case 'Z':
      line("putBool(" + name + ")");
      return;
    case 'B':
      line("putByte(" + name + ")");
      return;
    case 'S':
      line("putShort(" + name + ")");
      return;
    case 'C':
      line("putChar(" + name + ")");
      return;
    case 'I':
      line("putInt(" + name + ")");
      return;
    case 'K':
      line("putKey(" + name + ")");
      return;
    case 'J':
      line("putLong(" + name + ")");
      return;
    case 'F':
      line("putFloat(" + name + ")");
      return;
    case 'D':
      line("putDouble(" + name + ")");
      return;
    case 'T':
      line("putString(" + name + ")");
      return;
    default:
      return;
  }
}

// The expression that reads one reply value from ByteBuffer `reply`; empty for a kind Java reads
// by hand (several values).
std::string javaGet(const WireKind& kind) {
  switch (kind.letter) {
    case '[': {
      const char* get = kind.element == 'F'   ? "readFloats"
                        : kind.element == 'D' ? "readDoubles"
                        : kind.element == 'I' ? "readInts"
                                              : "readBytes";
      return std::string("CommandBuffer.") + get + "(reply, " + std::to_string(kind.length) + ")";
    }
    case '*':
      switch (kind.parts[0].letter) {
        case 'B':
          return "CommandBuffer.readByteArray(reply)";
        case 'I':
        case 'K':
          return "CommandBuffer.readIntArray(reply)";
        case 'O':
          return "ObjectRef.readArray(reply)";
        default:
          return "";
      }
    case '?': {
      std::string held = javaGet(kind.parts[0]);
      if (held.empty()) return "";
      return "reply.get() != 0 ? " + held + " : null";
    }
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

// The Java type of a reply value that javaGet reads: object keys come back as plain keys.
std::string javaReplyType(const WireKind& kind) {
  switch (kind.letter) {
    case 'K':
      return "int";
    case '*':
      return kind.parts[0].letter == 'K' ? "int[]" : javaType(kind);
    case '?':
      return kind.parts[0].letter == 'K' ? "Integer" : javaType(kind);
    default:
      return javaType(kind);
  }
}

std::string capitalized(std::string_view name) {
  std::string out(name);
  if (!out.empty() && isLower(out[0])) out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// "KEY_FRAME_RATE" gives "KeyFrameRate".
std::string camelOfConstant(std::string_view constant) {
  std::string out;
  bool upper = true;
  for (char c : constant) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper || !isUpper(c) ? c : static_cast<char>(c - 'A' + 'a');
    upper = false;
  }
  return out;
}

bool containsKind(const WireKind& kind, std::string_view letters) {
  if (letters.find(kind.letter) != std::string_view::npos) return true;
  for (const WireKind& part : kind.parts) {
    if (containsKind(part, letters)) return true;
  }
  for (const KeyedRow& row : kind.rows) {
    for (const WireKind& part : row.kinds) {
      if (containsKind(part, letters)) return true;
    }
  }
  return false;
}

// The id constants of the keyed rows of a class: name to value.
using IdConstants = std::map<std::string, std::string>;

// One writer of a call (or, with `row`, of the row of its keyed argument) and the reader of its
// reply when it replies one value.
std::string javaOneWriter(const std::string& className, const std::string& writer, bool isStatic,
                          bool isInit, const std::string& constant, std::string_view signature,
                          const std::vector<WireKind>& args, const std::vector<WireKind>& reply,
                          const KeyedRow* row, const std::string& prefix) {
  bool replies = !(reply.size() == 1 && reply[0].letter == 'V');
  std::string out;
  std::string what = isInit ? "the init command" : "a call of " + writer;
  if (row != nullptr) {
    out += "        /** Writes " + what + " with " + prefix + row->name + ". */\n";
  } else {
    out += "        /** Writes " + what + ": " + std::string(signature) + ". */\n";
  }
  out += "        static void " + writer + "(CommandBuffer out";
  if (!isStatic) out += ", KeyedObject object";
  size_t next = 0;
  std::vector<std::vector<JavaParam>> params;
  for (const WireKind& kind : args) {
    std::vector<JavaParam> own;
    if (kind.letter == '<') {
      for (const WireKind& part : row->kinds) {
        for (JavaParam& param : javaParams(part, next)) own.push_back(std::move(param));
      }
    } else {
      own = javaParams(kind, next);
    }
    for (const JavaParam& param : own) out += ", " + param.type + " " + param.name;
    params.push_back(std::move(own));
  }
  out += ") {\n";
  std::string checks;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].letter == '<') {
      size_t at = 0;
      for (const WireKind& part : row->kinds) {
        size_t count = part.letter == '{' ? part.parts.size() : 1;
        std::vector<JavaParam> own(params[i].begin() + static_cast<ptrdiff_t>(at),
                                   params[i].begin() + static_cast<ptrdiff_t>(at + count));
        javaChecks(part, own, 1, checks);
        at += count;
      }
    } else {
      javaChecks(args[i], params[i], 1, checks);
    }
  }
  out += checks;
  if (isInit) {
    out += "            out.init(object);\n";
  } else if (isStatic) {
    out += "            out.callStatic(" + className + ".class, " + constant + ");\n";
  } else {
    out += "            out.call(" + className + ".class, object, " + constant + ");\n";
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].letter == '<') {
      out += "            out.putInt(" + prefix + row->name + ");\n";
      size_t at = 0;
      for (const WireKind& part : row->kinds) {
        size_t count = part.letter == '{' ? part.parts.size() : 1;
        std::vector<JavaParam> own(params[i].begin() + static_cast<ptrdiff_t>(at),
                                   params[i].begin() + static_cast<ptrdiff_t>(at + count));
        javaPuts(part, own, 1, out);
        at += count;
      }
    } else {
      javaPuts(args[i], params[i], 1, out);
    }
  }
  out += "        }\n";
  if (replies && reply.size() == 1) {
    const WireKind* value = &reply[0];
    if (value->letter == '<') {
      // The row of the keyed reply that answers this writer's row.
      value = nullptr;
      for (const KeyedRow& answer : reply[0].rows) {
        if (row != nullptr && answer.name == row->name && answer.kinds.size() == 1) {
          value = &answer.kinds[0];
        }
      }
    }
    std::string get = value == nullptr ? "" : javaGet(*value);
    if (!get.empty()) {
      out += "        /** Reads the reply of " + writer + ". */\n";
      out += "        static " + javaReplyType(*value) + " read" + capitalized(writer) +
             "(java.nio.ByteBuffer reply) {\n";
      out += "            return " + get + ";\n";
      out += "        }\n";
    }
  }
  return out;
}

// The writer of one typed call and the reader of its reply (when it replies one value); for a
// call with a keyed argument, one writer and reader per row, whose id constants are added to
// `ids`.
std::string javaWriter(const std::string& className, std::string_view method, bool isStatic,
                       bool isInit, const std::string& constant, std::string_view signature,
                       IdConstants& ids) {
  size_t close = signature.find(')');
  if (signature.empty() || signature[0] != '(' || close == std::string_view::npos) {
    refuseSignature(signature);
  }
  std::vector<WireKind> args = KindParser(signature.substr(1, close - 1), signature).all();
  std::vector<WireKind> reply = KindParser(signature.substr(close + 1), signature).all();
  const WireKind* keyed = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    // Replies only: ObjectRef records and nothing; bytes that end themselves come last.
    if (containsKind(args[i], "OV")) refuseSignature(signature);
    if (args[i].letter == '@' && i + 1 != args.size()) refuseSignature(signature);
    if (args[i].letter == '<') {
      if (keyed != nullptr) refuseSignature(signature);
      keyed = &args[i];
    }
  }
  if (reply.empty()) refuseSignature(signature);
  for (const WireKind& kind : reply) {
    if (kind.letter == 'V' && reply.size() != 1) refuseSignature(signature);
    if (kind.letter == '@') refuseSignature(signature);
    if (kind.letter == '<') {
      // A keyed reply answers the rows of the keyed argument, one for one.
      if (keyed == nullptr || reply.size() != 1 || kind.rows.size() != keyed->rows.size()) {
        refuseSignature(signature);
      }
      for (size_t r = 0; r < kind.rows.size(); ++r) {
        if (kind.rows[r].name != keyed->rows[r].name || kind.rows[r].id != keyed->rows[r].id ||
            kind.prefix != keyed->prefix) {
          refuseSignature(signature);
        }
      }
    }
  }

  std::string writer = isInit     ? "init"
                       : isStatic ? "static" + capitalized(method)
                                  : std::string(method);
  if (keyed == nullptr) {
    return javaOneWriter(className, writer, isStatic, isInit, constant, signature, args, reply,
                         nullptr, "");
  }
  std::string out;
  for (const KeyedRow& row : keyed->rows) {
    std::string name = keyed->prefix + row.name;
    auto [it, added] = ids.try_emplace(name, row.id);
    if (!added && it->second != row.id) {
      throw std::invalid_argument("Two ids of " + className + " give the constant " + name);
    }
    out += javaOneWriter(className, writer + camelOfConstant(row.name), isStatic, isInit, constant,
                         signature, args, reply, &row, keyed->prefix);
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
  out += "import quenvale.io.nativexfer.KeyedObject;\n";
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
    IdConstants ids;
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
          writers += javaWriter(className, method, statics, false, constant, wire, ids);
        }
      }
    }
    if (const char* wire = header->initWire()) {
      if (!constants.insert("INIT_WIRE").second) {
        throw std::invalid_argument("A method of " + std::string(name) +
                                    " gives the constant INIT_WIRE");
      }
      body += "        String INIT_WIRE = \"" + std::string(wire) + "\";\n";
      writers += javaWriter(className, "init", false, true, "", wire, ids);
    }
    for (const auto& [id, value] : ids) {
      if (!constants.insert(id).second) {
        throw std::invalid_argument("An id of " + std::string(name) + " gives the constant " + id +
                                    " of a method");
      }
      body += "        int " + id + " = " + value + ";\n";
    }
    body += writers;
    out += "\n    /** The method indices of " + className + ". */\n";
    out += "    public interface " + className + "Methods {\n" + body + "    }\n";
  }
  out += "}\n";
  return out;
}
