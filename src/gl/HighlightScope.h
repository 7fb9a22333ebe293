#pragma once

// Highlight drawing of selected objects: a yellow wireframe drawn over the
// object (OutlineScope), or a yellow stipple either over the pixels the
// object covers (StippleScope marking) or in place of the object's own
// colours (StippleScope direct). HighlightScope picks one of them.

#include <array>
#include <memory>

#include "gl/GLStateScopes.h"

namespace gl {

class RenderSurface;

// Opaque yellow.
inline constexpr std::array<float, 4> highlightColor{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr float highlightLineWidth = 3.0f;
inline constexpr float highlightPointSize = 3.0f;

// 32 rows of 4 bytes, the form glPolygonStipple takes.
using StipplePattern = std::array<unsigned char, 128>;
// Rows alternate four bytes 0x55 and four bytes 0xAA, row 0 0x55: a
// checkerboard over half of the pixels.
const StipplePattern& overlayStipplePattern();
// Rows 0, 4, 8, … are 0x11, rows 2, 6, 10, … 0x44, odd rows 0: one pixel in
// eight.
const StipplePattern& directStipplePattern();

// Draws the following geometry as a yellow wireframe over what is drawn
// already: depth test GL_LEQUAL, polygons as lines, no lighting, the
// highlight colour, line width and point size. The current colour is not
// restored at the end: it stays the highlight colour.
class OutlineScope {
 public:
  OutlineScope();
  OutlineScope(const OutlineScope&) = delete;
  OutlineScope& operator=(const OutlineScope&) = delete;

 private:
  GLAttribScope attributes_;
};

// mark true: the following geometry writes stencil 1 to every pixel it
// draws; at the end those pixels are painted with the overlay stipple in the
// highlight colour over the whole surface (whatever the culling and front
// face), and the state before is restored, the current colour included (the
// stencil buffer keeps its 1s). mark false: the following geometry is
// itself drawn in the highlight colour through the direct stipple.
class StippleScope {
 public:
  StippleScope(RenderSurface* surface, bool mark);
  ~StippleScope();
  StippleScope(const StippleScope&) = delete;
  StippleScope& operator=(const StippleScope&) = delete;

  RenderSurface* surface() const { return surface_; }
  bool mark() const { return mark_; }

 private:
  RenderSurface* surface_;
  bool mark_;
  std::array<float, 4> savedColor_;
  GLAttribScope attributes_;
};

// Nothing when highlight is false; else a StippleScope when stipple is true,
// an OutlineScope otherwise.
class HighlightScope {
 public:
  HighlightScope(RenderSurface* surface, bool mark, bool highlight, bool stipple);
  // On the surface of the drawing.
  HighlightScope(const render::irenderable::RInfo& info, bool mark, bool highlight, bool stipple);
  ~HighlightScope();
  HighlightScope(const HighlightScope&) = delete;
  HighlightScope& operator=(const HighlightScope&) = delete;

  bool stippled() const { return stipple_ != nullptr; }
  bool outlined() const { return outline_ != nullptr; }

 private:
  std::unique_ptr<StippleScope> stipple_;
  std::unique_ptr<OutlineScope> outline_;
};

}  // namespace gl
