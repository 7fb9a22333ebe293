// Natives of the Java test class vandrile.legacy.value.ValueTestSupport: what
// the Java tests of the contour natives need and the library offers no native
// for (storing a value in an object file, running on a thread the VM does not
// know).

#include <jni.h>

#include <cmath>
#include <memory>
#include <span>
#include <thread>

#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "jni/NativeTable.h"
#include "jni/PeerKinds.h"
#include "objdb/ObjectFileIO.h"
#include "values/ValueContour.h"

namespace {

ValueContour3D& stackOf(JNIEnv* env, jobject stack) {
  auto* value = dynamic_cast<ValueContour3D*>(legacypeer::get<Value>(env, stack));
  if (value == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException", "no native contour stack");
  return *value;
}

// Writes the stack to the file, reads it back and binds the stack read to a
// new Java object, which owns it.
jobject saveAndReload(JNIEnv* env, jclass, jobject stack, jstring path, jboolean text) {
  ValueContour3D& native = stackOf(env, stack);
  legacypeer::StringChars file(env, path);
  const db_FileForm form = text ? db_FileForm::Text : db_FileForm::Binary;
  writeObjectFile(file.get(), &native, form);
  std::unique_ptr<db_Persistent> read(readObjectFile(file.get(), form));
  auto* value = dynamic_cast<Value*>(read.get());
  if (dynamic_cast<ValueContour3D*>(value) == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the file holds no contour stack");
  jclass stackClass = env->GetObjectClass(stack);
  jobject object = legacypeer::create2As(env, nullptr, stackClass, legacypeer::kUntyped);
  legacypeer::adoptAs(
      env, object, value, [](void* owned) { delete static_cast<Value*>(owned); },
      peerkinds::kValue);
  read.release();
  return object;
}

// The stack's value at the point, evaluated on a new thread that the VM does
// not know; NaN where it is undefined.
jdouble evaluateOnNativeThread(JNIEnv* env, jclass, jobject stack, jdouble x, jdouble y,
                               jdouble z) {
  const ValueContour3D& native = stackOf(env, stack);
  double out = std::nan("");
  std::thread([&] {
    double value = 0;
    if (native.getValue(x, y, z, value) == 0) out = value;
  }).join();
  return out;
}

std::span<const jnitable::JavaClassNatives> ownNatives() {
  using N = jnitable::NativesOf<"vandrile/legacy/value/ValueTestSupport">;
  static const jnitable::Native natives[] = {
      N::native<"saveAndReload",
                "(Lvandrile/legacy/value/ValueContour3D;Ljava/lang/String;Z)"
                "Lvandrile/legacy/value/ValueContour3D;",
                &saveAndReload>(),
      N::native<"evaluateOnNativeThread", "(Lvandrile/legacy/value/ValueContour3D;DDD)D",
                &evaluateOnNativeThread>(),
  };
  static const jnitable::JavaClassNatives tables[] = {N::table(natives)};
  return tables;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        jnitable::registerNatives(vm, ownNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
