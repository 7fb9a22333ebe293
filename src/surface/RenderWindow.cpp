/*
 * Gives an X window a GL context and keeps it through its life: choice of configuration,
 * attachment, creation, swapping and deletion. createContext builds a new record in steps, each of
 * which needs the one before, and installs it in the surface only once its context exists. Its
 * failures travel as exceptions up to initContext, which shows them through the installed hook or
 * the log and returns false. A debug context, when asked for and possible, replaces the plain one
 * afterwards.
 */
#include "surface/RenderWindow.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/RenderContext.h"
#include "gl/SharedContext.h"
#include "gl/platform/GLXExtensions.h"
#include "surface/PBuffer.h"
#include "surface/detail/PixelFormatChoice.h"

namespace surface {

// ---- Errors -------------------------------------------------------------------

namespace {

// The service is constant-initialized, so no order of static initialization matters to callers.
std::mutex& hookMutex() {
  static constinit runtime::Service<std::mutex> mutex(runtime::Stage::Display);
  return mutex.get();
}

// Hands out a bare reference: hold hookMutex() while reading or replacing the hook.
ContextErrorHook& installedHook() {
  static constinit runtime::Service<ContextErrorHook> hook(runtime::Stage::Display);
  return hook.get();
}

// Ends in initContext, whose handler shows the joined text. Being noreturn, it needs no break
// after it in the switch of createContext.
[[noreturn]] void throwWindowsError(const char* message, const std::string& systemText) {
  throw std::runtime_error(std::string(message) + ": " + systemText);
}

}  // namespace

// Returns the hook it replaces, so a caller can put it back later; an empty hook sends errors to
// the log again.
ContextErrorHook setContextErrorHook(ContextErrorHook hook) {
  std::lock_guard lock(hookMutex());
  return std::exchange(installedHook(), std::move(hook));
}

void showContextError(gl::glx::Drawable window, const std::exception& error) {
  ContextErrorHook hook;
  {
    // Only the copy is made under the lock. The hook runs after it is let go, so it may itself
    // call setContextErrorHook without a deadlock; it may also still be running when another
    // thread has just replaced it.
    std::lock_guard lock(hookMutex());
    hook = installedHook();
  }
  const std::string text = error.what();
  if (hook) {
    hook(window, text);
  } else {
    // Without a hook to show it to the user, the error goes to the log.
    logMessage(LogSeverity::error, "Error: " + text);
  }
}

// ---- Debug output -------------------------------------------------------------

namespace {

// One switch serves sources, types and severities, since their values do not overlap. An unknown
// value gives an empty string, not null, because the result goes straight to a %s.
const char* debugName(GLenum value) {
  switch (value) {
    case GL_DEBUG_SOURCE_API_ARB:
      return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB:
      return "Window System";
    case GL_DEBUG_SOURCE_SHADER_COMPILER_ARB:
      return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY_ARB:
      return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION_ARB:
      return "Application";
    case GL_DEBUG_SOURCE_OTHER_ARB:
      return "Other";
    case GL_DEBUG_TYPE_ERROR_ARB:
      return "Error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB:
      return "Deprecated Behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB:
      return "Undefined Behavior";
    case GL_DEBUG_TYPE_PORTABILITY_ARB:
      return "Portability";
    case GL_DEBUG_TYPE_PERFORMANCE_ARB:
      return "Performance";
    case GL_DEBUG_TYPE_OTHER_ARB:
      return "Other";
    case GL_DEBUG_SEVERITY_HIGH_ARB:
      return "High";
    case GL_DEBUG_SEVERITY_MEDIUM_ARB:
      return "Medium";
    case GL_DEBUG_SEVERITY_LOW_ARB:
      return "Low";
    default:
      return "";
  }
}

// The driver's messages of high severity are warnings; the rest are debug notes.
LogSeverity debugOutputSeverity(GLenum severity) {
  return severity == GL_DEBUG_SEVERITY_HIGH_ARB ? LogSeverity::warning : LogSeverity::debug;
}

// Called by the driver, hence the GLAPIENTRY calling convention. The message is read as a
// null-terminated string, its length unused, and a null one is logged as empty text.
void GLAPIENTRY debugMessageCallbackARB(GLenum source, GLenum type, GLuint id, GLenum severity,
                                        GLsizei /*length*/, const GLchar* message,
                                        const void* /*user*/) {
  logFormat(debugOutputSeverity(severity),
            "[OpenGL Debug] source=%s, type=%s, id=%d, severity=%s:\n%s", debugName(source),
            debugName(type), static_cast<int>(id), debugName(severity), message ? message : "");
}

// This extension reports one category in place of a source and a type, and debugName has no names
// for it, so the values are logged as numbers.
void GLAPIENTRY debugMessageCallbackAMD(GLuint id, GLenum category, GLenum severity,
                                        GLsizei /*length*/, const GLchar* message, void* /*user*/) {
  logFormat(debugOutputSeverity(severity),
            "[OpenGL AMD Debug] id=%d, category=%d, severity=%d:\n%s", static_cast<int>(id),
            static_cast<int>(category), static_cast<int>(severity), message ? message : "");
}

}  // namespace

// ---- The window surface ---------------------------------------------------------

RenderWindow::RenderWindow(gl::RenderSurface* templateSurface)
    : record_(std::make_unique<GLRenderContext>(this)) {
  // Without a template, or with one whose context is of another kind, the window stays empty until
  // initContext is called.
  if (!templateSurface) return;
  const auto* templateRecord =
      dynamic_cast<const GLRenderContext*>(templateSurface->renderContext());
  if (!templateRecord) return;
  // Targets the template's X window and shares its objects, but asks for a default format, not the
  // template's. The result is not tested: a failure has already been shown, and the surface is
  // left without a context.
  initContext(templateRecord->targetWindow(), gl::PixelFormatSpec{}, templateSurface);
  setSize(1, templateSurface->size(1));
}

RenderWindow::~RenderWindow() {
  destroyContext();
}

// Every standard exception becomes a shown error and false, except a call from the wrong thread,
// which reaches the caller.
bool RenderWindow::initContext(gl::glx::Drawable window, const gl::PixelFormatSpec& request,
                               gl::RenderSurface* shareSurface) {
  try {
    createContext(window, request, shareSurface);
    const gl::GLInfo& info = glInfo();
    VANDRILE_LOG(info) << "Detected video adapter";
    VANDRILE_LOG(info) << "Vendor: " << info.vendor;
    VANDRILE_LOG(info) << "Renderer: " << info.renderer;
    VANDRILE_LOG(info) << "OpenGL Version: " << info.glVersionText;
    VANDRILE_LOG(info) << "GLSL Version: " << info.glslVersionText;
    // Two values mean that there is no build number to report: -1 and kUnknownIntelBuild.
    if (info.intelBuild != -1 && info.intelBuild != gl::GLInfo::kUnknownIntelBuild) {
      VANDRILE_LOG(info) << "Intel Build: " << info.intelBuild;
    }
    return true;
  } catch (const gl::WrongThreadError&) {
    // Handlers are tried in order, so this one has to stand before the one for std::exception.
    throw;
  } catch (const std::exception& error) {
    showContextError(window, error);
    return false;
  }
}

void RenderWindow::createContext(gl::glx::Drawable window, const gl::PixelFormatSpec& request,
                                 gl::RenderSurface* shareSurface) {
  // Both thread checks come before destroyContext: a call they reject leaves the existing context
  // untouched.
  requireRenderThread();
  if (shareSurface) shareSurface->requireRenderThread();
  // The old context is gone from here on. A failure in the steps below does not bring it back; the
  // surface then keeps its old record, emptied of its context.
  destroyContext();
  // The new record stays owned here until it replaces the surface's record:
  // every failure on the way frees it and whatever it made.
  auto record = std::make_unique<GLRenderContext>(this, window);
  const PixelFormatChoice choice = choosePixelFormat(request, *record);
  // The error texts name Windows calls, but the steps are GLX ones: ChoosePixelFormat stands for
  // the choice of configuration, SetPixelFormat for attachWindow and wglCreateContext for
  // newContext.
  if (choice.index == 0) throwWindowsError("ChoosePixelFormat failed", record->lastErrorText());
  // The choice travels as an id, which is turned back into a configuration here, before
  // attachWindow and newContext work on the record.
  record->setConfig(gl::glx::configById(record->display(), record->screen(), choice.index));
  switch (record->attachWindow(window, record->lastError())) {
    case GLRenderContext::Attach::Done:
      break;
    case GLRenderContext::Attach::NoVisual: {
      gl::glx::WindowInfo info;
      gl::glx::windowInfo(record->display(), window, &info, nullptr);
      throw std::runtime_error("SetPixelFormat failed. Pixel format is already set to " +
                               std::to_string(info.visualId));
    }
    case GLRenderContext::Attach::Failed:
      throwWindowsError("SetPixelFormat failed", record->lastErrorText());
  }
  // Only a choice by attributes is recorded; after a plain choice arbFormatIndex() stays 0.
  if (choice.byAttributes) record->setArbFormatIndex(choice.index);

  // Contexts share objects only from their creation: the share surface's
  // context is given now, and when the server refuses the pair the context
  // is made again on its own.
  const auto* shareRecord =
      shareSurface ? dynamic_cast<const GLRenderContext*>(shareSurface->renderContext()) : nullptr;
  // From here on a non-null `shareContext` means that sharing holds: it is reset when the server
  // refuses, and both the debug context and the group below depend on it.
  gl::glx::Context shareContext = shareRecord ? shareRecord->context() : nullptr;
  gl::glx::Context context = record->newContext(shareContext, false, record->lastError());
  if (!context && shareContext) {
    logMessage(LogSeverity::warning, "Could not share lists between contexts.  Error " +
                                         std::to_string(record->lastErrorCode()) + ".\n" +
                                         record->lastErrorText());
    shareContext = nullptr;
    context = record->newContext(nullptr, false, record->lastError());
  }
  if (!context) throwWindowsError("wglCreateContext failed", record->lastErrorText());
  record->setContext(context);

  // Installed before initContextObjects, because makeCurrent and renderContext work on `record_`,
  // not on the local record.
  record_ = std::move(record);
  initContextObjects();

  // Whether a debug context can be made is read from the tables of the plain context, which is why
  // that one is always made first.
  const std::shared_ptr<gl::GLXExtensions> glxExt = glxExtensions();
  const std::shared_ptr<gl::GLExtensions> gl = glExtensions();
  if (request.debug && glxExt && glxExt->createContext.available && gl &&
      (gl->ARB_debug_output.available || gl->AMD_debug_output.available)) {
    // Made while the plain context still exists, so a failure, which is not reported, simply
    // leaves the plain one in use.
    if (gl::glx::Context debugContext = record_->newContext(shareContext, true, nullptr)) {
      // Delete before set: deleteContext destroys the handle the record holds, so in the other
      // order it would destroy the debug context and lose the plain one.
      record_->deleteContext();
      record_->setContext(debugContext);
      initContextObjects();
      // The debug functions act on the current context: the new one is made
      // current for them (the first one is gone).
      gl::MakeCurrentScope scope(*this);
      // Fetched anew, since `gl` above was taken before the context was replaced.
      const std::shared_ptr<gl::GLExtensions> debugGl = glExtensions();
      if (scope.made && debugGl) {
        if (debugGl->ARB_debug_output.available) {
          // Don't-care filters with an empty id list switch on every message. When the driver has
          // both extensions, both callbacks are installed.
          debugGl->ARB_debug_output.glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE,
                                                             GL_DONT_CARE, 0, nullptr, GL_TRUE);
          debugGl->ARB_debug_output.glDebugMessageCallbackARB(debugMessageCallbackARB, this);
        }
        if (debugGl->AMD_debug_output.available) {
          // Zeros do here what GL_DONT_CARE does in the ARB call.
          debugGl->AMD_debug_output.glDebugMessageEnableAMD(0, 0, 0, nullptr, GL_TRUE);
          debugGl->AMD_debug_output.glDebugMessageCallbackAMD(debugMessageCallbackAMD, this);
        }
      }
    }
  }

