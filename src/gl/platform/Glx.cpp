#include "gl/platform/Glx.h"

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "gl/ExtensionList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gl {

namespace glx {

static_assert(std::is_same_v<Display, ::Display>);
static_assert(std::is_same_v<Context, ::GLXContext>);
static_assert(std::is_same_v<FBConfig, ::GLXFBConfig>);
static_assert(std::is_same_v<Drawable, ::GLXDrawable>);
static_assert(attr::End == None);
static_assert(attr::XRenderable == GLX_X_RENDERABLE && attr::DrawableType == GLX_DRAWABLE_TYPE);
static_assert(attr::WindowBit == GLX_WINDOW_BIT && attr::PbufferBit == GLX_PBUFFER_BIT);
static_assert(attr::RenderType == GLX_RENDER_TYPE && attr::RgbaBit == GLX_RGBA_BIT);
static_assert(attr::ColorIndexBit == GLX_COLOR_INDEX_BIT);
static_assert(attr::RgbaFloatBit == GLX_RGBA_FLOAT_BIT_ARB);
static_assert(attr::DoubleBuffer == GLX_DOUBLEBUFFER && attr::Stereo == GLX_STEREO);
static_assert(attr::RedSize == GLX_RED_SIZE && attr::GreenSize == GLX_GREEN_SIZE);
static_assert(attr::BlueSize == GLX_BLUE_SIZE && attr::AlphaSize == GLX_ALPHA_SIZE);
static_assert(attr::DepthSize == GLX_DEPTH_SIZE && attr::StencilSize == GLX_STENCIL_SIZE);
static_assert(attr::AccumRedSize == GLX_ACCUM_RED_SIZE);
static_assert(attr::AccumGreenSize == GLX_ACCUM_GREEN_SIZE);
static_assert(attr::AccumBlueSize == GLX_ACCUM_BLUE_SIZE);
static_assert(attr::AccumAlphaSize == GLX_ACCUM_ALPHA_SIZE);
static_assert(attr::SampleBuffers == GLX_SAMPLE_BUFFERS && attr::Samples == GLX_SAMPLES);
static_assert(attr::ConfigCaveat == GLX_CONFIG_CAVEAT && attr::NoCaveat == GLX_NONE);
static_assert(attr::FBConfigId == GLX_FBCONFIG_ID);
static_assert(attr::SwapIntervalEXT == GLX_SWAP_INTERVAL_EXT);

// ---- Entry points -----------------------------------------------------------

namespace {

std::mutex& resolverMutex() {
  static constinit runtime::Service<std::mutex> mutex(runtime::Stage::Display);
  return mutex.get();
}

ProcResolver& installedResolver() {
  static constinit runtime::Service<ProcResolver> resolver(runtime::Stage::Display);
  return resolver.get();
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

void logUntrappedError(const UntrappedXError& error) {
  logFormat(LogSeverity::warning,
            "X error %d (%s) of request %d.%d (serial %lu) on the GL display, outside any "
            "trap; drawing goes on",
            error.code, error.text.c_str(), error.requestCode, error.minorCode, error.serial);
}

}  // namespace

// The open traps of the process, the handler that was installed before ours
// and the hook of the untrapped errors of the process's own display. The
// handler may run on any thread that reads from a connection, so every
// access is under the mutex. A service of the runtime that goes after the
// display; never destroyed without a runtime (a trap may close during exit).
// When it goes, the handler that was there before comes back, unless another
// one replaced ours since: Xlib may outlive this library.
struct XErrorRegistry {
  std::mutex mutex;
  std::vector<XErrorTrap*> open;
  XErrorHandler before = nullptr;
  bool installed = false;
  ::Display* own = nullptr;
  UntrappedXErrorHook hook;

  XErrorRegistry() = default;
  ~XErrorRegistry() {
    if (!installed) return;
    XErrorHandler current = XSetErrorHandler(before);
    if (current != &onError) XSetErrorHandler(current);
  }
  XErrorRegistry(const XErrorRegistry&) = delete;
  XErrorRegistry& operator=(const XErrorRegistry&) = delete;

