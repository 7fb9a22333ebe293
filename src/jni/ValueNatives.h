#pragma once

// What the natives of the Java value classes share: create binds a new
// default native value that the Java object owns; delete frees it (only a
// value the object owns, so deleting a value object that a getter returned
// never frees the value a set holds); the natives every value class has act
// through the Value interface; a class's own natives check that the native
// value is of their kind.

#include <jni.h>

#include <memory>
#include <string>

#include "bridge/LegacyPeer.h"
#include "legacy/core/Value.h"

namespace valuejni {

template <class V>
void create(JNIEnv* env, jobject self) {
  Value* value = new V();
  try {
    legacypeer::adopt(env, self, value, [](void* owned) { delete static_cast<Value*>(owned); });
  } catch (...) {
    delete value;
    throw;
  }
}

inline void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

// The native value of a value object; an object without one raises.
inline Value& valueOf(JNIEnv* env, jobject self) {
  auto* value = static_cast<Value*>(legacypeer::get(env, self));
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
  jobject object = legacypeer::create2(env, nullptr, javaClass);
  legacypeer::adopt(env, object, clone.get(),
                    [](void* owned) { delete static_cast<Value*>(owned); });
  clone.release();
  return object;
}

// The value at the coordinates given; 0.0 where the value is undefined.
template <class... Coordinates>
double evaluate(JNIEnv* env, jobject self, Coordinates... coordinates) {
  double out = 0.0;
  valueOf(env, self).getValue(coordinates..., out);
  return out;
}

}  // namespace valuejni
