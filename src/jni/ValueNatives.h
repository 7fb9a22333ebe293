#pragma once

// What the natives of the Java value classes share: create binds a new
// default native value that the Java object owns; delete frees it (only a
// value the object owns, so deleting a value object that a getter returned
// never frees the value a set holds); the natives every value class has act
// through the Value interface; a class's own natives check that the native
// value is of their kind. `natives` makes a value class's table: the natives
// every value class has, then its own.

#include <jni.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bridge/LegacyPeer.h"
#include "jni/NativeTable.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "valuebase/Value.h"

namespace valuejni {

template <class V>
void create(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::unique_ptr<Value>(new V()));
}

inline void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

// The native value of a value object; an object without one raises.
inline Value& valueOf(JNIEnv* env, jobject self) {
  auto* value = legacypeer::get<Value>(env, self);
  if (value == nullptr) {
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the value object has no native value");
  }
  return *value;
}

// The native value as the kind its Java class stands for; a native value of
// another kind raises instead of being used as this one.
template <class V>
V& kindOf(JNIEnv* env, jobject self) {
  auto* value = dynamic_cast<V*>(&valueOf(env, self));
  if (value == nullptr) {
    const std::string text = std::string("the native value is not a ") + (V::kClassKey + 6);
    legacypeer::throwJava(env, "java/lang/IllegalStateException", text.c_str());
  }
  return *value;
}

// A new object of the caller's own Java class that owns a clone of its value.
inline jobject cloneValue(JNIEnv* env, jobject self) {
  std::unique_ptr<Value> clone(valueOf(env, self).cloneValue());
  jclass javaClass = env->GetObjectClass(self);
  jobject object = legacypeer::create2As(env, nullptr, javaClass, legacypeer::kUntyped);
  ownedpeer::bind(env, object, std::move(clone));
  return object;
}

// The value at the coordinates given; 0.0 where the value is undefined.
template <class... Coordinates>
double evaluate(JNIEnv* env, jobject self, Coordinates... coordinates) {
  double out = 0.0;
  valueOf(env, self).getValue(coordinates..., out);
  return out;
}

inline jobject cloneNative(JNIEnv* env, jobject self) {
  return cloneValue(env, self);
}
inline jdouble getOffset(JNIEnv* env, jobject self) {
  return valueOf(env, self).getOffset();
}
inline void setOffset(JNIEnv* env, jobject self, jdouble offset) {
  valueOf(env, self).setOffset(offset);
}
inline jdouble getMultiplier(JNIEnv* env, jobject self) {
  return valueOf(env, self).getMultiplier();
}
inline jdouble getValue0(JNIEnv* env, jobject self) {
  return evaluate(env, self);
}
inline jdouble getValue1(JNIEnv* env, jobject self, jdouble x) {
  return evaluate(env, self, x);
}
inline jdouble getValue2(JNIEnv* env, jobject self, jdouble x, jdouble y) {
  return evaluate(env, self, x, y);
}
inline jdouble getValue3(JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  return evaluate(env, self, x, y, z);
}

// The table of the value class N (a jnitable::NativesOf) whose native values are V's.
template <class N, class V>
std::vector<jnitable::Native> natives(std::initializer_list<jnitable::Native> own) {
  static constexpr auto kClone = jnitable::returning<N::kClass>();
  std::vector<jnitable::Native> all = {
      N::template native<"create", "()V", &create<V>>(),
      N::template native<"delete", "()V", &destroy>(),
      N::template native<"cloneValue", kClone, &cloneNative>(),
      N::template native<"getOffset", "()D", &getOffset>(),
      N::template native<"setOffset", "(D)V", &setOffset>(),
      N::template native<"getMultiplier", "()D", &getMultiplier>(),
      N::template native<"getValue", "()D", &getValue0>(),
      N::template native<"getValue", "(D)D", &getValue1>(),
      N::template native<"getValue", "(DD)D", &getValue2>(),
      N::template native<"getValue", "(DDD)D", &getValue3>(),
  };
  all.insert(all.end(), own);
  return all;
}

}  // namespace valuejni
