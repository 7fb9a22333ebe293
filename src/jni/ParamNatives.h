#pragma once

// The conversions of the parameter natives of ToughConstants and
// TetradConstants, and the macro that makes the table entries of the three
// natives of each parameter row. Every native takes the native set behind its first argument,
// converts its other arguments from Java, calls the store function of the same name and converts
// the result back.
//
// Unlike the natives of old, these check what Java hands them: a null set,
// a set whose native peer is 0 (destroyed, or a wrapper of a null pointer),
// and a null string raise NullPointerException; an object of the wrong class
// raises IllegalArgumentException; a class or constructor that cannot be found
// leaves its Java error pending. Nothing is changed in those cases.

#include <jni.h>

#include <string>

#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"
#include "jni/NativeTable.h"
#include "jni/PeerKinds.h"
#include "objdb/AttributeSet.h"
#include "objdb/util_String.h"
#include "params/ParamStore.h"
#include "valuebase/Value.h"

namespace paramjni {

inline constexpr const char* kAttributeSetClass = "vandrile/legacy/nmt/AttributeSet";

// "<Class>.<method>: <text>" as a NullPointerException.
[[noreturn]] void throwNull(JNIEnv* env, const char* method, const char* text);
// "<Class>.<method>: <text>" as an IllegalArgumentException.
[[noreturn]] void throwIllegal(JNIEnv* env, const char* method, const char* text);

// The native set behind the set argument; never null.
AttributeSet* setArgument(JNIEnv* env, jobject set, const char* method);

// What the getters answer belongs to, or is held by, the native object they
// read it from: the answer is a view of that object's live handle `owner` (the
// getter's own object, or the set it read), stale once the owner is deleted,
// created again or lets its views go. A value or set that a Java object owns
// keeps that object's handle instead, stale with its delete.

// The JNI name of the Java class that matches the value's run-time class
// (every value kind has one); null for a null value.
const char* valueClass(const Value* value);
// The Java object for a value the owner holds, of valueClass; null for a null
// value.
jobject valueResult(JNIEnv* env, Value* value, handles::Handle owner);
// The native value of a value object; null for a null object.
Value* valueArgument(JNIEnv* env, jobject value, const char* method);
// A new AttributeSet object on a set the owner holds, also for a null pointer
// (its peer is then 0).
jobject setResult(JNIEnv* env, AttributeSet* set, handles::Handle owner);
// As valueResult and setResult, answered as views of the Java object `holder`
// whose native object holds them: they go stale when it goes.
inline jobject valueViewOf(JNIEnv* env, jobject holder, Value* value) {
  return valueResult(env, value, legacypeer::handleOf(env, holder));
}
inline jobject setViewOf(JNIEnv* env, jobject holder, AttributeSet* set) {
  return setResult(env, set, legacypeer::handleOf(env, holder));
}
// The native set of an AttributeSet object; null for a null object.
AttributeSet* setObjectArgument(JNIEnv* env, jobject set, const char* method);
// A util_String of the Java string's modified UTF-8 bytes.
util_String stringArgument(JNIEnv* env, jstring text, const char* method);

// The Java form of each kind: its JNI type and the conversions in and out. A
// value or set read out is a view of the Java set it was read through (the
// holder); the scalar kinds never look its handle up.
template <paramstore::Kind K>
struct Java;

template <>
struct Java<paramstore::Kind::Int> {
  using Type = jint;
  static jint out(JNIEnv*, int value, jobject) { return value; }
  static int in(JNIEnv*, jint value, const char*) { return value; }
};

template <>
struct Java<paramstore::Kind::Double> {
  using Type = jdouble;
  static jdouble out(JNIEnv*, double value, jobject) { return value; }
  static double in(JNIEnv*, jdouble value, const char*) { return value; }
};

template <>
struct Java<paramstore::Kind::String> {
  using Type = jstring;
  static jstring out(JNIEnv* env, const util_String& value, jobject) {
    return legacypeer::newString(env, value.c_str());
  }
  static util_String in(JNIEnv* env, jstring value, const char* method) {
    return stringArgument(env, value, method);
  }
};

template <>
struct Java<paramstore::Kind::Value> {
  using Type = jobject;
  static jobject out(JNIEnv* env, Value* value, jobject holder) {
    return valueViewOf(env, holder, value);
  }
  static Value* in(JNIEnv* env, jobject value, const char* method) {
    return valueArgument(env, value, method);
  }
};

template <>
struct Java<paramstore::Kind::Set> {
  using Type = jobject;
  static jobject out(JNIEnv* env, AttributeSet* value, jobject holder) {
    return setViewOf(env, holder, value);
  }
  static AttributeSet* in(JNIEnv* env, jobject value, const char* method) {
    return setObjectArgument(env, value, method);
  }
};

template <paramstore::Kind K>
using JavaType = typename Java<K>::Type;

// The bodies of the natives; `store` is the store function of the same name.
// The set is taken before the other arguments are converted; a value or set
// read from it is a view of it.
template <paramstore::Kind K, class Store>
JavaType<K> get(JNIEnv* env, jobject set, const char* method, Store store) {
  AttributeSet* native = setArgument(env, set, method);
  return Java<K>::out(env, store(native), set);
}

template <paramstore::Kind K, class Store>
JavaType<K> getIndexed(JNIEnv* env, jobject set, jint index, const char* method, Store store) {
  AttributeSet* native = setArgument(env, set, method);
  return Java<K>::out(env, store(native, index), set);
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

// The handlers of the three natives of a table row, for the native tables: `Method` names the
// native in errors ("ToughConstants.getPOR"), `Store` is the store function of the same name.
template <paramstore::Kind K, jnitable::Text Method, auto Store>
JavaType<K> rowGetPlain(JNIEnv* env, jclass, jobject set) {
  return get<K>(env, set, Method.chars, Store);
}

template <paramstore::Kind K, jnitable::Text Method, auto Store>
JavaType<K> rowGetIndexed(JNIEnv* env, jclass, jobject set, jint index) {
  return getIndexed<K>(env, set, index, Method.chars, Store);
}

template <paramstore::Kind K, jnitable::Text Method, auto Store>
void rowPutPlain(JNIEnv* env, jclass, jobject set, JavaType<K> value) {
  put<K>(env, set, value, Method.chars, Store);
}

template <paramstore::Kind K, jnitable::Text Method, auto Store>
void rowPutIndexed(JNIEnv* env, jclass, jobject set, jint index, JavaType<K> value) {
  putIndexed<K>(env, set, index, value, Method.chars, Store);
}

}  // namespace paramjni

// Pieces of the table rows of the natives files: the JNI signatures of each kind and indexing,
// and the handlers of the get, init and set natives.
// clang-format off
#define PARAMJNI_SIG_Int "I"
#define PARAMJNI_SIG_Double "D"
#define PARAMJNI_SIG_String "Ljava/lang/String;"
#define PARAMJNI_SIG_Value "Ljava/lang/Object;"
#define PARAMJNI_SIG_Set "Lvandrile/legacy/nmt/AttributeSet;"
#define PARAMJNI_ARGS_Plain "(Lvandrile/legacy/nmt/AttributeSet;"
#define PARAMJNI_ARGS_Indexed "(Lvandrile/legacy/nmt/AttributeSet;I"
#define PARAMJNI_ROW(ns, kind, indexing, name) \
  N::native<"get" #name, PARAMJNI_ARGS_##indexing ")" PARAMJNI_SIG_##kind, &::paramjni::rowGet##indexing<::paramstore::Kind::kind, #ns ".get" #name, &ns::get##name>>(), \
  N::native<"init" #name, PARAMJNI_ARGS_##indexing PARAMJNI_SIG_##kind ")V", &::paramjni::rowPut##indexing<::paramstore::Kind::kind, #ns ".init" #name, &ns::init##name>>(), \
  N::native<"set" #name, PARAMJNI_ARGS_##indexing PARAMJNI_SIG_##kind ")V", &::paramjni::rowPut##indexing<::paramstore::Kind::kind, #ns ".set" #name, &ns::set##name>>(),
// clang-format on
