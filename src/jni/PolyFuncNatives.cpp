// The natives of vandrile.legacy.value.PolyFunc. Coefficient indices and sizes
// come from Java and are checked: a bad one raises a Java exception and
// changes nothing.

#include <jni.h>

#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "legacy/core/PolyFunc.h"

namespace {

PolyFunc& polyOf(JNIEnv* env, jobject self) {
  auto* poly = static_cast<PolyFunc*>(legacypeer::get(env, self));
  if (poly == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the PolyFunc has no native polynomial");
  return *poly;
}

int checkedIndex(JNIEnv* env, const PolyFunc& poly, jint i) {
  if (!poly.isIndex(i)) {
    const std::string text = "coefficient " + std::to_string(i) + " of a polynomial of " +
                             std::to_string(poly.getSize());
    legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  return i;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_PolyFunc_create(JNIEnv* env,
                                                                             jobject self) {
  jniBoundary(env, __func__, [&] {
    auto* poly = new PolyFunc();
    try {
      legacypeer::adopt(env, self, poly, [](void* owned) { delete static_cast<PolyFunc*>(owned); });
    } catch (...) {
      delete poly;
      throw;
    }
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_PolyFunc_delete(JNIEnv* env,
                                                                             jobject self) {
  jniBoundary(env, __func__, [&] { legacypeer::deletePeer(env, self); });
}

extern "C" JNIEXPORT jint JNICALL Java_vandrile_legacy_value_PolyFunc_getSize(JNIEnv* env,
                                                                              jobject self) {
  return jniBoundary(env, __func__, [&] { return static_cast<jint>(polyOf(env, self).getSize()); });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_PolyFunc_getCoeff(JNIEnv* env,
                                                                                  jobject self,
                                                                                  jint i) {
  return jniBoundary(env, __func__, [&] {
    const PolyFunc& poly = polyOf(env, self);
    return poly.getCoeff(checkedIndex(env, poly, i));
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_PolyFunc_setCoeff(JNIEnv* env,
                                                                               jobject self, jint i,
                                                                               jdouble value) {
  jniBoundary(env, __func__, [&] {
    PolyFunc& poly = polyOf(env, self);
    poly.setCoeff(checkedIndex(env, poly, i), value);
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_PolyFunc_setSize(JNIEnv* env,
                                                                              jobject self,
                                                                              jint n) {
  jniBoundary(env, __func__, [&] {
    if (n < 0) {
      const std::string text = "a polynomial cannot have " + std::to_string(n) + " coefficients";
      legacypeer::throwJava(env, "java/lang/IllegalArgumentException", text.c_str());
    }
    polyOf(env, self).setSize(n);
  });
}
