// The natives of quenvale.nmt.Shell: only its delete; the iterators walk from it.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace nmt_shell_natives {
namespace {

void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Shell);
}

using N = jnitable::NativesOf<"quenvale/nmt/Shell">;

}  // namespace
}  // namespace nmt_shell_natives

jnitable::JavaClassNatives nmtShellNatives() {
  using namespace nmt_shell_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
