// The natives of vandrile.legacy.nmt.AttributeSet that make and free its
// native set: create binds a new set that the Java object owns, destroy frees
// it (and only a set the object owns).

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "objdb/AttributeSet.h"

namespace {
void deleteSet(void* set) {
  delete static_cast<AttributeSet*>(set);
}
}  // namespace

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_nmt_AttributeSet_create(JNIEnv* env,
                                                                               jobject self) {
  jniBoundary(env, __func__, [&] {
    auto* set = new AttributeSet();
    try {
      legacypeer::adopt(env, self, set, &deleteSet);
    } catch (...) {
      delete set;
      throw;
    }
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_nmt_AttributeSet_destroy(JNIEnv* env,
                                                                                jobject self) {
  jniBoundary(env, __func__, [&] { legacypeer::deletePeer(env, self); });
}
