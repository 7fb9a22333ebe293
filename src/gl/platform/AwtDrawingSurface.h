#pragma once

// An AWT component's drawing surface as the GLX layer sees it: the component's X window and
// size, read through the VM's AWT native interface (JAWT). This header names no X11 or JAWT
// type, so that the natives above this layer see none of their macros.

#include <jni.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "gl/platform/Glx.h"

namespace gl::glx {

// Raised when the VM offers no AWT native interface or the component's surface cannot be
// locked or gives no X window; the text says which.
class AwtSurfaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The component's drawing surface, locked for the life of the object and freed with it. JAWT
// comes from the VM's libjawt, which the caller's Java class loads before its first native
// call; the layer finds it among the loaded libraries, so that programs without a VM need no
// AWT. Every answer of JAWT is checked.
class AwtDrawingSurface {
 public:
  AwtDrawingSurface(JNIEnv* env, jobject component);
  ~AwtDrawingSurface();
  AwtDrawingSurface(const AwtDrawingSurface&) = delete;
  AwtDrawingSurface& operator=(const AwtDrawingSurface&) = delete;

  // The component's X window.
  Drawable window() const;
  // The component's width and height in pixels.
  std::pair<int32_t, int32_t> size() const;

 private:
  struct Locked;
  std::unique_ptr<Locked> locked_;
};

// The X window of an AWT component, 0 when the component has none (not displayable) or the
// VM offers no AWT native interface. The surface is locked only while the id is read.
Drawable awtComponentWindow(JNIEnv* env, jobject component);

}  // namespace gl::glx
