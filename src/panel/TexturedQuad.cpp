/*
 * Draws one textured rectangle in immediate mode under a 2D orthographic camera.
 * drawTextureToSurface and drawTexturedQuadCorners only convert their arguments; both end in
 * drawTexturedQuad, which saves GL state, turns off what could hide or clip the quad, and emits
 * the four corners between beginOverlay2D and endOverlay2D.
 */
#include "panel/TexturedQuad.h"

#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "panel/Overlay2D.h"

namespace panel {

void drawTexturedQuad(gl::RenderSurface* surface, const QuadRect& quad, const QuadRect& tex,
                      int flags, const QuadRect& ortho) {
  // The three bits cover what is changed below: the lighting, depth test and clip plane switches,
  // the depth mask, and the front face.
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT, 0);
  if (!(flags & 1)) glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  const int planes = surface ? surface->glInfo().maxClipPlanes : 0;
  for (int i = 0; i < planes; ++i) glDisable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
  Camera2D camera(ortho.x, ortho.y, ortho.width, ortho.height, -1.0, 1.0);
  Overlay2DScope overlay;
  beginOverlay2D(overlay, &camera, surface);
  glFrontFace(GL_CCW);
  glBegin(GL_QUADS);
  glTexCoord2d(tex.x, tex.y);
  glVertex3d(quad.x, quad.y, 0.0);
  glTexCoord2d(tex.x + tex.width, tex.y);
  glVertex3d(quad.x + quad.width, quad.y, 0.0);
  glTexCoord2d(tex.x + tex.width, tex.y + tex.height);
  glVertex3d(quad.x + quad.width, quad.y + quad.height, 0.0);
  glTexCoord2d(tex.x, tex.y + tex.height);
  glVertex3d(quad.x, quad.y + quad.height, 0.0);
  glEnd();
  endOverlay2D(overlay);
}

void drawTextureToSurface(gl::RenderSurface* surface, const QuadRect& quad, const QuadRect& tex,
                          int flags) {
  const auto [width, height] = surface ? surface->size(0) : gl::RenderSurface::Size{0, 0};
  const QuadRect ortho{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
  // kWholeSurface is matched by exact comparison of all four members. On an 800 x 600 surface it
  // becomes {0, 0, 800, 600}.
  drawTexturedQuad(surface, quad == kWholeSurface ? ortho : quad, tex, flags, ortho);
}

void drawTexturedQuadCorners(gl::RenderSurface* surface, float qx0, float qy0, float qx1, float qy1,
                             float tx0, float ty0, float tx1, float ty1, int flags, float ox0,
                             float oy0, float ox1, float oy1) {
  // Corners become origin and extent: x corners 10 and 30 give x 10, width 20.
  drawTexturedQuad(surface, {qx0, qy0, qx1 - qx0, qy1 - qy0}, {tx0, ty0, tx1 - tx0, ty1 - ty0},
                   flags, {ox0, oy0, ox1 - ox0, oy1 - oy0});
}

}  // namespace panel
