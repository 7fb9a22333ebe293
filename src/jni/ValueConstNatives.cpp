// The natives of vandrile.legacy.value.ValueConst.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ValueNatives.h"
#include "values/ValueKinds.h"

namespace value_const_natives {
namespace {

// Writes into the native value the Java object is bound to; kindOf raises first if there is none
// or it is of another kind.
void setValue(JNIEnv* env, jobject self, jdouble constant) {
  valuejni::kindOf<ValueConst>(env, self).setValue(constant);
}

using N = jnitable::NativesOf<"vandrile/legacy/value/ValueConst">;

}  // namespace
}  // namespace value_const_natives

jnitable::JavaClassNatives valueConstNatives() {
  using namespace value_const_natives;
  // Built on the first call and kept: the ten shared natives, then this one, 11 entries.
  static const std::vector<jnitable::Native> natives = valuejni::natives<N, ValueConst>({
      N::native<"setValue", "(D)V", &setValue>(),
  });
  return N::table(natives);
}
