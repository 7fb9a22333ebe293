/*
 * Draws pointer marks, a grid and origin axes with immediate-mode OpenGL. Each renderOpaque takes
 * the same path: early returns while a condition for drawing is missing, then a RenderStateScope,
 * the vertex target it gives, a GLAttribScope, and last the glBegin/glEnd blocks. CursorTool
 * replaces the frame's camera by its own pixel camera, while GridDisplay and OriginDisp keep the
 * frame's orthographic camera and let viewAxis choose the plane to draw in. The setters store
 * values for the next draw; those of GridDisplay and OriginDisp also announce them through
 * modified.
 */
#include "scene/Overlays.h"

#include "camera/OrthoCamera.h"
#include "core/util/Runtime.h"
#include "gl/GLInfo.h"
#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "render/IVBBindTarget.h"
#include "render/Material.h"
#include "shading/RenderStateScope.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace scene {

namespace {

using Vec3 = std::array<double, 3>;

// Unlit, alpha 1: how every overlay applies its render state.
constexpr uint8_t kFlagA = 1;
constexpr uint8_t kFlagB = 0;
constexpr float kOpacity = 1.0f;
constexpr bool kUnlit = true;

// One default material per overlay class, made on its first draw, a cache of
// the runtime (a material holds no GL object).
template <class Overlay>
const std::shared_ptr<render::Material>& overlayMaterial() {
  // A static inside a function template exists once per instantiation, so each overlay class gets
  // a material of its own. With constinit the service is initialized statically, leaving no
  // start-up order to depend on.
  static constinit runtime::Service<std::shared_ptr<render::Material>> material(
      runtime::Stage::Caches);
  return material.get(
      [] { return new std::shared_ptr<render::Material>(render::makeDefaultMaterial()); });
}

// The comparison is strict, so version 1.1.0 itself does not qualify, and neither does a missing
// surface.
bool pointSmoothAvailable(const gl::RenderSurface* surface) {
  return surface && surface->glInfo().glVersion > gl::GLVersion{1, 1, 0};
}

// The principal axis the view looks along (0 x, 1 y, 2 z), or -1.
int viewAxis(const camera::Camera& cam) {
  // The direction is normalized first, so that the tolerance below means the same for any length.
  // The negated test also turns away a NaN length.
  Vec3 d = cam.viewDirection(camera::ModelSpace);
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(l > 0) || !std::isfinite(l)) return -1;
  for (double& v : d) v /= l;
  // A component within 0.01 of ±1 means a view at most about 8 degrees off the axis (the cosine of
  // 8.1 degrees is 0.99). Only one component of a unit vector can be that large, so the order of
  // the three tests does not matter.
  constexpr double kTolerance = 0.01;
  if (std::fabs(std::fabs(d[2]) - 1) <= kTolerance) return 2;
  if (std::fabs(std::fabs(d[1]) - 1) <= kTolerance) return 1;
  if (std::fabs(std::fabs(d[0]) - 1) <= kTolerance) return 0;
  return -1;
}

}  // namespace

// --- CursorTool ---

CursorTool::CursorTool() : camera_(std::make_shared<camera::OrthoCamera>()) {}

CursorTool::~CursorTool() = default;

void CursorTool::setColors(const OverlayColor& marker, const OverlayColor& point,
                           const OverlayColor& crosshair) {
  markerColor_ = marker;
  pointColor_ = point;
  crosshairColor_ = crosshair;
}

void CursorTool::setFlags(bool crosshair, bool rubberBand) {
  crosshair_ = crosshair;
  rubberBand_ = rubberBand;
}

// Leaves the anchor where setAnchor put it, so during a drag the rubber band spans from there to
// the newest point.
void CursorTool::setDragState(double x, double y, bool dragging, int showPoint) {
  point_ = {x, y};
  dragging_ = dragging;
  showPoint_ = showPoint;
}

// Sorting each coordinate gives the same corner order whichever way the drag goes: anchor (10, 40)
// and point (30, 5) give (10, 5), (30, 5), (30, 40), (10, 40).
std::array<CursorTool::Point2, 4> CursorTool::rubberBandLoop() const {
  const double x0 = std::min(anchor_[0], point_[0]);
  const double x1 = std::max(anchor_[0], point_[0]);
  const double y0 = std::min(anchor_[1], point_[1]);
  const double y1 = std::max(anchor_[1], point_[1]);
  return {Point2{x0, y0}, Point2{x1, y0}, Point2{x1, y1}, Point2{x0, y1}};
}