  static XErrorRegistry& get() {
    static constinit runtime::Service<XErrorRegistry> registry(runtime::Stage::XErrors);
    return registry.get();
  }

  // The trap an error of `serial` on `display` belongs to: of the open traps
  // on that display that opened before the request was sent, the one that
  // opened last. Null when none. Serials wrap, so they are compared by
  // their difference.
  XErrorTrap* owner(::Display* display, unsigned long serial) {
    XErrorTrap* found = nullptr;
    for (XErrorTrap* trap : open) {
      if (trap->display_ != display) continue;
      if (static_cast<long>(serial - trap->firstSerial_) < 0) continue;
      if (!found || static_cast<long>(trap->firstSerial_ - found->firstSerial_) >= 0) found = trap;
    }
    return found;
  }

  static int onError(::Display* display, XErrorEvent* event) {
    XErrorRegistry& registry = get();
    // Xlib is asked for the text before the registry is locked: no Xlib call
    // runs under the registry's lock.
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    XErrorHandler before = nullptr;
    UntrappedXErrorHook hook;
    {
      std::lock_guard lock(registry.mutex);
      if (XErrorTrap* trap = registry.owner(display, event->serial)) {
        if (trap->errorCode_ == 0) {
          trap->errorCode_ = event->error_code;
          trap->errorText_ = text;
        }
        return 0;
      }
      if (display != registry.own) {
        before = registry.before;
      } else {
        hook = registry.hook;
      }
    }
    if (before) return before(display, event);
    const UntrappedXError error{event->error_code, event->request_code, event->minor_code,
                                event->serial, text};
    if (hook) {
      hook(error);
    } else {
      logUntrappedError(error);
    }
    return 0;
  }

  static void install() {
    XErrorRegistry& registry = get();
    // Xlib is not called under the registry's lock; this lock only makes the
    // first traps of two threads install the handler once.
    static constinit std::mutex installing;
    std::lock_guard once(installing);
    {
      std::lock_guard lock(registry.mutex);
      if (registry.installed) return;
    }
    XErrorHandler before = XSetErrorHandler(onError);
    std::lock_guard lock(registry.mutex);
    registry.before = before;
    registry.installed = true;
  }
};

namespace {

std::atomic<DisplayRetryClock>& retryClock() {
  static constinit std::atomic<DisplayRetryClock> clock{nullptr};
  return clock;
}

std::chrono::steady_clock::time_point retryNow() {
  const DisplayRetryClock clock = retryClock().load(std::memory_order_acquire);
  return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

}  // namespace

// The process's own connection, a service of the runtime closed when it ends
// (after the GL services, before the error handler). A server that cannot be
// reached (not started yet, DISPLAY set later) is asked again at the first
// need after a pause that doubles with each failure: the connection is kept
// from the first open that succeeds.
class OwnDisplay {
 public:
  OwnDisplay() {
    // Xlib must be told before any other call that several threads may use
    // it; the rendering thread is seldom the one that opened the display.
    XInitThreads();
    open();
  }
  ~OwnDisplay() {
    ::Display* display = display_.load(std::memory_order_acquire);
    if (display == nullptr) return;
    {
      XErrorRegistry& registry = XErrorRegistry::get();
      std::lock_guard lock(registry.mutex);
      registry.own = nullptr;
    }
    XCloseDisplay(display);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // The connection, opened now if no open succeeded before; null when the
  // server cannot be reached.
  ::Display* get() {
    if (::Display* display = display_.load(std::memory_order_acquire)) return display;
    return open();
  }

 private:
  ::Display* open() {
    const std::lock_guard once(opening_);
    if (::Display* display = display_.load(std::memory_order_acquire)) return display;
    if (failures_ != 0 && retryNow() < nextTry_) return nullptr;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      // Timed from the failure's end: an open that waited for a server
      // before failing gets its whole pause.
      nextTry_ = retryNow() + kFirstPause * (1 << std::min(failures_, kDoublings));
      ++failures_;
      return nullptr;
    }
    // The handler itself is installed by the first trap, which comes before
    // the first context, so it is in place before any drawing.
    {
      XErrorRegistry& registry = XErrorRegistry::get();
      std::lock_guard lock(registry.mutex);
      registry.own = display;
    }
    display_.store(display, std::memory_order_release);
    return display;
  }

