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

std::vector<std::string> describeNatives(std::span<const JavaClassNatives> classes) {
  std::vector<std::string> lines;
  for (const JavaClassNatives& table : classes) {
    for (const Native& native : table.natives) {
      lines.push_back(std::string(table.javaClass) + " " + native.name() + " " +
                      native.signature() + (native.isStatic() ? " static" : " instance"));
    }
  }
  return lines;
}

jobjectArray javaStrings(JNIEnv* env, const std::vector<std::string>& lines) {
  jclass stringClass = env->FindClass("java/lang/String");
  if (stringClass == nullptr) return nullptr;
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
  env->DeleteLocalRef(stringClass);
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    jstring line = env->NewStringUTF(lines[i].c_str());
    if (line == nullptr) return nullptr;
    env->SetObjectArrayElement(array, static_cast<jsize>(i), line);
    env->DeleteLocalRef(line);
  }
  return array;
}

}  // namespace jnitable
