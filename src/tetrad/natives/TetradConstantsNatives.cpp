// The natives of vandrile.core.TetradConstants: get, init and set of every
// row of the TETRAD parameter table, and the removal of wells.

#include <jni.h>

#include "tetrad/TetradConstants.h"
#include "tetrad/natives/ParamNatives.h"
#include "tetrad/natives/PendingJniBoundary.h"

// The indexing word of a table row is pasted onto PARAMJNI_NATIVES_ to pick the macro that writes
// its natives, so a new indexing word in the table needs a macro of that name. Here the name also
// serves as its own escaped form.
#define PARAM(kind, indexing, name)                                                             \
  PARAMJNI_NATIVES_##indexing(Java_vandrile_core_TetradConstants_, TetradConstants, kind, name, \
                              name)
// For a name that JNI spells differently in an exported symbol, such as an underscore written as
// _1.
#define PARAM_ESC(kind, indexing, name, escaped)                                                \
  PARAMJNI_NATIVES_##indexing(Java_vandrile_core_TetradConstants_, TetradConstants, kind, name, \
                              escaped)
#include "tetrad/TetradParams.inc"

extern "C" JNIEXPORT void JNICALL Java_vandrile_core_TetradConstants_removeWell(JNIEnv* env, jclass,
                                                                                jobject set,
                                                                                jint index) {
  jniBoundary(env, __func__, [&] {
    paramjni::remove(env, set, index, "TetradConstants.removeWell", &TetradConstants::removeWell);
  });
}
