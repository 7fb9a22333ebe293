#pragma once

// The window-system extension table of a surface: which context, swap-control,
// pbuffer and framebuffer-configuration features the window system offers the
// surface's display, with their entry points. On this platform the window
// system is GLX:
//   createContext         GLX_ARB_create_context
//   createContextProfile  GLX_ARB_create_context_profile
//   swapControl           GLX_EXT_swap_control or GLX_MESA_swap_control
//   pbuffer               GLX 1.3 (pbuffers are core there)
//   pixelFormat           GLX 1.3 (framebuffer configurations are core there)
//   renderTexture         no GLX equivalent: never available
// A row is available only when it is offered and every entry point it needs
// resolves; before loading every flag is false and every pointer null.

#include <string>

#include "gl/platform/Glx.h"

namespace gl {

class RenderSurface;

class GLXExtensions {
 public:
  using CreateContextAttribsFn = glx::Context (*)(glx::Display*, glx::FBConfig, glx::Context,
                                                  int direct, const int* attributes);
  using SwapIntervalEXTFn = void (*)(glx::Display*, glx::Drawable, int interval);
  using SwapIntervalMESAFn = int (*)(unsigned interval);
  using GetSwapIntervalMESAFn = int (*)();
  using CreatePbufferFn = glx::Drawable (*)(glx::Display*, glx::FBConfig, const int* attributes);
  using DestroyPbufferFn = void (*)(glx::Display*, glx::Drawable);
  using QueryDrawableFn = void (*)(glx::Display*, glx::Drawable, int attribute, unsigned* value);
  using ChooseFBConfigFn = glx::FBConfig* (*)(glx::Display*, int screen, const int* attributes,
                                              int* count);
  using GetFBConfigAttribFn = int (*)(glx::Display*, glx::FBConfig, int attribute, int* value);

  // Loads at once from the owner's context (see load()).
  explicit GLXExtensions(RenderSurface& owner);

  // Every flag false, every pointer null, the string emptied.
  void reset();
  // Fills the table: with the owner's context current, takes the extension
  // string of the owner's display and screen and the GLX version, then each
  // row. Leaves the table empty when the context cannot be made current, when
  // glXQueryExtensionsString does not resolve or when the owner has no GLX
  // context record. The previously current context is current again after.
  void load();
  // Whether `name` is a whole name of the extension string.
  bool isListed(const char* name) const;

  const std::string& extensionString() const { return extensionString_; }
  // The surface the table was loaded on.
  RenderSurface* owner() const { return owner_; }
  // The GLX version read at load; 0.0 when the table is empty.
  int glxMajor() const { return glxMajor_; }
  int glxMinor() const { return glxMinor_; }

  struct {
    bool available = false;
    CreateContextAttribsFn glXCreateContextAttribsARB = nullptr;
  } createContext;
  struct {
    bool available = false;
  } createContextProfile;
  // glXSwapIntervalEXT sets the interval of a drawable (read back with
  // glXQueryDrawable and GLX_SWAP_INTERVAL_EXT); the MESA pair works on the
  // current drawable. Either kind makes the row available.
  struct {
    bool available = false;
    SwapIntervalEXTFn glXSwapIntervalEXT = nullptr;
    QueryDrawableFn glXQueryDrawable = nullptr;
    SwapIntervalMESAFn glXSwapIntervalMESA = nullptr;
    GetSwapIntervalMESAFn glXGetSwapIntervalMESA = nullptr;
  } swapControl;
  struct {
    bool available = false;
    CreatePbufferFn glXCreatePbuffer = nullptr;
    DestroyPbufferFn glXDestroyPbuffer = nullptr;
    QueryDrawableFn glXQueryDrawable = nullptr;
  } pbuffer;
  struct {
    bool available = false;
    ChooseFBConfigFn glXChooseFBConfig = nullptr;
    GetFBConfigAttribFn glXGetFBConfigAttrib = nullptr;
  } pixelFormat;
  struct {
    bool available = false;
  } renderTexture;

 private:
  RenderSurface* owner_;
  std::string extensionString_;
  int glxMajor_ = 0;
  int glxMinor_ = 0;
};

}  // namespace gl
