// The natives of vandrile.legacy.core.MaterialIterator: a walk over the
// materials a document held when VandrileDoc.getLegacyMaterialIterator made
// it. The Java object owns the iterator (jniDelete frees it); the document's
// deletion frees it too, and a call after either raises
// IllegalStateException. next past the last material raises
// java.util.NoSuchElementException.

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "doc/VandrileDoc.h"
#include "jni/LibraryNatives.h"
#include "jni/PeerKinds.h"

namespace material_iterator_natives {
namespace {

MaterialIterator& iteratorOf(JNIEnv* env, jobject self) {
  auto* iterator = legacypeer::get<MaterialIterator>(env, self);
  if (iterator == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the material iterator has been deleted");
  return *iterator;
}

jboolean hasNext(JNIEnv* env, jobject self) {
  return iteratorOf(env, self).hasNext() ? JNI_TRUE : JNI_FALSE;
}

jobject next(JNIEnv* env, jobject self) {
  MaterialIterator& iterator = iteratorOf(env, self);
  if (!iterator.hasNext())
    legacypeer::throwJava(env, "java/util/NoSuchElementException", "no more materials");
  // The material belongs to the document: a view that goes with the
  // iterator's document.
  return legacypeer::viewOf(env, self, iterator.next(), "vandrile/legacy/nmt/AttributeSet");
}

jint getCount(JNIEnv* env, jobject self) {
  return iteratorOf(env, self).count();
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

using N = jnitable::NativesOf<"vandrile/legacy/core/MaterialIterator">;

}  // namespace
}  // namespace material_iterator_natives

jnitable::JavaClassNatives materialIteratorNatives() {
  using namespace material_iterator_natives;
  static const jnitable::Native natives[] = {
      N::native<"hasNext", "()Z", &hasNext>(),
      N::native<"next", "()Lvandrile/legacy/nmt/AttributeSet;", &next>(),
      N::native<"getCount", "()I", &getCount>(),
  };
  // The iterator freed before its Java object is collected.
  static const jnitable::Native additions[] = {
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives, additions);
}
