/*
 * Projects in parallel from a view height or width, the aspect ratio, zoom and pan. update turns
 * these into box_, the eye-space view box, which projectionMatrix and the scale methods then read
 * without validating, so they depend on an up-to-date camera. The setters and fits assign their
 * state first and announce it once at the end, so a listener does not see a half-changed view.
 */
#include "camera/OrthoCamera.h"

#include "gl/RenderSurface.h"

#include "camera/detail/VecOps.h"

#include <algorithm>
#include <cmath>

namespace camera {

using detail::cross;
using detail::dot;
using detail::finite;
using detail::normalize;

namespace {

using Matrix = Camera::Matrix;
using Vec3 = Camera::Vec3;
using Vec4 = Camera::Vec4;

}  // namespace

// Row-major: x from l to r goes to -1 to 1, and eye z from -n to -f goes to -1 to 1. With l = 0
// and r = 4, x = 4 gives 2 / 4 * 4 - 1 = 1, and the inverse gives 2 * 1 + 2 = 4 back. The forward
// matrix needs a non-zero extent on each axis.
void orthoProjection(const OrthoCamera::ViewBox& b, bool inverse, Matrix& out) {
  const double l = b[0], r = b[1], bo = b[2], t = b[3], n = b[4], f = b[5];
  if (inverse) {
    out = {(r - l) / 2,  0, 0, (r + l) / 2, 0, (t - bo) / 2, 0, (t + bo) / 2, 0, 0, -(f - n) / 2,
           -(f + n) / 2, 0, 0, 0,           1};
  } else {
    out = {2 / (r - l),
           0,
           0,
           -(r + l) / (r - l),
           0,
           2 / (t - bo),
           0,
           -(t + bo) / (t - bo),
           0,
           0,
           -2 / (f - n),
           -(f + n) / (f - n),
           0,
           0,
           0,
           1};
  }
}

void OrthoCamera::setViewHeight(double value, bool isHeight) {
  viewHeight_ = value;
  isHeight_ = isHeight;
  modified(kChanged);
}

bool OrthoCamera::setPixelMode(const IntRect& v, double nearDistance, double farDistance) {
  if (!assignViewport(v)) return false;
  viewHeight_ = v.height;
  isHeight_ = true;
  // With an 800 by 600 viewport at the origin and planes at 0 and 10, the eye is at (400, 300, 5).
  // The view height of 600 then covers y from 0 to 600, and z is visible from -5 to 5.
  const Vec3 eye{v.x + v.width / 2.0, v.y + v.height / 2.0, (nearDistance + farDistance) / 2};
  assignFrame(eye, {eye[0], eye[1], eye[2] - 1}, {0, 1, 0});
  assignClipPlanes(nearDistance, farDistance);
  assignZoomPan(1, {0, 0});
  modified(kChanged);
  return true;
}

bool OrthoCamera::setPixelModeForSurface(const gl::RenderSurface& surface, double nearDistance,
                                         double farDistance) {
  return setPixelMode(surface.viewport(0), nearDistance, farDistance);
}

void OrthoCamera::update() const {
  const double halfH = (isHeight_ ? viewHeight_ : viewHeight_ / aspect()) / 2;
  const double halfW = aspect() * halfH;
  const double z = zoom();
  const ViewBox kept = box_;
  // Pan counts in half extents of the unzoomed view, and zoom shrinks the box about the panned
  // centre: half width 4, pan 0.5 and zoom 2 give x from 0 to 4.
  box_ = {halfW * (pan()[0] - 1 / z),
          halfW * (pan()[0] + 1 / z),
          halfH * (pan()[1] - 1 / z),
          halfH * (pan()[1] + 1 / z),
          nearDistance(),
          farDistance()};
  Camera::update();
  // When the base class reports that it kept its last update, the former box comes back too, so
  // box_ goes on matching the matrices in use.
  if (lastUpdateKept()) box_ = kept;
}

void OrthoCamera::projectionMatrix(bool inverse, Matrix& out) const {
  orthoProjection(box_, inverse, out);
}

std::shared_ptr<Camera> OrthoCamera::clone() const {
  auto copy = std::make_shared<OrthoCamera>();
  copy->copyFrom(*this);
  return copy;
}

// False means the other camera is of another kind and nothing was copied. True means the kind
// matched, even if no value differed.
bool OrthoCamera::copyFrom(const Camera& other) {
  const auto* ortho = dynamic_cast<const OrthoCamera*>(&other);
  if (!ortho) return false;
  bool changed = viewHeight_ != ortho->viewHeight_ || isHeight_ != ortho->isHeight_;
  viewHeight_ = ortho->viewHeight_;
  isHeight_ = ortho->isHeight_;
  // The call stands left of the || so that the base state is copied even when the view height
  // already differs.
  changed = copyCameraState(other) || changed;
  if (changed) modified(kChanged);
  return true;
}

// The near distance may come out negative, which a parallel projection can take: a box around the
// eye is not cut. Distances 10 to 20 with margin 0.1 give planes at 9 and 21.
void OrthoCamera::fitClipRange(const Box& box, double margin) {
  if (!box.isValid()) {
    setClipPlanes(0, 10);
    return;
  }
  const Vec2 range = depthRangeValidated(box);
  const double a = range[0], b = range[1];
  if (a == b) {
    setClipPlanes(a - 5, b + 5);
  } else {
    setClipPlanes(a - (b - a) * margin, b + (b - a) * margin);
  }
}

// NDC units per world unit, times the point's w. It does not depend on depth: a box 4 wide gives
// 0.5 everywhere for w = 1.
double OrthoCamera::horizontalScale(const Vec4& p) const {
  return 2 / (box_[1] - box_[0]) * p[3];
}

double OrthoCamera::verticalScale(const Vec4& p) const {
  return 2 / (box_[3] - box_[2]) * p[3];
}

Camera::Vec3 OrthoCamera::rayDirection(CameraSpace space, const Vec3& /*point*/) const {
  return viewDirection(space);
}

// The signed distance along the view direction, negative for a point behind the eye.
double OrthoCamera::depthOf(CameraSpace space, const Vec3& p) const {
  const Vec3 d = normalize(viewDirection(space));
  const Vec3 e = eyePositionIn(space);
  return dot(d, {p[0] - e[0], p[1] - e[1], p[2] - e[2]});
}

// Slides rayPoint along the view direction to the plane through depthPoint that faces the eye.
Camera::Vec3 OrthoCamera::pointAtDepth(const Vec3& depthPoint, const Vec3& rayPoint) const {
  const Vec3 d =
      normalize({center()[0] - eye()[0], center()[1] - eye()[1], center()[2] - eye()[2]});
  const double t = dot(
      d, {depthPoint[0] - rayPoint[0], depthPoint[1] - rayPoint[1], depthPoint[2] - rayPoint[2]});
  return {rayPoint[0] + d[0] * t, rayPoint[1] + d[1] * t, rayPoint[2] + d[2] * t};
}

// Linear in the distance: with planes at 2 and 12, a distance of 7 gives 0.5.
double OrthoCamera::windowDepth(double x) const {
  return (x - nearDistance()) / (farDistance() - nearDistance());
}

void OrthoCamera::fitToBox(const Vec3& direction, const Vec3& up, const Box& box, FitSize size,
                           bool sphere) {
  Camera::fitToBox(direction, up, box, size, sphere);
  const Box b = fittableBox(box);
  const Vec3 c{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, (b.minZ + b.maxZ) / 2};
  const Vec3 e{b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ};
  const double diagonal = std::sqrt(dot(e, e));
  const Vec3 d = normalize(direction);
  double width = size[0], height = size[1];
  if (width == 0 || height == 0) {
    width = viewport().width;
    height = viewport().height;
  }
  // Zero stands for not yet known and leads to the sphere fit below, as does a box with no extent
  // across the view.
  double height3d = 0;
  if (width != 0 && height != 0 && !sphere) {
    // The extents across the view along the view's own axes (right and up
    // from the up vector), so the box fits whatever the up vector; a frame
    // of any two axes across the view when up lies along the view.
    Vec3 u = normalize(cross(up, d));
    if (!finite(u)) {
      // The helper axis must not lie along the view itself, so y replaces z when the view runs
      // nearly along z.
      const bool alongZ = std::fabs(d[0]) < 1.0 / 64 && std::fabs(d[1]) < 1.0 / 64;
      u = normalize(cross(alongZ ? Vec3{0, 1, 0} : Vec3{0, 0, 1}, d));
    }
    const Vec3 w = normalize(cross(d, u));
    double uMin = std::numeric_limits<double>::max(), uMax = -uMin;
    double wMin = uMin, wMax = uMax;
    for (int k = 0; k < 8; ++k) {
      // Relative to the centre, so map coordinates keep their precision.
      const Vec3 p{(k & 1 ? b.maxX : b.minX) - c[0], (k & 2 ? b.maxY : b.minY) - c[1],
                   (k & 4 ? b.maxZ : b.minZ) - c[2]};
      uMin = std::min(uMin, dot(p, u));
      uMax = std::max(uMax, dot(p, u));
      wMin = std::min(wMin, dot(p, w));
      wMax = std::max(wMax, dot(p, w));
    }
    const double du = uMax - uMin, dw = wMax - wMin;
    // The side that is tighter decides. Extents of 4 across and 1 up in an 800 by 400 view compare
    // 0.25 with 0.5, so the width rules: 1.1 * 4 * 0.5 = 2.2 high, hence 4.4 wide.
    height3d = 1.1 * (dw / du >= height / width ? dw : du * height / width);
  }
  if (!(height3d > 0) || !std::isfinite(height3d)) {
    // The bounding sphere, across the narrower side of the view.
    const double aspect = width > 0 && height > 0 ? width / height : this->aspect();
    // In a view taller than wide the height is raised until the width holds the sphere: aspect 0.5
    // doubles it.
    height3d = 1.05 * diagonal / std::min(1.0, aspect);
  }
  viewHeight_ = height3d;
  isHeight_ = true;
  const double back = 1.1 * diagonal / 2;
  assignFrame({c[0] - d[0] * back, c[1] - d[1] * back, c[2] - d[2] * back}, c, up);
  modified(kChanged);
}

Camera::Vec3 OrthoCamera::eyePosition() const {
  validate();
  // Near and far are distances ahead of the eye, so they are negated to become eye-space z.
  // Sorting each pair copes with a reversed box.
  double lo[3] = {std::min(box_[0], box_[1]), std::min(box_[2], box_[3]),
                  std::min(-box_[4], -box_[5])};
  double hi[3] = {std::max(box_[0], box_[1]), std::max(box_[2], box_[3]),
                  std::max(-box_[4], -box_[5])};
  for (int i = 0; i < 3; ++i) {
    if (hi[i] - lo[i] < 0.001) {
      lo[i] -= 5;
      hi[i] += 5;
    }
  }
  const Vec3 size{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const Vec3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2,
                    (lo[2] + hi[2]) / 2 + 1.93 * std::sqrt(dot(size, size))};
  return transformPoint(centre, EyeSpace, WorldSpace);
}

}  // namespace camera
