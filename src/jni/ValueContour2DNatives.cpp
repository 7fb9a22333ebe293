// The natives of vandrile.legacy.value.ValueContour2D: the triangulation of a
// layer for drawing. Java objects of this class wrap layers that their stack
// owns (ValueContour3D.getContours) and have no delete.

#include <jni.h>

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "bridge/JniUtil.h"
#include "jni/LibraryNatives.h"
#include "jni/ValueNatives.h"
#include "values/ValueContour.h"

namespace value_contour2_d_natives {
namespace {

void raiseIfPending(JNIEnv* env, const char* what) {
  if (env->ExceptionCheck()) throw jniutil::PendingJavaException(what);
}

// A new direct buffer, in little-endian order, holding a copy of the
// triangles: three 32-bit node indices each. A copy, not a view of the
// layer's list, so the buffer stays valid whatever happens to the layer.
jobject getNativeTris(JNIEnv* env, jobject self) {
  static_assert(std::endian::native == std::endian::little);
  const std::vector<int32_t>& triangles =
      valuejni::kindOf<ValueContour2D>(env, self).getNativeTris();
  if (triangles.size() > INT_MAX / sizeof(int32_t))
    legacypeer::throwJava(env, "java/lang/OutOfMemoryError", "too many triangles for one buffer");
  const auto bytes = static_cast<jint>(triangles.size() * sizeof(int32_t));
  jclass bufferClass = env->FindClass("java/nio/ByteBuffer");
  raiseIfPending(env, "java.nio.ByteBuffer");
  jmethodID allocateDirect =
      env->GetStaticMethodID(bufferClass, "allocateDirect", "(I)Ljava/nio/ByteBuffer;");
  raiseIfPending(env, "ByteBuffer.allocateDirect");
  jmethodID order =
      env->GetMethodID(bufferClass, "order", "(Ljava/nio/ByteOrder;)Ljava/nio/ByteBuffer;");
  raiseIfPending(env, "ByteBuffer.order");
  jclass orderClass = env->FindClass("java/nio/ByteOrder");
  raiseIfPending(env, "java.nio.ByteOrder");
  jfieldID little = env->GetStaticFieldID(orderClass, "LITTLE_ENDIAN", "Ljava/nio/ByteOrder;");
  raiseIfPending(env, "ByteOrder.LITTLE_ENDIAN");
  jobject littleEndian = env->GetStaticObjectField(orderClass, little);
  jobject buffer = env->CallStaticObjectMethod(bufferClass, allocateDirect, bytes);
  raiseIfPending(env, "ByteBuffer.allocateDirect");
  void* address = env->GetDirectBufferAddress(buffer);
  if (address == nullptr && bytes > 0)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "a direct buffer without address");
  if (bytes > 0) std::memcpy(address, triangles.data(), static_cast<size_t>(bytes));
  jobject ordered = env->CallObjectMethod(buffer, order, littleEndian);
  raiseIfPending(env, "ByteBuffer.order");
  env->DeleteLocalRef(bufferClass);
  env->DeleteLocalRef(orderClass);
  env->DeleteLocalRef(littleEndian);
  env->DeleteLocalRef(ordered);
  return buffer;
}

// x, y and value of each output node that is an input node.
jdoubleArray getPointVals(JNIEnv* env, jobject self) {
  const std::vector<ContourPoint> points =
      valuejni::kindOf<ValueContour2D>(env, self).getPointVals();
  if (points.size() > INT_MAX / 3)
    legacypeer::throwJava(env, "java/lang/OutOfMemoryError", "too many nodes for one array");
  const auto length = static_cast<jsize>(3 * points.size());
  jdoubleArray array = env->NewDoubleArray(length);
  raiseIfPending(env, "the node array");
  static_assert(sizeof(ContourPoint) == 3 * sizeof(jdouble));
  env->SetDoubleArrayRegion(array, 0, length, reinterpret_cast<const jdouble*>(points.data()));
  raiseIfPending(env, "the node array");
  return array;
}

using N = jnitable::NativesOf<"vandrile/legacy/value/ValueContour2D">;

}  // namespace
}  // namespace value_contour2_d_natives

jnitable::JavaClassNatives valueContour2DNatives() {
  using namespace value_contour2_d_natives;
  static const jnitable::Native natives[] = {
      N::native<"getNativeTris", "()Ljava/nio/ByteBuffer;", &getNativeTris>(),
      N::native<"getPointVals", "()[D", &getPointVals>(),
  };
  return N::table(natives);
}
