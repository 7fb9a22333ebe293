#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/NativeManager.h"
#include "imaging/Image.h"
#include "imaging/PictureBytes.h"
#include "imaging/TestPictures.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"
#include "jni/LibraryNatives.h"
#include "scenebind/ImageClasses.h"
#include "scenebind/SceneClasses.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace native_image_natives_test {

using imaging::Image;

// A Java ByteBuffer as the fake VM sees it: direct ones have an address.
struct FakeBuffer {
  unsigned char* address;
  jlong capacity;
};

// A Java string.
struct FakeString {
  std::u16string units;
};

// The JNI functions the image natives use, with the VM's global references counted and the
// Java exception made pending recorded. The thread that made the fake is attached to the VM;
// every other thread is attached by AttachCurrentThreadAsDaemon and counted.
struct FakeVm {
  JNINativeInterface_ table{};
  JNIEnv env{};
  JNIInvokeInterface_ invoke{};
  JavaVM vm{};
  std::thread::id home = std::this_thread::get_id();
  std::atomic<int> globalRefs{0};
  std::atomic<int> attaches{0};
  std::atomic<int> detaches{0};
  std::vector<jobject> deletedRefs;
  bool pending = false;
  std::string thrownClass;
  std::string foundClass;

  static FakeVm* self;

  FakeVm() {
    self = this;
    table.ExceptionCheck = [](JNIEnv*) -> jboolean { return self->pending; };
    table.FindClass = [](JNIEnv*, const char* name) -> jclass {
      self->foundClass = name;
      return reinterpret_cast<jclass>(&self->table);
    };
    table.ThrowNew = [](JNIEnv*, jclass, const char*) -> jint {
      self->pending = true;
      self->thrownClass = self->foundClass;
      return 0;
    };
    table.DeleteLocalRef = [](JNIEnv*, jobject) {};
    table.GetDirectBufferAddress = [](JNIEnv*, jobject buffer) -> void* {
      return reinterpret_cast<FakeBuffer*>(buffer)->address;
    };
    table.GetDirectBufferCapacity = [](JNIEnv*, jobject buffer) -> jlong {
      return reinterpret_cast<FakeBuffer*>(buffer)->capacity;
    };
    table.GetJavaVM = [](JNIEnv*, JavaVM** vm) -> jint {
      *vm = &self->vm;
      return JNI_OK;
    };
    table.NewGlobalRef = [](JNIEnv*, jobject object) -> jobject {
      ++self->globalRefs;
      return object;
    };
    table.DeleteGlobalRef = [](JNIEnv*, jobject object) {
      --self->globalRefs;
      self->deletedRefs.push_back(object);
    };
    table.GetStringLength = [](JNIEnv*, jstring text) -> jsize {
      return static_cast<jsize>(reinterpret_cast<FakeString*>(text)->units.size());
    };
    table.GetStringRegion = [](JNIEnv*, jstring text, jsize start, jsize length, jchar* out) {
      std::memcpy(out, reinterpret_cast<FakeString*>(text)->units.data() + start,
                  static_cast<std::size_t>(length) * sizeof(jchar));
    };
    env.functions = &table;
    invoke.GetEnv = [](JavaVM*, void** env, jint) -> jint {
      if (std::this_thread::get_id() != self->home) return JNI_EDETACHED;
      *env = &self->env;
      return JNI_OK;
    };
    invoke.AttachCurrentThreadAsDaemon = [](JavaVM*, void** env, void*) -> jint {
      ++self->attaches;
      *env = &self->env;
      return JNI_OK;
    };
    invoke.DetachCurrentThread = [](JavaVM*) -> jint {
      ++self->detaches;
      return JNI_OK;
    };
    vm.functions = &invoke;
  }
  ~FakeVm() { self = nullptr; }
  FakeVm(const FakeVm&) = delete;
  FakeVm& operator=(const FakeVm&) = delete;

  // Runs the named native of NativeImage and answers the class of the Java exception it left
  // pending ("" for none).
  template <class... Args>
  std::string call(std::string_view name, Args... args) {
    pending = false;
    thrownClass.clear();
    for (const jnitable::Native& native : nativeImageNatives().natives) {
      if (name == native.name()) {
        reinterpret_cast<void(JNICALL*)(JNIEnv*, jclass, Args...)>(native.function())(&env, nullptr,
                                                                                      args...);
        return thrownClass;
      }
    }
    ADD_FAILURE() << "no native " << name;
    return "";
  }
};
FakeVm* FakeVm::self = nullptr;

