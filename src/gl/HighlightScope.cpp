/*
 * Draws highlights by changing fixed-function GL state for the lifetime of a scope object. The
 * constructors save attributes and set the highlight state, the caller then draws the object, and
 * destruction restores the attributes. A marking StippleScope does its visible work at the end:
 * the caller's geometry only tags the stencil buffer, and the destructor paints the tagged pixels
 * with one viewport quad. The GL context must therefore still be current when a scope ends.
 */
#include "gl/HighlightScope.h"

#include "render/RenderInfo.h"

namespace gl {

namespace {

StipplePattern makeOverlayPattern() {
  StipplePattern pattern{};
  for (std::size_t row = 0; row < 32; ++row) {
    // 0x55 is 01010101 and 0xAA is 10101010, so odd rows are shifted by one pixel.
    for (std::size_t byte = 0; byte < 4; ++byte) pattern[row * 4 + byte] = row % 2 ? 0xAA : 0x55;
  }
  return pattern;
}

StipplePattern makeDirectPattern() {
  StipplePattern pattern{};
  // Skipped odd rows keep the zeros of the initialiser. Each even row sets 2 bits in each of 4
  // bytes, so 16 rows give 128 of 1024 pixels.
  for (std::size_t row = 0; row < 32; row += 2) {
    for (std::size_t byte = 0; byte < 4; ++byte) pattern[row * 4 + byte] = row % 4 ? 0x44 : 0x11;
  }
  return pattern;
}

// One quad over the whole viewport, with texture coordinates (0, 0) to
// (1, 1), drawn with depth testing, depth writes, culling and the user clip
// planes off, filled and counter-clockwise front-facing whatever the
// caller's winding; matrices, enables, polygon state and the depth mask are
// as before afterwards.
void drawViewportQuad() {
  // GL_TRANSFORM_BIT saves the matrix mode, which the final pop needs to restore because the code
  // below ends in GL_PROJECTION.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDepthMask(GL_FALSE);
  GLint clipPlanes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &clipPlanes);
  for (GLint i = 0; i < clipPlanes; ++i) glDisable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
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
  // The modelview matrix is still current here, so it is popped before switching to the projection
  // stack.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace

const StipplePattern& overlayStipplePattern() {
  static const StipplePattern pattern = makeOverlayPattern();
  return pattern;
}

const StipplePattern& directStipplePattern() {
  static const StipplePattern pattern = makeDirectPattern();
  return pattern;
}

OutlineScope::OutlineScope()
    : attributes_(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT,
                  0) {
  // Lines at the same depth as the surface already drawn must pass, which GL_LESS would reject.
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glDisable(GL_LIGHTING);
  glColor4fv(highlightColor.data());
  glLineWidth(highlightLineWidth);
  glPointSize(highlightPointSize);
}

StippleScope::StippleScope(RenderSurface* surface, bool mark)
    : surface_(surface),
      mark_(mark),
      savedColor_([] {
        std::array<float, 4> color{};
        glGetFloatv(GL_CURRENT_COLOR, color.data());
        return color;
      }()),
      attributes_(
          mark ? GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_POLYGON_STIPPLE_BIT | GL_CURRENT_BIT
               : GL_ENABLE_BIT | GL_POLYGON_STIPPLE_BIT | GL_CURRENT_BIT,
          0) {
  if (mark) {
    glClearStencil(0);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFF);
    // Fragments that fail the depth test keep their 0, so hidden parts of the object are not
    // marked.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glEnable(GL_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
  } else {
    glDisable(GL_LIGHTING);
    glColor4fv(highlightColor.data());
    glEnable(GL_POLYGON_STIPPLE);
    glPolygonStipple(directStipplePattern().data());
  }
}

StippleScope::~StippleScope() {
  if (mark_) {
    glDisable(GL_LIGHTING);
    glColor4fv(highlightColor.data());
    glEnable(GL_POLYGON_STIPPLE);
    glPolygonStipple(overlayStipplePattern().data());
    glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFF);
    // The quad only reads the marks; keeping them leaves the 1s in place.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawViewportQuad();
  }
  // Some drivers lose the colour the pop restores when lighting comes back
  // on in the same pop; set it again after the pop.
  attributes_.reset(0, 0);
  glColor4fv(savedColor_.data());
}

// mark matters only together with stipple; an outline ignores it.
HighlightScope::HighlightScope(RenderSurface* surface, bool mark, bool highlight, bool stipple) {
  if (!highlight) return;
  if (stipple) {
    stipple_ = std::make_unique<StippleScope>(surface, mark);
  } else {
    outline_ = std::make_unique<OutlineScope>();
  }
}

HighlightScope::HighlightScope(const render::irenderable::RInfo& info, bool mark, bool highlight,
                               bool stipple)
    : HighlightScope(info.surface, mark, highlight, stipple) {}

HighlightScope::~HighlightScope() {
  // At most one of the two is set, so the order of the resets does not matter.
  outline_.reset();
  stipple_.reset();
}

}  // namespace gl
