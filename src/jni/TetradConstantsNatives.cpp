// The natives of vandrile.core.TetradConstants: get, init and set of every
// row of the TETRAD parameter table, and the removal of wells.

#include <jni.h>

#include "jni/JniBoundary.h"
#include "jni/ParamNatives.h"
#include "params/TetradConstants.h"

// The three natives of each table row.
// clang-format off
#define PARAM_ESC(kind, indexing, name, escaped) \
extern "C" JNIEXPORT PARAMJNI_RESULT_##kind JNICALL Java_vandrile_core_TetradConstants_get##escaped(JNIEnv* env, jclass, jobject set PARAMJNI_INDEX_##indexing) { return jniBoundary(env, __func__, [&] { return PARAMJNI_GET_##indexing(kind, TetradConstants, name); }); } \
extern "C" JNIEXPORT void JNICALL Java_vandrile_core_TetradConstants_init##escaped(JNIEnv* env, jclass, jobject set PARAMJNI_INDEX_##indexing, PARAMJNI_TYPE(kind) value) { jniBoundary(env, __func__, [&] { PARAMJNI_PUT_##indexing(kind, TetradConstants, init, name); }); } \
extern "C" JNIEXPORT void JNICALL Java_vandrile_core_TetradConstants_set##escaped(JNIEnv* env, jclass, jobject set PARAMJNI_INDEX_##indexing, PARAMJNI_TYPE(kind) value) { jniBoundary(env, __func__, [&] { PARAMJNI_PUT_##indexing(kind, TetradConstants, set, name); }); }
#define PARAM(kind, indexing, name) PARAM_ESC(kind, indexing, name, name)
// clang-format on
#include "params/TetradParams.inc"

extern "C" JNIEXPORT void JNICALL Java_vandrile_core_TetradConstants_removeWell(JNIEnv* env, jclass,
                                                                                jobject set,
                                                                                jint index) {
  jniBoundary(env, __func__, [&] {
    paramjni::remove(env, set, index, "TetradConstants.removeWell", &TetradConstants::removeWell);
  });
}
