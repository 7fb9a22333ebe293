#include "jni/NativeTable.h"

#include <stdexcept>
#include <string>

namespace jnitable {

void registerNatives(JNIEnv* env, std::span<const JavaClassNatives> classes) {
  for (const JavaClassNatives& javaClass : classes) {
    jclass found = env->FindClass(javaClass.javaClass);
    if (found == nullptr) {
      env->ExceptionClear();
      throw std::runtime_error(std::string("The Java class ") + javaClass.javaClass +
                               " of the library's natives was not found");
    }
    // One at a time, so that an error names the native that Java does not declare.
    for (const Native& native : javaClass.natives) {
      JNINativeMethod method{const_cast<char*>(native.name()),
                             const_cast<char*>(native.signature()), native.function()};
      if (env->RegisterNatives(found, &method, 1) != JNI_OK) {
        env->ExceptionClear();
        env->DeleteLocalRef(found);
        throw std::runtime_error(std::string("The Java class ") + javaClass.javaClass +
                                 " declares no native " + native.name() + native.signature());
      }
    }
    env->DeleteLocalRef(found);
  }
}

void registerNatives(JavaVM* vm, std::span<const JavaClassNatives> classes) {
  void* env = nullptr;
  if (vm == nullptr || vm->GetEnv(&env, JNI_VERSION_1_8) != JNI_OK) {
    throw std::runtime_error("The Java VM gave the library no JNI environment");
  }
  auto* jni = static_cast<JNIEnv*>(env);
  try {
    registerNatives(jni, classes);
  } catch (const std::exception& failure) {
    jclass error = jni->FindClass("java/lang/UnsatisfiedLinkError");
    if (error != nullptr) {
      jni->ThrowNew(error, failure.what());
      jni->DeleteLocalRef(error);
    }
    throw;
  }
}

}  // namespace jnitable
