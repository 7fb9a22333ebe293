#include "bridge/JniNativeImpl.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bridge/BridgeError.h"
#include "bridge/INativeHeader.h"
#include "core/util/Runtime.h"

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

namespace {

// The process's bridge classes, built on first use; a failed build is tried again on the next
// call. Never destroyed: their global references can be deleted only with a JNIEnv, which the
// runtime's end does not have.
const JniBridgeClasses& bridgeClasses(JNIEnv* env) {
  static std::mutex lock;
  static const JniBridgeClasses* classes = nullptr;
  std::lock_guard guard(lock);
  if (classes == nullptr) {
    classes = new JniBridgeClasses(std::make_shared<jniutil::JniEnvSrc>(env));
  }
  return *classes;
}

// The Java class of every header asked about so far, held by global references. A service of
// the runtime, like the headers it is keyed by: a header of a later runtime may take the address
// of one gone. The lock guards the map only: classes are looked up outside it, since the class
// loader runs Java code.
struct JavaClasses {
  std::mutex lock;
  std::unordered_map<INativeHeader*, jclass> byHeader;
};

JavaClasses& javaClasses() {
  static constinit runtime::Service<JavaClasses> classes(runtime::Stage::Bridge);
  return classes.get();
}

jclass javaClassOf(JNIEnv* env, INativeHeader* header) {
  JavaClasses& classes = javaClasses();
  {
    std::lock_guard guard(classes.lock);
    auto it = classes.byHeader.find(header);
    if (it != classes.byHeader.end()) return it->second;
  }
  std::string name = header->javaClassName();
  for (char& c : name) {
    if (c == '.') c = '/';
  }
  jclass found = jniutil::JNIClass::findClass(env, name.c_str());
  std::lock_guard guard(classes.lock);
  auto [it, inserted] = classes.byHeader.try_emplace(header, found);
  // Another thread was quicker: its reference serves.
  if (!inserted) env->DeleteGlobalRef(found);
  return it->second;
}

std::atomic<size_t> liveImpls{0};

// The thread's services; the count goes down when the thread ends.
struct ThreadImpl {
  std::shared_ptr<JniNativeImpl> impl;
  ThreadImpl() = default;
  ThreadImpl(const ThreadImpl&) = delete;
  ThreadImpl& operator=(const ThreadImpl&) = delete;
  ~ThreadImpl() {
    if (impl != nullptr) liveImpls.fetch_sub(1, std::memory_order_relaxed);
  }
};

}  // namespace

JniNativeImpl::JniNativeImpl(JNIEnv* env, const JniBridgeClasses& classes)
    : env_(env), classes_(classes) {}

int32_t JniNativeImpl::classKeyOf(INativeHeader* header) {
  jclass javaClass = javaClassOf(env_, header);
  jint key =
      env_->CallStaticIntMethod(classes_.nativeManager.get(), classes_.sRegisterClass, javaClass);
  if (env_->ExceptionCheck()) {
    throw jniutil::PendingJavaException(std::string("NativeManager.sRegisterClass failed for ") +
                                        header->javaClassName());
  }
  return key;
}

std::shared_ptr<INativeImpl> getNativeImpl(JNIEnv* env) {
  thread_local ThreadImpl thread;
  if (thread.impl == nullptr || thread.impl->env() != env) {
    auto impl = std::make_shared<JniNativeImpl>(env, bridgeClasses(env));
    if (thread.impl == nullptr) liveImpls.fetch_add(1, std::memory_order_relaxed);
    thread.impl = std::move(impl);
  }
  return thread.impl;
}

size_t nativeImplCount() {
  return liveImpls.load(std::memory_order_relaxed);
}
