// The natives of vandrile.core.TetradConstants: get, init and set of every
// row of the TETRAD parameter table, and the removal of wells.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ParamNatives.h"
#include "params/TetradConstants.h"

namespace tetrad_constants_natives {
namespace {

void removeWell(JNIEnv* env, jclass, jobject set, jint index) {
  paramjni::remove(env, set, index, "TetradConstants.removeWell", &TetradConstants::removeWell);
}

using N = jnitable::NativesOf<"vandrile/core/TetradConstants">;

}  // namespace
}  // namespace tetrad_constants_natives

jnitable::JavaClassNatives tetradConstantsNatives() {
  using namespace tetrad_constants_natives;
  static const jnitable::Native natives[] = {
// clang-format off
#define PARAM_ESC(kind, indexing, name, escaped) PARAMJNI_ROW(TetradConstants, kind, indexing, name)
#define PARAM(kind, indexing, name) PARAMJNI_ROW(TetradConstants, kind, indexing, name)
#include "params/TetradParams.inc"
      // clang-format on
      N::native<"removeWell", "(Lvandrile/legacy/nmt/AttributeSet;I)V", &removeWell>(),
  };
  return N::table(natives);
}
