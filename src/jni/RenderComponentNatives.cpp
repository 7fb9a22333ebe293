// The natives of quenvale.scene3d.nativebuffered.RenderComponent, the AWT canvas that shows a
// RenderWindow, and of RenderBuffer's pixel memory: a GL context made on the canvas's X window
// (reached through the GLX layer's AWT drawing surface), freed again, the canvas's drawing
// surface locked and unlocked, and a buffer's pixels as a direct ByteBuffer.
//
// None of these natives changes the processor affinity of the calling thread or the process:
// the X window comes from JAWT without it, and threads a GL driver starts while a context is
// made inherit the calling thread's mask.

#include <jni.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/BridgeError.h"
#include "bridge/JniUtil.h"
#include "bridge/NativeManager.h"
#include "gl/platform/AwtDrawingSurface.h"
#include "jni/JniBoundary.h"
#include "jni/LibraryNatives.h"
#include "panel/VirtualRenderSurface.h"
#include "scenebind/SceneClasses.h"

namespace render_component_natives {
namespace {

using LockedSurface = gl::glx::AwtDrawingSurface;

// The first four elements of an int array; fewer is an error.
std::array<jint, 4> fourInts(JNIEnv* env, jintArray array, const char* what) {
  if (array == nullptr || env->GetArrayLength(array) < 4) {
    throw std::invalid_argument(std::string(what) + " needs an array of at least 4 elements");
  }
  std::array<jint, 4> values{};
  env->GetIntArrayRegion(array, 0, 4, values.data());
  return values;
}

// The objects of keys Java holds, resolved under the interpreter lock, which is let go before
// JAWT takes the AWT lock.
template <class Header>
auto resolve(Header* header, jint key) {
  std::lock_guard lock(NativeManager::interpreterLock());
  return scenebind::liveObject(header, static_cast<uint32_t>(key));
}

jboolean initResources(JNIEnv* env, jobject self, jint windowKey, jint shareSurfaceKey,
                       jint pixelType, jint samples, jint bufferCount, jintArray colourBits,
                       jint accumBits, jintArray accumColourBits, jint depthBits,
                       jint stencilBits) {
  std::array<jint, 4> colour = fourInts(env, colourBits, "initResources' colour bits");
  std::array<jint, 4> accum = fourInts(env, accumColourBits, "initResources' accumulation bits");
  std::shared_ptr<surface::RenderWindow> window =
      resolve(scenebind::RenderWindowNatives::header(), windowKey);
  std::shared_ptr<gl::RenderSurface> share;
  if (shareSurfaceKey != 0) {
    share = resolve(scenebind::ARenderSurfaceNatives::header(), shareSurfaceKey);
  }
  gl::PixelFormatSpec spec;
  spec.debug = false;
  spec.pixelType = pixelType;
  spec.samples = static_cast<std::size_t>(static_cast<int64_t>(samples));
  spec.buffers = static_cast<uint8_t>(bufferCount);
  spec.redBits = static_cast<uint8_t>(colour[0]);
  spec.greenBits = static_cast<uint8_t>(colour[1]);
  spec.blueBits = static_cast<uint8_t>(colour[2]);
  spec.alphaBits = static_cast<uint8_t>(colour[3]);
  spec.accumBits = static_cast<uint8_t>(accumBits);
  spec.accumRedBits = static_cast<uint8_t>(accum[0]);
  spec.accumGreenBits = static_cast<uint8_t>(accum[1]);
  spec.accumBlueBits = static_cast<uint8_t>(accum[2]);
  spec.accumAlphaBits = static_cast<uint8_t>(accum[3]);
  spec.depthBits = static_cast<uint8_t>(depthBits);
  spec.stencilBits = static_cast<uint8_t>(stencilBits);
  LockedSurface surface(env, self);
  if (!window->initContext(surface.window(), spec, share.get())) return JNI_FALSE;
  window->setSize(1, surface.size());
  return JNI_TRUE;
}

void freeResources(JNIEnv*, jobject, jint windowKey) {
  std::shared_ptr<surface::RenderWindow> window =
      resolve(scenebind::RenderWindowNatives::header(), windowKey);
  window->requireRenderThread();
  window->destroyContext();
}

// The drawing surface Java holds between lock and unlock: one at a time.
struct HeldSurface {
  std::mutex mutex;
  std::unique_ptr<LockedSurface> surface;
};
HeldSurface& held() {
  // Kept for the process: a surface still held is let go only by Java's unlock, on the thread
  // that locked it.
  static auto* slot = new HeldSurface;
  return *slot;
}

void lock(JNIEnv* env, jobject self) {
  HeldSurface& slot = held();
  std::lock_guard guard(slot.mutex);
  if (slot.surface != nullptr) {
    throw handles::StaleHandle("A drawing surface is locked already: unlock it first");
  }
  slot.surface = std::make_unique<LockedSurface>(env, self);
}

void unlock(JNIEnv*, jobject) {
  HeldSurface& slot = held();
  std::lock_guard guard(slot.mutex);
  if (slot.surface == nullptr) throw handles::StaleHandle("No drawing surface is locked");
  slot.surface.reset();
}

using N = jnitable::NativesOf<"quenvale/scene3d/nativebuffered/RenderComponent">;

}  // namespace
}  // namespace render_component_natives

