// The natives of quenvale.nmt.Loop: only its delete; the iterators walk from it.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace {

void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Loop);
}

using N = jnitable::NativesOf<"quenvale/nmt/Loop">;

}  // namespace

jnitable::JavaClassNatives nmtLoopNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
