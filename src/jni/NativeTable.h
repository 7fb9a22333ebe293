#pragma once

#include <jni.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "jni/JniBoundary.h"

// The natives of each Java class are declared once, in a table of the class's natives file:
//
//   using N = jnitable::NativesOf<"vandrile/legacy/value/PolyFunc">;
//   jnitable::JavaClassNatives polyFuncNatives() {
//     static const jnitable::Native natives[] = {
//         N::native<"getSize", "()I", &getSize>(),
//         ...
//     };
//     return N::table(natives);
//   }
//
// A handler is a plain function with the parameters of the JNI function (JNIEnv*, then jclass for
// a static native or jobject for an instance native, then the Java arguments). The table makes
// from it the function the VM calls, whose body is one call of jniBoundary, so nothing unwinds
// into the VM and errors name the native as "Java_<class>_<name>"; the compiler checks the
// handler's types against the JNI signature. The load routine registers every table with
// RegisterNatives (registerNatives below), so the library exports no Java_ function.

namespace jnitable {

// A string literal as a template argument.
template <size_t N>
struct Text {
  char chars[N]{};
  consteval Text() = default;
  consteval Text(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// One native of a Java class, as RegisterNatives takes it; made only by NativesOf::native.
class Native {
 public:
  const char* name() const { return name_; }
  const char* signature() const { return signature_; }
  // "Java_<class>_<name>", mangled as JNI does; the name errors of the native carry.
  const char* jniName() const { return jniName_; }
  void* function() const { return function_; }
  bool isStatic() const { return isStatic_; }

 private:
  template <Text Class>
  friend struct NativesOf;
  Native(const char* name, const char* signature, const char* jniName, void* function,
         bool isStatic)
      : name_(name),
        signature_(signature),
        jniName_(jniName),
        function_(function),
        isStatic_(isStatic) {}

  const char* name_;
  const char* signature_;
  const char* jniName_;
  void* function_;
  bool isStatic_;
};

// The natives of one Java class; the class name in JNI form ("pkg/sub/Class").
//
// `natives` are those every version of the application's class declares: the load needs each of
// them. `additions` are natives this library's own Java classes declare beyond them: each is
// bound when the class declares it and otherwise left unbound (a call raises
// UnsatisfiedLinkError, as for any unbound native), so an application class without them still
// loads. An addition may also answer another result type than a native of the same name and
// arguments: the class declares one of the two, and the other is not needed. A class that is
// `optional` belongs to this library's own Java classes only: the load goes on without it.
struct JavaClassNatives {
  const char* javaClass;
  std::span<const Native> natives;
  std::span<const Native> additions = {};
  bool optional = false;
};

namespace detail {

// The JNI short name of a native: "Java_", the mangled class name, "_", the mangled method name.
consteval size_t mangledLength(std::string_view text) {
  size_t length = 0;
  for (char c : text) length += (c == '_' || c == ';' || c == '[') ? 2 : 1;
  return length;
}

consteval bool mangles(std::string_view text) {
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && c != '_' && c != '/' && c != ';' && c != '[') return false;
  }
  return true;
}

template <Text Class, Text Name>
consteval auto shortName() {
  constexpr std::string_view prefix = "Java_";
  std::array<char, prefix.size() + mangledLength(Class.view()) + 1 + mangledLength(Name.view()) + 1>
      out{};
  size_t at = 0;
  for (char c : prefix) out[at++] = c;
  auto mangle = [&](std::string_view text) {
    for (char c : text) {
      switch (c) {
        case '/':
          out[at++] = '_';
          break;
        case '_':
          out[at++] = '_', out[at++] = '1';
          break;
        case ';':
          out[at++] = '_', out[at++] = '2';
          break;
        case '[':
          out[at++] = '_', out[at++] = '3';
          break;
        default:
          out[at++] = c;
      }
    }
  };
  mangle(Class.view());
  out[at++] = '_';
  mangle(Name.view());
  out[at] = '\0';
  return out;
}

// The signature checks below are constexpr, not consteval: they are only ever evaluated in the
// static_assert of NativesOf::native (and the tests'), which forces compile-time evaluation, and
// clang 14 refuses a consteval call whose arguments are parameters of an enclosing consteval
// function template ("not a constant expression").

// Whether two texts are equal. Written out rather than with the standard comparisons and
// searches, which the sanitizer builds cannot evaluate at compile time.
constexpr bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The end of the field descriptor that starts at `at`, or npos when none starts there.
constexpr size_t descriptorEnd(std::string_view signature, size_t at) {
  constexpr size_t kNone = std::string_view::npos;
  while (at < signature.size() && signature[at] == '[') ++at;
  if (at >= signature.size()) return kNone;
  if (signature[at] == 'L') {
    if (at + 1 < signature.size() && signature[at + 1] == ';') return kNone;
    for (size_t end = at + 2; end < signature.size(); ++end) {
      if (signature[end] == ';') return end + 1;
    }
    return kNone;
  }
  for (char primitive : {'Z', 'B', 'C', 'S', 'I', 'J', 'F', 'D'}) {
    if (signature[at] == primitive) return at + 1;
  }
  return kNone;
}

// Whether the JNI type T carries a value of the field descriptor `d` ("V" for a void result).
template <class T>
constexpr bool carries(std::string_view d) {
  if constexpr (std::is_void_v<T>)
    return same(d, "V");
  else if constexpr (std::is_same_v<T, jboolean>)
    return same(d, "Z");
  else if constexpr (std::is_same_v<T, jbyte>)
    return same(d, "B");
  else if constexpr (std::is_same_v<T, jchar>)
    return same(d, "C");
  else if constexpr (std::is_same_v<T, jshort>)
    return same(d, "S");
  else if constexpr (std::is_same_v<T, jint>)
    return same(d, "I");
  else if constexpr (std::is_same_v<T, jlong>)
    return same(d, "J");
  else if constexpr (std::is_same_v<T, jfloat>)
    return same(d, "F");
  else if constexpr (std::is_same_v<T, jdouble>)
    return same(d, "D");
  else if constexpr (std::is_same_v<T, jstring>)
    return same(d, "Ljava/lang/String;");
  else if constexpr (std::is_same_v<T, jclass>)
    return same(d, "Ljava/lang/Class;");
  else if constexpr (std::is_same_v<T, jbooleanArray>)
    return same(d, "[Z");
  else if constexpr (std::is_same_v<T, jbyteArray>)
    return same(d, "[B");
  else if constexpr (std::is_same_v<T, jcharArray>)
    return same(d, "[C");
  else if constexpr (std::is_same_v<T, jshortArray>)
    return same(d, "[S");
  else if constexpr (std::is_same_v<T, jintArray>)
    return same(d, "[I");
  else if constexpr (std::is_same_v<T, jlongArray>)
    return same(d, "[J");
  else if constexpr (std::is_same_v<T, jfloatArray>)
    return same(d, "[F");
  else if constexpr (std::is_same_v<T, jdoubleArray>)
    return same(d, "[D");
  else if constexpr (std::is_same_v<T, jobjectArray>) {
    return d.size() > 2 && d[0] == '[' && (d[1] == 'L' || d[1] == '[');
  } else if constexpr (std::is_same_v<T, jobject>) {
    return !d.empty() && (d[0] == 'L' || d[0] == '[');
  } else {
    return false;
  }
}

// Whether the rest of a JNI method signature, from `at` on, holds no more arguments and the
// result R.
template <class R>
constexpr bool fitsFrom(std::string_view signature, size_t at) {
  if (at >= signature.size() || signature[at] != ')') return false;
  std::string_view result = signature.substr(at + 1);
  if (same(result, "V")) return carries<R>(result);
  return descriptorEnd(signature, at + 1) == signature.size() && carries<R>(result);
}

// The same for the arguments A, Rest... then the result R.
template <class R, class A, class... Rest>
constexpr bool fitsFrom(std::string_view signature, size_t at) {
  size_t end = descriptorEnd(signature, at);
  if (end == std::string_view::npos || !carries<A>(signature.substr(at, end - at))) return false;
  return fitsFrom<R, Rest...>(signature, end);
}

// Whether a handler with result R and Java arguments Args fits the JNI method signature.
template <class R, class... Args>
constexpr bool fits(std::string_view signature) {
  return !signature.empty() && signature[0] == '(' && fitsFrom<R, Args...>(signature, 1);
}

template <Text Class, Text Name, auto Handler>
struct Thunk;

// The function the VM calls: the handler inside the one JNI boundary.
template <Text Class, Text Name, class R, class Self, class... Args,
          R (*Handler)(JNIEnv*, Self, Args...)>
struct Thunk<Class, Name, Handler> {
  static_assert(std::is_same_v<Self, jclass> || std::is_same_v<Self, jobject>,
                "a handler takes the JNIEnv, then jclass (static) or jobject (instance)");
  static constexpr bool kStatic = std::is_same_v<Self, jclass>;
  static constexpr auto kName = shortName<Class, Name>();

