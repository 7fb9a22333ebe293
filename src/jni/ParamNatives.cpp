/*
 * Converts values, attribute sets and strings between Java objects and native pointers for the
 * parameter natives. One table pairs each native value class with a Java class and is read both
 * ways: by run-time type when a value goes out, by Java class when one comes in. Arguments that
 * fail a check raise a Java exception whose text starts with the native's name.
 */
#include "jni/ParamNatives.h"

#include <string>

#include "bridge/JniUtil.h"
#include "values/ValueKinds.h"

namespace paramjni {

namespace {

// The value kinds, each with its Java class, in the order a value's run-time
// class is tested against them. Every kind has one, so a value a set holds
// never comes back as null.
struct ValueClass {
  bool (*matches)(const Value*);
  const char* javaClass;
};

// dynamic_cast also accepts classes derived from V, so a derived kind has to stand before its base
// in the table.
template <class V>
bool isKind(const Value* value) {
  return dynamic_cast<const V*>(value) != nullptr;
}

constexpr ValueClass kValueClasses[] = {
    {&isKind<ValueConst>, "vandrile/legacy/value/ValueConst"},
    {&isKind<ValueTable1D>, "vandrile/legacy/value/ValueTable1D"},
    {&isKind<ValueLinear2D>, "vandrile/legacy/value/ValueLinear2D"},
    {&isKind<ValueLinear3D>, "vandrile/legacy/value/ValueLinear3D"},
    {&isKind<ValueContour3D>, "vandrile/legacy/value/ValueContour3D"},
    {&isKind<ValueContour2D>, "vandrile/legacy/value/ValueContour2D"},
};

// For "ToughConstants.getPOR" and "the string argument is null" it gives "ToughConstants.getPOR:
// the string argument is null".
std::string message(const char* method, const char* text) {
  return std::string(method) + ": " + text;
}

// JNI counts a null object as an instance of any class, so callers must rule null out first.
bool isInstanceOf(JNIEnv* env, jobject object, const char* className) {
  jclass javaClass = env->FindClass(className);
  // FindClass has already left a Java error pending, so no second one is raised.
  if (javaClass == nullptr) throw jniutil::PendingJavaException("a value class was not found");
  bool instance = env->IsInstanceOf(object, javaClass) == JNI_TRUE;
  env->DeleteLocalRef(javaClass);
  return instance;
}

}  // namespace

void throwNull(JNIEnv* env, const char* method, const char* text) {
  legacypeer::throwJava(env, "java/lang/NullPointerException", message(method, text).c_str());
}

void throwIllegal(JNIEnv* env, const char* method, const char* text) {
  legacypeer::throwJava(env, "java/lang/IllegalArgumentException", message(method, text).c_str());
}

// Both failures throw, so callers use the result without a check.
AttributeSet* setArgument(JNIEnv* env, jobject set, const char* method) {
  if (set == nullptr) throwNull(env, method, "the attribute set is null");
  auto* native = legacypeer::get<AttributeSet>(env, set);
  if (native == nullptr) {
    throwNull(env, method, "the attribute set has no native set (destroyed, or a wrapper of none)");
  }
  return native;
}

const char* valueClass(const Value* value) {
  if (value == nullptr) return nullptr;
  for (const ValueClass& kind : kValueClasses) {
    if (kind.matches(value)) return kind.javaClass;
  }
  return nullptr;
}

jobject valueResult(JNIEnv* env, Value* value, handles::Handle owner) {
  const char* javaClass = valueClass(value);
  return javaClass == nullptr ? nullptr : legacypeer::createView(env, value, javaClass, owner);
}

// Null passes through as null. A ValueLinear2D object fails the first two table entries and
// matches the third; an object matching none raises IllegalArgumentException.
Value* valueArgument(JNIEnv* env, jobject value, const char* method) {
  if (value == nullptr) return nullptr;
  for (const ValueClass& kind : kValueClasses) {
    if (isInstanceOf(env, value, kind.javaClass)) {
      return legacypeer::get<Value>(env, value);
    }
  }
  throwIllegal(env, method, "the argument is not a value object");
}

jobject setResult(JNIEnv* env, AttributeSet* set, handles::Handle owner) {
  return legacypeer::createView(env, set, kAttributeSetClass, owner);
}

AttributeSet* setObjectArgument(JNIEnv* env, jobject set, const char*) {
  // The Java declaration admits AttributeSet objects only.
  return legacypeer::get<AttributeSet>(env, set);
}

// Modified UTF-8 writes U+0000 as two non-zero bytes, so a NUL inside the Java text does not cut
// the string short.
util_String stringArgument(JNIEnv* env, jstring text, const char* method) {
  if (text == nullptr) throwNull(env, method, "the string argument is null");
  legacypeer::StringChars chars(env, text);
  return util_String(chars.get());
}

}  // namespace paramjni
