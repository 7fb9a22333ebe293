/*
 * Builds the table of GLX entry points for one surface. load() clears the table, holds the owner's
 * context current while it works, reads the extension string and the GLX version, then fills each
 * row by pairing an advertised name or version with pointers resolved through fetch(). An early
 * return leaves all rows unavailable. isListed() answers from the string that the same load
 * stored.
 */
#include "gl/platform/GLXExtensions.h"

#include "gl/ExtensionList.h"
#include "gl/MakeCurrentScope.h"
#include "gl/RenderSurface.h"

#include <type_traits>

#include <GL/glx.h>

namespace gl {

// The header spells these signatures with its own glx types; a mismatch stops the build here
// instead of letting a call go through the wrong function type.
static_assert(
    std::is_same_v<GLXExtensions::CreateContextAttribsFn, PFNGLXCREATECONTEXTATTRIBSARBPROC>);
static_assert(std::is_same_v<GLXExtensions::SwapIntervalEXTFn, PFNGLXSWAPINTERVALEXTPROC>);
static_assert(std::is_same_v<GLXExtensions::CreatePbufferFn, PFNGLXCREATEPBUFFERPROC>);
static_assert(std::is_same_v<GLXExtensions::DestroyPbufferFn, PFNGLXDESTROYPBUFFERPROC>);
static_assert(std::is_same_v<GLXExtensions::QueryDrawableFn, PFNGLXQUERYDRAWABLEPROC>);
static_assert(std::is_same_v<GLXExtensions::ChooseFBConfigFn, PFNGLXCHOOSEFBCONFIGPROC>);
static_assert(std::is_same_v<GLXExtensions::GetFBConfigAttribFn, PFNGLXGETFBCONFIGATTRIBPROC>);

namespace {

// Stores the entry point (null included) and tells whether it resolved.
template <class Fn>
bool fetch(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(glx::resolveProc(name));
  return slot != nullptr;
}

}  // namespace

GLXExtensions::GLXExtensions(RenderSurface& owner) : owner_(&owner) {
  load();
}

void GLXExtensions::reset() {
  createContext = {};
  createContextProfile = {};
  swapControl = {};
  pbuffer = {};
  pixelFormat = {};
  renderTexture = {};
  extensionString_.clear();
  glxMajor_ = 0;
  glxMinor_ = 0;
}

bool GLXExtensions::isListed(const char* name) const {
  return isExtensionListed(extensionString_, name);
}

void GLXExtensions::load() {
  reset();
  MakeCurrentScope scope(*owner_);
  if (!scope.made) return;
  auto queryExtensions = reinterpret_cast<decltype(&::glXQueryExtensionsString)>(
      glx::resolveProc("glXQueryExtensionsString"));
  if (!queryExtensions) return;
  auto* context = dynamic_cast<glx::GlxContext*>(owner_->renderContext());
  if (!context) return;
  const char* text = queryExtensions(context->display(), context->screen());
  // A null string counts as empty: the extension rows stay off, while the GLX 1.3 rows below can
  // still fill.
  extensionString_ = text ? text : "";
  if (!glXQueryVersion(context->display(), &glxMajor_, &glxMinor_)) {
    glxMajor_ = 0;
    glxMinor_ = 0;
  }
  // So 1.4 and 2.0 pass and 1.2 does not; the 0.0 of a failed query also turns these rows off.
  const bool glx13 = glxMajor_ > 1 || (glxMajor_ == 1 && glxMinor_ >= 3);

  if (isListed("GLX_ARB_create_context")) {
    createContext.available =
        fetch(createContext.glXCreateContextAttribsARB, "glXCreateContextAttribsARB");
  }
  createContextProfile.available = isListed("GLX_ARB_create_context_profile");

  bool swapEXT = false;
  if (isListed("GLX_EXT_swap_control")) {
    swapEXT = fetch(swapControl.glXSwapIntervalEXT, "glXSwapIntervalEXT");
    // fetch stands left of && so that it runs, and stores its pointer, even when the one before
    // did not resolve.
    swapEXT = fetch(swapControl.glXQueryDrawable, "glXQueryDrawable") && swapEXT;
  }
  bool swapMESA = false;
  if (isListed("GLX_MESA_swap_control")) {
    swapMESA = fetch(swapControl.glXSwapIntervalMESA, "glXSwapIntervalMESA");
    swapMESA = fetch(swapControl.glXGetSwapIntervalMESA, "glXGetSwapIntervalMESA") && swapMESA;
  }
  // One kind is enough, so the other kind's pointers may be null in an available row.
  swapControl.available = swapEXT || swapMESA;

  if (glx13) {
    bool all = fetch(pbuffer.glXCreatePbuffer, "glXCreatePbuffer");
    all = fetch(pbuffer.glXDestroyPbuffer, "glXDestroyPbuffer") && all;
    all = fetch(pbuffer.glXQueryDrawable, "glXQueryDrawable") && all;
    pbuffer.available = all;

    // The result starts afresh here: a missing pbuffer function does not make the configuration
    // row unavailable.
    all = fetch(pixelFormat.glXChooseFBConfig, "glXChooseFBConfig");
    all = fetch(pixelFormat.glXGetFBConfigAttrib, "glXGetFBConfigAttrib") && all;
    pixelFormat.available = all;
  }
  // GLX cannot bind a pbuffer as a texture: renderTexture stays unavailable.
}

}  // namespace gl
