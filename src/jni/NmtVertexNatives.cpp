// The natives of quenvale.nmt.Vertex.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace nmt_vertex_natives {
namespace {

using nmt::TopVertex;

// A killed vertex raises here, because idOf resolves the record through entityOf.
jint id(JNIEnv* env, jobject self) {
  return nmtjni::idOf<TopVertex>(env, self);
}
jintArray getIds(JNIEnv* env, jobject self) {
  return nmtjni::idsOf(env, nmtjni::entityOf<TopVertex>(env, self));
}
// The vertex is resolved first, so a stale one raises before the array is considered.
void setIds(JNIEnv* env, jobject self, jintArray ids) {
  nmtjni::setIdsOf(env, nmtjni::entityOf<TopVertex>(env, self), ids);
}
// Releases this object's cell only; another Java object for the same vertex keeps its own.
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Vertex);
}
// Reads the record on every call, with no coordinate kept in between. Reading x, y and z this way
// resolves the handle three times, where getCurrentLoc of the vertex iterator resolves it once.
jdouble getX(JNIEnv* env, jobject self) {
  return nmtjni::entityOf<TopVertex>(env, self).position.x;
}
jdouble getY(JNIEnv* env, jobject self) {
  return nmtjni::entityOf<TopVertex>(env, self).position.y;
}
jdouble getZ(JNIEnv* env, jobject self) {
  return nmtjni::entityOf<TopVertex>(env, self).position.z;
}

using N = jnitable::NativesOf<"quenvale/nmt/Vertex">;

}  // namespace
}  // namespace nmt_vertex_natives

jnitable::JavaClassNatives nmtVertexNatives() {
  using namespace nmt_vertex_natives;
  static const jnitable::Native natives[] = {
      N::native<"id", "()I", &id>(),           N::native<"getIds", "()[I", &getIds>(),
      N::native<"setIds", "([I)V", &setIds>(), N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"getX", "()D", &getX>(),       N::native<"getY", "()D", &getY>(),
      N::native<"getZ", "()D", &getZ>(),
  };
  return N::table(natives);
}
