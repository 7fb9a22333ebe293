#pragma once

// The GLX platform layer: the X display, framebuffer configurations, contexts
// on windows and pbuffers, the current-context binding, entry-point lookup and
// trapping of X errors. This header includes no X11 or GLX header; the X types
// appear only as the incomplete types Xlib and GLX declare them with.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "gl/RenderContext.h"

struct _XDisplay;
struct __GLXcontextRec;
struct __GLXFBConfigRec;

namespace gl {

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
// Null when no server can be reached. A failed open is tried again by the
// first call after a pause, 100 ms after the first failure and twice as long
// after each further one, up to 3.2 s: a server started (or a DISPLAY set)
// after a failed open is found then, and a desktop without a display pays
// one attempt a pause rather than one a call.
Display* sharedDisplay();

// The clock that times the pauses between sharedDisplay()'s opens: the
// monotonic clock, unless a test sets another (null restores it). Answers
// the previous one (null for the monotonic clock).
using DisplayRetryClock = std::chrono::steady_clock::time_point (*)();
DisplayRetryClock setDisplayRetryClock(DisplayRetryClock clock);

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
  // Which of the contexts this layer made the context is (each gets a
  // number of its own when made); 0 for a context made elsewhere.
  unsigned long long made = 0;
};

Binding currentBinding();
// Makes the binding current again. A binding without a context releases the
// thread's current context (on the display that is current now). A binding
// whose context this layer made and has destroyed since (a context record
// deleted while a scope remembered it) is never made current again: the
// thread is left with no context, and the answer is true. False when GLX
// refused, and then no context is current; X errors are trapped and do not
// end the process.
bool restoreBinding(const Binding& binding);
// Releases the calling thread's current context when this layer made it and
// has not destroyed it; for a thread that ends (a context left current on an
// ended thread stays bound to that thread for the driver). True when no
// context of this layer is current on the thread afterwards.
bool releaseOwnContext();

// ---- X errors ----------------------------------------------------------------

// Collects the X errors of the requests the calling code sends on `display`
// while the trap is open, instead of letting them reach Xlib's default
// handler, which would end the process (and the Java VM with it).
//
// One handler, installed on the first trap and never removed, serves every
// trap of the process. It attributes an error by its display and request
// serial: to the open trap on that display that was opened last before the
// failed request was sent, whichever thread reads the error from the
// connection. Errors that no open trap covers go to the untrapped-error hook
// below when they are of the process's own display, else (the connections of
// others, such as a toolkit's) to the handler that was installed before, so
// a toolkit's handler keeps working; a handler installed after this one that
// passes on what it does not handle keeps the traps working. Traps nest.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  // Waits for the replies to the requests sent so far (XSync), so that their
  // errors are this trap's, then closes it.
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Flushes the requests sent so far (XSync) and tells whether any of them
  // failed.
  bool failed();
  // The X error code of the first failure, 0 when none.
  int errorCode() const;
  // Xlib's text for that error code, empty when none.
  std::string errorText() const;

  Display* display() const { return display_; }

 private:
  friend struct XErrorRegistry;

  Display* display_;
  // The serial of the first request sent after the trap opened.
  unsigned long firstSerial_ = 0;
  int errorCode_ = 0;
  std::string errorText_;
};

// An X error of the process's own display that no trap covered.
struct UntrappedXError {
  int code = 0;
  int requestCode = 0;
  int minorCode = 0;
  unsigned long serial = 0;
  // Xlib's text for the code.
  std::string text;
};

// Where the X errors of the process's own display (sharedDisplay()) go that
// no trap covers: those of requests the GL driver sends by itself during
// drawing calls (a software rasterizer's copy of its picture to the server,
// for example), and those a library makes up for a call it refuses. Xlib's
// default handler would end the process (and the Java VM with it); these
// reach the hook instead, and the process goes on. The hook runs on the
// thread that read the error, while Xlib holds the display for it: it must
// not call Xlib or GL. The default writes a warning to the process log.
// Errors of other connections still go to the handler installed before.
using UntrappedXErrorHook = std::function<void(const UntrappedXError& error)>;
// Installs a hook (an empty one restores the default); returns the previous.
UntrappedXErrorHook setUntrappedXErrorHook(UntrappedXErrorHook hook);

// ---- Configuration attributes ---------------------------------------------------

