// The natives of vandrile.legacy.value.ValueTable1D.

#include <jni.h>

#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/ValueNatives.h"
#include "values/ValueKinds.h"

namespace value_table1_d_natives {
namespace {

// A point index from Java, checked against the table.
int pointIndex(JNIEnv* env, const ValueTable1D& table, jint i) {
  // Valid indices run from 0 to getNumPoints() - 1, so an empty table refuses every index. With
  // three points, 3 raises "point 3 of a table of 3".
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
    // Throwing from the constructor means the destructor doesn't run, so a null pointer is never
    // released.
    if (elements_ == nullptr)
      throw jniutil::PendingJavaException("the elements of a Java array could not be taken");
  }
  ~DoubleElements() { env_->ReleaseDoubleArrayElements(array_, elements_, JNI_ABORT); }
  // A copy would release the same elements a second time.
  DoubleElements(const DoubleElements&) = delete;
  DoubleElements& operator=(const DoubleElements&) = delete;
  const double* get() const { return elements_; }

 private:
  // Kept for the destructor. A JNIEnv belongs to its thread and the array is a local reference, so
  // instances must stay locals of one native call.
  JNIEnv* env_;
  jdoubleArray array_;
  jdouble* elements_;
};

void setData(JNIEnv* env, jobject self, jint n, jdoubleArray xs, jdoubleArray ys) {
  ValueTable1D& table = valuejni::kindOf<ValueTable1D>(env, self);
  if (xs == nullptr || ys == nullptr) {
    legacypeer::throwJava(env, "java/lang/NullPointerException", "setData: an array is null");
  }
  // Checked before the elements are taken, since bare pointers carry no length. n may be smaller
  // than either array, and 0 passes; n = 3 with lengths 5 and 2 raises.
  if (n < 0 || n > env->GetArrayLength(xs) || n > env->GetArrayLength(ys)) {
    const std::string text = "setData: " + std::to_string(n) + " points from arrays of " +
                             std::to_string(env->GetArrayLength(xs)) + " and " +
                             std::to_string(env->GetArrayLength(ys));
    legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  DoubleElements x(env, xs);
  // If this second array can't be taken, x is already complete and its destructor releases the
  // first.
  DoubleElements y(env, ys);
  // Both pointers are valid only until this function returns, when y and then x release their
  // elements.
  table.setData(n, x.get(), y.get());
}

void addPoint(JNIEnv* env, jobject self, jdouble x, jdouble y) {
  valuejni::kindOf<ValueTable1D>(env, self).addPoint(x, y);
}

jint getNumPoints(JNIEnv* env, jobject self) {
  return static_cast<jint>(valuejni::kindOf<ValueTable1D>(env, self).getNumPoints());
}

jdouble getX(JNIEnv* env, jobject self, jint i) {
  const ValueTable1D& table = valuejni::kindOf<ValueTable1D>(env, self);
  // pointIndex raises before getX runs, so the table is never asked for a point outside its range.
  return table.getX(pointIndex(env, table, i));
}

jdouble getY(JNIEnv* env, jobject self, jint i) {
  const ValueTable1D& table = valuejni::kindOf<ValueTable1D>(env, self);
  return table.getY(pointIndex(env, table, i));
}

using N = jnitable::NativesOf<"vandrile/legacy/value/ValueTable1D">;

}  // namespace
}  // namespace value_table1_d_natives

jnitable::JavaClassNatives valueTable1DNatives() {
  using namespace value_table1_d_natives;
  // 15 entries: ten shared, five own.
  static const std::vector<jnitable::Native> natives = valuejni::natives<N, ValueTable1D>({
      N::native<"addPoint", "(DD)V", &addPoint>(),
      N::native<"setData", "(I[D[D)V", &setData>(),
      N::native<"getNumPoints", "()I", &getNumPoints>(),
      N::native<"getX", "(I)D", &getX>(),
      N::native<"getY", "(I)D", &getY>(),
  });
  return N::table(natives);
}
