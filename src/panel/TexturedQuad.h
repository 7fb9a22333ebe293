#pragma once

// Drawing a texture as a screen-aligned quad in pixel space, with lighting
// (unless flag bit 0 is set), depth test, depth writes and clip planes off.
// The caller binds the texture and sets texturing and blending.

#include <cfloat>

namespace gl {
class RenderSurface;
}  // namespace gl

namespace panel {

struct QuadRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool operator==(const QuadRect&) const = default;
};

// The whole surface, for drawTextureToSurface.
inline constexpr QuadRect kWholeSurface{0.0, 0.0, DBL_MAX, DBL_MAX};

// The quad `quad` in the coordinates of the orthographic rectangle `ortho`,
// each corner with the matching corner of `tex` as texture coordinate.
void drawTexturedQuad(gl::RenderSurface* surface, const QuadRect& quad, const QuadRect& tex,
                      int flags, const QuadRect& ortho);
// In surface pixels (the orthographic rectangle is the whole surface);
// kWholeSurface covers it.
void drawTextureToSurface(gl::RenderSurface* surface, const QuadRect& quad, const QuadRect& tex,
                          int flags);
// Rectangles given by corners.
void drawTexturedQuadCorners(gl::RenderSurface* surface, float qx0, float qy0, float qx1, float qy1,
                             float tx0, float ty0, float tx1, float ty1, int flags, float ox0,
                             float oy0, float ox1, float oy1);

}  // namespace panel