bool CursorTool::renderOpaque(const render::irenderable::RInfo& info) {
  if (!isVisible() || !info.surface) return true;
  const IntRect v = info.surface->viewport(0);
  // A viewport without area has no pixels to draw in.
  if (!camera_->setPixelMode(v, -1.0, 1.0)) return true;
  // The camera is replaced in a copy, so the caller's info keeps its own. The scopes below end in
  // reverse order: GL attributes first, then the render state, then the camera frame.
  render::irenderable::RInfo copy = info;
  copy.camera = camera_;
  camera::Camera::FrameScope frame = camera_->begin(*info.surface);
  shading::RenderStateScope state(copy, overlayMaterial<CursorTool>(), kFlagA, kFlagB, kOpacity,
                                  kUnlit);
  render::IVBBindTarget* target = state.bound() ? state.bindTarget() : nullptr;
  if (!target) return true;
  // These groups cover what changes below: the depth test and stipple switches, the point size,
  // and the line width and pattern.
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT, 0);
  glDisable(GL_DEPTH_TEST);
  if (rubberBand_ && dragging_) {
    glEnable(GL_LINE_STIPPLE);
    // The pattern is read from its lowest bit, two bits on and two off, each repeated 3 times: 6
    // pixels drawn, 6 skipped.
    glLineStipple(3, 0x3333);
    target->color4fv(markerColor_.data());
    glBegin(GL_LINE_LOOP);
    for (const Point2& corner : rubberBandLoop()) target->vertex2dv(corner.data());
    glEnd();
    // Switched off again so that the crosshair and the marker come out solid.
    glDisable(GL_LINE_STIPPLE);
  }
  const double x = point_[0];
  const double y = point_[1];
  if (crosshair_) {
    target->color4fv(crosshairColor_.data());
    glLineWidth(1);
    glBegin(GL_LINES);
    // The lines run from 0 to the viewport's width and height, without its origin: positions here
    // count from the viewport's corner, and the stored point has to be given the same way.
    target->vertex2d(x, 0);
    target->vertex2d(x, v.height);
    target->vertex2d(0, y);
    target->vertex2d(v.width, y);
    glEnd();
  }
  target->color4fv(markerColor_.data());
  glBegin(GL_LINES);
  target->vertex2d(x, y - 4);
  target->vertex2d(x, y + 4);
  target->vertex2d(x - 4, y);
  target->vertex2d(x + 4, y);
  glEnd();
  // Any nonzero value shows the point. With the depth test off, later drawing covers earlier, so
  // it lies on top of the marker.
  if (showPoint_ != 0) {
    target->color4fv(pointColor_.data());
    glPointSize(5);
    glBegin(GL_POINTS);
    target->vertex2d(x, y);
    glEnd();
  }
  return true;
}

// --- GridDisplay ---

std::optional<double> GridDisplay::step(double spacing, double tenPixels) {
  // The negated comparisons reject NaN along with zero and negative values.
  if (!(spacing > 0) || !std::isfinite(spacing)) return std::nullopt;
  if (!(tenPixels > 0) || !std::isfinite(tenPixels)) return std::nullopt;
  if (tenPixels <= spacing) return spacing;
  // Rounding the exponent up keeps lines at least ten pixels apart and, once doubling starts, less
  // than twenty. Spacing 0.5 with tenPixels 3 has ratio 6, log2 about 2.58, rounded up to 3, so
  // the step is 0.5 × 8 = 4.
  const double s = spacing * std::exp2(std::ceil(std::log2(tenPixels / spacing)));
  if (!std::isfinite(s)) return std::nullopt;
  return s;
}

std::optional<GridDisplay::Lines> GridDisplay::lines(double min, double max, double step) {
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(min) || !std::isfinite(max)) {
    return std::nullopt;
  }
  // The first multiple at or above min. For -2.5 to 7 with step 2 this is -2, the last multiple is
  // 6, and the count is (6 + 2) / 2 + 1 = 5. A range between two multiples, such as 0.5 to 0.8
  // with step 1, gives count 0.
  const double first = std::ceil(min / step) * step;
  const double count = std::ceil((std::floor(max / step) * step - first) / step) + 1;
  // Checked while still a double, because converting a value too large for the integer type is
  // undefined.
  if (!std::isfinite(count) || count > static_cast<double>(kMaxLines)) return std::nullopt;
  return Lines{first, count > 0 ? static_cast<std::int64_t>(count) : 0};
}