  static constexpr std::chrono::milliseconds kFirstPause{100};
  // The pause grows to kFirstPause * 2^kDoublings (3.2 s) and stays there.
  static constexpr int kDoublings = 5;

  std::mutex opening_;
  std::atomic<::Display*> display_{nullptr};
  // The failed opens so far, and when the next may be tried; under opening_.
  int failures_ = 0;
  std::chrono::steady_clock::time_point nextTry_;
};

Display* sharedDisplay() {
  static constinit runtime::Service<OwnDisplay> display(runtime::Stage::Display);
  return display.get().get();
}

DisplayRetryClock setDisplayRetryClock(DisplayRetryClock clock) {
  return retryClock().exchange(clock, std::memory_order_acq_rel);
}

UntrappedXErrorHook setUntrappedXErrorHook(UntrappedXErrorHook hook) {
  XErrorRegistry& registry = XErrorRegistry::get();
  std::lock_guard lock(registry.mutex);
  return std::exchange(registry.hook, std::move(hook));
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  if (!display_) return;
  XErrorRegistry::install();
  XLockDisplay(display_);
  firstSerial_ = NextRequest(display_);
  XUnlockDisplay(display_);
  XErrorRegistry& registry = XErrorRegistry::get();
  std::lock_guard lock(registry.mutex);
  registry.open.push_back(this);
}

XErrorTrap::~XErrorTrap() {
  if (!display_) return;
  // Errors of requests still in flight belong to this trap.
  XSync(display_, False);
  XErrorRegistry& registry = XErrorRegistry::get();
  std::lock_guard lock(registry.mutex);
  std::erase(registry.open, this);
}

bool XErrorTrap::failed() {
  if (display_) XSync(display_, False);
  return errorCode() != 0;
}

int XErrorTrap::errorCode() const {
  std::lock_guard lock(XErrorRegistry::get().mutex);
  return errorCode_;
}

std::string XErrorTrap::errorText() const {
  std::lock_guard lock(XErrorRegistry::get().mutex);
  return errorText_;
}

// ---- Current binding ---------------------------------------------------------

namespace {

// The contexts this layer made and has not destroyed, each with the number
// it was made with. A remembered binding names its context by both, so a
// destroyed context is known as such even when a new context got its
// address. A service of the runtime, never destroyed without one (a context
// may go during exit).
struct ContextLedger {
  std::mutex mutex;
  std::unordered_map<GLXContext, unsigned long long> live;
  unsigned long long next = 1;

