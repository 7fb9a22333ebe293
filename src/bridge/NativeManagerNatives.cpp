// The natives of quenvale.io.nativexfer.NativeManager. Nothing may unwind into the Java VM: every
// error becomes a pending Java exception.

#include <jni.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "bridge/BridgeError.h"
#include "bridge/JniNativeImpl.h"
#include "bridge/JniUtil.h"
#include "bridge/NativeManager.h"

namespace {

// The address and capacity of a direct buffer; a null buffer has none.
std::pair<unsigned char*, size_t> directBuffer(JNIEnv* env, jobject buffer, const char* which) {
  if (buffer == nullptr) return {nullptr, 0};
  auto* address = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
  jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (address == nullptr || capacity < 0) {
    throw bridgeError(L"The %s buffer of dispatch is not a direct buffer", which);
  }
  return {address, static_cast<size_t>(capacity)};
}

void raise(JNIEnv* env, INativeImpl* impl, const std::exception& error) {
  // A Java exception already pending (raised by Java code the batch called) reaches Java as it is.
  if (env->ExceptionCheck()) return;
  try {
    if (impl != nullptr) {
      impl->raise(error);
      return;
    }
  } catch (...) {
  }
  jniutil::throwJavaException(env, error.what());
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_quenvale_io_nativexfer_NativeManager_dispatch(
    JNIEnv* env, jclass, jobject in, jobject out, jint count, jboolean partial,
    jint continuationLength, jint partialLength) {
  std::shared_ptr<INativeImpl> impl;
  try {
    impl = getNativeImpl(env);
    auto [inBytes, inCapacity] = directBuffer(env, in, "command");
    auto [outBytes, outCapacity] = directBuffer(env, out, "reply");
    NativeManager::dispatch(impl, inBytes, inCapacity, outBytes, outCapacity,
                            static_cast<uint32_t>(count), partial != JNI_FALSE,
                            static_cast<uint32_t>(continuationLength),
                            static_cast<uint32_t>(partialLength));
  } catch (const std::exception& error) {
    raise(env, impl.get(), error);
  } catch (...) {
    raise(
        env, impl.get(),
        std::runtime_error("Unknown error in Java_quenvale_io_nativexfer_NativeManager_dispatch"));
  }
}

extern "C" JNIEXPORT void JNICALL Java_quenvale_io_nativexfer_NativeManager_registerClassKey(
    JNIEnv* env, jclass, jstring javaClassName, jint classKey) {
  try {
    if (javaClassName == nullptr) throw bridgeError(L"registerClassKey needs a class name");
    struct Chars {
      JNIEnv* env;
      jstring string;
      const char* chars;
      ~Chars() {
        if (chars != nullptr) env->ReleaseStringUTFChars(string, chars);
      }
    } name{env, javaClassName, env->GetStringUTFChars(javaClassName, nullptr)};
    if (name.chars == nullptr) return;  // out of memory, with Java's error pending
    NativeManager::registerClassKey(static_cast<uint32_t>(classKey), name.chars);
  } catch (const std::exception& error) {
    jniutil::throwJavaException(env, error.what());
  } catch (...) {
    jniutil::throwJavaException(
        env, "Unknown error in Java_quenvale_io_nativexfer_NativeManager_registerClassKey");
  }
}