std::vector<char> patternPng() {
  imaging::ImageBuffer buffer(imagingtest::patternBitmap());
  VectorWriteStream out;
  buffer.save(out, imaging::kImagePNG, 0, -1.0f);
  return *out.data();
}

// The image of a key made through the bridge, as Java makes it.
std::shared_ptr<Image> makeImage(uint32_t key) {
  scenebind::registerNativeClasses();
  scenebind::NativeImageNatives::header()->create(key);
  return scenebind::NativeImageNatives::header()->get(key);
}

// Whether the image decodes to the test pattern's size.
bool decodesThePattern(Image& image) {
  imaging::IImageBuffer* pixels = image.lockBuffer();
  if (pixels == nullptr) return false;
  image.unlockBuffer(pixels);
  return image.size().x == imagingtest::kWidth && image.size().y == imagingtest::kHeight;
}

jobject javaObject(void* fake) {
  return reinterpret_cast<jobject>(fake);
}

// Copied bytes are the image's own: the buffer may change afterwards.
TEST(NativeImageNativesTest, ACopiedBufferIsTheImagesOwn) {
  FakeVm vm;
  std::shared_ptr<Image> image = makeImage(93001);
  std::vector<char> png = patternPng();
  FakeBuffer buffer{reinterpret_cast<unsigned char*>(png.data()), static_cast<jlong>(png.size())};
  EXPECT_EQ(vm.call("associateBuffer", jint{93001}, javaObject(&buffer), JNI_FALSE, JNI_FALSE), "");
  std::fill(png.begin(), png.end(), 0);
  EXPECT_TRUE(decodesThePattern(*image));
  EXPECT_EQ(vm.globalRefs, 0) << "nothing of Java's is held";
  scenebind::NativeImageNatives::header()->remove(93001);
}

// Bytes read in place keep their buffer from the collector, through a global reference that
// goes with the source: here when the image is dropped on another thread, which the VM does not
// know, as a finaliser or worker drops it.
TEST(NativeImageNativesTest, ABufferReadInPlaceIsHeldAsLongAsItsSource) {
  FakeVm vm;
  std::shared_ptr<Image> image = makeImage(93101);
  std::vector<char> png = patternPng();
  FakeBuffer buffer{reinterpret_cast<unsigned char*>(png.data()), static_cast<jlong>(png.size())};
  EXPECT_EQ(vm.call("associateBuffer", jint{93101}, javaObject(&buffer), JNI_FALSE, JNI_TRUE), "");
  EXPECT_EQ(vm.globalRefs, 1);
  EXPECT_TRUE(decodesThePattern(*image));

  // A new source lets the buffer go on the calling thread.
  FakeBuffer other{reinterpret_cast<unsigned char*>(png.data()), static_cast<jlong>(png.size())};
  EXPECT_EQ(vm.call("associateBuffer", jint{93101}, javaObject(&other), JNI_FALSE, JNI_TRUE), "");
  EXPECT_EQ(vm.globalRefs, 1);
  ASSERT_EQ(vm.deletedRefs.size(), 1u);
  EXPECT_EQ(vm.deletedRefs[0], javaObject(&buffer));
  EXPECT_EQ(vm.attaches, 0);

  // Deleted through the bridge, the image dies on another thread with its last reference.
  scenebind::NativeImageNatives::header()->remove(93101);
  std::thread finaliser([held = std::move(image)]() mutable { held.reset(); });
  finaliser.join();
  EXPECT_EQ(vm.globalRefs, 0);
  EXPECT_EQ(vm.deletedRefs.back(), javaObject(&other));
  EXPECT_EQ(vm.attaches, 1);
  EXPECT_EQ(vm.detaches, 1);
}