  // `shareContext` can only come from `shareSurface`, so the pointer is not null here. After a
  // refused share the window stays out of that group.
  if (shareContext) shareGroupWith(*shareSurface);

  // The format the window got, not the one requested: the choice may have fallen back to no
  // samples.
  const std::size_t samples = pixelFormat().samples;
  if (samples != 0) {
    logFormat(LogSeverity::info, "Antialiasing enabled: %zd", static_cast<std::ptrdiff_t>(samples));
  } else {
    logMessage(LogSeverity::info, "Antialiasing disabled");
  }
  // An interval of 0 lets swaps go ahead without waiting for the vertical retrace.
  setSwapInterval(0);
}

// Tries the choice by attributes first when the request needs it, then a plain choice tied to the
// window's visual, then a plain one with any visual. An index of 0 means that all of them failed.
RenderWindow::PixelFormatChoice RenderWindow::choosePixelFormat(const gl::PixelFormatSpec& request,
                                                                GLRenderContext& record) {
  // A miss here is no error: a request for 8 samples that no configuration serves goes on to the
  // plain choice and ends without multisampling. A float or colour index type is dropped in the
  // same way, as the plain request does not carry it.
  if (request.samples != 0 || request.pixelType != gl::PixelFormatSpec::RGBA) {
    // Configurations are listed without a context: no temporary window is
    // needed to choose by attributes.
    const int index =
        surface::detail::chooseConfigId(record, gl::glx::chooseFBConfigs, request, nullptr, 0);
    if (index != 0) return {index, true};
  }
  gl::glx::WindowInfo info;
  // A failure leaves its X error in the record, where createContext finds the text for its
  // exception.
  if (!gl::glx::windowInfo(record.display(), record.targetWindow(), &info, record.lastError())) {
    return {};
  }
  gl::glx::ConfigRequest plain = surface::detail::configRequestFor(request);
  plain.samples = 0;
  plain.doubleBuffer = request.buffers > 1;
  plain.visualId = info.visualId;
  gl::glx::FBConfig config = gl::glx::chooseConfig(record.display(), record.screen(), plain, true);
  if (!config) {
    // No configuration of the window's visual serves: the context draws
    // into a window of its own inside.
    plain.visualId = 0;
    config = gl::glx::chooseConfig(record.display(), record.screen(), plain, true);
  }
  if (!config) return {};
  return {gl::glx::configAttribute(record.display(), config, gl::glx::attr::FBConfigId), false};
}

