// The natives of quenvale.nmt.Disk: only its delete; the iterators walk from it.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace nmt_disk_natives {
namespace {

void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Disk);
}

using N = jnitable::NativesOf<"quenvale/nmt/Disk">;

}  // namespace
}  // namespace nmt_disk_natives

jnitable::JavaClassNatives nmtDiskNatives() {
  using namespace nmt_disk_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