  static runtime::Service<ContextLedger>& slot() {
    static constinit runtime::Service<ContextLedger> ledger(runtime::Stage::Gl);
    return ledger;
  }
  static ContextLedger& get() { return slot().get(); }
  void made(GLXContext context) {
    if (!context) return;
    std::lock_guard lock(mutex);
    live[context] = next++;
  }
  void destroyed(GLXContext context) {
    std::lock_guard lock(mutex);
    live.erase(context);
  }
  // 0 when the context is not one of ours that lives.
  unsigned long long number(GLXContext context) {
    std::lock_guard lock(mutex);
    const auto found = live.find(context);
    return found == live.end() ? 0 : found->second;
  }
};

}  // namespace

Binding currentBinding() {
  const GLXContext context = glXGetCurrentContext();
  return {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(), context,
          context ? ContextLedger::get().number(context) : 0};
}

namespace {

// glXMakeContextCurrent with its X errors trapped. GLX may bind the context
// and only then report the error (a drawable that no longer exists): the
// thread is then not left with that half-made binding but with no context.
bool bindChecked(::Display* display, GLXDrawable draw, GLXDrawable read, GLXContext context,
                 XError* error = nullptr) {
  bool made = false;
  {
    XErrorTrap trap(display);
    made = glXMakeContextCurrent(display, draw, read, context);
    if (!trap.failed() && made) return true;
    if (error) *error = {trap.errorCode(), trap.errorText()};
  }
  if (glXGetCurrentContext() == context) {
    XErrorTrap trap(display);
    glXMakeContextCurrent(display, None, None, nullptr);
  }
  return false;
}

}  // namespace

bool restoreBinding(const Binding& binding) {
  const bool destroyed = binding.context && binding.made != 0 &&
                         ContextLedger::get().number(binding.context) != binding.made;
  if (binding.context && !destroyed) {
    return bindChecked(binding.display, binding.draw, binding.read, binding.context);
  }
  ::Display* current = glXGetCurrentDisplay();
  if (!current) return true;
  XErrorTrap trap(current);
  const bool released = glXMakeContextCurrent(current, None, None, nullptr);
  return !trap.failed() && released;
}

bool releaseOwnContext() {
  const GLXContext context = glXGetCurrentContext();
  if (!context) return true;
  // Without a ledger this layer has made no context (or the runtime that
  // held them has ended and destroyed them).
  ContextLedger* const ledger = ContextLedger::slot().find();
  if (!ledger || ledger->number(context) == 0) return true;
  bindChecked(glXGetCurrentDisplay(), None, None, nullptr);
  return glXGetCurrentContext() != context;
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

int configAttribute(Display* display, FBConfig config, int attribute) {
  int value = 0;
  if (!display || !config) return 0;
  if (glXGetFBConfigAttrib(display, config, attribute, &value) != Success) return 0;
  return value;
}

FBConfig* chooseFBConfigs(Display* display, int screen, const int* attributes, int* count) {
  return glXChooseFBConfig(display, screen, attributes, count);
}

void freeConfigs(FBConfig* configs) {
  if (configs) XFree(configs);
}

FBConfig configById(Display* display, int screen, int id) {
  if (!display || id == 0) return nullptr;
  const int attributes[] = {GLX_FBCONFIG_ID, id, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  GLXFBConfig found = configs && count > 0 ? configs[0] : nullptr;
  if (configs) XFree(configs);
  return found;
}

bool windowInfo(Display* display, Drawable window, WindowInfo* info, XError* error) {
  *info = {};
  if (!display) return false;
  XWindowAttributes attributes{};
  Status status = 0;
  XErrorTrap trap(display);
  status = XGetWindowAttributes(display, window, &attributes);
  if (trap.failed() || status == 0) {
    if (error) *error = {trap.errorCode(), trap.errorText()};
    return false;
  }
  info->visualId = XVisualIDFromVisual(attributes.visual);
  info->width = attributes.width;
  info->height = attributes.height;
  return true;
}

ConfigFormat describeConfig(Display* display, FBConfig config) {
  ConfigFormat format;
  if (!display || !config) return format;
  auto get = [&](int attribute) { return configAttribute(display, config, attribute); };
  format.id = get(GLX_FBCONFIG_ID);
  format.visualId = static_cast<unsigned long>(get(GLX_VISUAL_ID));
  format.doubleBuffer = get(GLX_DOUBLEBUFFER) != 0;
  format.stereo = get(GLX_STEREO) != 0;
  format.redBits = get(GLX_RED_SIZE);
  format.greenBits = get(GLX_GREEN_SIZE);
  format.blueBits = get(GLX_BLUE_SIZE);
  format.alphaBits = get(GLX_ALPHA_SIZE);
  format.accumRedBits = get(GLX_ACCUM_RED_SIZE);
  format.accumGreenBits = get(GLX_ACCUM_GREEN_SIZE);
  format.accumBlueBits = get(GLX_ACCUM_BLUE_SIZE);
  format.accumAlphaBits = get(GLX_ACCUM_ALPHA_SIZE);
  format.depthBits = get(GLX_DEPTH_SIZE);
  format.stencilBits = get(GLX_STENCIL_SIZE);
  format.samples = get(GLX_SAMPLE_BUFFERS) ? get(GLX_SAMPLES) : 0;
  return format;
}

unsigned long defaultVisualId(Display* display) {
  if (!display) return 0;
  return XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display)));
}

FBConfig chooseConfig(Display* display, int screen, const ConfigRequest& request, bool window) {
  std::vector<int> attributes = {GLX_X_RENDERABLE,  True,
                                 GLX_DRAWABLE_TYPE, window ? GLX_WINDOW_BIT : GLX_PBUFFER_BIT,
                                 GLX_RENDER_TYPE,   GLX_RGBA_BIT,
                                 GLX_DOUBLEBUFFER,  request.doubleBuffer ? True : False,
                                 GLX_STEREO,        request.stereo ? True : False,
                                 GLX_RED_SIZE,      request.redBits,
                                 GLX_GREEN_SIZE,    request.greenBits,
                                 GLX_BLUE_SIZE,     request.blueBits,
                                 GLX_ALPHA_SIZE,    request.alphaBits,
                                 GLX_DEPTH_SIZE,    request.depthBits,
                                 GLX_STENCIL_SIZE,  request.stencilBits};
  if (request.samples > 0) {
    attributes.insert(attributes.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, request.samples});
  }
  attributes.push_back(None);
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes.data(), &count);
  if (!configs) return nullptr;
  GLXFBConfig best = nullptr;
  ConfigRequest closest = request;
  if (!window) closest.pbuffer = true;
  if (request.visualId == 0) {
    best = closestConfig(display, configs, count, closest);
  } else {
    std::vector<GLXFBConfig> ofVisual;
    for (int i = 0; i < count; ++i) {
      if (static_cast<unsigned long>(configAttribute(display, configs[i], GLX_VISUAL_ID)) ==
          request.visualId) {
        ofVisual.push_back(configs[i]);
      }
    }
    best = closestConfig(display, ofVisual.data(), static_cast<int>(ofVisual.size()), closest);
  }
  XFree(configs);
  return best;
}

