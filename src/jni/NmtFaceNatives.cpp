// The natives of quenvale.nmt.Face.

#include <jni.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "bridge/JniUtil.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtFaceMesh.h"
#include "jni/NmtPeers.h"

namespace nmt_face_natives {
namespace {

using nmt::TopFace;

jint id(JNIEnv* env, jobject self) {
  return nmtjni::idOf<TopFace>(env, self);
}
jintArray getIds(JNIEnv* env, jobject self) {
  return nmtjni::idsOf(env, nmtjni::entityOf<TopFace>(env, self));
}
void setIds(JNIEnv* env, jobject self, jintArray ids) {
  nmtjni::setIdsOf(env, nmtjni::entityOf<TopFace>(env, self), ids);
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Face);
}

// A face without a surface answers 1, like any surface that is not planar, so a 1 does not promise
// triangles from getMesh.
jint getType(JNIEnv* env, jobject self) {
  const Surface* surface = nmtjni::entityOf<TopFace>(env, self).surface.get();
  return surface != nullptr && surface->isPlanar() ? 0 : 1;
}

// The values go out as the minimum corner and then the maximum corner, each as x, y, z; out needs
// room for all six or fillDoubles raises.
void getBounds(JNIEnv* env, jobject self, jdoubleArray out) {
  TopFace& face = nmtjni::entityOf<TopFace>(env, self);
  TopFace::Box box;
  face.getBounds(box, true);
  const double values[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  nmtjni::fillDoubles(env, out, values, 6);
}

// Goes from the face's use on the given side to its shell and from there to the region. A missing
// use or shell makes the region null instead of being followed.
jobject regionOfSide(JNIEnv* env, jobject self, int side) {
  nmtjni::EntityPeer& peer = nmtjni::livePeer(env, self, nmt::RecordKind::Face);
  const nmt::FaceUse* use = static_cast<TopFace*>(peer.record)->use(side);
  nmt::TopRegion* region = use == nullptr || use->shell == nullptr ? nullptr : use->shell->region;
  return nmtjni::newEntity(env, peer.watch, region);
}
jobject getFrontRgn(JNIEnv* env, jobject self) {
  return regionOfSide(env, self, 0);
}
jobject getBackRgn(JNIEnv* env, jobject self) {
  return regionOfSide(env, self, 1);
}

jobjectArray getMesh(JNIEnv* env, jobject self) {
  TopFace& face = nmtjni::entityOf<TopFace>(env, self);
  std::vector<double> coords;
  std::vector<int32_t> indices;
  const bool made = nmtjni::faceMesh(face, coords, indices);
  // Java array lengths are signed 32-bit, so the sizes are checked before the casts to jsize below
  // could overflow. At three coordinates per vertex, 715827882 vertices still fit under the limit
  // of 2147483647.
  if (coords.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max()) ||
      indices.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max()))
    nmtjni::raise(env, "java/lang/OutOfMemoryError", "the mesh is too large for a Java array");
  jclass objectClass = env->FindClass("java/lang/Object");
  // FindClass has left a Java exception pending here, and few JNI calls are allowed until it is
  // handled, so the function is left at once.
  if (objectClass == nullptr) throw jniutil::PendingJavaException("java/lang/Object not found");
  jobjectArray result = env->NewObjectArray(2, objectClass, nullptr);
  // Released before result is checked, which JNI allows even when NewObjectArray failed and left
  // an exception pending.
  env->DeleteLocalRef(objectClass);
  if (result == nullptr) throw jniutil::PendingJavaException("no room for the mesh");
  // Two null elements tell Java that no mesh could be made; a mesh without triangles gives an
  // index array of length 0 instead.
  if (!made) return result;
  jdoubleArray xyz = nmtjni::newDoubleArray(env, coords.data(), static_cast<jsize>(coords.size()));
  env->SetObjectArrayElement(result, 0, xyz);
  env->DeleteLocalRef(xyz);
  static_assert(sizeof(jint) == sizeof(int32_t));
  // jint can be a different type of the same width, such as long in the Windows headers, hence the
  // cast and the size assertion before it.
  jintArray triangles = nmtjni::newIntArray(env, reinterpret_cast<const jint*>(indices.data()),
                                            static_cast<jsize>(indices.size()));
  env->SetObjectArrayElement(result, 1, triangles);
  env->DeleteLocalRef(triangles);
  return result;
}

using N = jnitable::NativesOf<"quenvale/nmt/Face">;

}  // namespace
}  // namespace nmt_face_natives

jnitable::JavaClassNatives nmtFaceNatives() {
  using namespace nmt_face_natives;
  static const jnitable::Native natives[] = {
      N::native<"id", "()I", &id>(),
      N::native<"getIds", "()[I", &getIds>(),
      N::native<"setIds", "([I)V", &setIds>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"getType", "()I", &getType>(),
      N::native<"getBounds", "([D)V", &getBounds>(),
      N::native<"getFrontRgn", "()Lquenvale/nmt/Region;", &getFrontRgn>(),
      N::native<"getBackRgn", "()Lquenvale/nmt/Region;", &getBackRgn>(),
      N::native<"getMesh", "()[Ljava/lang/Object;", &getMesh>(),
  };
  return N::table(natives);
}
