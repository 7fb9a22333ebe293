#pragma once

// Interaction aids drawn over a view in the opaque pass: the pointer marker
// with its crosshair, rubber band and highlight point (CursorTool, in window
// pixels), the snapping grid of a view along a principal axis (GridDisplay)
// and the two axis lines through the origin in such a view (OriginDisp).
// Each draws unlit with a default material of its class through the bound
// material program's vertex target, and draws nothing when no program can
// be bound.

#include "gl/IRenderable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace camera {
class OrthoCamera;
}  // namespace camera

namespace scene {

using OverlayColor = std::array<float, 4>;

class CursorTool : public gl::IRenderable {
 public:
  using Point2 = std::array<double, 2>;

  CursorTool();
  ~CursorTool() override;

  // None of these notify.
  void setColors(const OverlayColor& marker, const OverlayColor& point,
                 const OverlayColor& crosshair);
  void setFlags(bool crosshair, bool rubberBand);
  void setAnchor(double x, double y) { anchor_ = {x, y}; }
  void setDragState(double x, double y, bool dragging, int showPoint);

  // The rubber band's corners in drawing order: (min x, min y), (max x,
  // min y), (max x, max y), (min x, max y) of the rectangle spanned by the
  // anchor and the point.
  std::array<Point2, 4> rubberBandLoop() const;
  const Point2& point() const { return point_; }
  const Point2& anchor() const { return anchor_; }

  // Draws in the window pixels of the surface's viewport, depth test off:
  // the dotted rubber band while dragging with it on, the crosshair across
  // the view, the ±4-pixel marker at the point, and the highlight point.
  bool renderOpaque(const render::irenderable::RInfo& info) override;

 private:
  Point2 anchor_{0, 0};
  Point2 point_{0, 0};
  int showPoint_ = 0;
  OverlayColor crosshairColor_{0, 0, 0, 1};
  OverlayColor markerColor_{0, 0, 0, 1};
  OverlayColor pointColor_{0, 0, 0, 1};
  bool crosshair_ = false;
  bool rubberBand_ = false;
  bool dragging_ = false;
  std::shared_ptr<camera::OrthoCamera> camera_;
};

class GridDisplay : public gl::IRenderable {
 public:
  // The grid's lines along one axis: the first value and the count.
  struct Lines {
    double first = 0;
    std::int64_t count = 0;
  };
  // At most this many lines along an axis and crossings are drawn; a view
  // that would need more (a degenerate camera) draws no grid. Ten pixels
  // apart, a view of 100000 pixels across needs 10000 lines.
  static constexpr std::int64_t kMaxLines = 10000;
  static constexpr std::int64_t kMaxCrossings = 4000000;

  // The step of the grid: the spacing, doubled until it spans `tenPixels`
  // (the model length of ten window pixels): spacing × 2^⌈log2(tenPixels /
  // spacing)⌉ when tenPixels exceeds the spacing. Empty for a spacing or a
  // length that is not finite and positive, and for a step that overflows.
  static std::optional<double> step(double spacing, double tenPixels);
  // The multiples of the step from min to max; empty when they are more
  // than kMaxLines or not finite.
  static std::optional<Lines> lines(double min, double max, double step);

  // Notify with code 0 when a colour changes.
  void setColors(const OverlayColor& line, const OverlayColor& point);
  // Notify with code 4 when a flag changes.
  void setFlags(bool lines, bool points);
  // Notifies with code 1 when it changes.
  void setSpacing(double spacing);
  double spacing() const { return spacing_; }

  // False unless the frame's camera is orthographic. Draws only with both
  // flags set, a positive finite spacing, a viewport with area, and a view
  // along x, y or z (within 0.01 of the axis): the lines of the step over
  // the view's bounds in the plane through the view's middle, and points
  // at their crossings.
  bool renderOpaque(const render::irenderable::RInfo& info) override;

 private:
  OverlayColor lineColor_{0, 0, 0, 0};
  OverlayColor pointColor_{0, 0, 0, 0};
  bool lines_ = false;
  bool points_ = false;
  double spacing_ = 0;
};

class OriginDisp : public gl::IRenderable {
 public:
  using Matrix = std::array<double, 16>;

  OriginDisp();

  // Row-major, applied to column vectors; notifies with code 0.
  void setMatrix(const Matrix& matrix);
  const Matrix& matrix() const { return matrix_; }
  void setColor(const OverlayColor& color);
  const OverlayColor& color() const { return color_; }

  // With an orthographic camera looking along x, y or z: the two axis
  // lines of the view's plane through the transformed origin, each reaching
  // infinity both ways (so they cross the whole view). True.
  bool renderOpaque(const render::irenderable::RInfo& info) override;

 private:
  Matrix matrix_;
  OverlayColor color_{1, 1, 1, 1};
};

}  // namespace scene
