#pragma once

// How every create and jniInit native binds a native object it made to a Java
// object (the caller's own, or a new one it answers): the Java object owns it
// from then on, and a native object it owned before is freed once the new one
// is bound (legacypeer::adopt), since no Java object could reach that one any
// more. When binding fails, the new object is freed and the Java object keeps
// what it held: a failed create changes nothing and leaks nothing.

#include <jni.h>

#include <memory>

#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"
#include "jni/PeerKinds.h"

namespace ownedpeer {

// Binds `object`, freed by `deleter`, to `owner`; with `viewOf`, its handle is
// a view of that live handle.
template <class T>
void bind(JNIEnv* env, jobject owner, T* object, legacypeer::Deleter deleter,
          handles::Handle viewOf = 0) {
  try {
    legacypeer::adoptAs(env, owner, object, deleter, legacypeer::PeerKind<T>::value, viewOf);
  } catch (...) {
    deleter(object);
    throw;
  }
}

// Binds an object that a plain delete of T frees. T is the type the natives
// read the peer as (a value as Value, a module as IEOS).
template <class T>
void bind(JNIEnv* env, jobject owner, std::unique_ptr<T> object) {
  bind(env, owner, object.release(), [](void* owned) { delete static_cast<T*>(owned); });
}

}  // namespace ownedpeer
