#pragma once

#include <jni.h>

#include <memory>
#include <unordered_map>

#include "bridge/INativeImpl.h"
#include "bridge/JniUtil.h"

class JNINativeManager : public jniutil::JNIClass {
 public:
  explicit JNINativeManager(std::shared_ptr<jniutil::IJniEnvSrc> envSrc);
};

// The Java classes the bridge needs in one Java environment. Building it fails as a whole when a
// class or method is missing.
struct JniBridgeClasses {
  explicit JniBridgeClasses(std::shared_ptr<jniutil::IJniEnvSrc> envSrc);

  std::shared_ptr<jniutil::IJniEnvSrc> envSrc;
  jniutil::java::lang::Exception exception;
  jniutil::java::lang::Integer integer;
  JNINativeManager nativeManager;
  // NativeManager.sRegisterClass(Class): the class key Java assigns to a Java class.
  jmethodID sRegisterClass;
  // The Java class of every header asked about so far.
  std::unordered_map<INativeHeader*, std::unique_ptr<jniutil::JNIClass>> javaClasses;
};

// The Java-side services of one JNIEnv, used only on the thread that owns it.
class JniNativeImpl : public INativeImpl {
 public:
  explicit JniNativeImpl(JNIEnv* env);

  int32_t classKeyOf(INativeHeader* header) override;

 private:
  std::shared_ptr<jniutil::JniEnvSrc> envSrc_;
  JniBridgeClasses classes_;
};

// The services of a JNIEnv, made on its first call and kept for the life of the process.
std::shared_ptr<INativeImpl> getNativeImpl(JNIEnv* env);
