// The natives of quenvale.io.nativexfer.NativeManager.

#include <jni.h>

#include <cstdint>
#include <string>
#include <utility>

#include "bridge/BridgeError.h"
#include "bridge/JniNativeImpl.h"
#include "bridge/LegacyPeer.h"
#include "bridge/NativeManager.h"
#include "jni/LibraryNatives.h"

namespace native_manager_natives {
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

// The UTF-8 characters of a Java string, released with the string.
class StringChars {
 public:
  StringChars(JNIEnv* env, jstring string)
      : env_(env), string_(string), chars_(env->GetStringUTFChars(string, nullptr)) {}
  ~StringChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
  }
  StringChars(const StringChars&) = delete;
  StringChars& operator=(const StringChars&) = delete;

  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};

// The number of commands that the thread's latest dispatch call ran to their end, for
// commandsRun.
thread_local uint32_t latestCommandsRun = 0;

void dispatch(JNIEnv* env, jclass, jobject in, jobject out, jint count, jboolean partial,
              jint continuationLength, jint partialLength) {
  uint32_t ran = 0;
  // Set last, on every way out: a batch that Java's work after this one runs on the same thread
  // (a listener that dispatches) has set it before.
  struct TellRan {
    const uint32_t& ran;
    ~TellRan() { latestCommandsRun = ran; }
  } tellRan{ran};
  std::shared_ptr<INativeImpl> impl = getNativeImpl(env);
  auto [inBytes, inCapacity] = directBuffer(env, in, "command");
  auto [outBytes, outCapacity] = directBuffer(env, out, "reply");
  NativeManager::dispatch(std::move(impl), inBytes, inCapacity, outBytes, outCapacity,
                          static_cast<uint32_t>(count), partial != JNI_FALSE,
                          static_cast<uint32_t>(continuationLength),
                          static_cast<uint32_t>(partialLength), &ran);
}

jint commandsRun(JNIEnv*, jclass) {
  return static_cast<jint>(latestCommandsRun);
}

// What the calling thread's latest dispatch left pending, or null.
jstring pendingCommand(JNIEnv* env, jclass) {
  const std::string pending = NativeManager::pendingCommand();
  return pending.empty() ? nullptr : legacypeer::newString(env, pending.c_str());
}

void registerClassKey(JNIEnv* env, jclass, jstring javaClassName, jint classKey) {
  if (javaClassName == nullptr) throw bridgeError(L"registerClassKey needs a class name");
  StringChars name(env, javaClassName);
  if (name.get() == nullptr) return;  // out of memory, with Java's error pending
  NativeManager::registerClassKey(static_cast<uint32_t>(classKey), name.get());
}

using N = jnitable::NativesOf<"quenvale/io/nativexfer/NativeManager">;

}  // namespace
}  // namespace native_manager_natives

jnitable::JavaClassNatives nativeManagerNatives() {
  using namespace native_manager_natives;
  static const jnitable::Native natives[] = {
      N::native<"dispatch", "(Ljava/nio/ByteBuffer;Ljava/nio/ByteBuffer;IZII)V", &dispatch>(),
      N::native<"registerClassKey", "(Ljava/lang/String;I)V", &registerClassKey>(),
  };
  // Declared by this library's own class only: its CommandBuffer asks which commands of a failed
  // batch ran, and whether a command the thread left pending refused the batch.
  static const jnitable::Native additions[] = {
      N::native<"commandsRun", "()I", &commandsRun>(),
      N::native<"pendingCommand", "()Ljava/lang/String;", &pendingCommand>(),
  };
  return N::table(natives, additions);
}
