/*
 * Fills a rectangle before a scene is drawn into it, either by clearing buffers or by painting
 * quads. The setters store a value and notify, and bind turns the stored values into GL calls.
 * Both classes draw their quads inside a 2D overlay and an attribute scope, so the state saved
 * there comes back afterwards.
 */
#include "scene/Backgrounds.h"

#include "gl/GLStateScopes.h"
#include "panel/Overlay2D.h"

#include <GL/gl.h>

namespace scene {

void ClearableBackground::setClearColor(bool on) {
  clearColor_ = on;
  modified(0);
}

void ClearableBackground::setClearDepth(bool on) {
  clearDepth_ = on;
  modified(0);
}

void ClearableBackground::setClearStencil(bool on) {
  clearStencil_ = on;
  modified(0);
}

void ClearableBackground::setColor(const Rgba& color) {
  color_ = color;
  modified(0);
}

void ClearableBackground::setDepth(double depth) {
  depth_ = depth;
  modified(0);
}

void ClearableBackground::setStencil(int stencil) {
  stencil_ = stencil;
  modified(0);
}

// Answers false, with nothing cleared, when the base bind fails.
bool ClearableBackground::bind(gl::RenderSurface* surface) {
  if (!gl::IBindable::bind(surface)) return false;
  const float alpha = color_[3];
  // The wanted buffers are gathered first so that one glClear handles them all.
  GLbitfield mask = 0;
  if (clearColor_ && alpha >= 1.0f) {
    glClearColor(color_[0], color_[1], color_[2], alpha);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (clearDepth_) {
    glClearDepth(depth_);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (clearStencil_) {
    glClearStencil(stencil_);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask != 0) glClear(mask);
  // Runs after the clear, which left the colour buffer alone for such an alpha. At alpha 0.5 each
  // pixel becomes half this colour and half what was there.
  if (clearColor_ && alpha > 0.0f && alpha < 1.0f) {
    gl::GLAttribScope attributes(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT, 0);
    // The quad covers the viewport whatever the matrices in force, and is
    // neither lit, textured nor hidden by the depth buffer.
    panel::Camera2D ndc(-1.0, -1.0, 2.0, 2.0, -1.0, 1.0);
    panel::Overlay2DScope overlay;
    panel::beginOverlay2D(overlay, &ndc, surface);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(color_.data());
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    panel::endOverlay2D(overlay);
  }
  return true;
}

void GradientBG::setColors(const Rgba& first, const Rgba& second) {
  first_ = first;
  second_ = second;
  modified(0);
}

void GradientBG::setDirection(int direction) {
  direction_ = direction;
  modified(0);
}

void GradientBG::setMode(int style) {
  style_ = style;
  modified(0);
}

namespace {

// Borrows its colour by pointer, so the colour must outlive the quad call.
struct Corner {
  const Rgba* color;
  float x;
  float y;
};

// The corners must go around the outline. All callers list them counterclockwise, matching the
// glFrontFace set in bind, so back-face culling would not drop them.
void quad(const Corner (&corners)[4]) {
  glBegin(GL_QUADS);
  for (const Corner& c : corners) {
    glColor4fv(c.color->data());
    glVertex2f(c.x, c.y);
  }
  glEnd();
}

}  // namespace

bool GradientBG::bind(gl::RenderSurface* surface) {
  gl::IBindable::bind(surface);
  // Alpha is compared too: colours that differ only in alpha take the gradient path, while an
  // equal pair overwrites the pixels without blending.
  if (first_ == second_) {
    glClearColor(first_[0], first_[1], first_[2], first_[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT, 0);
  glDisable(GL_LIGHTING);
  if (first_[3] < 1.0f || second_[3] < 1.0f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  panel::Camera2D unitSquare(0.0, 0.0, 1.0, 1.0, -1.0, 1.0);
  panel::Overlay2DScope overlay;
  panel::beginOverlay2D(overlay, &unitSquare, surface);
  glFrontFace(GL_CCW);
  const Rgba* a = &first_;
  const Rgba* b = &second_;
  if (style_ == kLinear) {
    if (direction_ == kHorizontal) {
      quad({{a, 0, 1}, {a, 0, 0}, {b, 1, 0}, {b, 1, 1}});
    } else if (direction_ == kVertical) {
      quad({{a, 0, 0}, {a, 1, 0}, {b, 1, 1}, {b, 0, 1}});
    }
  } else if (style_ == kMirrored) {
    if (direction_ == kHorizontal) {
      // GL blends only between corners, so the turn at the middle needs two quads that share the
      // line at 0.5. At x = 0.25 the two colours are mixed equally.
      quad({{a, 0, 1}, {a, 0, 0}, {b, 0.5f, 0}, {b, 0.5f, 1}});
      quad({{a, 1, 0}, {a, 1, 1}, {b, 0.5f, 1}, {b, 0.5f, 0}});
    } else if (direction_ == kVertical) {
      quad({{a, 0, 0}, {a, 1, 0}, {b, 1, 0.5f}, {b, 0, 0.5f}});
      quad({{a, 1, 1}, {a, 0, 1}, {b, 0, 0.5f}, {b, 1, 0.5f}});
    }
  }
  panel::endOverlay2D(overlay);
  return true;
}

}  // namespace scene
