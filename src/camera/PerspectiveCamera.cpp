/*
 * Projects in perspective from a field of view, the aspect ratio, zoom and pan. update turns these
 * into params_, the edges of the view on the near plane plus the near and far distances, and
 * projectionMatrix and the scale methods read them from there. The far distance may be infinite,
 * which the projection and windowDepth treat as a separate case. fitToBox places the eye and
 * fitClipRange sets the clip planes, each from the box it is given.
 */
#include "camera/PerspectiveCamera.h"

#include "camera/detail/VecOps.h"

#include <algorithm>
#include <cmath>

namespace camera {

using detail::dot;

namespace {

using Matrix = Camera::Matrix;
using Vec3 = Camera::Vec3;
using Vec4 = Camera::Vec4;

}  // namespace

void frustumProjection(const PerspectiveCamera::Frustum& p, bool inverse, Matrix& out) {
  const double l = p[0], r = p[1], b = p[2], t = p[3], n = p[4], f = p[5];
  // With an infinite far plane the general terms become infinity over infinity, which is NaN, so
  // their limits are written out instead.
  const bool infinite = std::isinf(f);
  if (inverse) {
    // These two rebuild w from NDC depth. With n = 1 and f = 3 they are -1/3 and 2/3: depth -1
    // gives w = 1 and z = -1, depth 1 gives w = 1/3 and z = -3.
    const double c = infinite ? -1 / (2 * n) : -(f - n) / (2 * n * f);
    const double d = infinite ? 1 / (2 * n) : (f + n) / (2 * n * f);
    out = {(r - l) / (2 * n),
           0,
           0,
           (r + l) / (2 * n),
           0,
           (t - b) / (2 * n),
           0,
           (t + b) / (2 * n),
           0,
           0,
           0,
           -1,
           0,
           0,
           c,
           d};
  } else {
    // With n = 1 and f = 3 these are -2 and -3. At z = -3 that makes 6 - 3 = 3 over w = 3, so the
    // far plane lands on 1; the near plane lands on -1.
    const double a = infinite ? -1 : -(f + n) / (f - n);
    const double bb = infinite ? -2 * n : -2 * f * n / (f - n);
    out = {2 * n / (r - l),
           0,
           (r + l) / (r - l),
           0,
           0,
           2 * n / (t - b),
           (t + b) / (t - b),
           0,
           0,
           0,
           a,
           bb,
           0,
           0,
           -1,
           0};
  }
}

void PerspectiveCamera::setFieldOfView(double angle, bool isVertical) {
  assignFieldOfView(angle, isVertical);
  modified(kChanged);
}

// Sets the angle without a notice, so fitToBox and copyFrom can announce it together with their
// other changes.
void PerspectiveCamera::assignFieldOfView(double angle, bool isVertical) {
  fieldOfView_ = angle;
  viewAngle_ = angle;
  isVertical_ = isVertical;
}

void PerspectiveCamera::update() const {
  const double n = nearDistance();
  // Half the view's height on the near plane: a vertical angle of 90 degrees with the near plane
  // at 1 gives 1, and zoom 2 then narrows the edges to -0.5 and 0.5.
  const double half = n * std::tan((isVertical_ ? viewAngle_ : viewAngle_ / aspect()) / 2);
  const double halfW = aspect() * half;
  const double z = zoom();
  const Frustum kept = params_;
  params_ = {halfW * (pan()[0] - 1 / z),
             halfW * (pan()[0] + 1 / z),
             half * (pan()[1] - 1 / z),
             half * (pan()[1] + 1 / z),
             n,
             farDistance()};
  Camera::update();
  // The former frustum returns along with the matrices the base class kept, so the scale methods
  // do not mix two states.
  if (lastUpdateKept()) params_ = kept;
}

void PerspectiveCamera::projectionMatrix(bool inverse, Matrix& out) const {
  frustumProjection(params_, inverse, out);
}

std::shared_ptr<Camera> PerspectiveCamera::clone() const {
  auto copy = std::make_shared<PerspectiveCamera>();
  copy->copyFrom(*this);
  return copy;
}

bool PerspectiveCamera::copyFrom(const Camera& other) {
  const auto* perspective = dynamic_cast<const PerspectiveCamera*>(&other);
  if (!perspective) return false;
  // Both angles are compared with the other camera's viewAngle_, since that is the value the
  // assignment below stores in both.
  bool changed = fieldOfView_ != perspective->viewAngle_ || viewAngle_ != perspective->viewAngle_ ||
                 isVertical_ != perspective->isVertical_;
  assignFieldOfView(perspective->viewAngle_, perspective->isVertical_);
  changed = copyCameraState(other) || changed;
  if (changed) modified(kChanged);
  return true;
}

void PerspectiveCamera::fitClipRange(const Box& box, double margin) {
  if (!box.isValid()) {
    setClipPlanes(1, 10);
    return;
  }
  const Vec2 range = depthRangeValidated(box);
  const double a = range[0], b = range[1];
  // The box lies wholly behind the eye, so no planes in front of it could enclose it.
  if (b <= 0) {
    setClipPlanes(1, 10);
  } else if (a == b) {
    setClipPlanes(a - a / 2, b + a / 2);
  } else {
    // The near plane no closer than a 24-bit depth buffer can resolve at
    // the far distance.
    const double minNear = std::min(0.1, (b * 0.0001 + b) / 1677.7216);
    // An eye inside the box makes a negative, and the near plane then sits at the limit. Otherwise
    // the margin takes off at most half of a: distances 50 to 100 with margin 0.1 give a near
    // plane at 45 and a far plane at 105.5.
    const double n =
        minNear >= a ? minNear : std::max(minNear, a - std::min((b - a) * margin, a / 2));
    setClipPlanes(n, b + std::min((b - n) * margin, n / 2));
  }
}

// NDC units per world unit at the point's distance, times w. With the near plane at 1 and a view 2
// wide there, a point 10 away gives 0.1. A point level with the eye would divide by zero.
double PerspectiveCamera::horizontalScale(const Vec4& p) const {
  const double z = eyeZ({p[0], p[1], p[2]});
  return 2 * params_[4] / ((params_[1] - params_[0]) * -z) * p[3];
}

double PerspectiveCamera::verticalScale(const Vec4& p) const {
  const double z = eyeZ({p[0], p[1], p[2]});
  return 2 * params_[4] / ((params_[3] - params_[2]) * -z) * p[3];
}

Camera::Vec3 PerspectiveCamera::rayDirection(CameraSpace space, const Vec3& p) const {
  const Vec3 e = eyePositionIn(space);
  return {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
}

// Measured straight from the eye to the point, not along the view direction as in the orthographic
// camera.
double PerspectiveCamera::depthOf(CameraSpace space, const Vec3& p) const {
  const Vec3 d = rayDirection(space, p);
  return std::sqrt(dot(d, d));
}

// Keeping NDC x and y keeps the line of sight, and taking over NDC z moves the point to the
// other's depth. The result is on the ray from the eye through rayPoint.
Camera::Vec3 PerspectiveCamera::pointAtDepth(const Vec3& depthPoint, const Vec3& rayPoint) const {
  const Vec3 depthNdc = transformPoint(depthPoint, WorldSpace, NdcSpace);
  Vec3 rayNdc = transformPoint(rayPoint, WorldSpace, NdcSpace);
  rayNdc[2] = depthNdc[2];
  return transformPoint(rayNdc, NdcSpace, WorldSpace);
}

// Not linear: with planes at 1 and 3, distances 1, 2 and 3 give 0, 0.75 and 1. The distance must
// not be zero.
double PerspectiveCamera::windowDepth(double x) const {
  const double n = nearDistance(), f = farDistance();
  if (std::isinf(f)) return 1 - n / x;
  return ((f + n) / (f - n) - 2 * f * n / ((f - n) * x)) / 2 + 0.5;
}

void PerspectiveCamera::fitToBox(const Vec3& direction, const Vec3& up, const Box& box,
                                 FitSize size, bool sphere) {
  Camera::fitToBox(direction, up, box, size, sphere);
  const Box b = fittableBox(box);
  const Vec3 c{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, (b.minZ + b.maxZ) / 2};
  const Vec3 e{b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ};
  const double radius = std::sqrt(dot(e, e)) / 2;
  // Fits with the angle that was set, taken as vertical from here on, even if it was set as a
  // horizontal one.
  assignFieldOfView(fieldOfView_, true);
  // The sphere must fit across the narrower angle: the horizontal one in a
  // viewport taller than wide.
  const double halfV = viewAngle_ / 2;
  const double halfH = std::atan(aspect() * std::tan(halfV));
  // The sine makes the view's edge touch the sphere: radius 1 and a half angle of 30 degrees give
  // 2. The tangent would give 1.73 and cut the sphere's rim.
  const double distance = radius / std::sin(std::min(halfV, halfH));
  // The direction must not be zero; refit tests its own before it calls this.
  const double l = std::sqrt(dot(direction, direction));
  const Vec3 d{direction[0] / l, direction[1] / l, direction[2] / l};
  assignFrame({c[0] - d[0] * distance, c[1] - d[1] * distance, c[2] - d[2] * distance}, c, up);
  modified(kChanged);
}

Camera::Box PerspectiveCamera::padBox(const Box& box, double margin) const {
  if (!box.isValid()) return Box(-margin, -margin, -margin, margin, margin, margin);
  Box out = box;
  // Only a box that is a single point gets the full margin. Other boxes have their thin axes
  // widened by a fixed 0.001 on each side, so one flat at z = 5 runs from 4.999 to 5.001 whatever
  // the margin.
  if (box.maxX == box.minX && box.maxY == box.minY && box.maxZ == box.minZ) {
    out.minX -= margin;
    out.minY -= margin;
    out.minZ -= margin;
    out.maxX += margin;
    out.maxY += margin;
    out.maxZ += margin;
    return out;
  }
  auto widen = [](double& lo, double& hi) {
    if (hi - lo < 0.001) {
      lo -= 0.001;
      hi += 0.001;
    }
  };
  widen(out.minX, out.maxX);
  widen(out.minY, out.maxY);
  widen(out.minZ, out.maxZ);
  return out;
}

}  // namespace camera
