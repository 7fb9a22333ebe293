// The natives of vandrile.legacy.value.ValueLinear3D that make and free its value.

#include <jni.h>

#include "jni/JniBoundary.h"
#include "jni/ValueNatives.h"
#include "legacy/value/ValueKinds.h"

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueLinear3D_create(JNIEnv* env,
                                                                                  jobject self) {
  jniBoundary(env, __func__, [&] { valuejni::create<ValueLinear3D>(env, self); });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueLinear3D_delete(JNIEnv* env,
                                                                                  jobject self) {
  jniBoundary(env, __func__, [&] { valuejni::destroy(env, self); });
}