// The GLX attribute names and values the surfaces build configuration and
// drawable requests from (the values of GL/glx.h, checked in Glx.cpp).
namespace attr {
constexpr int End = 0;
constexpr int XRenderable = 0x8012;
constexpr int DrawableType = 0x8010;
constexpr int WindowBit = 0x1;
constexpr int PbufferBit = 0x4;
constexpr int RenderType = 0x8011;
constexpr int RgbaBit = 0x1;
constexpr int ColorIndexBit = 0x2;
constexpr int RgbaFloatBit = 0x4;
constexpr int DoubleBuffer = 5;
constexpr int Stereo = 6;
constexpr int RedSize = 8;
constexpr int GreenSize = 9;
constexpr int BlueSize = 10;
constexpr int AlphaSize = 11;
constexpr int DepthSize = 12;
constexpr int StencilSize = 13;
constexpr int AccumRedSize = 14;
constexpr int AccumGreenSize = 15;
constexpr int AccumBlueSize = 16;
constexpr int AccumAlphaSize = 17;
constexpr int SampleBuffers = 100000;
constexpr int Samples = 100001;
constexpr int ConfigCaveat = 0x20;
constexpr int NoCaveat = 0x8000;
constexpr int FBConfigId = 0x8013;
constexpr int SwapIntervalEXT = 0x20F1;
}  // namespace attr

// The last X error a sequence of requests met: its code (0 when none) and
// Xlib's text for it.
struct XError {
  int code = 0;
  std::string text;
};

// The visual and size of an X window.
struct WindowInfo {
  unsigned long visualId = 0;
  int width = 0;
  int height = 0;
};

// Reads the visual and size of an X window somebody else made (a toolkit's
// window). False, with the X error, when the id names no window.
bool windowInfo(Display* display, Drawable window, WindowInfo* info, XError* error);

// glXChooseFBConfig itself: the configurations of the screen that meet the
// attribute list (pairs ending with attr::End), or null. The list is freed
// with freeConfigs.
FBConfig* chooseFBConfigs(Display* display, int screen, const int* attributes, int* count);
void freeConfigs(FBConfig* configs);
// An attribute of a configuration; 0 when GLX cannot tell.
int configAttribute(Display* display, FBConfig config, int attribute);
// The configuration of the screen with that GLX_FBCONFIG_ID; null when none.
FBConfig configById(Display* display, int screen, int id);

// ---- Contexts ------------------------------------------------------------------

// Framebuffer wanted of a context's drawable.
struct ConfigRequest {
  bool doubleBuffer = false;
  bool stereo = false;
  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;
  int alphaBits = 8;
  int depthBits = 24;
  int stencilBits = 8;
  int samples = 0;
  // For a window: the X visual the window was made with (its id); only
  // configurations of that visual can draw on it. 0 = any visual.
  unsigned long visualId = 0;
  // For a pbuffer. The server makes a pbuffer as deep as its
  // configuration's colour buffer, while a software rasterizer sends what it
  // drew at the depth of the configuration's X visual; where the two differ
  // (8/8/8/8 colour on a 24-bit visual) the server refuses every copy, so
  // such configurations are taken only when nothing else serves.
  bool pbuffer = false;
};

// The actual format of a configuration.
struct ConfigFormat {
  int id = 0;
  unsigned long visualId = 0;
  bool doubleBuffer = false;
  bool stereo = false;
  int redBits = 0;
  int greenBits = 0;
  int blueBits = 0;
  int alphaBits = 0;
  int accumRedBits = 0;
  int accumGreenBits = 0;
  int accumBlueBits = 0;
  int accumAlphaBits = 0;
  int depthBits = 0;
  int stencilBits = 0;
  int samples = 0;
};

// The configuration of the display that serves the request best for a window
// or a pbuffer: among those GLX offers for it (at least the requested sizes;
// the visual asked for, when one is), the one whose sizes are closest to the
// request, colour sizes first. GLX itself lists the deepest colour first,
// which no toolkit visual matches. For a pbuffer the request's pbuffer flag
// is taken as set. Null when none serves.
FBConfig chooseConfig(Display* display, int screen, const ConfigRequest& request, bool window);
// Of the given configurations, the one closest to the request by the same
// measure (the visual of the request is not looked at); null for none.
FBConfig closestConfig(Display* display, FBConfig* configs, int count,
                       const ConfigRequest& request);
