// The natives of vandrile.legacy.value.ValueContour3D: those every value class has.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ValueNatives.h"
#include "legacy/value/ValueKinds.h"

jnitable::JavaClassNatives valueContour3DNatives() {
  using N = jnitable::NativesOf<"vandrile/legacy/value/ValueContour3D">;
  static const std::vector<jnitable::Native> natives = valuejni::natives<N, ValueContour3D>({});
  return N::table(natives);
}
