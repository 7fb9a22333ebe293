// The natives of vandrile.legacy.core.ToughConstants: get, init and set of
// every row of the TOUGH parameter table, and the removal of sources and wells.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ParamNatives.h"
#include "params/ToughConstants.h"

namespace tough_constants_natives {
namespace {

void removeSource(JNIEnv* env, jclass, jobject set, jint index) {
  paramjni::remove(env, set, index, "ToughConstants.removeSource", &ToughConstants::removeSource);
}

void removeWell(JNIEnv* env, jclass, jobject set, jint index) {
  paramjni::remove(env, set, index, "ToughConstants.removeWell", &ToughConstants::removeWell);
}

using N = jnitable::NativesOf<"vandrile/legacy/core/ToughConstants">;

}  // namespace
}  // namespace tough_constants_natives

jnitable::JavaClassNatives toughConstantsNatives() {
  using namespace tough_constants_natives;
  static const jnitable::Native natives[] = {
// clang-format off
#define PARAM_ESC(kind, indexing, name, escaped) PARAMJNI_ROW(ToughConstants, kind, indexing, name)
#define PARAM(kind, indexing, name) PARAMJNI_ROW(ToughConstants, kind, indexing, name)
#include "params/ToughParams.inc"
      // clang-format on
      N::native<"removeSource", "(Lvandrile/legacy/nmt/AttributeSet;I)V", &removeSource>(),
      N::native<"removeWell", "(Lvandrile/legacy/nmt/AttributeSet;I)V", &removeWell>(),
  };
  return N::table(natives);
}