  template <Text Signature>
  static consteval bool fitsSignature() {
    return fits<R, Args...>(Signature.view());
  }

  static R JNICALL call(JNIEnv* env, Self self, Args... args) {
    return jniBoundary(env, kName.data(), [&] { return Handler(env, self, args...); });
  }
};

}  // namespace detail

// The table maker of one Java class (its name in JNI form).
// The signature "()L<Class>;" of a native without arguments that returns an object of Class.
template <Text Class>
consteval auto returning() {
  constexpr std::string_view open = "()L";
  Text<open.size() + Class.view().size() + 2> out;
  size_t at = 0;
  for (char c : open) out.chars[at++] = c;
  for (char c : Class.view()) out.chars[at++] = c;
  out.chars[at++] = ';';
  out.chars[at] = '\0';
  return out;
}

template <Text Class>
struct NativesOf {
  static_assert(detail::mangles(Class.view()), "class names of natives are plain ASCII");
  static constexpr auto kClass = Class;

  template <Text Name, Text Signature, auto Handler>
  static Native native() {
    using Entry = detail::Thunk<Class, Name, Handler>;
    static_assert(detail::mangles(Name.view()), "native names are plain ASCII");
    static_assert(Entry::template fitsSignature<Signature>(),
                  "the handler's parameter and result types do not fit the JNI signature");
    return Native(Name.chars, Signature.chars, Entry::kName.data(),
                  reinterpret_cast<void*>(&Entry::call), Entry::kStatic);
  }