namespace {

// Whether what is drawn in a pbuffer of the configuration can reach the
// server: the configuration has no X visual (the rasterizer then asks the
// server for the drawable's depth), or its visual is as deep as its colour
// buffer.
bool visualMatchesBuffer(::Display* display, GLXFBConfig config) {
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
  if (!visual) return true;
  const bool matches = visual->depth == configAttribute(display, config, GLX_BUFFER_SIZE);
  XFree(visual);
  return matches;
}

}  // namespace

FBConfig closestConfig(Display* display, FBConfig* configs, int count,
                       const ConfigRequest& request) {
  // Distance from the request: colour sizes weigh most (a configuration of
  // deeper colour than asked has no matching toolkit visual), then samples,
  // depth and stencil; a slow configuration comes last. GLX's order breaks
  // ties.
  auto distance = [&](GLXFBConfig config) {
    const ConfigFormat f = describeConfig(display, config);
    long colour =
        std::abs(f.redBits - request.redBits) + std::abs(f.greenBits - request.greenBits) +
        std::abs(f.blueBits - request.blueBits) + std::abs(f.alphaBits - request.alphaBits);
    long other = std::abs(f.samples - request.samples) + std::abs(f.depthBits - request.depthBits) +
                 std::abs(f.stencilBits - request.stencilBits);
    const long slow = configAttribute(display, config, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
    const long unshown = request.pbuffer && !visualMatchesBuffer(display, config);
    return unshown * 10'000'000 + slow * 1'000'000 + colour * 1'000 + other;
  };
  GLXFBConfig best = nullptr;
  long bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const long d = distance(configs[i]);
    if (!best || d < bestDistance) {
      best = configs[i];
      bestDistance = d;
    }
  }
  return best;
}

