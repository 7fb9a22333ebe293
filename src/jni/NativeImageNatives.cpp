// The natives of quenvale.scene3d.nativebuffered.NativeImage: where an image made through the
// command bridge reads its encoded bytes from, a direct ByteBuffer or a file, optionally
// enciphered. The image decodes from that source when it is next used.

#include <jni.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/NativeManager.h"
#include "io/IFileSystem.h"
#include "io/StreamSrc.h"
#include "jni/JavaPaths.h"
#include "jni/JniBoundary.h"
#include "jni/LibraryNatives.h"
#include "scenebind/ImageClasses.h"
#include "scenebind/SceneClasses.h"

namespace native_image_natives {
namespace {

// The bytes of a direct ByteBuffer, read in place. The source holds a global reference to the
// buffer, so the collector cannot free the memory while the image may still decode from it.
// The reference goes with the source, on whatever thread drops the last reference to it (a
// finaliser, a worker): a thread the VM does not know is attached for that moment.
class JavaBufferSource final : public IStreamSrc {
 public:
  JavaBufferSource(JNIEnv* env, jobject buffer, unsigned char* address, std::uint64_t length)
      : bytes_(address, length, false) {
    if (env->GetJavaVM(&vm_) != JNI_OK) {
      throw std::runtime_error("The Java VM of the calling thread is not known");
    }
    buffer_ = env->NewGlobalRef(buffer);
    if (buffer_ == nullptr) throw std::bad_alloc();
  }
  ~JavaBufferSource() override { releaseBuffer(); }
  JavaBufferSource(const JavaBufferSource&) = delete;
  JavaBufferSource& operator=(const JavaBufferSource&) = delete;

  std::shared_ptr<ReadStream> open() override { return bytes_.open(); }

 private:
  void releaseBuffer() noexcept { jniboundary::deleteGlobalRef(vm_, buffer_); }

  JavaVM* vm_ = nullptr;
  jobject buffer_ = nullptr;
  ByteArrayStreamSrc bytes_;
};

// Gives the image of the key its new source, under the interpreter lock: batches on other
// threads may be using the image.
void giveImageSource(jint imageKey, std::shared_ptr<IStreamSrc> source, jboolean decrypt) {
  if (decrypt != JNI_FALSE) source = std::make_shared<DecryptStreamSrc>(std::move(source));
  std::lock_guard lock(NativeManager::interpreterLock());
  scenebind::liveObject(scenebind::NativeImageNatives::header(), static_cast<uint32_t>(imageKey))
      ->setSource(std::move(source));
}

// The whole capacity of the buffer is the picture (position and limit do not matter); a null
// buffer gives an empty source. Without noCopy the bytes are copied now; with it they are read
// in place, the buffer held as long as the source. A buffer that is not direct has no memory to
// read and is refused.
void associateBuffer(JNIEnv* env, jclass, jint imageKey, jobject bytes, jboolean decrypt,
                     jboolean noCopy) {
  std::shared_ptr<IStreamSrc> source;
  if (bytes == nullptr) {
    source = std::make_shared<VectorStreamSrc>(std::vector<char>{});
  } else {
    auto* address = static_cast<unsigned char*>(env->GetDirectBufferAddress(bytes));
    const jlong capacity = env->GetDirectBufferCapacity(bytes);
    if (capacity < 0 || (address == nullptr && capacity > 0)) {
      throw std::invalid_argument("associateBuffer needs a direct ByteBuffer");
    }
    const auto length = static_cast<std::uint64_t>(capacity);
    if (noCopy != JNI_FALSE) {
      source = std::make_shared<JavaBufferSource>(env, bytes, address, length);
    } else {
      std::vector<char> copy(length);
      if (length != 0) std::memcpy(copy.data(), address, length);
      source = std::make_shared<VectorStreamSrc>(std::move(copy));
    }
  }
  giveImageSource(imageKey, std::move(source), decrypt);
}

// The file is opened only when the image reads it. A null path raises NullPointerException; an
// empty one, or one holding NUL or an unpaired surrogate, IllegalArgumentException.
void associateFilename(JNIEnv* env, jclass, jint imageKey, jstring path, jboolean decrypt) {
  std::string file = javapaths::pathBytes(env, path);
  if (file.empty()) throw std::invalid_argument("associateFilename needs a path");
  giveImageSource(
      imageKey, std::make_shared<FileStreamSrc>(std::move(file), 1, defaultFileSystem()), decrypt);
}

using N = jnitable::NativesOf<"quenvale/scene3d/nativebuffered/NativeImage">;

}  // namespace
}  // namespace native_image_natives

jnitable::JavaClassNatives nativeImageNatives() {
  using namespace native_image_natives;
  static const jnitable::Native natives[] = {
      N::native<"associateBuffer", "(ILjava/nio/ByteBuffer;ZZ)V", &associateBuffer>(),
      N::native<"associateFilename", "(ILjava/lang/String;Z)V", &associateFilename>(),
  };
  return N::table(natives);
}
