#include "gl/platform/Glx.h"

#include "core/text/Log.h"
#include "gl/ExtensionList.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace glx {

static_assert(std::is_same_v<Display, ::Display>);
static_assert(std::is_same_v<Context, ::GLXContext>);
static_assert(std::is_same_v<FBConfig, ::GLXFBConfig>);
static_assert(std::is_same_v<Drawable, ::GLXDrawable>);

Display* sharedDisplay() {
  static Display* const display = [] {
    // Xlib must be told before any other call that several threads may use
    // it; the rendering thread is seldom the one that opened the display.
    XInitThreads();
    return XOpenDisplay(nullptr);
  }();
  return display;
}

// ---- Entry points -----------------------------------------------------------

namespace {

std::mutex& resolverMutex() {
  static auto* const mutex = new std::mutex;
  return *mutex;
}

ProcResolver& installedResolver() {
  static auto* const resolver = new ProcResolver;
  return *resolver;
}

}  // namespace

Proc glxProcAddress(const char* name) {
  return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

Proc resolveProc(const char* name) {
  ProcResolver resolver;
  {
    std::lock_guard lock(resolverMutex());
    resolver = installedResolver();
  }
  return resolver ? resolver(name) : glxProcAddress(name);
}

ProcResolver setProcResolver(ProcResolver resolver) {
  std::lock_guard lock(resolverMutex());
  return std::exchange(installedResolver(), std::move(resolver));
}

// ---- X errors ----------------------------------------------------------------

namespace {

thread_local XErrorTrap* innermostTrap = nullptr;

struct TrapHandlerState {
  std::mutex mutex;
  int depth = 0;
  XErrorHandler before = nullptr;
};

TrapHandlerState& trapHandlerState() {
  static auto* const state = new TrapHandlerState;
  return *state;
}

int onXError(::Display* display, XErrorEvent* event) {
  for (XErrorTrap* trap = innermostTrap; trap; trap = trap->outer()) {
    if (trap->display() == display) {
      char text[256] = {};
      XGetErrorText(display, event->error_code, text, sizeof text);
      trap->record(event->error_code, text);
      return 0;
    }
  }
  XErrorHandler before;
  {
    std::lock_guard lock(trapHandlerState().mutex);
    before = trapHandlerState().before;
  }
  return before ? before(display, event) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(innermostTrap) {
  TrapHandlerState& state = trapHandlerState();
  {
    std::lock_guard lock(state.mutex);
    if (state.depth++ == 0) state.before = XSetErrorHandler(onXError);
  }
  innermostTrap = this;
}

XErrorTrap::~XErrorTrap() {
  // Errors of requests still in flight belong to this trap.
  if (display_) XSync(display_, False);
  innermostTrap = outer_;
  TrapHandlerState& state = trapHandlerState();
  std::lock_guard lock(state.mutex);
  if (--state.depth == 0) {
    XSetErrorHandler(state.before);
    state.before = nullptr;
  }
}

bool XErrorTrap::failed() {
  if (display_) XSync(display_, False);
  return errorCode_ != 0;
}

void XErrorTrap::record(int code, const std::string& text) {
  if (errorCode_ != 0) return;
  errorCode_ = code;
  errorText_ = text;
}

// ---- Current binding ---------------------------------------------------------

Binding currentBinding() {
  return {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
          glXGetCurrentContext()};
}

namespace {

// glXMakeContextCurrent with its X errors trapped. GLX may bind the context
// and only then report the error (a drawable that no longer exists): the
// thread is then not left with that half-made binding but with no context.
bool bindChecked(::Display* display, GLXDrawable draw, GLXDrawable read, GLXContext context) {
  bool made = false;
  {
    XErrorTrap trap(display);
    made = glXMakeContextCurrent(display, draw, read, context);
    if (!trap.failed() && made) return true;
  }
  if (glXGetCurrentContext() == context) {
    XErrorTrap trap(display);
    glXMakeContextCurrent(display, None, None, nullptr);
  }
  return false;
}

}  // namespace

bool restoreBinding(const Binding& binding) {
  if (binding.context) {
    return bindChecked(binding.display, binding.draw, binding.read, binding.context);
  }
  ::Display* current = glXGetCurrentDisplay();
  if (!current) return true;
  XErrorTrap trap(current);
  const bool released = glXMakeContextCurrent(current, None, None, nullptr);
  return !trap.failed() && released;
}

// ---- Contexts ------------------------------------------------------------------

namespace {

std::string describeError(const char* what, const XErrorTrap& trap) {
  std::string text = what;
  if (trap.errorCode() != 0) {
    text += ": X error " + std::to_string(trap.errorCode()) + " (" + trap.errorText() + ")";
  }
  return text;
}

}  // namespace

std::unique_ptr<GlxContext> GlxContext::createWindow(int width, int height,
                                                     const ConfigRequest& request,
                                                     const GlxContext* share) {
  return create(true, width, height, request, share);
}

std::unique_ptr<GlxContext> GlxContext::createPbuffer(int width, int height,
                                                      const ConfigRequest& request,
                                                      const GlxContext* share) {
  return create(false, width, height, request, share);
}

std::unique_ptr<GlxContext> GlxContext::create(bool window, int width, int height,
                                               const ConfigRequest& request,
                                               const GlxContext* share) {
  if (width <= 0 || height <= 0) throw GlxError("A GL drawable needs a positive size");
  ::Display* display = sharedDisplay();
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    throw GlxError(std::string("Cannot open the X display \"") + (name ? name : "") + "\"");
  }
  int major = 0;
  int minor = 0;
  if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
    throw GlxError("The X server offers no GLX 1.3");
  }

  std::unique_ptr<GlxContext> self(new GlxContext);
  self->display_ = display;
  self->screen_ = DefaultScreen(display);
  self->pbuffer_ = !window;

  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            window ? GLX_WINDOW_BIT : GLX_PBUFFER_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER,
                            request.doubleBuffer ? True : False,
                            GLX_RED_SIZE,
                            request.redBits,
                            GLX_GREEN_SIZE,
                            request.greenBits,
                            GLX_BLUE_SIZE,
                            request.blueBits,
                            GLX_ALPHA_SIZE,
                            request.alphaBits,
                            GLX_DEPTH_SIZE,
                            request.depthBits,
                            GLX_STENCIL_SIZE,
                            request.stencilBits,
                            None};
  XErrorTrap trap(display);
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, self->screen_, attributes, &count);
  if (configs && count > 0) self->config_ = configs[0];
  if (configs) XFree(configs);
  if (!self->config_) throw GlxError("No GLX framebuffer configuration matches the request");
  glXGetFBConfigAttrib(display, self->config_, GLX_FBCONFIG_ID, &self->configId_);

  if (window) {
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, self->config_);
    if (!visual) throw GlxError("The GLX framebuffer configuration has no X visual");
    const ::Window root = RootWindow(display, self->screen_);
    self->colormap_ = XCreateColormap(display, root, visual->visual, AllocNone);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = self->colormap_;
    windowAttributes.border_pixel = 0;
    self->window_ = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, visual->depth, InputOutput,
                                  visual->visual, CWColormap | CWBorderPixel, &windowAttributes);
    XFree(visual);
    self->drawable_ = glXCreateWindow(display, self->config_, self->window_, nullptr);
  } else {
    const int pbufferAttributes[] = {
        GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_PRESERVED_CONTENTS, True, None};
    self->drawable_ = glXCreatePbuffer(display, self->config_, pbufferAttributes);
  }
  if (trap.failed() || !self->drawable_) {
    throw GlxError(describeError("Cannot create the GL drawable", trap));
  }

  const std::string_view extensions = glXQueryExtensionsString(display, self->screen_);
  Context shared = share ? share->context_ : nullptr;
  auto createAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
      glxProcAddress("glXCreateContextAttribsARB"));
  if (createAttribs && isExtensionListed(extensions, "GLX_ARB_create_context")) {
    std::vector<int> contextAttributes;
    if (isExtensionListed(extensions, "GLX_ARB_create_context_profile")) {
      contextAttributes = {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB};
    }
    contextAttributes.push_back(None);
    self->context_ = createAttribs(display, self->config_, shared, True, contextAttributes.data());
  } else {
    self->context_ = glXCreateNewContext(display, self->config_, GLX_RGBA_TYPE, shared, True);
  }
  if (trap.failed() || !self->context_) {
    throw GlxError(describeError("Cannot create the GL context", trap));
  }
  return self;
}

GlxContext::~GlxContext() {
  XErrorTrap trap(display_);
  if (context_) {
    if (glXGetCurrentContext() == context_) glXMakeContextCurrent(display_, None, None, nullptr);
    glXDestroyContext(display_, context_);
  }
  if (drawable_) {
    if (pbuffer_) {
      glXDestroyPbuffer(display_, drawable_);
    } else {
      glXDestroyWindow(display_, drawable_);
    }
  }
  if (window_) XDestroyWindow(display_, window_);
  if (colormap_) XFreeColormap(display_, colormap_);
  if (trap.failed()) {
    logFormat(LogSeverity::warning, "Releasing a GL context: X error %d (%s)", trap.errorCode(),
              trap.errorText().c_str());
  }
}

bool GlxContext::makeCurrent() {
  return bindChecked(display_, drawable_, drawable_, context_);
}

void GlxContext::swapBuffers() {
  glXSwapBuffers(display_, drawable_);
}

void GlxContext::show() {
  if (!window_) return;
  XMapWindow(display_, window_);
  XSync(display_, False);
}

}  // namespace glx
