// Entry of the test-classes library that the Java tests load after vandrile_jni: it registers the
// bridge's test classes in the registries of vandrile_jni, and the natives of its own Java
// classes, among them the queries the Java tests ask of vandrile_jni.

#include <jni.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "PickerNatives.h"
#include "TestClasses.h"
#include "TestClassesNatives.h"
#include "bridge/DispatchIndices.h"
#include "bridge/JniNativeImpl.h"
#include "bridge/NativeManager.h"
#include "bridge/NativeRegistry.h"
#include "imaging/Image.h"
#include "imaging/ImageBuffer.h"
#include "jni/JniBoundary.h"
#include "jni/LibraryNatives.h"
#include "scenebind/ImageClasses.h"
#include "scenebind/SceneClasses.h"

namespace {

std::span<const jnitable::JavaClassNatives> ownNatives() {
  static const jnitable::JavaClassNatives tables[] = {counterNatives(),
                                                      testClassesLibraryNatives()};
  return tables;
}

// "<class> <name> <signature> static|instance" of every native of vandrile_jni and of this
// library, as their tables declare them.
jobjectArray declaredNatives(JNIEnv* env, jclass) {
  std::vector<std::string> lines = jnitable::describeNatives(libraryNatives());
  for (std::string& line : jnitable::describeNatives(ownNatives())) lines.push_back(line);
  return jnitable::javaStrings(env, lines);
}

// "<class> <constant> <index>" of every method and static method of the classes registered with
// the bridge (dotted class names), as their dispatch tables declare them, and "<class>
// <constant>_WIRE <signature>" of each typed one ("<class> INIT_WIRE <signature>" of a typed init).
jobjectArray dispatchIndices(JNIEnv* env, jclass) {
  std::vector<std::string> lines;
  for (INativeHeader* header : registeredHeaders()) {
    for (bool statics : {false, true}) {
      std::vector<std::string_view> names = header->methodNames(statics);
      for (size_t index = 0; index < names.size(); ++index) {
        lines.push_back(std::string(header->javaClassName()) + " " +
                        javaIndexConstant(names[index], statics) + " " + std::to_string(index));
        if (const char* wire = header->methodWires(statics)[index]) {
          lines.push_back(std::string(header->javaClassName()) + " " +
                          javaIndexConstant(names[index], statics) + "_WIRE " + wire);
        }
      }
    }
    if (const char* wire = header->initWire()) {
      lines.push_back(std::string(header->javaClassName()) + " INIT_WIRE " + wire);
    }
  }
  return jnitable::javaStrings(env, lines);
}

jint countNativeImpls(JNIEnv*, jclass) {
  return static_cast<jint>(::nativeImplCount());
}

// Starts `threads` native threads that each attach to the VM, dispatch an empty batch, detach and
// end; returns when all have ended.
void attachDispatchDetach(JNIEnv* env, jclass, jint threads) {
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) throw std::runtime_error("no Java VM");
  std::vector<std::thread> started;
  std::vector<std::string> failures(static_cast<size_t>(threads));
  for (jint t = 0; t < threads; ++t) {
    started.emplace_back([vm, &failure = failures[static_cast<size_t>(t)]] {
      void* attached = nullptr;
      if (vm->AttachCurrentThread(&attached, nullptr) != JNI_OK) {
        failure = "a thread could not attach";
        return;
      }
      try {
        unsigned char reply[4];
        NativeManager::dispatch(getNativeImpl(static_cast<JNIEnv*>(attached)), nullptr, 0, reply,
                                sizeof reply, 0, false, 0, 0);
      } catch (const std::exception& error) {
        failure = error.what();
      }
      vm->DetachCurrentThread();
    });
  }
  for (std::thread& thread : started) thread.join();
  for (const std::string& failure : failures) {
    if (!failure.empty()) throw std::runtime_error(failure);
  }
}

// The scene object that watchSceneObject names, held weakly so that a test sees it die.
std::weak_ptr<IObject>& watchedSceneObject() {
  static std::weak_ptr<IObject> watched;
  return watched;
}

// Watches the scene object of an object key, which must name one.
void watchSceneObject(JNIEnv*, jclass, jint key) {
  std::lock_guard lock(NativeManager::interpreterLock());
  std::shared_ptr<IObject> object =
      scenebind::IObjectNatives::header()->get(static_cast<uint32_t>(key));
  if (object == nullptr) throw std::runtime_error("no scene object has the key");
  watchedSceneObject() = object;
}

// Whether the watched scene object still exists.
jboolean watchedSceneObjectAlive(JNIEnv*, jclass) {
  return watchedSceneObject().expired() ? JNI_FALSE : JNI_TRUE;
}

// Decodes the picture of a NativeImage key on the calling thread as a raster object's draw does:
// its header answer, then its pixels locked, one byte of every page read and unlocked. Answers
// {header valid, claimed width, claimed height, decoded (1) or refused (0), decoded width, decoded
// height}.
jintArray decodePicture(JNIEnv* env, jclass, jint key) {
  std::shared_ptr<imaging::Image> image;
  {
    std::lock_guard lock(NativeManager::interpreterLock());
    image = scenebind::NativeImageNatives::header()->get(static_cast<uint32_t>(key));
  }
  if (image == nullptr) throw std::runtime_error("no NativeImage has the key");
  const imaging::ImageInfo info = image->getImageInfo();
  jint answer[6] = {
      info.valid ? 1 : 0, static_cast<jint>(info.width), static_cast<jint>(info.height), 0, 0, 0};
  if (imaging::IImageBuffer* buffer = image->lockBuffer()) {
    answer[3] = 1;
    answer[4] = static_cast<jint>(buffer->size().x);
    answer[5] = static_cast<jint>(buffer->size().y);
    if (auto* pixels = dynamic_cast<imaging::ImageBuffer*>(buffer)) {
      std::uint64_t sum = 0;
      for (std::uint64_t at = 0; at < pixels->byteSize(); at += 4096) sum += pixels->bits()[at];
      volatile std::uint64_t read = sum;
      (void)read;
    }
    image->unlockBuffer(buffer);
  }
  jintArray result = env->NewIntArray(6);
  if (result == nullptr) throw std::runtime_error("no memory for the answer");
  env->SetIntArrayRegion(result, 0, 6, answer);
  return result;
}

}  // namespace

jnitable::JavaClassNatives testClassesLibraryNatives() {
  using N = jnitable::NativesOf<"quenvale/io/nativexfer/testclasses/TestClassesLibrary">;
  static const jnitable::Native natives[] = {
      N::native<"declaredNatives", "()[Ljava/lang/String;", &declaredNatives>(),
      N::native<"dispatchIndices", "()[Ljava/lang/String;", &dispatchIndices>(),
      N::native<"nativeImplCount", "()I", &countNativeImpls>(),
      N::native<"attachDispatchDetach", "(I)V", &attachDispatchDetach>(),
      N::native<"watchSceneObject", "(I)V", &watchSceneObject>(),
      N::native<"watchedSceneObjectAlive", "()Z", &watchedSceneObjectAlive>(),
      N::native<"decodePicture", "(I)[I", &decodePicture>(),
  };
  return N::table(natives);
}

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        bridgetest::registerTestClasses();
        bridgetest::registerPicker();
        jnitable::registerNatives(vm, ownNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
