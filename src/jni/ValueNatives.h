#pragma once

// What the natives of the Java value classes share: create binds a new
// default native value that the Java object owns; delete frees it (only a
// value the object owns, so deleting a value object that a getter returned
// never frees the value a set holds).

#include <jni.h>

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

}  // namespace valuejni
