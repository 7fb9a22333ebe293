#pragma once

// The GLX platform layer: the X display, framebuffer configurations, contexts
// on windows and pbuffers, the current-context binding, entry-point lookup and
// trapping of X errors. This header includes no X11 or GLX header; the X types
// appear only as the incomplete types Xlib and GLX declare them with.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "gl/RenderContext.h"

struct _XDisplay;
struct __GLXcontextRec;
struct __GLXFBConfigRec;

namespace glx {

using Display = ::_XDisplay;
using Context = ::__GLXcontextRec*;
using FBConfig = ::__GLXFBConfigRec*;
// An XID: window, pbuffer or GLX window drawable.
using Drawable = unsigned long;

// Raised when a display, configuration, drawable or context cannot be made.
class GlxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process's own connection to the X server named by DISPLAY, opened on
// first use after XInitThreads and kept open for the life of the process.
// Null when no server can be reached.
Display* sharedDisplay();

// ---- Entry points -----------------------------------------------------------

using Proc = void (*)();
using ProcResolver = std::function<Proc(const char* name)>;

// Looks an entry point up through the installed resolver (by default
// glXGetProcAddressARB). Note that GLX answers a non-null stub for every name,
// known or not, so a non-null answer does not prove the driver has the
// function: callers also require the extension or core version that brings it.
Proc resolveProc(const char* name);
// Installs a resolver (an empty one restores the default) and returns the one
// it replaces. Meant for tests that make an entry point missing; install it
// before contexts are used on other threads.
ProcResolver setProcResolver(ProcResolver resolver);
// The GLX lookup itself.
Proc glxProcAddress(const char* name);

// ---- Current binding ---------------------------------------------------------

// What is current on the calling thread: display, draw and read drawables and
// context; all null when nothing is.
struct Binding {
  Display* display = nullptr;
  Drawable draw = 0;
  Drawable read = 0;
  Context context = nullptr;
};

Binding currentBinding();
// Makes the binding current again. A binding without a context releases the
// thread's current context (on the display that is current now). False when
// GLX refused, and then no context is current; X errors are trapped and do
// not end the process.
bool restoreBinding(const Binding& binding);

// ---- X errors ----------------------------------------------------------------

// For the lifetime of the trap, X errors raised on `display` by the calling
// thread are recorded here instead of reaching Xlib's default handler, which
// would end the process (and the Java VM with it). Errors of other
// connections or threads go to the handler that was installed before. Traps
// nest; each is a stack object.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Flushes the requests sent so far (XSync) and tells whether any of them
  // failed.
  bool failed();
  // The X error code of the first failure, 0 when none.
  int errorCode() const { return errorCode_; }
  // Xlib's text for that error code, empty when none.
  const std::string& errorText() const { return errorText_; }

  // Called by the process-wide handler; not for other callers.
  void record(int code, const std::string& text);
  Display* display() const { return display_; }
  XErrorTrap* outer() const { return outer_; }

 private:
  Display* display_;
  XErrorTrap* outer_;
  int errorCode_ = 0;
  std::string errorText_;
};

// ---- Contexts ------------------------------------------------------------------

// Framebuffer wanted of a context's drawable.
struct ConfigRequest {
  bool doubleBuffer = false;
  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;
  int alphaBits = 8;
  int depthBits = 24;
  int stencilBits = 8;
};

// A GL context (compatibility profile) with the drawable it draws on: an X
// window of its own or a pbuffer, on the shared display. Destroying it
// releases it first when it is current on the calling thread.
class GlxContext : public RenderContext {
 public:
  // A window of width × height on the default screen's root (not mapped
  // until show()), or a pbuffer of that size. A non-null `share` context
  // shares its objects with the new one. Throws GlxError with the X error
  // text when the server or driver refuses.
  static std::unique_ptr<GlxContext> createWindow(int width, int height,
                                                  const ConfigRequest& request,
                                                  const GlxContext* share = nullptr);
  static std::unique_ptr<GlxContext> createPbuffer(int width, int height,
                                                   const ConfigRequest& request,
                                                   const GlxContext* share = nullptr);
  ~GlxContext() override;

  // glXMakeContextCurrent(display, drawable, drawable, context) under an X
  // error trap; false when GLX refused (for example when the drawable is
  // gone), in which case no context is current on the thread afterwards.
  bool makeCurrent();
  void swapBuffers();
  // Maps the window (no effect on a pbuffer) and waits for the server.
  void show();

  Display* display() const { return display_; }
  int screen() const { return screen_; }
  FBConfig fbConfig() const { return config_; }
  // GLX_FBCONFIG_ID of the chosen configuration.
  int fbConfigId() const { return configId_; }
  Drawable drawable() const { return drawable_; }
  Context context() const { return context_; }
  // The X window of a window context, 0 for a pbuffer.
  Drawable window() const { return window_; }

 private:
  GlxContext() = default;
  static std::unique_ptr<GlxContext> create(bool window, int width, int height,
                                            const ConfigRequest& request, const GlxContext* share);

  Display* display_ = nullptr;
  int screen_ = 0;
  FBConfig config_ = nullptr;
  int configId_ = 0;
  Drawable window_ = 0;
  unsigned long colormap_ = 0;
  Drawable drawable_ = 0;
  bool pbuffer_ = false;
  Context context_ = nullptr;
};

}  // namespace glx
