#pragma once

// The context record of a window or pbuffer surface: the surface it belongs
// to, the X window it draws into (none for a pbuffer), the configuration
// chosen for it and the GL context made on it, with the last X error met
// while making them. A surface owns one record and replaces it as a whole
// when it makes a new context.

#include <string>

#include "gl/RenderSurface.h"
#include "gl/platform/Glx.h"

namespace gl {
class GLXExtensions;
}  // namespace gl

namespace surface {

class ConcreteRenderSurface;

class GLRenderContext : public gl::glx::GlxContext {
 public:
  // An empty record of `owner` for the X window `window` (0 for a pbuffer):
  // no configuration, drawable or context yet.
  explicit GLRenderContext(ConcreteRenderSurface* owner, gl::glx::Drawable window = 0);
  ~GLRenderContext() override;

  ConcreteRenderSurface* owner() const { return owner_; }
  // The X window given for the surface; 0 for a pbuffer.
  gl::glx::Drawable targetWindow() const { return window_; }
  // The configuration id when it was chosen by its attributes (the path
  // that serves samples and other pixel types), else 0.
  int arbFormatIndex() const { return arbFormatIndex_; }
  void setArbFormatIndex(int index) { arbFormatIndex_ = index; }
  bool hasContext() const { return context() != nullptr; }

  // The actual pixel format of the record's configuration; the samples are
  // those GL reports with the owner current. Not a debug context, whatever
  // was asked.
  gl::PixelFormatSpec describePixelFormat() const;

  // Xlib's text of the last X error the record met; empty when none.
  const std::string& lastErrorText() const { return lastError_.text; }
  int lastErrorCode() const { return lastError_.code; }

  // The steps of making the record, for the surfaces of this folder.
  using GlxContext::Attach;
  using GlxContext::attachPbuffer;
  using GlxContext::attachWindow;
  using GlxContext::drawableSize;
  using GlxContext::newContext;
  using GlxContext::resizeChild;
  using GlxContext::setConfig;
  using GlxContext::setContext;
  // Destroys the record's context; false when the server reported an error
  // (the handle is gone either way).
  bool deleteContext();
  gl::glx::XError* lastError() { return &lastError_; }

 private:
  ConcreteRenderSurface* owner_;
  gl::glx::Drawable window_;
  int arbFormatIndex_ = 0;
  gl::glx::XError lastError_;
};

// The configuration, chosen by its attributes, that serves the request for
// the record's display: GLX_FBCONFIG_ID, or 0 when the table has no
// framebuffer configurations or none serves. `extra` holds `extraCount`
// more ints of attribute and value pairs; an odd last int has no value and
// is left out. The table's surface is current during the call.
int chooseARBPixelFormat(const GLRenderContext& record, const gl::GLXExtensions* table,
                         const gl::PixelFormatSpec& request, const int* extra, int extraCount);

}  // namespace surface