namespace {

// A GL context of the configuration, through glXCreateContextAttribsARB
// (looked up through the installed resolver) when the server offers it,
// else glXCreateNewContext, which cannot make a debug context. The caller
// traps the X errors.
GLXContext makeContext(::Display* display, int screen, GLXFBConfig config, GLXContext share,
                       bool debug) {
  const std::string_view extensions = glXQueryExtensionsString(display, screen);
  auto createAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
      resolveProc("glXCreateContextAttribsARB"));
  if (createAttribs && isExtensionListed(extensions, "GLX_ARB_create_context")) {
    std::vector<int> contextAttributes;
    if (isExtensionListed(extensions, "GLX_ARB_create_context_profile")) {
      contextAttributes = {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB};
    }
    if (debug)
      contextAttributes.insert(contextAttributes.end(),
                               {GLX_CONTEXT_FLAGS_ARB, GLX_CONTEXT_DEBUG_BIT_ARB});
    contextAttributes.push_back(None);
    return createAttribs(display, config, share, True, contextAttributes.data());
  }
  if (debug) return nullptr;
  return glXCreateNewContext(display, config, GLX_RGBA_TYPE, share, True);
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

  XErrorTrap trap(display);
  self->config_ = chooseConfig(display, self->screen_, request, window);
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

  self->context_ =
      makeContext(display, self->screen_, self->config_, share ? share->context_ : nullptr, false);
  ContextLedger::get().made(self->context_);
  if (trap.failed() || !self->context_) {
    throw GlxError(describeError("Cannot create the GL context", trap));
  }
  return self;
}

GlxContext::GlxContext(Empty) : display_(sharedDisplay()), ownsDrawable_(false) {
  if (display_) screen_ = DefaultScreen(display_);
}

void GlxContext::setConfig(FBConfig config) {
  config_ = config;
  configId_ = configAttribute(display_, config, GLX_FBCONFIG_ID);
}

GlxContext::Attach GlxContext::attachWindow(Drawable window, XError* error) {
  if (!display_ || !config_) return Attach::Failed;
  WindowInfo info;
  if (!windowInfo(display_, window, &info, error)) return Attach::Failed;
  XVisualInfo* visual = glXGetVisualFromFBConfig(display_, config_);
  if (!visual) return Attach::NoVisual;
  if (visual->visualid == info.visualId) {
    XFree(visual);
    drawable_ = window;
    ownsDrawable_ = false;
    return Attach::Done;
  }
  XErrorTrap trap(display_);
  colormap_ = XCreateColormap(display_, window, visual->visual, AllocNone);
  XSetWindowAttributes windowAttributes{};
  windowAttributes.colormap = colormap_;
  windowAttributes.border_pixel = 0;
  window_ =
      XCreateWindow(display_, window, 0, 0, static_cast<unsigned>(std::max(info.width, 1)),
                    static_cast<unsigned>(std::max(info.height, 1)), 0, visual->depth, InputOutput,
                    visual->visual, CWColormap | CWBorderPixel, &windowAttributes);
  XFree(visual);
  if (window_) {
    XMapWindow(display_, window_);
    // A GLX window of our own, so that destroying it releases what the
    // driver keeps for the drawable.
    drawable_ = glXCreateWindow(display_, config_, window_, nullptr);
    ownsDrawable_ = true;
  }
  if (trap.failed() || !window_ || !drawable_) {
    if (error) *error = {trap.errorCode(), trap.errorText()};
    return Attach::Failed;
  }
  return Attach::Done;
}

