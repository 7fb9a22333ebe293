#pragma once

// The conversions of the parameter natives of ToughConstants and
// TetradConstants, and the macros that make the three natives of each table
// row. Every native takes the native set behind its first argument, converts
// its other arguments from Java, calls the store function of the same name
// and converts the result back.
//
// Unlike the natives of old, these check what Java hands them: a null set,
// a set whose native peer is 0 (destroyed, or a wrapper of a null pointer),
// and a null string raise NullPointerException; an object of the wrong class
// raises IllegalArgumentException; a class or constructor that cannot be found
// leaves its Java error pending. Nothing is changed in those cases.

#include <jni.h>

#include <string>

#include "bridge/LegacyPeer.h"
#include "legacy/core/Value.h"
#include "objdb/AttributeSet.h"
#include "objdb/util_String.h"
#include "params/ParamStore.h"

namespace paramjni {

inline constexpr const char* kAttributeSetClass = "vandrile/legacy/nmt/AttributeSet";

// "<Class>.<method>: <text>" as a NullPointerException.
[[noreturn]] void throwNull(JNIEnv* env, const char* method, const char* text);
// "<Class>.<method>: <text>" as an IllegalArgumentException.
[[noreturn]] void throwIllegal(JNIEnv* env, const char* method, const char* text);

// The native set behind the set argument; never null.
AttributeSet* setArgument(JNIEnv* env, jobject set, const char* method);

// The Java object for a value: a new object of the Java class that matches the
// value's run-time class, or null for a null value or a class without a Java
// form (ValueContour2D).
jobject valueResult(JNIEnv* env, Value* value);
// The native value of a value object; null for a null object.
Value* valueArgument(JNIEnv* env, jobject value, const char* method);
// A new AttributeSet object on the pointer, also for a null pointer.
jobject setResult(JNIEnv* env, AttributeSet* set);
// The native set of an AttributeSet object; null for a null object.
AttributeSet* setObjectArgument(JNIEnv* env, jobject set, const char* method);
// A util_String of the Java string's modified UTF-8 bytes.
util_String stringArgument(JNIEnv* env, jstring text, const char* method);

// The Java form of each kind: its JNI type and the conversions in and out.
template <paramstore::Kind K>
struct Java;

template <>
struct Java<paramstore::Kind::Int> {
  using Type = jint;
  static jint out(JNIEnv*, int value) { return value; }
  static int in(JNIEnv*, jint value, const char*) { return value; }
};

template <>
struct Java<paramstore::Kind::Double> {
  using Type = jdouble;
  static jdouble out(JNIEnv*, double value) { return value; }
  static double in(JNIEnv*, jdouble value, const char*) { return value; }
};

template <>
struct Java<paramstore::Kind::String> {
  using Type = jstring;
  static jstring out(JNIEnv* env, const util_String& value) {
    return legacypeer::newString(env, value.c_str());
  }
  static util_String in(JNIEnv* env, jstring value, const char* method) {
    return stringArgument(env, value, method);
  }
};

template <>
struct Java<paramstore::Kind::Value> {
  using Type = jobject;
  static jobject out(JNIEnv* env, Value* value) { return valueResult(env, value); }
  static Value* in(JNIEnv* env, jobject value, const char* method) {
    return valueArgument(env, value, method);
  }
};

template <>
struct Java<paramstore::Kind::Set> {
  using Type = jobject;
  static jobject out(JNIEnv* env, AttributeSet* value) { return setResult(env, value); }
  static AttributeSet* in(JNIEnv* env, jobject value, const char* method) {
    return setObjectArgument(env, value, method);
  }
};

template <paramstore::Kind K>
using JavaType = typename Java<K>::Type;

// The bodies of the natives; `store` is the store function of the same name.
// The set is taken before the other arguments are converted.
template <paramstore::Kind K, class Store>
JavaType<K> get(JNIEnv* env, jobject set, const char* method, Store store) {
  AttributeSet* native = setArgument(env, set, method);
  return Java<K>::out(env, store(native));
}

template <paramstore::Kind K, class Store>
JavaType<K> getIndexed(JNIEnv* env, jobject set, jint index, const char* method, Store store) {
  AttributeSet* native = setArgument(env, set, method);
  return Java<K>::out(env, store(native, index));
}

template <paramstore::Kind K, class Store>
void put(JNIEnv* env, jobject set, JavaType<K> value, const char* method, Store store) {
  AttributeSet* native = setArgument(env, set, method);
  store(native, Java<K>::in(env, value, method));
}

template <paramstore::Kind K, class Store>
void putIndexed(JNIEnv* env, jobject set, jint index, JavaType<K> value, const char* method,
                Store store) {
  AttributeSet* native = setArgument(env, set, method);
  store(native, index, Java<K>::in(env, value, method));
}

template <class Store>
void remove(JNIEnv* env, jobject set, jint index, const char* method, Store store) {
  store(setArgument(env, set, method), index);
}

}  // namespace paramjni

// Pieces of the export macros of the natives files. Each natives file spells
// its class's export prefix in its own macro, so that the export check can
// match the names the macro makes ("Java_<package>_<Class>_get" + name).
// clang-format off
#define PARAMJNI_TYPE(kind) ::paramjni::JavaType<::paramstore::Kind::kind>
#define PARAMJNI_RESULT_Int jint
#define PARAMJNI_RESULT_Double jdouble
#define PARAMJNI_RESULT_String jstring
#define PARAMJNI_RESULT_Value jobject
#define PARAMJNI_RESULT_Set jobject
#define PARAMJNI_INDEX_Plain
#define PARAMJNI_INDEX_Indexed , jint index
#define PARAMJNI_GET_Plain(kind, ns, name) ::paramjni::get<::paramstore::Kind::kind>(env, set, #ns ".get" #name, &ns::get##name)
#define PARAMJNI_GET_Indexed(kind, ns, name) ::paramjni::getIndexed<::paramstore::Kind::kind>(env, set, index, #ns ".get" #name, &ns::get##name)
#define PARAMJNI_PUT_Plain(kind, ns, form, name) ::paramjni::put<::paramstore::Kind::kind>(env, set, value, #ns "." #form #name, &ns::form##name)
#define PARAMJNI_PUT_Indexed(kind, ns, form, name) ::paramjni::putIndexed<::paramstore::Kind::kind>(env, set, index, value, #ns "." #form #name, &ns::form##name)
// clang-format on