void RenderWindow::destroyContext() {
  // The context's objects are released first, while the context still exists.
  releaseContextObjects();
  // The record itself stays, so `record_` is never null and a second call stops here.
  if (!record_->hasContext()) return;
  if (!record_->deleteContext()) {
    logMessage(LogSeverity::warning,
               "Could not delete opengl context.\n" + record_->lastErrorText());
  }
}

bool RenderWindow::makeCurrent() {
  if (!isReady()) return false;
  if (gl::glx::currentBinding().context == record_->context()) return true;
  // A local error, so a failed switch does not overwrite the one kept in the record.
  gl::glx::XError error;
  if (record_->makeCurrent(&error)) return true;
  if (!error.text.empty()) logMessage(LogSeverity::warning, "wglMakeCurrent failed\n" + error.text);
  return false;
}

bool RenderWindow::makeCurrentForRelease() {
  // Asks only for a context, not for isReady() as makeCurrent does.
  if (!record_->hasContext()) return false;
  return record_->makeCurrentForRelease();
}

bool RenderWindow::swapBuffers() {
  if (!isReady()) return false;
  return record_->swapBuffers();
}

void RenderWindow::setSwapInterval(int interval) {
  // The MESA function takes no drawable and acts on the current context, so the window has to be
  // current; the EXT one names the drawable itself.
  gl::MakeCurrentScope scope(*this);
  const std::shared_ptr<gl::GLXExtensions> glxExt = glxExtensions();
  if (!scope.made || !glxExt || !glxExt->swapControl.available) return;
  if (glxExt->swapControl.glXSwapIntervalEXT) {
    glxExt->swapControl.glXSwapIntervalEXT(record_->display(), record_->drawable(), interval);
  } else if (glxExt->swapControl.glXSwapIntervalMESA) {
    glxExt->swapControl.glXSwapIntervalMESA(static_cast<unsigned>(interval));
  }
}

