/*
 * Runs frames on a GL surface and manages the objects tied to its context. render records the
 * frame's rectangle, binds the root panel through setViewport and swaps if asked; setViewport
 * refuses to work without that rectangle. initContextObjects sets ready_ and releaseContextObjects
 * clears it, and both render and readDepth give up early while it is false.
 */
#include "surface/ConcreteRenderSurface.h"
#include "surface/detail/PixelFormatChoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl/GLErrors.h"
#include "gl/GLExtensions.h"
#include "gl/GLStateScopes.h"
#include "gl/IRenderComponent.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "gl/platform/GLXExtensions.h"
#include "gl/platform/Glx.h"
#include "surface/Framebuffer.h"

namespace surface {

namespace {

using surface::detail::formatBits;

}  // namespace

// A null context or one that is not GLX fails the cast and yields a default specification.
gl::PixelFormatSpec pixelFormatOf(const gl::RenderContext* context) {
  const auto* glx = dynamic_cast<const gl::glx::GlxContext*>(context);
  if (!glx) return {};
  const gl::glx::ConfigFormat f = glx->format();
  gl::PixelFormatSpec pixel;
  pixel.pixelType = gl::PixelFormatSpec::RGBA;
  // Clamped before the conversion, since a negative count would turn into a huge unsigned one.
  pixel.samples = static_cast<std::size_t>(std::max(f.samples, 0));
  // 1 stands for single-buffered, 2 for double-buffered and 3 for double-buffered stereo; stereo
  // without double buffering still gives 1. readDepth tests for the 1.
  pixel.buffers = f.doubleBuffer ? (f.stereo ? 3 : 2) : 1;
  pixel.redBits = formatBits(f.redBits);
  pixel.greenBits = formatBits(f.greenBits);
  pixel.blueBits = formatBits(f.blueBits);
  pixel.alphaBits = formatBits(f.alphaBits);
  pixel.accumRedBits = formatBits(f.accumRedBits);
  pixel.accumGreenBits = formatBits(f.accumGreenBits);
  pixel.accumBlueBits = formatBits(f.accumBlueBits);
  pixel.accumAlphaBits = formatBits(f.accumAlphaBits);
  pixel.accumBits =
      formatBits(f.accumRedBits + f.accumGreenBits + f.accumBlueBits + f.accumAlphaBits);
  pixel.depthBits = formatBits(f.depthBits);
  pixel.stencilBits = formatBits(f.stencilBits);
  return pixel;
}

ConcreteRenderSurface::ConcreteRenderSurface()
    : properties_(std::make_shared<gl::rendersurface::Properties>()),
      framebuffer_(std::make_shared<GLDefFramebuffer>(this)) {}

ConcreteRenderSurface::~ConcreteRenderSurface() = default;

bool ConcreteRenderSurface::render(const IntRect& rect) {
  if (!ready_) return false;
  if (!gl::RenderSurface::render(rect)) return false;
  // Covers the viewport, the scissor box and the scissor test, all of which setViewport changes.
  gl::GLAttribScope attributes(GL_VIEWPORT_BIT | GL_SCISSOR_BIT, 0);
  // Whatever happens while drawing, the frame leaves no render rectangle
  // and no stack entry of its own behind.
  struct FrameEnd {
    ConcreteRenderSurface& surface;
    std::size_t depth;
    // The loop has work to do when bind throws or leaves entries pushed; entries from before the
    // frame stay, because it stops at the recorded depth.
    ~FrameEnd() {
      surface.renderRect_.reset();
      RenderStack& stack = surface.renderStack();
      while (stack.size() > depth) stack.pop_back();
    }
  } frameEnd{*this, renderStack().size()};
  // Has to be set before setViewport, which returns false without it.
  renderRect_ = rect;
  const std::shared_ptr<gl::IRenderPanel> root = panel();
  if (root && setViewport(root->bounds(), {1.0, 1.0})) {
    renderStack().push_back(root);
    root->bind(this);
    renderStack().pop_back();
  }
  // Reached even when there is no root panel or its bounds miss the rectangle, so such a frame
  // still swaps and returns true.
  if (swapAfterRender()) swapBuffers();
  return true;
}

bool ConcreteRenderSurface::setViewport(const IntRect& rect,
                                        const std::pair<double, double>& scale) {
  if (!renderRect_) return false;
  const IntRect& r = *renderRect_;
  // In 64 bits: a right or top edge may lie beyond the 32-bit range.
  const std::int64_t left = std::max<std::int64_t>(rect.x, r.x);
  const std::int64_t bottom = std::max<std::int64_t>(rect.y, r.y);
  const std::int64_t right =
      std::min(std::int64_t{rect.x} + rect.width, std::int64_t{r.x} + r.width);
  const std::int64_t top =
      std::min(std::int64_t{rect.y} + rect.height, std::int64_t{r.y} + r.height);
  // Rectangles that only touch count as not meeting, and GL and viewport_ are then left unchanged.
  if (left >= right || bottom >= top) return false;
  // The narrowing loses nothing: the overlap starts at one of the 32-bit origins and is no larger
  // than either rectangle.
  const IntRect meet{static_cast<std::int32_t>(left), static_cast<std::int32_t>(bottom),
                     static_cast<std::int32_t>(right - left),
                     static_cast<std::int32_t>(top - bottom)};
  const IntRect scissor = gl::scaleRect(meet, scale);
  // The viewport takes the whole rectangle and only the scissor takes the overlap, so a partly
  // covered panel is cut off, not squeezed. Before scaling, a 100x50 panel at (10, 0) in a 60x60
  // frame at the origin gets a 50x50 scissor at (10, 0) and keeps its 100x50 viewport.
  viewport_ = gl::scaleRect(rect, scale);
  glEnable(GL_SCISSOR_TEST);
  glScissor(scissor.x, scissor.y, scissor.width, scissor.height);
  glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  return true;
}

float ConcreteRenderSurface::readDepth(unsigned x, unsigned y) {
  constexpr float kFar = 1.0f;
  if (!ready_) return kFar;
  // The size is clamped at zero before the conversion; a negative one would become a huge limit
  // and let every coordinate through.
  if (x >= static_cast<unsigned>(std::max(size_.first, 0)) ||
      y >= static_cast<unsigned>(std::max(size_.second, 0))) {
    return kFar;
  }
  gl::MakeCurrentScope scope(*this);
  if (!scope.made) return kFar;
  gl::GLAttribScope attributes(GL_PIXEL_MODE_BIT | GL_SCISSOR_BIT, 0);
  // Clears older errors, so the check after the read does not blame this call for them.
  gl::drainErrors();
  // A single-buffered format has no back buffer, and selecting one would raise a GL error and
  // force the far value.
  glReadBuffer(pixelFormat_.buffers == 1 ? GL_FRONT_LEFT : GL_BACK_LEFT);
  glDisable(GL_SCISSOR_TEST);
  // Starting from NaN exposes a read that reports no error yet writes nothing.
  float value = std::nanf("");
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
               &value);
  if (glGetError() != GL_NO_ERROR || std::isnan(value)) return kFar;
  return value;
}

void ConcreteRenderSurface::initContextObjects() {
  ready_ = true;
  glExtensions_ = std::make_shared<gl::GLExtensions>(*this);
  glxExtensions_ = std::make_shared<gl::GLXExtensions>(*this);
  pixelFormat_ = pixelFormatOf(renderContext());
  framebuffer_ = std::make_shared<GLDefFramebuffer>(this);
  updateGLInfo();
}

// Unbinding needs the context current and is skipped if that fails, while the rest still runs.
// Resources are released through the present group before the surface moves to a private one, and
// ready_ is cleared last because both steps test it.
void ConcreteRenderSurface::releaseContextObjects() {
  if (framebuffer_ && ready_) {
    gl::MakeCurrentScope scope(*this, gl::MakeCurrentScope::forRelease);
    if (scope.made) framebuffer_->unbindFrom(this);
  }
  if (ready_) {
    group()->releaseSurfaceResources(this);
    makePrivateGroup();
  }
  glExtensions_.reset();
  glxExtensions_.reset();
  ready_ = false;
}

}  // namespace surface
