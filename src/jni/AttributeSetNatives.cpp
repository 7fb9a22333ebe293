// The natives of vandrile.legacy.nmt.AttributeSet that make and free its
// native set: create binds a new set that the Java object owns, destroy frees
// it (and only a set the object owns).

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "objdb/AttributeSet.h"

namespace {

void create(JNIEnv* env, jobject self) {
  auto* set = new AttributeSet();
  try {
    legacypeer::adopt(env, self, set,
                      [](void* owned) { delete static_cast<AttributeSet*>(owned); });
  } catch (...) {
    delete set;
    throw;
  }
}

void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

using N = jnitable::NativesOf<"vandrile/legacy/nmt/AttributeSet">;

}  // namespace

jnitable::JavaClassNatives attributeSetNatives() {
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &create>(),
      N::native<"destroy", "()V", &destroy>(),
  };
  return N::table(natives);
}