jnitable::JavaClassNatives renderComponentNatives() {
  using namespace render_component_natives;
  static const jnitable::Native natives[] = {
      N::native<"initResources", "(IIIII[II[III)Z", &initResources>(),
      N::native<"freeResources", "(I)V", &freeResources>(),
      N::native<"lock", "()V", &lock>(),
      N::native<"unlock", "()V", &unlock>(),
  };
  return N::table(natives);
}

namespace render_buffer_natives {
namespace {

// The Java direct ByteBuffer a buffer renders into, held by a global reference while the buffer
// uses its memory, so that the memory stays as long as the buffer may write into it.
class JavaPixelMemory final : public panel::PixelMemoryHolder {
 public:
  JavaPixelMemory(JNIEnv* env, jobject memory) {
    if (env->GetJavaVM(&vm_) != JNI_OK) {
      throw std::runtime_error("The Java VM of the calling thread is not known");
    }
    memory_ = env->NewGlobalRef(memory);
    if (memory_ == nullptr) throw std::bad_alloc();
  }
  ~JavaPixelMemory() override { jniboundary::deleteGlobalRef(vm_, memory_); }
  JavaPixelMemory(const JavaPixelMemory&) = delete;
  JavaPixelMemory& operator=(const JavaPixelMemory&) = delete;

  jobject memory() const { return memory_; }

