/*
 * Reaches the X window and size of an AWT component through JAWT. The constructor finds the entry
 * point, fills a JAWT table, then takes the surface, its lock and its info in that order,
 * recording each in Locked. Because every step is recorded once it succeeds, a throw at a later
 * one lets Locked undo just what was taken. window() and size() then only read the info held
 * there.
 */
#include "gl/platform/AwtDrawingSurface.h"

#include <jawt.h>
#include <jawt_md.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "core/os/SharedLibrary.h"

namespace gl::glx {

namespace {

using GetAWT = jboolean (*)(JNIEnv*, JAWT*);

GetAWT awtEntryIn(const std::string& library) {
  std::string error;
  SharedLibrary loaded = SharedLibrary::load(library, error);
  if (!loaded.isLoaded()) return nullptr;
  auto* symbol = reinterpret_cast<GetAWT>(loaded.symbol("JAWT_GetAWT", error));
  // Only a library that has the entry point is kept, since the returned pointer leads into its
  // code.
  if (symbol != nullptr) loaded.keepLoaded();
  return symbol;
}

// JAWT_GetAWT of the VM's libjawt: the one the VM loaded already (a Java class that draws loads
// it), else the one of the VM's own installation, beside the folder of its libjvm. Looked up
// until found, then kept.
GetAWT getAWT(JNIEnv* env) {
  static std::mutex mutex;
  static GetAWT function = nullptr;
  std::lock_guard lock(mutex);
  if (function == nullptr) function = awtEntryIn("libjawt.so");
  if (function == nullptr) {
    // GetVersion serves as an address inside libjvm. Two parents up, lib/server/libjvm.so gives
    // lib/libjawt.so.
    std::filesystem::path jvm =
        modulePathOf(reinterpret_cast<const void*>(env->functions->GetVersion));
    if (!jvm.empty()) function = awtEntryIn((jvm.parent_path().parent_path() / "libjawt.so"));
  }
  if (function == nullptr) throw AwtSurfaceError("The VM's AWT native interface is not loaded");
  return function;
}

}  // namespace

struct AwtDrawingSurface::Locked {
  JAWT awt{};
  JAWT_DrawingSurface* surface = nullptr;
  JAWT_DrawingSurfaceInfo* info = nullptr;
  bool locked = false;

  // Runs in reverse order of taking: the info goes back before the unlock, and the surface last,
  // because both earlier calls go through it.
  ~Locked() {
    if (info != nullptr) surface->FreeDrawingSurfaceInfo(info);
    if (locked) surface->Unlock(surface);
    if (surface != nullptr) awt.FreeDrawingSurface(surface);
  }
};

AwtDrawingSurface::AwtDrawingSurface(JNIEnv* env, jobject component)
    : locked_(std::make_unique<Locked>()) {
  Locked& state = *locked_;
  state.awt.version = JAWT_VERSION_9;
  if (getAWT(env)(env, &state.awt) == JNI_FALSE) {
    throw AwtSurfaceError("The VM offers no AWT native interface");
  }
  state.surface = state.awt.GetDrawingSurface(env, component);
  if (state.surface == nullptr) {
    throw AwtSurfaceError("The component has no drawing surface (not displayable)");
  }
  jint lock = state.surface->Lock(state.surface);
  // Lock returns a set of bits, so only the error bit is tested; a note such as a changed surface
  // does not refuse the component.
  if ((lock & JAWT_LOCK_ERROR) != 0) {
    throw AwtSurfaceError("The component's drawing surface cannot be locked");
  }
  state.locked = true;
  state.info = state.surface->GetDrawingSurfaceInfo(state.surface);
  if (state.info == nullptr || state.info->platformInfo == nullptr) {
    throw AwtSurfaceError("The component's drawing surface gives no X window");
  }
}

AwtDrawingSurface::~AwtDrawingSurface() = default;

Drawable AwtDrawingSurface::window() const {
  return static_cast<JAWT_X11DrawingSurfaceInfo*>(locked_->info->platformInfo)->drawable;
}

std::pair<int32_t, int32_t> AwtDrawingSurface::size() const {
  return {locked_->info->bounds.width, locked_->info->bounds.height};
}

Drawable awtComponentWindow(JNIEnv* env, jobject component) {
  try {
    // The temporary is destroyed as the return completes, so the caller gets the id with the
    // surface already unlocked.
    return AwtDrawingSurface(env, component).window();
  } catch (const AwtSurfaceError&) {
    return 0;
  }
}

}  // namespace gl::glx
