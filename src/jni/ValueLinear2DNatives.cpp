// The natives of vandrile.legacy.value.ValueLinear2D.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ValueNatives.h"
#include "values/ValueKinds.h"

namespace value_linear2_d_natives {
namespace {

// Sets all three numbers in one call. The class has no native for a single slope, so a caller that
// changes one passes the others back as read from the getters. All are doubles, so a swapped order
// would still compile.
void setValue(JNIEnv* env, jobject self, jdouble constant, jdouble slopeX, jdouble slopeY) {
  valuejni::kindOf<ValueLinear2D>(env, self).setValue(constant, slopeX, slopeY);
}

jdouble getConstant(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear2D>(env, self).getConstant();
}

jdouble getSlopeX(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear2D>(env, self).getSlopeX();
}

jdouble getSlopeY(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueLinear2D>(env, self).getSlopeY();
}

using N = jnitable::NativesOf<"vandrile/legacy/value/ValueLinear2D">;

}  // namespace
}  // namespace value_linear2_d_natives

jnitable::JavaClassNatives valueLinear2DNatives() {
  using namespace value_linear2_d_natives;
  // The class's own four natives follow the ten that valuejni::natives puts first, 14 entries in
  // all; static, so later calls reuse the vector.
  static const std::vector<jnitable::Native> natives = valuejni::natives<N, ValueLinear2D>({
      N::native<"setValue", "(DDD)V", &setValue>(),
      N::native<"getConstant", "()D", &getConstant>(),
      N::native<"getSlopeX", "()D", &getSlopeX>(),
      N::native<"getSlopeY", "()D", &getSlopeY>(),
  });
  return N::table(natives);
}