ConfigFormat describeConfig(Display* display, FBConfig config);
// The id of the default visual of the display's default screen.
unsigned long defaultVisualId(Display* display);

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
  // Throws WrongThreadError, binding nothing, on another thread than the
  // render thread of the context group of the record's surface.
  bool makeCurrent();
  // The same, with the X error of a refusal (code 0 when GLX refused without
  // one).
  bool makeCurrent(XError* error);
  // Makes the context current without its drawable, as releasing the
  // context's GL objects needs no drawable (the drawable may be gone
  // already: a toolkit can destroy a window before the context). Falls back
  // to the drawable when the driver refuses. False when neither works, and
  // (without throwing: releases run in destructors) on another thread than
  // the group's render thread.
  bool makeCurrentForRelease();
  // glXSwapBuffers under an X error trap; false when the server refused (a
  // window destroyed under the context, for example).
  bool swapBuffers();
  // glFlush under an X error trap; false when the server refused.
  bool flush();
  // Maps the window (no effect on a pbuffer) and waits for the server.
  void show();

  Display* display() const { return display_; }
  int screen() const { return screen_; }
  FBConfig fbConfig() const { return config_; }
  // GLX_FBCONFIG_ID of the chosen configuration.
  int fbConfigId() const { return configId_; }
  // The actual format of the configuration.
  ConfigFormat format() const { return describeConfig(display_, config_); }
  Drawable drawable() const { return drawable_; }
  Context context() const { return context_; }
  // The X window of a window context, 0 for a pbuffer.
  Drawable window() const { return window_; }

 protected:
  // A record with nothing made yet, on the shared display (which may be
  // null: every step then fails). The steps below fill it in the order a
  // context record is made: choose a configuration, attach a drawable,
  // create the GL context. What the record made it destroys.
  struct Empty {};
  explicit GlxContext(Empty);

  // Chooses the configuration drawables and contexts are made with.
  void setConfig(FBConfig config);

  enum class Attach { Done, NoVisual, Failed };
  // Draws into an X window somebody else made. When its visual is the
  // configuration's, into that window itself; otherwise into a child window
  // of the configuration's visual that covers it (a window's visual is
  // fixed when it is made, and toolkits make theirs with the default visual,
  // which has no multisample buffers). NoVisual when the configuration has no
  // X visual at all; Failed, with the X error, when the server refused.
  Attach attachWindow(Drawable window, XError* error);
  // Resizes the child window made by attachWindow; no effect otherwise.
  void resizeChild(int width, int height);
  // A pbuffer of the configuration, with preserved contents; with `largest`
  // the server may make a smaller one instead of failing. False, with the X
  // error, when it made none.
  bool attachPbuffer(int width, int height, bool largest, XError* error);
  // The size of the drawable as the server reports it.
  std::pair<int, int> drawableSize() const;

  // A new GL context of the configuration (compatibility profile where the
  // server offers profiles), sharing objects with `share` when it is not
  // null, a debug context when `debug` (which needs GLX_ARB_create_context:
  // without it the answer is null). The record keeps the context it holds;
  // the caller decides what to do with the new one. Null, with the X error,
  // when the server refused.
  Context newContext(Context share, bool debug, XError* error) const;
  // Takes `context` as the record's context (destroying none).
  void setContext(Context context) { context_ = context; }
  // Destroys a context of the record's display, releasing it first when it
  // is current on the calling thread. False, with the X error, when the
  // server refused.
  bool destroyContext(Context context, XError* error) const;

 private:
  GlxContext() = default;
  static std::unique_ptr<GlxContext> create(bool window, int width, int height,
                                            const ConfigRequest& request, const GlxContext* share);
  // Every make-current of the record: the render-thread check, then the
  // binding (the drawable for both draw and read, or none).
  enum class OffThread { Throw, Refuse };
  bool bind(bool withDrawable, OffThread offThread, XError* error);

  Display* display_ = nullptr;
  int screen_ = 0;
  FBConfig config_ = nullptr;
  int configId_ = 0;
  Drawable window_ = 0;
  unsigned long colormap_ = 0;
  Drawable drawable_ = 0;
  bool pbuffer_ = false;
  // A drawable made by GLX (pbuffer or GLX window) that the record destroys;
  // a window of somebody else's is drawn into but never destroyed.
  bool ownsDrawable_ = true;
  Context context_ = nullptr;
};

}  // namespace glx

}  // namespace gl
