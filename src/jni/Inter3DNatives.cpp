// The natives of quenvale.geometry.Inter3D: where a pick ray meets a capsule.

#include <jni.h>

#include <array>
#include <stdexcept>

#include "jni/LibraryNatives.h"
#include "themath/RayCapsule.h"

namespace inter3d_natives {
namespace {

// The entry and exit parameters go into out[0] and out[1] whatever the answer; an array of
// fewer than two elements is refused before anything is computed.
jboolean capsuleIsect(JNIEnv* env, jclass, jdouble ox, jdouble oy, jdouble oz, jdouble dx,
                      jdouble dy, jdouble dz, jdouble cx, jdouble cy, jdouble cz, jdouble ax,
                      jdouble ay, jdouble az, jdouble length, jdouble radius, jdoubleArray out,
                      jdouble epsilon) {
  if (out == nullptr || env->GetArrayLength(out) < 2) {
    throw std::invalid_argument("rayCapsuleIsect needs an array of at least 2 elements");
  }
  std::array<double, 2> params{};
  bool met = rayCapsuleIntersect({ox, oy, oz}, {dx, dy, dz}, {cx, cy, cz}, {ax, ay, az}, length,
                                 radius, params, epsilon);
  env->SetDoubleArrayRegion(out, 0, 2, params.data());
  return met ? JNI_TRUE : JNI_FALSE;
}

using N = jnitable::NativesOf<"quenvale/geometry/Inter3D">;

}  // namespace
}  // namespace inter3d_natives

jnitable::JavaClassNatives inter3DNatives() {
  using namespace inter3d_natives;
  static const jnitable::Native natives[] = {
      N::native<"rayCapsuleIsect", "(DDDDDDDDDDDDDD[DD)Z", &capsuleIsect>(),
  };
  return N::table(natives);
}