  static JavaClassNatives table(std::span<const Native> natives,
                                std::span<const Native> additions = {}) {
    return {Class.chars, natives, additions, false};
  }

  // The table of a class that only this library's own Java classes have.
  static JavaClassNatives optionalTable(std::span<const Native> natives) {
    return {Class.chars, natives, {}, true};
  }
};

// Registers the natives of each class with the VM, the classes found through the class loader
// that loads the library. A class the VM cannot find (unless optional), or a native it cannot bind
// (no Java method of that name and signature), raises an error naming it; an addition it cannot
// bind is left out. The Java errors are cleared.
void registerNatives(JNIEnv* env, std::span<const JavaClassNatives> classes);

// The same from a load routine, with the environment of the loading thread. A failure also leaves
// a java.lang.UnsatisfiedLinkError with its text pending, which the VM reports as the reason the
// library did not load.
void registerNatives(JavaVM* vm, std::span<const JavaClassNatives> classes);

// "<class> <name> <signature> static|instance" of each native and addition of the tables (class
// names with slashes), the lines the Java tests compare with the Java classes' native methods.
std::vector<std::string> describeNatives(std::span<const JavaClassNatives> classes);

// A new Java String[] of the lines; null with a Java error pending when the VM cannot make it.
jobjectArray javaStrings(JNIEnv* env, const std::vector<std::string>& lines);

}  // namespace jnitable
