// Natives of the Java test class vandrile.gui.SurfaceTestSupport: a window
// surface on a real AWT canvas, reached through JAWT as the application's
// render components reach theirs, cleared and read back; and a window
// surface given an id that names no window; and the calling thread's processor mask narrowed,
// read and restored.

#include <jni.h>

#include <jawt.h>
#include <jawt_md.h>
#include <sched.h>

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "gl/MakeCurrentScope.h"
#include "jni/JniBoundary.h"
#include "jni/NativeTable.h"
#include "surface/RenderWindow.h"

using namespace gl;
using namespace surface;

namespace {

void throwIllegalState(JNIEnv* env, const std::string& text) {
  if (jclass type = env->FindClass("java/lang/IllegalStateException")) {
    env->ThrowNew(type, text.c_str());
  }
}

// What the context error hook was given during a call.
class ErrorTexts {
 public:
  ErrorTexts()
      : previous_(setContextErrorHook([this](glx::Drawable, const std::string& text) {
          std::lock_guard lock(mutex_);
          texts_.push_back(text);
        })) {}
  ~ErrorTexts() { setContextErrorHook(previous_); }
  std::string joined() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& text : texts_) all += (all.empty() ? "" : "\n") + text;
    return all;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return texts_.size();
  }

 private:
  ContextErrorHook previous_;
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// The canvas's drawing surface, locked for the life of the object.
class LockedCanvas {
 public:
  LockedCanvas(JNIEnv* env, jobject canvas) {
    awt_.version = JAWT_VERSION_9;
    if (JAWT_GetAWT(env, &awt_) == JNI_FALSE) return;
    surface_ = awt_.GetDrawingSurface(env, canvas);
    if (!surface_) return;
    const jint lock = surface_->Lock(surface_);
    if ((lock & JAWT_LOCK_ERROR) != 0) return;
    locked_ = true;
    info_ = surface_->GetDrawingSurfaceInfo(surface_);
  }
  ~LockedCanvas() {
    if (info_) surface_->FreeDrawingSurfaceInfo(info_);
    if (locked_) surface_->Unlock(surface_);
    if (surface_) awt_.FreeDrawingSurface(surface_);
  }
  LockedCanvas(const LockedCanvas&) = delete;
  LockedCanvas& operator=(const LockedCanvas&) = delete;

  // The canvas's X window; 0 when JAWT gave none.
  glx::Drawable window() const {
    if (!info_ || !info_->platformInfo) return 0;
    return static_cast<JAWT_X11DrawingSurfaceInfo*>(info_->platformInfo)->drawable;
  }
  int width() const { return info_ ? info_->bounds.width : 0; }
  int height() const { return info_ ? info_->bounds.height : 0; }

 private:
  JAWT awt_{};
  JAWT_DrawingSurface* surface_ = nullptr;
  JAWT_DrawingSurfaceInfo* info_ = nullptr;
  bool locked_ = false;
};

// Makes a context on the canvas, clears it to the colour and answers the
// RGBA bytes read back from its middle, followed by the samples of the
// context's pixel format.
jintArray clearCanvas(JNIEnv* env, jclass, jobject canvas, jfloat red, jfloat green, jfloat blue) {
  LockedCanvas locked(env, canvas);
  if (locked.window() == 0) {
    throwIllegalState(env, "JAWT gave no X window for the canvas");
    return nullptr;
  }
  ErrorTexts errors;
  RenderWindow surface;
  PixelFormatSpec request;
  request.buffers = 2;
  if (!surface.initContext(locked.window(), request, nullptr)) {
    throwIllegalState(env, "no context on the canvas: " + errors.joined());
    return nullptr;
  }
  surface.setSize(1, {locked.width(), locked.height()});
  jint values[5] = {};
  {
    MakeCurrentScope scope(surface);
    if (!scope.made) {
      throwIllegalState(env, "the canvas's context cannot be made current");
      return nullptr;
    }
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(locked.width() / 2, locked.height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    for (int i = 0; i < 4; ++i) values[i] = rgba[i];
  }
  values[4] = static_cast<jint>(surface.pixelFormat().samples);
  surface.swapBuffers();
  jintArray result = env->NewIntArray(5);
  if (result) env->SetIntArrayRegion(result, 0, 5, values);
  return result;
}

// Gives a window surface the id; answers the error texts its failure gave
// (empty when it made a context), one per line.
jstring initOnWindowId(JNIEnv* env, jclass, jlong window) {
  ErrorTexts errors;
  RenderWindow surface;
  const bool made =
      surface.initContext(static_cast<glx::Drawable>(window), PixelFormatSpec{}, nullptr);
  std::string texts = errors.joined();
  if (made || surface.isReady()) texts.clear();
  return env->NewStringUTF(texts.c_str());
}

// The calling thread's processor mask before narrowThreadAffinity narrowed it.
thread_local cpu_set_t savedAffinity;

// Narrows the calling thread to the first processor it may run on; restoreThreadAffinity undoes
// it.
void narrowThreadAffinity(JNIEnv* env, jclass) {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
    throwIllegalState(env, "sched_getaffinity failed");
    return;
  }
  savedAffinity = mask;
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &mask)) ++first;
  CPU_ZERO(&mask);
  CPU_SET(first, &mask);
  if (sched_setaffinity(0, sizeof mask, &mask) != 0) throwIllegalState(env, "narrowing failed");
}

void restoreThreadAffinity(JNIEnv* env, jclass) {
  if (sched_setaffinity(0, sizeof savedAffinity, &savedAffinity) != 0) {
    throwIllegalState(env, "restoring failed");
  }
}

// How many processors the calling thread may run on.
jint threadAffinityCount(JNIEnv* env, jclass) {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
    throwIllegalState(env, "sched_getaffinity failed");
    return 0;
  }
  return CPU_COUNT(&mask);
}

std::span<const jnitable::JavaClassNatives> ownNatives() {
  using N = jnitable::NativesOf<"vandrile/gui/SurfaceTestSupport">;
  static const jnitable::Native natives[] = {
      N::native<"clearCanvas", "(Ljava/awt/Canvas;FFF)[I", &clearCanvas>(),
      N::native<"initOnWindowId", "(J)Ljava/lang/String;", &initOnWindowId>(),
      N::native<"narrowThreadAffinity", "()V", &narrowThreadAffinity>(),
      N::native<"restoreThreadAffinity", "()V", &restoreThreadAffinity>(),
      N::native<"threadAffinityCount", "()I", &threadAffinityCount>(),
  };
  static const jnitable::JavaClassNatives tables[] = {N::table(natives)};
  return tables;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        jnitable::registerNatives(vm, ownNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