int RenderWindow::swapInterval() {
  gl::MakeCurrentScope scope(*this);
  const std::shared_ptr<gl::GLXExtensions> glxExt = glxExtensions();
  // 1 is the answer whenever the interval cannot be read, and also the initial interval in GLX.
  if (!scope.made || !glxExt || !glxExt->swapControl.available) return 1;
  // glXQueryDrawable belongs to GLX itself, but the attribute asked for comes from the EXT
  // extension, so the presence of its setter is tested too.
  if (glxExt->swapControl.glXQueryDrawable && glxExt->swapControl.glXSwapIntervalEXT) {
    unsigned value = 1;
    glxExt->swapControl.glXQueryDrawable(record_->display(), record_->drawable(),
                                         gl::glx::attr::SwapIntervalEXT, &value);
    return static_cast<int>(value);
  }
  if (glxExt->swapControl.glXGetSwapIntervalMESA)
    return glxExt->swapControl.glXGetSwapIntervalMESA();
  return 1;
}

bool RenderWindow::setSize(int selector, const Size& size) {
  // The window made inside, if the context draws into one, has to follow the surface's size.
  record_->resizeChild(size.first, size.second);
  return ConcreteRenderSurface::setSize(selector, size);
}

std::shared_ptr<PBuffer> RenderWindow::createPBuffer(
    const Size& size, bool largest, const gl::PixelFormatSpec& request,
    const std::optional<gl::PBufferTextureBinding>& binding, bool share) {
  // The pbuffer keeps a plain pointer to this window as its parent. Requests made on a pbuffer are
  // passed on to here, so the new one's parent is the window, not that pbuffer.
  auto pbuffer = std::make_shared<PBuffer>(this);
  if (!pbuffer->create(size, largest, request, binding, share)) return nullptr;
  return pbuffer;
}

}  // namespace surface
