// The natives of quenvale.nmt.Loop: only its delete; the iterators walk from it.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace nmt_loop_natives {
namespace {

void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Loop);
}

using N = jnitable::NativesOf<"quenvale/nmt/Loop">;

}  // namespace
}  // namespace nmt_loop_natives

jnitable::JavaClassNatives nmtLoopNatives() {
  using namespace nmt_loop_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