// The whole capacity counts; a null buffer gives an empty source, a buffer without an address
// (a heap buffer) and a key that names no image are refused as Java exceptions, and a refused
// call holds nothing.
TEST(NativeImageNativesTest, BuffersAndKeysThatCannotServeAreRefused) {
  FakeVm vm;
  std::shared_ptr<Image> image = makeImage(93201);
  EXPECT_EQ(vm.call("associateBuffer", jint{93201}, jobject{nullptr}, JNI_FALSE, JNI_TRUE), "");
  ASSERT_NE(image->source(), nullptr);
  std::shared_ptr<ReadStream> empty = image->source()->open();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->available(), 0);

  std::vector<char> png = patternPng();
  FakeBuffer heap{nullptr, -1};
  FakeBuffer direct{reinterpret_cast<unsigned char*>(png.data()), static_cast<jlong>(png.size())};
  struct Case {
    const char* what;
    jint key;
    FakeBuffer* buffer;
    jboolean noCopy;
    const char* thrown;
  };
  const Case cases[] = {
      {"heap buffer copied", 93201, &heap, JNI_FALSE, "java/lang/IllegalArgumentException"},
      {"heap buffer in place", 93201, &heap, JNI_TRUE, "java/lang/IllegalArgumentException"},
      {"stale key, copied", 987005, &direct, JNI_FALSE, "java/lang/IllegalStateException"},
      {"stale key, in place", 987005, &direct, JNI_TRUE, "java/lang/IllegalStateException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vm.call("associateBuffer", c.key, javaObject(c.buffer), JNI_FALSE, c.noCopy),
              c.thrown);
    EXPECT_EQ(vm.globalRefs, 0);
  }
  EXPECT_EQ(image->source()->open()->available(), 0) << "the refused calls changed nothing";

  // Enciphered bytes are deciphered as they are read.
  EXPECT_EQ(vm.call("associateBuffer", jint{93201}, javaObject(&direct), JNI_TRUE, JNI_FALSE), "");
  EXPECT_NE(dynamic_cast<DecryptStreamSrc*>(image->source().get()), nullptr);
  scenebind::NativeImageNatives::header()->remove(93201);
}

// A file path: the image decodes from the file when it is used; null, empty and malformed
// paths and stale keys are Java exceptions that leave the image as it was.
TEST(NativeImageNativesTest, AFilePathIsCheckedAndReadWhenUsed) {
  FakeVm vm;
  std::shared_ptr<Image> image = makeImage(93301);
  TempDir dir;
  const std::string file = dir.file("pattern.png");
  {
    std::vector<char> png = patternPng();
    std::ofstream(file, std::ios::binary)
        .write(png.data(), static_cast<std::streamsize>(png.size()));
  }
  std::u16string units(file.begin(), file.end());
  FakeString path{units};
  EXPECT_EQ(vm.call("associateFilename", jint{93301}, reinterpret_cast<jstring>(&path), JNI_FALSE),
            "");
  EXPECT_TRUE(decodesThePattern(*image));
  const IStreamSrc* kept = image->source().get();

  FakeString empty{u""};
  FakeString withNul{units + std::u16string(1, u'\0') + u"x"};
  FakeString unpaired{units + std::u16string(1, char16_t{0xD800})};
  struct Case {
    const char* what;
    jint key;
    FakeString* path;
    const char* thrown;
  };
  const Case cases[] = {
      {"null path", 93301, nullptr, "java/lang/NullPointerException"},
      {"empty path", 93301, &empty, "java/lang/IllegalArgumentException"},
      {"NUL in the path", 93301, &withNul, "java/lang/IllegalArgumentException"},
      {"unpaired surrogate", 93301, &unpaired, "java/lang/IllegalArgumentException"},
      {"stale key", 987006, &path, "java/lang/IllegalStateException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vm.call("associateFilename", c.key, reinterpret_cast<jstring>(c.path), JNI_FALSE),
              c.thrown);
    EXPECT_EQ(image->source().get(), kept);
  }
  scenebind::NativeImageNatives::header()->remove(93301);
}

// An image given only a file, read as it is or enciphered, names that file when its picture is
// refused, as it would name its path.
TEST(NativeImageNativesTest, ARefusedPictureOfAFileNamesTheFile) {
  FakeVm vm;
  std::shared_ptr<Image> image = makeImage(93401);
  TempDir dir;
  const std::string file = dir.file("huge.bmp");
  {
    // A bitmap header claiming 100000 x 100000 at 24 bits, far beyond the decoding limit.
    const std::vector<char> bmp = imagingtest::Builder()
                                      .text("BM")
                                      .le32(54)
                                      .le32(0)
                                      .le32(54)
                                      .le32(40)
                                      .le32(100000)
                                      .le32(100000)
                                      .le16(1)
                                      .le16(24)
                                      .zeros(24)
                                      .bytes;
    std::ofstream(file, std::ios::binary)
        .write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
  }
  std::u16string units(file.begin(), file.end());
  FakeString path{units};
  for (jboolean decrypt : {JNI_FALSE, JNI_TRUE}) {
    SCOPED_TRACE(static_cast<int>(decrypt));
    EXPECT_EQ(vm.call("associateFilename", jint{93401}, reinterpret_cast<jstring>(&path), decrypt),
              "");
    LogCapture capture(LogSeverity::warning);
    EXPECT_EQ(image->lockBuffer(), nullptr);
    EXPECT_EQ(capture.messages(),
              "Image too large to load: 100000 x 100000, 24 bits per pixel: " + file + "\n");
  }
  scenebind::NativeImageNatives::header()->remove(93401);
}

}  // namespace native_image_natives_test
