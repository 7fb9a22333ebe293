// The natives of vandrile.legacy.value.ValueLinear3D.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ValueNatives.h"
#include "values/ValueKinds.h"

namespace value_linear3_d_natives {
namespace {

// The order constant, x, y, z is shared with the Java declaration. The signature (DDDD)V shows
// only four doubles, so it can't reveal two swapped arguments; keep both sides in step.
void setValue(JNIEnv* env, jobject self, jdouble constant, jdouble slopeX, jdouble slopeY,
              jdouble slopeZ) {
  valuejni::kindOf<ValueLinear3D>(env, self).setValue(constant, slopeX, slopeY, slopeZ);
}

jdouble getConstant(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear3D>(env, self).getConstant();
}

jdouble getSlopeX(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear3D>(env, self).getSlopeX();
}

jdouble getSlopeY(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear3D>(env, self).getSlopeY();
}

// Like the other getters, goes through kindOf, so an object without a native value raises instead
// of answering 0.
jdouble getSlopeZ(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear3D>(env, self).getSlopeZ();
}

using N = jnitable::NativesOf<"vandrile/legacy/value/ValueLinear3D">;

}  // namespace
}  // namespace value_linear3_d_natives

jnitable::JavaClassNatives valueLinear3DNatives() {
  using namespace value_linear3_d_natives;
  // Ten shared natives and these five make 15 entries. ValueLinear3D as the second template
  // argument decides which type the shared create allocates.
  static const std::vector<jnitable::Native> natives = valuejni::natives<N, ValueLinear3D>({
      N::native<"setValue", "(DDDD)V", &setValue>(),
      N::native<"getConstant", "()D", &getConstant>(),
      N::native<"getSlopeX", "()D", &getSlopeX>(),
      N::native<"getSlopeY", "()D", &getSlopeY>(),
      N::native<"getSlopeZ", "()D", &getSlopeZ>(),
  });
  return N::table(natives);
}
