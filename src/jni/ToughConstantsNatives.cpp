// The natives of vandrile.legacy.core.ToughConstants: get, init and set of
// every row of the TOUGH parameter table, and the removal of sources and wells.

#include <jni.h>

#include "jni/JniBoundary.h"
#include "jni/ParamNatives.h"
#include "params/ToughConstants.h"

// The three natives of each table row.
// clang-format off
#define PARAM_ESC(kind, indexing, name, escaped) \
extern "C" JNIEXPORT PARAMJNI_RESULT_##kind JNICALL Java_vandrile_legacy_core_ToughConstants_get##escaped(JNIEnv* env, jclass, jobject set PARAMJNI_INDEX_##indexing) { return jniBoundary(env, __func__, [&] { return PARAMJNI_GET_##indexing(kind, ToughConstants, name); }); } \
extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_core_ToughConstants_init##escaped(JNIEnv* env, jclass, jobject set PARAMJNI_INDEX_##indexing, PARAMJNI_TYPE(kind) value) { jniBoundary(env, __func__, [&] { PARAMJNI_PUT_##indexing(kind, ToughConstants, init, name); }); } \
extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_core_ToughConstants_set##escaped(JNIEnv* env, jclass, jobject set PARAMJNI_INDEX_##indexing, PARAMJNI_TYPE(kind) value) { jniBoundary(env, __func__, [&] { PARAMJNI_PUT_##indexing(kind, ToughConstants, set, name); }); }
#define PARAM(kind, indexing, name) PARAM_ESC(kind, indexing, name, name)
// clang-format on
#include "params/ToughParams.inc"

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_core_ToughConstants_removeSource(
    JNIEnv* env, jclass, jobject set, jint index) {
  jniBoundary(env, __func__, [&] {
    paramjni::remove(env, set, index, "ToughConstants.removeSource", &ToughConstants::removeSource);
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_core_ToughConstants_removeWell(JNIEnv* env,
                                                                                      jclass,
                                                                                      jobject set,
                                                                                      jint index) {
  jniBoundary(env, __func__, [&] {
    paramjni::remove(env, set, index, "ToughConstants.removeWell", &ToughConstants::removeWell);
  });
}
