// The natives of vandrile.legacy.value.ValueContour3D: those every value class
// has, the layers and depths, the name, and reading a contour file.

#include <jni.h>

#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/PeerKinds.h"
#include "jni/ValueNatives.h"
#include "values/ReaderContour3D.h"
#include "values/ValueKinds.h"

namespace value_contour3_d_natives {
namespace {

ValueContour3D& stackOf(JNIEnv* env, jobject self) {
  return valuejni::kindOf<ValueContour3D>(env, self);
}

// New ValueContour2D objects on the layers, in depth order; the stack keeps
// owning the layers, so the objects are views of the stack's.
jobjectArray getContours(JNIEnv* env, jobject self) {
  ValueContour3D& stack = stackOf(env, self);
  jclass layerClass = env->FindClass("vandrile/legacy/value/ValueContour2D");
  if (env->ExceptionCheck() || layerClass == nullptr)
    throw jniutil::PendingJavaException("vandrile.legacy.value.ValueContour2D");
  jobjectArray array = env->NewObjectArray(stack.getLayerCount(), layerClass, nullptr);
  if (env->ExceptionCheck() || array == nullptr)
    throw jniutil::PendingJavaException("the layer array");
  const handles::Handle owner = legacypeer::handleOf(env, self);
  for (int i = 0; i < stack.getLayerCount(); ++i) {
    Value* layer = &stack.layer(i);
    jobject object = legacypeer::createView2(env, layer, layerClass, owner);
    env->SetObjectArrayElement(array, i, object);
    env->DeleteLocalRef(object);
  }
  env->DeleteLocalRef(layerClass);
  return array;
}

jdouble getLayer(JNIEnv* env, jobject self, jint i) {
  const ValueContour3D& stack = stackOf(env, self);
  if (i < 0 || i >= stack.getLayerCount()) {
    const std::string text =
        "layer " + std::to_string(i) + " of a stack of " + std::to_string(stack.getLayerCount());
    legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  return stack.getLayer(i);
}

jstring getName(JNIEnv* env, jobject self) {
  return legacypeer::newString(env, stackOf(env, self).getName().c_str());
}

void setName(JNIEnv* env, jobject self, jstring name) {
  ValueContour3D& stack = stackOf(env, self);
  if (name == nullptr)
    legacypeer::throwJava(env, "java/lang/NullPointerException", "setName: null");
  legacypeer::StringChars chars(env, name);
  stack.setName(util_String(chars.get()));
}

// The reader's answer: 0 read, 1 unknown tag, 2 malformed file, 3 duplicate
// point, 4 the file cannot be opened. Layers read before a failure stay.
jint readFile(JNIEnv* env, jobject self, jstring path) {
  ValueContour3D& stack = stackOf(env, self);
  if (path == nullptr)
    legacypeer::throwJava(env, "java/lang/NullPointerException", "readFile: null");
  legacypeer::StringChars chars(env, path);
  return readContourFile(chars.get(), stack);
}

using N = jnitable::NativesOf<"vandrile/legacy/value/ValueContour3D">;

}  // namespace
}  // namespace value_contour3_d_natives

jnitable::JavaClassNatives valueContour3DNatives() {
  using namespace value_contour3_d_natives;
  static const std::vector<jnitable::Native> natives = valuejni::natives<N, ValueContour3D>({
      N::native<"getContours", "()[Lvandrile/legacy/value/ValueContour2D;", &getContours>(),
      N::native<"getLayer", "(I)D", &getLayer>(),
      N::native<"getName", "()Ljava/lang/String;", &getName>(),
      N::native<"setName", "(Ljava/lang/String;)V", &setName>(),
      N::native<"readFile", "(Ljava/lang/String;)I", &readFile>(),
  });
  return N::table(natives);
}
