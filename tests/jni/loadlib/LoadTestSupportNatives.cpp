// Natives of the Java test classes vandrile.core.LoadTestSupport and HandleTestSupport: what the
// Java tests of the load routine and of native ownership read of the library's process-wide
// tables, which the library offers no native for (the creator table, the descriptors by Java class
// name, the material channels' keys and defaults, the handle table), and the hold of a walk's free
// that orders it against a grid's delete (the grid natives' free hook); and, through
// AllocationAccountNatives.cpp, those of vandrile.core.NativeAllocations (the call-sequence test's
// leak account). A shared library loaded after vandrile_jni, whose tables it reads.

#include <jni.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOAD_TEST_SUPPORT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(LOAD_TEST_SUPPORT_ASAN)
#define LOAD_TEST_SUPPORT_ASAN 1
#endif
#ifdef LOAD_TEST_SUPPORT_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "AllocationAccountNatives.h"
#include "bridge/NativeRegistry.h"
#include "core/sync/HandleTable.h"
#include "jni/GridPeers.h"
#include "jni/JniBoundary.h"
#include "jni/NativeTable.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_Persistent.h"
#include "render/Material.h"
#include "scenebind/SceneClasses.h"
#include "shading/LightModel.h"

namespace load_test_support {
namespace {

// The Java string as modified UTF-8; the keys and class names asked for are ASCII.
class Utf {
 public:
  Utf(JNIEnv* env, jstring text)
      : env_(env), text_(text), chars_(env->GetStringUTFChars(text, nullptr)) {}
  ~Utf() { env_->ReleaseStringUTFChars(text_, chars_); }
  Utf(const Utf&) = delete;
  Utf& operator=(const Utf&) = delete;
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_;
};

// The class name of a new object made through the creator table under the key; null when no
// creator is registered under it.
jstring createdClass(JNIEnv* env, jclass, jstring key) {
  Utf name(env, key);
  if (CreatorRegistry::lookup(name.get()) == nullptr) return nullptr;
  std::unique_ptr<db_Persistent> object(CreatorRegistry::create(name.get()));
  return env->NewStringUTF(object->className());
}

// Whether a descriptor is registered under the dotted Java class name.
jboolean hasDescriptor(JNIEnv* env, jclass, jstring javaClassName) {
  Utf name(env, javaClassName);
  return headerForName(name.get()) != nullptr ? JNI_TRUE : JNI_FALSE;
}

// The Java class names of the scene classes' descriptors.
jobjectArray sceneClassNames(JNIEnv* env, jclass) {
  std::span<const char* const> names = scenebind::registeredSceneClassNames();
  jclass string = env->FindClass("java/lang/String");
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(names.size()), string, nullptr);
  for (size_t i = 0; i < names.size(); ++i) {
    jstring name = env->NewStringUTF(names[i]);
    env->SetObjectArrayElement(array, static_cast<jsize>(i), name);
    env->DeleteLocalRef(name);
  }
  return array;
}

// The property ids of a channel's keys: colour, texture, factor, fade source, source channel.
jintArray channelKeyIds(JNIEnv* env, jclass, jint channel) {
  const render::MaterialChannelProps& keys = render::channelProps(static_cast<unsigned>(channel));
  const std::array<jint, 5> ids = {
      static_cast<jint>(keys.color.id), static_cast<jint>(keys.texture.id),
      static_cast<jint>(keys.factor.id), static_cast<jint>(keys.fadeSrc.id),
      static_cast<jint>(keys.sourceChannel.id)};
  jintArray array = env->NewIntArray(ids.size());
  env->SetIntArrayRegion(array, 0, ids.size(), ids.data());
  return array;
}

// What a new material holds under a channel's keys when nothing was set: the colour (r, g, b, a),
// the factor, the fade source, the source channel, and 1 when it holds a texture, else 0.
jfloatArray channelDefaults(JNIEnv* env, jclass, jint channel) {
  const render::Material material;
  const render::MaterialChannelProps& keys = render::channelProps(static_cast<unsigned>(channel));
  const render::PropertySet<unsigned>& props = material.props();
  const render::Material::Color& colour = props.get(keys.color);
  const std::array<jfloat, 8> values = {colour.x,
                                        colour.y,
                                        colour.z,
                                        colour.w,
                                        props.get(keys.factor),
                                        static_cast<jfloat>(props.get(keys.fadeSrc)),
                                        static_cast<jfloat>(props.get(keys.sourceChannel)),
                                        props.get(keys.texture) ? 1.0f : 0.0f};
  jfloatArray array = env->NewFloatArray(values.size());
  env->SetFloatArrayRegion(array, 0, values.size(), values.data());
  return array;
}

// The light-model key's id; -1 when its default is not the process-wide default model.
jint lightModelKeyId(JNIEnv*, jclass) {
  const auto& key = shading::lightModelKey();
  if (key.defaultValue == nullptr || key.defaultValue != shading::defaultLightModel()) return -1;
  return static_cast<jint>(key.id);
}

// How many of the handles still name a native object.
jint liveHandles(JNIEnv* env, jclass, jlongArray handles) {
  const jsize count = env->GetArrayLength(handles);
  std::vector<jlong> values(static_cast<size_t>(count));
  env->GetLongArrayRegion(handles, 0, count, values.data());
  const handles::HandleTable& table = handles::processHandles();
  jint live = 0;
  for (jlong handle : values) live += table.live(static_cast<handles::Handle>(handle)) ? 1 : 0;
  return live;
}

// The address of a live handle's native object; 0 for a stale handle.
jlong addressOf(JNIEnv*, jclass, jlong handle) {
  void* address = handles::processHandles().peek(static_cast<handles::Handle>(handle));
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(address));
}