void GridDisplay::setColors(const OverlayColor& line, const OverlayColor& point) {
  if (line == lineColor_ && point == pointColor_) return;
  lineColor_ = line;
  pointColor_ = point;
  modified(0);
}

void GridDisplay::setFlags(bool lines, bool points) {
  if (lines == lines_ && points == points_) return;
  lines_ = lines;
  points_ = points;
  modified(4);
}

// Stores any value, even zero or a negative one; step turns those away at draw time and no grid
// appears.
void GridDisplay::setSpacing(double spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  modified(1);
}

bool GridDisplay::renderOpaque(const render::irenderable::RInfo& info) {
  auto* cam = dynamic_cast<camera::OrthoCamera*>(info.camera.get());
  // A missing camera fails the cast as well and also returns false. The later early returns give
  // true: the frame was handled, with nothing to draw.
  if (!cam) return false;
  if (!lines_ || !points_) return true;
  const IntRect& viewport = cam->viewport();
  if (viewport.width <= 0 || viewport.height <= 0) return true;
  cam->validate();
  const themath::BoundingBox3<double> b = cam->getBounds();
  const std::optional<double> s = step(spacing_, cam->scaleAtDepth(10.0, 0.0, camera::ModelSpace));
  if (!s) return true;
  const int axis = viewAxis(*cam);
  if (axis < 0) return true;
  // The lines of the two axes across the view; the one along it is not
  // drawn (its extent is the view's depth).
  const Lines none{};
  // The axis along the view skips lines altogether, so a deep view cannot exceed kMaxLines there
  // and suppress the whole grid.
  const std::optional<Lines> xs = axis == 0 ? none : lines(b.minX, b.maxX, *s);
  const std::optional<Lines> ys = axis == 1 ? none : lines(b.minY, b.maxY, *s);
  const std::optional<Lines> zs = axis == 2 ? none : lines(b.minZ, b.maxZ, *s);
  if (!xs || !ys || !zs) return true;
  // The pair (u, w) is (x, y) for a view along z, (x, z) along y and (y, z) along x.
  const Lines& u = axis == 0 ? *ys : *xs;
  const Lines& w = axis == 2 ? *ys : *zs;
  // Each count is at most kMaxLines, so the product cannot overflow. 2000 by 2000 lines are just
  // allowed, 2001 by 2000 are not.
  if (u.count * w.count > kMaxCrossings) return true;
  // The middle of the bounds supplies the coordinate along the view, which puts the grid plane
  // halfway through the view's depth.
  const Vec3 c{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, (b.minZ + b.maxZ) / 2};

  shading::RenderStateScope state(info, overlayMaterial<GridDisplay>(), kFlagA, kFlagB, kOpacity,
                                  kUnlit);
  render::IVBBindTarget* target = state.bound() ? state.bindTarget() : nullptr;
  if (!target) return true;
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT | GL_POINT_BIT, 0);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  // Each value is computed from its index instead of by repeated adding, so rounding does not
  // build up and the points use exactly the values of the lines.
  auto value = [&](const Lines& l, std::int64_t k) {
    return l.first + static_cast<double>(k) * *s;
  };

  glLineWidth(1);
  target->color4fv(lineColor_.data());
  glBegin(GL_LINES);
  for (std::int64_t k = 0; k < u.count; ++k) {
    const double a = value(u, k);
    if (axis == 2) {
      target->vertex3d(a, b.minY, c[2]);
      target->vertex3d(a, b.maxY, c[2]);
    } else if (axis == 1) {
      target->vertex3d(a, c[1], b.minZ);
      target->vertex3d(a, c[1], b.maxZ);
    } else {
      target->vertex3d(c[0], a, b.minZ);
      target->vertex3d(c[0], a, b.maxZ);
    }
  }
  for (std::int64_t k = 0; k < w.count; ++k) {
    const double a = value(w, k);
    if (axis == 2) {
      target->vertex3d(b.minX, a, c[2]);
      target->vertex3d(b.maxX, a, c[2]);
    } else if (axis == 1) {
      target->vertex3d(b.minX, c[1], a);
      target->vertex3d(b.maxX, c[1], a);
    } else {
      target->vertex3d(c[0], b.minY, a);
      target->vertex3d(c[0], b.maxY, a);
    }
  }
  glEnd();

  // Smoothed points carry their edge coverage in alpha, which shows only with blending on.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const bool smooth = pointSmoothAvailable(info.surface);
  if (smooth) glEnable(GL_POINT_SMOOTH);
  target->color4fv(pointColor_.data());
  glPointSize(3);
  glBegin(GL_POINTS);
  // The two lists walked here are always those behind u and w, so the crossings limit checked
  // above bounds the number of points.
  if (axis == 2 || axis == 0) {
    for (std::int64_t j = 0; j < ys->count; ++j) {
      const double y = value(*ys, j);
      if (axis == 2) {
        for (std::int64_t k = 0; k < xs->count; ++k) target->vertex3d(value(*xs, k), y, c[2]);
      } else {
        for (std::int64_t k = 0; k < zs->count; ++k) target->vertex3d(c[0], y, value(*zs, k));
      }
    }
  } else {
    for (std::int64_t j = 0; j < xs->count; ++j) {
      const double x = value(*xs, j);
      for (std::int64_t k = 0; k < zs->count; ++k) target->vertex3d(x, c[1], value(*zs, k));
    }
  }
  glEnd();
  if (smooth) glDisable(GL_POINT_SMOOTH);
  return true;
}