void GlxContext::resizeChild(int width, int height) {
  if (!window_ || pbuffer_ || width <= 0 || height <= 0) return;
  XErrorTrap trap(display_);
  XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

bool GlxContext::attachPbuffer(int width, int height, bool largest, XError* error) {
  if (!display_ || !config_) return false;
  const int attributes[] = {GLX_PBUFFER_WIDTH,
                            width,
                            GLX_PBUFFER_HEIGHT,
                            height,
                            GLX_LARGEST_PBUFFER,
                            largest ? True : False,
                            GLX_PRESERVED_CONTENTS,
                            True,
                            None};
  XErrorTrap trap(display_);
  const GLXPbuffer pbuffer = glXCreatePbuffer(display_, config_, attributes);
  if (trap.failed() || !pbuffer) {
    if (error) *error = {trap.errorCode(), trap.errorText()};
    if (pbuffer) glXDestroyPbuffer(display_, pbuffer);
    return false;
  }
  drawable_ = pbuffer;
  pbuffer_ = true;
  ownsDrawable_ = true;
  return true;
}

std::pair<int, int> GlxContext::drawableSize() const {
  if (!display_ || !drawable_) return {0, 0};
  unsigned width = 0;
  unsigned height = 0;
  XErrorTrap trap(display_);
  glXQueryDrawable(display_, drawable_, GLX_WIDTH, &width);
  glXQueryDrawable(display_, drawable_, GLX_HEIGHT, &height);
  if (trap.failed()) return {0, 0};
  return {static_cast<int>(width), static_cast<int>(height)};
}

Context GlxContext::newContext(Context share, bool debug, XError* error) const {
  if (!display_ || !config_) return nullptr;
  XErrorTrap trap(display_);
  GLXContext made = makeContext(display_, screen_, config_, share, debug);
  if (trap.failed() || !made) {
    if (error) *error = {trap.errorCode(), trap.errorText()};
    if (made) glXDestroyContext(display_, made);
    return nullptr;
  }
  ContextLedger::get().made(made);
  return made;
}

bool GlxContext::destroyContext(Context context, XError* error) const {
  if (!display_ || !context) return true;
  XErrorTrap trap(display_);
  if (glXGetCurrentContext() == context) glXMakeContextCurrent(display_, None, None, nullptr);
  ContextLedger::get().destroyed(context);
  glXDestroyContext(display_, context);
  if (trap.failed()) {
    if (error) *error = {trap.errorCode(), trap.errorText()};
    return false;
  }
  return true;
}

GlxContext::~GlxContext() {
  if (!display_) return;
  XErrorTrap trap(display_);
  if (context_) {
    if (glXGetCurrentContext() == context_) glXMakeContextCurrent(display_, None, None, nullptr);
    ContextLedger::get().destroyed(context_);
    glXDestroyContext(display_, context_);
  }
  if (drawable_ && ownsDrawable_) {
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

bool GlxContext::bind(bool withDrawable, OffThread offThread, XError* error) {
  if (offThread == OffThread::Throw) {
    requireRenderThread();
  } else if (!claimForThisThread()) {
    logMessage(LogSeverity::warning,
               "A GL context was not made current to release GL objects: the calling thread is "
               "not the render thread of its context group");
    return false;
  }
  const GLXDrawable drawable = withDrawable ? drawable_ : None;
  return bindChecked(display_, drawable, drawable, context_, error);
}

bool GlxContext::makeCurrent() {
  return bind(true, OffThread::Throw, nullptr);
}

bool GlxContext::makeCurrent(XError* error) {
  return bind(true, OffThread::Throw, error);
}

bool GlxContext::makeCurrentForRelease() {
  if (bind(false, OffThread::Refuse, nullptr)) return true;
  return claimForThisThread() && bind(true, OffThread::Refuse, nullptr);
}

bool GlxContext::swapBuffers() {
  XErrorTrap trap(display_);
  glXSwapBuffers(display_, drawable_);
  return !trap.failed();
}

bool GlxContext::flush() {
  XErrorTrap trap(display_);
  glFlush();
  return !trap.failed();
}

void GlxContext::show() {
  if (!window_) return;
  XMapWindow(display_, window_);
  XSync(display_, False);
}

}  // namespace glx

}  // namespace gl
