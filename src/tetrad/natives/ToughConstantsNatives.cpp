// The natives of vandrile.legacy.core.ToughConstants: get, init and set of
// every row of the TOUGH parameter table, and the removal of sources and wells.

#include <jni.h>

#include "legacy/core/ToughConstants.h"
#include "tetrad/natives/ParamNatives.h"
#include "tetrad/natives/PendingJniBoundary.h"

// Must be defined before the table is included below, since the include is what turns the rows
// into exported functions. The prefix carries the Java package and class, so it has to change with
// them.
#define PARAM(kind, indexing, name)                                                            \
  PARAMJNI_NATIVES_##indexing(Java_vandrile_legacy_core_ToughConstants_, ToughConstants, kind, \
                              name, name)
#define PARAM_ESC(kind, indexing, name, escaped)                                               \
  PARAMJNI_NATIVES_##indexing(Java_vandrile_legacy_core_ToughConstants_, ToughConstants, kind, \
                              name, escaped)
#include "legacy/core/ToughParams.inc"

// The VM finds this function by its symbol, so renaming the Java method alone breaks the link.
extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_core_ToughConstants_removeSource(
    JNIEnv* env, jclass, jobject set, jint index) {
  // __func__ is evaluated outside the lambda and so names the export. The body returns void, so no
  // failure result is passed.
  jniBoundary(env, __func__, [&] {
    paramjni::remove(env, set, index, "ToughConstants.removeSource", &ToughConstants::removeSource);
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_core_ToughConstants_removeWell(JNIEnv* env,
                                                                                      jclass,
                                                                                      jobject set,
                                                                                      jint index) {
  jniBoundary(env, __func__, [&] {
    // The label and the member pointer are given separately and must be kept in step by hand.
    paramjni::remove(env, set, index, "ToughConstants.removeWell", &ToughConstants::removeWell);
  });
}
