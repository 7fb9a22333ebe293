// The view operations of a camera: zoom and pan about a point, fitting the
// view to a box, depth ranges and window depths, and the volume behind a
// window rectangle.

#include "camera/Camera.h"

#include "camera/detail/VecOps.h"
#include "themath/ClipRegion.h"
#include "themath/Faces3.h"

#include <algorithm>
#include <cmath>

namespace camera {

using detail::norm;

namespace {

using Matrix = Camera::Matrix;
using Vec2 = Camera::Vec2;
using Vec3 = Camera::Vec3;
using Vec4 = Camera::Vec4;
using Box = Camera::Box;

bool finiteBox(const Box& b) {
  for (double v : {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ}) {
    if (!std::isfinite(v)) return false;
  }
  return b.isValid();
}

// A direction and up vector a view can be built from: both finite and
// non-zero, and not along one line.
bool usableFrame(const Vec3& d, const Vec3& u) {
  const double dl = norm(d), ul = norm(u);
  if (!(dl > 0) || !(ul > 0) || !std::isfinite(dl) || !std::isfinite(ul)) return false;
  const Vec3 r{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
  // The cross product's length is dl * ul times the sine of the angle between the two, so dividing
  // out the lengths leaves a test on the angle alone: about 1e-9 radians, whatever the scale of
  // the vectors.
  return norm(r) > 1e-9 * dl * ul;
}

}  // namespace

// The Validated forms bring the cached state up to date and then call the virtual method, which by
// itself may read whatever the last update left.
double Camera::horizontalScaleValidated(const Vec4& point) const {
  validate();
  return horizontalScale(point);
}

double Camera::verticalScaleValidated(const Vec4& point) const {
  validate();
  return verticalScale(point);
}

Vec3 Camera::pointAtDepthValidated(const Vec3& depthPoint, const Vec3& rayPoint) const {
  validate();
  return pointAtDepth(depthPoint, rayPoint);
}

double Camera::windowDepthValidated(double eyeDistance) const {
  validate();
  return windowDepth(eyeDistance);
}

// Takes x and y in eye space on the near plane and returns where they fall in normalized device
// coordinates at zoom 1 and pan 0. That is the unit pan_ is kept in, so using the result as the
// pan centres the view on the point.
Vec2 Camera::panForPoint(const Vec2& point) {
  // The projection without zoom and pan, computed on the side: the state
  // ends as it began, so nobody needs to hear of it.
  const double zoom = zoom_;
  const Vec2 pan = pan_;
  zoom_ = 1;
  pan_ = {0, 0};
  invalidate();
  validate();
  const Vec4 ndc = themath::apply4x4(cache_[2], Vec4{point[0], point[1], -near_, 1});
  zoom_ = zoom;
  pan_ = pan;
  // The cache now holds matrices for zoom 1 and pan 0, so it must be marked stale again after the
  // real values are back.
  invalidate();
  return {ndc[0] / ndc[3], ndc[1] / ndc[3]};
}

// Zooms and makes the point the centre of the view. A refusal returns false before zoom_ or pan_
// is assigned, so the camera stays as it was and no change is announced.
bool Camera::zoomBy(double factor, const Vec2& point) {
  if (!std::isfinite(factor) || !(factor > 0)) return false;
  const double z = zoom_ * factor;
  // A valid factor can still overflow the product or take it down to zero, so the result is tested
  // as well. The limits themselves are allowed zooms.
  if (!(z > 0) || !std::isfinite(z) || minZoom() > z || z > maxZoom()) return false;
  const Vec2 q = panForPoint(point);
  if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return false;
  zoom_ = z;
  pan_ = q;
  modified(kChanged);
  return true;
}

// Zooms while the point keeps its place in the view, unlike zoomBy, which centres it.
bool Camera::zoomAbout(double factor, const Vec2& point) {
  if (!std::isfinite(factor) || !(factor > 0)) return false;
  const double z = zoom_ * factor;
  if (!(z > 0) || !std::isfinite(z) || minZoom() > z || z > maxZoom()) return false;
  const Vec2 q = panForPoint(point);
  if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return false;
  // A point q shows at (q - pan) * zoom, and dividing its offset from the pan by the factor keeps
  // that product the same. With zoom 1, pan 0, q 0.5 and factor 2 the pan becomes 0.25, and (0.5 -
  // 0.25) * 2 is 0.5 as before.
  pan_ = {q[0] - (q[0] - pan_[0]) / factor, q[1] - (q[1] - pan_[1]) / factor};
  zoom_ = z;
  modified(kChanged);
  return true;
}

Box Camera::fittableBox(const Box& box) {
  // Half the side of the cube shown for a box without extent.
  constexpr double kHalf = 1;
  if (!finiteBox(box)) return Box(-kHalf, -kHalf, -kHalf, kHalf, kHalf, kHalf);
  const Vec3 c{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
  const double diagonal = norm({box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ});
  const double size = std::max({1.0, std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
  // Below this the eye, half a diagonal from the centre, would round onto
  // the centre (or nearly so) at the box's coordinates.
  if (diagonal > 1e-9 * size) return box;
  return Box(c[0] - kHalf, c[1] - kHalf, c[2] - kHalf, c[0] + kHalf, c[1] + kHalf, c[2] + kHalf);
}

// The step shared by the fits: it resets zoom and pan without a notice. The orthographic and
// perspective overrides call it first, then place the eye and announce the whole change once.
void Camera::fitToBox(const Vec3& /*direction*/, const Vec3& /*up*/, const Box& /*box*/,
                      FitSize /*size*/, bool /*sphere*/) {
  assignZoomPan(1, {0, 0});
}

void Camera::resetView(const Box& box, FitSize size, bool sphere) {
  fitToBox({0, 0, -1}, {0, 1, 0}, box, size, sphere);
}

// Fits the box while keeping the present view direction and up vector. If they cannot span a view,
// it falls back to looking down -z with +y up.
void Camera::refit(const Box& box, FitSize size, bool sphere) {
  const Vec3 d{center_[0] - eye_[0], center_[1] - eye_[1], center_[2] - eye_[2]};
  if (!usableFrame(d, up_)) {
    resetView(box, size, sphere);
    return;
  }
  fitToBox(detail::normalize(d), detail::normalize(up_), box, size, sphere);
}

// Widens only the axes thinner than 0.001: with margin 1, a box lying flat at z = 5 gets z from 4
// to 6 and keeps its x and y. An invalid box becomes a cube about the origin.
Box Camera::padBox(const Box& box, double margin) const {
  if (!box.isValid()) return Box(-margin, -margin, -margin, margin, margin, margin);
  Box out = box;
  auto widen = [margin](double& lo, double& hi) {
    if (hi - lo < 0.001) {
      lo -= margin;
      hi += margin;
    }
  };
  widen(out.minX, out.maxX);
  widen(out.minY, out.maxY);
  widen(out.minZ, out.maxZ);
  return out;
}

// Reads the cached model-view matrix as it stands, so call the Validated form unless the camera is
// known to be up to date.
Vec2 Camera::depthRange(const Box& box) const {
  Vec2 out{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
  const Matrix& mv = cache_[8];
  for (int k = 0; k < 8; ++k) {
    // The bits of k choose the corner: k = 5 takes maxX, minY and maxZ.
    const Vec4 p{k & 1 ? box.maxX : box.minX, k & 2 ? box.maxY : box.minY,
                 k & 4 ? box.maxZ : box.minZ, 1};
    const Vec4 e = themath::apply4x4(mv, p);
    // The eye looks along -z, so the sign is turned to make distances ahead positive; a corner
    // behind the eye gives a negative one.
    const double distance = -e[2] / e[3];
    out[0] = std::min(out[0], distance);
    out[1] = std::max(out[1], distance);
  }
  return out;
}

Vec2 Camera::depthRangeValidated(const Box& box) const {
  validate();
  return depthRange(box);
}

double Camera::windowDepthOfPoint(const Vec3& point) const {
  Vec4 window;
  stepTransform(window, NdcSpace, false,
                themath::apply4x4(cache_[6], Vec4{point[0], point[1], point[2], 1}));
  return window[2] / window[3];
}

// Carries two window points, the length apart in x at the given depth, into the space and measures
// the distance between them. Model space takes a cached matrix straight from NDC; the others are
// reached step by step.
double Camera::scaleAtDepth(double length, double depth, CameraSpace space) const {
  if (space == WindowSpace) return std::fabs(length);
  auto carry = [&](const Vec4& in) {
    Vec4 v = in;
    if (space == ModelSpace) {
      Vec4 ndc;
      stepTransform(ndc, WindowSpace, true, v);
      v = themath::apply4x4(cache_[7], ndc);
    } else {
      // stepTransform writes its result into v, so it reads from a copy of v.
      for (int s = WindowSpace; s < space; ++s) stepTransform(v, CameraSpace(s), true, Vec4(v));
    }
    // The two points can have different w, so each is divided by its own before they are
    // subtracted.
    return Vec3{v[0] / v[3], v[1] / v[3], v[2] / v[3]};
  };
  const Vec3 a = carry({0, 0, depth, 1});
  const Vec3 b = carry({length, 0, depth, 1});
  return norm({b[0] - a[0], b[1] - a[1], b[2] - a[2]});
}

// Unprojects the rectangle's corners at window depths 0 and 1 and bounds the volume with planes
// through them. An open volume has the four sides only and runs on past both depths.
Camera::Region Camera::windowRectVolume(const Vec2& c, double hw, double hh, bool open) const {
  const Matrix toModel = getMatrix(WindowSpace, ModelSpace);
  auto corner = [&](double x, double y, double z) {
    const Vec4 p = themath::apply4x4(toModel, Vec4{x, y, z, 1});
    return themath::Scalar3<double>{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
  };
  const double x0 = c[0] - hw, x1 = c[0] + hw, y0 = c[1] - hh, y1 = c[1] + hh;
  const themath::Scalar3<double> n[4] = {corner(x0, y0, 0), corner(x1, y0, 0), corner(x1, y1, 0),
                                         corner(x0, y1, 0)};
  const themath::Scalar3<double> f[4] = {corner(x0, y0, 1), corner(x1, y0, 1), corner(x1, y1, 1),
                                         corner(x0, y1, 1)};
  std::vector<themath::HullPlane<double>> planes(open ? 4 : 6);
  // The order of the points decides which way a plane faces. In window coordinates the cross
  // product of the edges from the first point turns inward for all six, so swapping two points
  // would flip that face.
  themath::planeFromPoints(n[0], f[0], f[1], planes[0]);
  themath::planeFromPoints(n[1], f[1], f[2], planes[1]);
  themath::planeFromPoints(n[3], n[2], f[2], planes[2]);
  themath::planeFromPoints(n[3], f[3], f[0], planes[3]);
  if (!open) {
    themath::planeFromPoints(n[0], n[1], n[2], planes[4]);
    themath::planeFromPoints(f[2], f[1], f[0], planes[5]);
  }
  return themath::regionFromPlanes(planes);
}

// The corners may come in any order, since the half sizes are taken as absolute values: (10, 40)
// and (30, 20) give the centre (20, 30) and half sizes of 10.
Camera::Region Camera::windowRectVolumeFromCorners(const Vec2& a, const Vec2& b, bool open) const {
  const Vec2 c{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  return windowRectVolume(c, std::fabs(c[0] - a[0]), std::fabs(c[1] - a[1]), open);
}

Camera::Region Camera::windowSquareVolume(const Vec2& c, double halfSize, bool open) const {
  return windowRectVolume(c, halfSize, halfSize, open);
}

}  // namespace camera
