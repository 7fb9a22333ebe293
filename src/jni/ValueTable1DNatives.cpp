// The natives of vandrile.legacy.value.ValueTable1D.

#include <jni.h>

#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "jni/ValueNatives.h"
#include "legacy/value/ValueKinds.h"

namespace {

// A point index from Java, checked against the table.
int pointIndex(JNIEnv* env, const ValueTable1D& table, jint i) {
  if (i < 0 || i >= table.getNumPoints()) {
    const std::string text =
        "point " + std::to_string(i) + " of a table of " + std::to_string(table.getNumPoints());
    legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  return i;
}

// The elements of a Java double array, released without copying anything back.
class DoubleElements {
 public:
  DoubleElements(JNIEnv* env, jdoubleArray array)
      : env_(env), array_(array), elements_(env->GetDoubleArrayElements(array, nullptr)) {
    if (elements_ == nullptr)
      throw jniutil::PendingJavaException("the elements of a Java array could not be taken");
  }
  ~DoubleElements() { env_->ReleaseDoubleArrayElements(array_, elements_, JNI_ABORT); }
  DoubleElements(const DoubleElements&) = delete;
  DoubleElements& operator=(const DoubleElements&) = delete;
  const double* get() const { return elements_; }

 private:
  JNIEnv* env_;
  jdoubleArray array_;
  jdouble* elements_;
};

void setData(JNIEnv* env, jobject self, jint n, jdoubleArray xs, jdoubleArray ys) {
  ValueTable1D& table = valuejni::kindOf<ValueTable1D>(env, self);
  if (xs == nullptr || ys == nullptr) {
    legacypeer::throwJava(env, "java/lang/NullPointerException", "setData: an array is null");
  }
  if (n < 0 || n > env->GetArrayLength(xs) || n > env->GetArrayLength(ys)) {
    const std::string text = "setData: " + std::to_string(n) + " points from arrays of " +
                             std::to_string(env->GetArrayLength(xs)) + " and " +
                             std::to_string(env->GetArrayLength(ys));
    legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  DoubleElements x(env, xs);
  DoubleElements y(env, ys);
  table.setData(n, x.get(), y.get());
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueTable1D_create(JNIEnv* env,
                                                                                 jobject self) {
  jniBoundary(env, __func__, [&] { valuejni::create<ValueTable1D>(env, self); });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueTable1D_delete(JNIEnv* env,
                                                                                 jobject self) {
  jniBoundary(env, __func__, [&] { valuejni::destroy(env, self); });
}

extern "C" JNIEXPORT jobject JNICALL
Java_vandrile_legacy_value_ValueTable1D_cloneValue(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::cloneValue(env, self); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueTable1D_getOffset(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::valueOf(env, self).getOffset(); });
}

extern "C" JNIEXPORT void JNICALL
Java_vandrile_legacy_value_ValueTable1D_setOffset(JNIEnv* env, jobject self, jdouble offset) {
  jniBoundary(env, __func__, [&] { valuejni::valueOf(env, self).setOffset(offset); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueTable1D_getMultiplier(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::valueOf(env, self).getMultiplier(); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueTable1D_getValue__(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self); });
}

extern "C" JNIEXPORT jdouble JNICALL
Java_vandrile_legacy_value_ValueTable1D_getValue__D(JNIEnv* env, jobject self, jdouble x) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self, x); });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_ValueTable1D_getValue__DD(
    JNIEnv* env, jobject self, jdouble x, jdouble y) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self, x, y); });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_ValueTable1D_getValue__DDD(
    JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  return jniBoundary(env, __func__, [&] { return valuejni::evaluate(env, self, x, y, z); });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueTable1D_addPoint(JNIEnv* env,
                                                                                   jobject self,
                                                                                   jdouble x,
                                                                                   jdouble y) {
  jniBoundary(env, __func__, [&] { valuejni::kindOf<ValueTable1D>(env, self).addPoint(x, y); });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_legacy_value_ValueTable1D_setData(
    JNIEnv* env, jobject self, jint n, jdoubleArray xs, jdoubleArray ys) {
  jniBoundary(env, __func__, [&] { setData(env, self, n, xs, ys); });
}

extern "C" JNIEXPORT jint JNICALL
Java_vandrile_legacy_value_ValueTable1D_getNumPoints(JNIEnv* env, jobject self) {
  return jniBoundary(env, __func__, [&] {
    return static_cast<jint>(valuejni::kindOf<ValueTable1D>(env, self).getNumPoints());
  });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_ValueTable1D_getX(JNIEnv* env,
                                                                                  jobject self,
                                                                                  jint i) {
  return jniBoundary(env, __func__, [&] {
    const ValueTable1D& table = valuejni::kindOf<ValueTable1D>(env, self);
    return table.getX(pointIndex(env, table, i));
  });
}

extern "C" JNIEXPORT jdouble JNICALL Java_vandrile_legacy_value_ValueTable1D_getY(JNIEnv* env,
                                                                                  jobject self,
                                                                                  jint i) {
  return jniBoundary(env, __func__, [&] {
    const ValueTable1D& table = valuejni::kindOf<ValueTable1D>(env, self);
    return table.getY(pointIndex(env, table, i));
  });
}
