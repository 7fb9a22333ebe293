// The natives of vandrile.legacy.value.ValueLinear3D.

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

extern "C" JNIEXPORT jobject JNICALL
Java_vandrile_legacy_value_ValueLinear3D_cloneValue(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::cloneValue(env, self); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getOffset(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::valueOf(env, self).getOffset(); });
}

extern "C" JNIEXPORT void JNICALL
Java_vandrile_legacy_value_ValueLinear3D_setOffset(JNIEnv* env, jobject self, jdouble offset) {
  jniBoundary(env, __func__, [&] { valuejni::valueOf(env, self).setOffset(offset); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getMultiplier(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::valueOf(env, self).getMultiplier(); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getValue__(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getValue__D(JNIEnv* env, jobject self, jdouble x) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self, x); });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_ValueLinear3D_getValue__DD(
    JNIEnv* env, jobject self, jdouble x, jdouble y) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self, x, y); });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_ValueLinear3D_getValue__DDD(
    JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self, x, y, z); });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueLinear3D_setValue(
    JNIEnv* env, jobject self, jdouble constant, jdouble slopeX, jdouble slopeY, jdouble slopeZ) {
  jniBoundary(env, __func__, [&] {
    valuejni::kindOf<ValueLinear3D>(env, self).setValue(constant, slopeX, slopeY, slopeZ);
  });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getConstant(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__,
                     [&] { return valuejni::kindOf<ValueLinear3D>(env, self).getConstant(); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getSlopeX(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__,
                     [&] { return valuejni::kindOf<ValueLinear3D>(env, self).getSlopeX(); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getSlopeY(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__,
                     [&] { return valuejni::kindOf<ValueLinear3D>(env, self).getSlopeY(); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueLinear3D_getSlopeZ(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__,
                     [&] { return valuejni::kindOf<ValueLinear3D>(env, self).getSlopeZ(); });
}
