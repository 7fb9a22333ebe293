#include "bridge/JniNativeImpl.h"

#include <mutex>
#include <string>

#include "bridge/BridgeError.h"
#include "bridge/INativeHeader.h"
#include "core/sync/CriticalSection.h"

JNINativeManager::JNINativeManager(std::shared_ptr<jniutil::IJniEnvSrc> envSrc)
    : JNIClass(std::move(envSrc), "quenvale/io/nativexfer/NativeManager") {}

JniBridgeClasses::JniBridgeClasses(std::shared_ptr<jniutil::IJniEnvSrc> src)
    : envSrc(std::move(src)),
      exception(envSrc),
      integer(envSrc),
      nativeManager(envSrc),
      sRegisterClass(envSrc->env()->GetStaticMethodID(nativeManager.get(), "sRegisterClass",
                                                      "(Ljava/lang/Class;)I")) {
  if (sRegisterClass == nullptr) {
    envSrc->env()->ExceptionClear();
    throw bridgeError(L"Could not find JNI method, %s, with signature, %s.", "sRegisterClass",
                      "(Ljava/lang/Class;)I");
  }
}

JniNativeImpl::JniNativeImpl(JNIEnv* env)
    : envSrc_(std::make_shared<jniutil::JniEnvSrc>(env)), classes_(envSrc_) {}

int32_t JniNativeImpl::classKeyOf(INativeHeader* header) {
  JNIEnv* env = envSrc_->env();
  auto& javaClass = classes_.javaClasses[header];
  if (javaClass == nullptr) {
    std::string name = header->javaClassName();
    for (char& c : name) {
      if (c == '.') c = '/';
    }
    try {
      javaClass = std::make_unique<jniutil::JNIClass>(envSrc_, name.c_str());
    } catch (...) {
      classes_.javaClasses.erase(header);
      throw;
    }
  }
  jint key = env->CallStaticIntMethod(classes_.nativeManager.get(), classes_.sRegisterClass,
                                      javaClass->get());
  if (env->ExceptionCheck()) {
    throw jniutil::PendingJavaException(std::string("NativeManager.sRegisterClass failed for ") +
                                        header->javaClassName());
  }
  return key;
}

std::shared_ptr<INativeImpl> getNativeImpl(JNIEnv* env) {
  struct Impls {
    CriticalSection lock{2000};
    std::unordered_map<JNIEnv*, std::shared_ptr<JniNativeImpl>> byEnv;
  };
  static auto* impls = new Impls;
  std::unique_lock lock(impls->lock);
  auto& impl = impls->byEnv[env];
  if (impl == nullptr) {
    try {
      impl = std::make_shared<JniNativeImpl>(env);
    } catch (...) {
      impls->byEnv.erase(env);
      throw;
    }
  }
  return impl;
}
