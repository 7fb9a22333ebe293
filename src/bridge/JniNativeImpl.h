#pragma once

#include <jni.h>

#include <cstddef>
#include <memory>

#include "bridge/INativeImpl.h"
#include "bridge/JniUtil.h"

class JNINativeManager : public jniutil::JNIClass {
 public:
  explicit JNINativeManager(std::shared_ptr<jniutil::IJniEnvSrc> envSrc);
};

// The Java classes the bridge needs. Building it fails as a whole when a class or method is
// missing. One is built for the process, with the JNIEnv of the thread that needs it first, and
// kept for the life of the process: its global references and method ids serve every thread, and
// the environment it was built with is not used again.
struct JniBridgeClasses {
  explicit JniBridgeClasses(std::shared_ptr<jniutil::IJniEnvSrc> envSrc);

  std::shared_ptr<jniutil::IJniEnvSrc> envSrc;
  jniutil::java::lang::Exception exception;
  jniutil::java::lang::Integer integer;
  JNINativeManager nativeManager;
  // NativeManager.sRegisterClass(Class): the class key Java assigns to a Java class.
  jmethodID sRegisterClass;
};

// The Java-side services of one JNIEnv, used only on the thread that owns it.
class JniNativeImpl : public INativeImpl {
 public:
  JniNativeImpl(JNIEnv* env, const JniBridgeClasses& classes);

  JNIEnv* env() const { return env_; }
  int32_t classKeyOf(INativeHeader* header) override;

 private:
  JNIEnv* env_;
  const JniBridgeClasses& classes_;
};

// The services of the calling thread's JNIEnv, made on the thread's first call. A thread keeps
// them until it ends (a Java thread ends detached; a native thread detaches before it ends), or
// until it calls with another JNIEnv after it was detached and attached again.
std::shared_ptr<INativeImpl> getNativeImpl(JNIEnv* env);

// The number of threads that hold the services of a JNIEnv.
size_t nativeImplCount();
