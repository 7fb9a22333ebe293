// The natives of quenvale.nmt.Region.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace nmt_region_natives {
namespace {

using nmt::TopRegion;

// Goes through entityOf, so a region killed in the model raises instead of having its identifier
// read.
jint id(JNIEnv* env, jobject self) {
  return nmtjni::idOf<TopRegion>(env, self);
}
jintArray getIds(JNIEnv* env, jobject self) {
  return nmtjni::idsOf(env, nmtjni::entityOf<TopRegion>(env, self));
}
// The region is resolved before setIdsOf is entered, so a stale region raises before the array is
// looked at.
void setIds(JNIEnv* env, jobject self, jintArray ids) {
  nmtjni::setIdsOf(env, nmtjni::entityOf<TopRegion>(env, self), ids);
}
// Frees the cell of this Java object alone; other Java objects made for the same region have their
// own.
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Region);
}

using N = jnitable::NativesOf<"quenvale/nmt/Region">;

}  // namespace
}  // namespace nmt_region_natives

jnitable::JavaClassNatives nmtRegionNatives() {
  using namespace nmt_region_natives;
  static const jnitable::Native natives[] = {
      N::native<"id", "()I", &id>(),
      N::native<"getIds", "()[I", &getIds>(),
      N::native<"setIds", "([I)V", &setIds>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