 private:
  JavaVM* vm_ = nullptr;
  jobject memory_ = nullptr;
};

// The first `bytes` bytes of a Java direct buffer as a new ByteBuffer that keeps it alive.
jobject sliceOf(JNIEnv* env, jobject memory, jint bytes) {
  jclass type = env->FindClass("java/nio/ByteBuffer");
  if (type == nullptr) throw jniutil::PendingJavaException("java.nio.ByteBuffer");
  jmethodID slice = env->GetMethodID(type, "slice", "(II)Ljava/nio/ByteBuffer;");
  env->DeleteLocalRef(type);
  jobject view = slice == nullptr ? nullptr : env->CallObjectMethod(memory, slice, 0, bytes);
  if (env->ExceptionCheck()) throw jniutil::PendingJavaException("ByteBuffer.slice");
  return view;
}

// A new Java direct ByteBuffer holding a copy of the bytes.
jobject copyOf(JNIEnv* env, const std::vector<std::uint8_t>& bytes) {
  jclass type = env->FindClass("java/nio/ByteBuffer");
  if (type == nullptr) throw jniutil::PendingJavaException("java.nio.ByteBuffer");
  jmethodID allocate = env->GetStaticMethodID(type, "allocateDirect", "(I)Ljava/nio/ByteBuffer;");
  jobject copy = allocate == nullptr
                     ? nullptr
                     : env->CallStaticObjectMethod(type, allocate, static_cast<jint>(bytes.size()));
  env->DeleteLocalRef(type);
  if (env->ExceptionCheck() || copy == nullptr) {
    throw jniutil::PendingJavaException("ByteBuffer.allocateDirect");
  }
  if (!bytes.empty()) std::memcpy(env->GetDirectBufferAddress(copy), bytes.data(), bytes.size());
  return copy;
}

// The buffer's pixels as a direct ByteBuffer of the bytes its memory holds of the picture (virtual
// height x row stride, no more than the memory's capacity); null while it has no memory. Over
// memory Java gave with setBuffer the answer is a view of that ByteBuffer, which it keeps alive;
// the buffer's own memory, which its next memory or its end frees, is answered as a copy.
jobject getBuffer(JNIEnv* env, jclass, jint bufferKey) {
  jobject javaMemory = nullptr;
  std::vector<std::uint8_t> copy;
  std::uint64_t bytes = 0;
  {
    std::lock_guard lock(NativeManager::interpreterLock());
    std::shared_ptr<panel::RenderBuffer> buffer = scenebind::liveObject(
        scenebind::RenderBufferNatives::header(), static_cast<uint32_t>(bufferKey));
    if (buffer->buffer() == nullptr) return nullptr;
    bytes = std::min<std::uint64_t>(buffer->bufferBytes(), buffer->capacity());
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<jint>::max())) {
      throw std::length_error("The buffer's pixels do not fit a ByteBuffer");
    }
    if (auto java = std::dynamic_pointer_cast<JavaPixelMemory>(buffer->memoryHolder())) {
      javaMemory = env->NewLocalRef(java->memory());
      if (javaMemory == nullptr) throw std::bad_alloc();
    } else {
      copy.assign(buffer->buffer(), buffer->buffer() + bytes);
    }
  }
  // Java code runs outside the lock: an allocation may wait for other threads.
  if (javaMemory != nullptr) return sliceOf(env, javaMemory, static_cast<jint>(bytes));
  return copyOf(env, copy);
}

// The direct buffer's memory becomes the memory rendering writes into, 3 bytes a pixel, rows
// rowStride bytes apart, bottom row first; every tile is checked against its capacity. The buffer
// holds the ByteBuffer while it renders into it. Memory the buffer refuses (its reason is the
// exception's text) leaves the memory given before in place.
void setBuffer(JNIEnv* env, jclass, jint bufferKey, jobject memory, jint rowStride) {
  if (memory == nullptr) throw std::invalid_argument("setBuffer needs a ByteBuffer");
  void* address = env->GetDirectBufferAddress(memory);
  jlong capacity = env->GetDirectBufferCapacity(memory);
  if (address == nullptr || capacity < 0) {
    throw std::invalid_argument("setBuffer needs a direct ByteBuffer");
  }
  if (rowStride <= 0) throw std::invalid_argument("setBuffer needs a positive row stride");
  auto holder = std::make_shared<JavaPixelMemory>(env, memory);
  std::lock_guard lock(NativeManager::interpreterLock());
  std::shared_ptr<panel::RenderBuffer> buffer = scenebind::liveObject(
      scenebind::RenderBufferNatives::header(), static_cast<uint32_t>(bufferKey));
  const std::string refused =
      buffer->refusal(static_cast<std::size_t>(capacity), static_cast<uint32_t>(rowStride), 1,
                      imaging::pixellayout::kRGB);
  if (!refused.empty()) throw std::invalid_argument(refused);
  buffer->setBuffer(address, static_cast<std::size_t>(capacity), static_cast<uint32_t>(rowStride),
                    1, imaging::pixellayout::kRGB, std::move(holder));
}

using N = jnitable::NativesOf<"quenvale/scene3d/nativebuffered/RenderBuffer">;

}  // namespace
}  // namespace render_buffer_natives

jnitable::JavaClassNatives renderBufferNatives() {
  using namespace render_buffer_natives;
  static const jnitable::Native natives[] = {
      N::native<"getBuffer", "(I)Ljava/nio/ByteBuffer;", &getBuffer>(),
      N::native<"setBuffer", "(ILjava/nio/ByteBuffer;I)V", &setBuffer>(),
  };
  return N::table(natives);
}
