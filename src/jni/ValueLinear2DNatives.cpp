// The natives of vandrile.legacy.value.ValueLinear2D that make and free its value.

#include <jni.h>

#include "jni/JniBoundary.h"
#include "jni/ValueNatives.h"
#include "legacy/value/ValueKinds.h"

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueLinear2D_create(JNIEnv* env,
                                                                                  jobject self) {
  jniBoundary(env, __func__, [&] { valuejni::create<ValueLinear2D>(env, self); });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueLinear2D_delete(JNIEnv* env,
                                                                                  jobject self) {
  jniBoundary(env, __func__, [&] { valuejni::destroy(env, self); });
}