// --- OriginDisp ---

OriginDisp::OriginDisp() : matrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

// Announces the change even when the matrix is the same, unlike the setters of GridDisplay.
void OriginDisp::setMatrix(const Matrix& matrix) {
  matrix_ = matrix;
  modified(0);
}

void OriginDisp::setColor(const OverlayColor& color) {
  color_ = color;
  modified(0);
}

bool OriginDisp::renderOpaque(const render::irenderable::RInfo& info) {
  auto* cam = dynamic_cast<camera::OrthoCamera*>(info.camera.get());
  if (!isVisible() || !cam) return true;
  cam->validate();
  const themath::BoundingBox3<double> b = cam->getBounds();
  const Vec3 c{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, (b.minZ + b.maxZ) / 2};
  const int axis = viewAxis(*cam);
  if (axis < 0) return true;
  shading::RenderStateScope state(info, overlayMaterial<OriginDisp>(), kFlagA, kFlagB, kOpacity,
                                  kUnlit);
  render::IVBBindTarget* target = state.bound() ? state.bindTarget() : nullptr;
  if (!target) return true;
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT,
                               0);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(1);
  target->color4fv(color_.data());
  // M applied to a homogeneous column vector.
  auto apply = [&](const std::array<double, 4>& v) {
    std::array<double, 4> r{};
    // Row i is entries 4i to 4i + 3, so a translation sits in entries 3, 7 and 11 and acts only
    // through w: points (w 1) move, directions (w 0) do not.
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) r[i] += matrix_[4 * i + j] * v[j];
    }
    return r;
  };
  // The line through p along ±u: from M·p to the points at infinity.
  auto axisLine = [&](const Vec3& p, const Vec3& u) {
    const std::array<double, 4> mp = apply({p[0], p[1], p[2], 1});
    // A matrix that sends the point to infinity leaves no line to draw.
    if (mp[3] == 0 || !std::isfinite(mp[3])) return;
    const Vec3 point{mp[0] / mp[3], mp[1] / mp[3], mp[2] / mp[3]};
    const std::array<double, 4> forward = apply({u[0], u[1], u[2], 0});
    // Two segments from the finite point are needed. One segment from forward to backward would
    // pass through (0, 0, 0, 0) halfway, as the two are opposite, and never meet the point.
    const std::array<double, 4> backward = apply({-u[0], -u[1], -u[2], 0});
    target->vertex3dv(point.data());
    target->vertex4dv(forward.data());
    target->vertex3dv(point.data());
    target->vertex4dv(backward.data());
  };
  glBegin(GL_LINES);
  // Each line passes through zero in the view's plane but is moved along the view to the middle of
  // the bounds; the matrix is applied after that.
  if (axis == 2) {
    axisLine({0, 0, c[2]}, {1, 0, 0});
    axisLine({0, 0, c[2]}, {0, 1, 0});
  } else if (axis == 1) {
    axisLine({0, c[1], 0}, {1, 0, 0});
    axisLine({0, c[1], 0}, {0, 0, 1});
  } else {
    axisLine({c[0], 0, 0}, {0, 1, 0});
    axisLine({c[0], 0, 0}, {0, 0, 1});
  }
  glEnd();
  return true;
}

}  // namespace scene