// Whether the object that was at the address is freed: 1 when its first byte
// is poisoned as freed memory, 0 when not, -1 in a build without the address
// sanitizer, which cannot tell.
jint isFreed(JNIEnv*, jclass, jlong address) {
#ifdef LOAD_TEST_SUPPORT_ASAN
  auto* bytes = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  return __asan_address_is_poisoned(bytes) != 0 ? 1 : 0;
#else
  static_cast<void>(address);
  return -1;
#endif
}

// The free of one walk held in its deleter, on the thread that asked for the hold, until the test
// lets it go; walks freed on other threads (the Cleaner's, of iterators earlier tests dropped)
// pass. One hold at a time: the test lets the held thread end before it asks for the next.
struct WalkHold {
  std::mutex lock;
  std::condition_variable changed;
  std::thread::id thread;
  bool held = false;
  bool released = false;
};

WalkHold& walkHold() {
  static WalkHold hold;
  return hold;
}

// The grids freed on this thread while a hold was asked for.
thread_local jint gridsFreed = 0;

void onFree(gridjni::Freeing what) {
  if (what == gridjni::Freeing::Grid) {
    ++gridsFreed;
    return;
  }
  WalkHold& hold = walkHold();
  std::unique_lock guard(hold.lock);
  if (hold.thread != std::this_thread::get_id() || hold.held) return;
  hold.held = true;
  hold.changed.notify_all();
  hold.changed.wait(guard, [&] { return hold.released; });
}

// Holds the next walk freed on the calling thread in its deleter, and counts the grids freed on
// each thread from now on.
void holdNextWalkFreedHere(JNIEnv*, jclass) {
  WalkHold& hold = walkHold();
  {
    std::lock_guard guard(hold.lock);
    hold.thread = std::this_thread::get_id();
    hold.held = false;
    hold.released = false;
  }
  gridjni::setFreeHook(&onFree);
}

// Waits, for at most 10 s, until the walk's free is held; whether it was. On a timeout the hold is
// let go, so that a free that reaches it later passes instead of waiting for ever.
jboolean awaitHeldWalk(JNIEnv*, jclass) {
  WalkHold& hold = walkHold();
  std::unique_lock guard(hold.lock);
  if (hold.changed.wait_for(guard, std::chrono::seconds(10), [&] { return hold.held; })) {
    return JNI_TRUE;
  }
  hold.released = true;
  hold.changed.notify_all();
  return JNI_FALSE;
}

// Lets the held walk be freed and takes the hook away; the next hold starts afresh.
void letHeldWalkGo(JNIEnv*, jclass) {
  gridjni::setFreeHook(nullptr);
  WalkHold& hold = walkHold();
  std::lock_guard guard(hold.lock);
  hold.thread = std::thread::id();
  hold.held = false;
  hold.released = true;
  hold.changed.notify_all();
}

// How many grids were freed on the calling thread while the hook was set.
jint gridsFreedHere(JNIEnv*, jclass) {
  return gridsFreed;
}

std::span<const jnitable::JavaClassNatives> ownNatives() {
  using N = jnitable::NativesOf<"vandrile/core/LoadTestSupport">;
  static const jnitable::Native natives[] = {
      N::native<"createdClass", "(Ljava/lang/String;)Ljava/lang/String;", &createdClass>(),
      N::native<"hasDescriptor", "(Ljava/lang/String;)Z", &hasDescriptor>(),
      N::native<"sceneClassNames", "()[Ljava/lang/String;", &sceneClassNames>(),
      N::native<"channelKeyIds", "(I)[I", &channelKeyIds>(),
      N::native<"channelDefaults", "(I)[F", &channelDefaults>(),
      N::native<"lightModelKeyId", "()I", &lightModelKeyId>(),
  };
  using H = jnitable::NativesOf<"vandrile/core/HandleTestSupport">;
  static const jnitable::Native handleNatives[] = {
      H::native<"liveHandles", "([J)I", &liveHandles>(),
      H::native<"holdNextWalkFreedHere", "()V", &holdNextWalkFreedHere>(),
      H::native<"awaitHeldWalk", "()Z", &awaitHeldWalk>(),
      H::native<"letHeldWalkGo", "()V", &letHeldWalkGo>(),
      H::native<"gridsFreedHere", "()I", &gridsFreedHere>(),
      H::native<"addressOf", "(J)J", &addressOf>(),
      H::native<"isFreed", "(J)I", &isFreed>(),
  };
  static const jnitable::JavaClassNatives tables[] = {N::table(natives), H::table(handleNatives),
                                                      allocationAccountNatives()};
  return tables;
}

}  // namespace
}  // namespace load_test_support

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        jnitable::registerNatives(vm, load_test_support::ownNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
