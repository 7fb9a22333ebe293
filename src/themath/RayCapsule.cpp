#include "themath/RayCapsule.h"

#include <cmath>

namespace {

// The quadratic DD·t² + 2g·t + c = 0 of the ray against the end sphere centred at
// centre + e·axis.
struct CapsuleEnd {
  double g;
  double c;
  double discriminant;
};

struct CapsuleRay {
  double dd, ad, dw, aw, k;

  CapsuleEnd end(double e) const {
    double g = dw - e * ad;
    double c = k - 2 * e * aw;
    return {g, c, g * g - dd * c};
  }
  double nearRoot(const CapsuleEnd& end) const {
    return (-end.g - std::sqrt(end.discriminant)) / dd;
  }
  double farRoot(const CapsuleEnd& end) const {
    return (-end.g + std::sqrt(end.discriminant)) / dd;
  }
  // Where the ray leaves through the end sphere; where it comes closest to the sphere's
  // centre when it only touches it.
  double exitThrough(const CapsuleEnd& end) const {
    return end.discriminant <= 0 ? -end.g / dd : farRoot(end);
  }
};

// Along the axis: in through the first end sphere the ray meets, out through the other.
bool alongAxis(const CapsuleRay& ray, double h, std::array<double, 2>& out, double epsilon) {
  double first = ray.ad > 0 ? -h : h;
  CapsuleEnd in = ray.end(first);
  CapsuleEnd leave = ray.end(-first);
  if (in.discriminant <= epsilon || leave.discriminant <= epsilon) return false;
  out[0] = ray.nearRoot(in);
  out[1] = ray.farRoot(leave);
  return true;
}

// Across the axis: the infinite cylinder's two roots, each replaced by an end sphere's root
// where it lies beyond that end.
bool acrossAxis(const CapsuleRay& ray, double h, double across, double ww, double radius,
                std::array<double, 2>& out) {
  double b = ray.dw - ray.aw * ray.ad;
  double c = ww - ray.aw * ray.aw - radius * radius;
  double d = b * b - c * across;
  if (d < 0) return false;
  double t0 = (-b - std::sqrt(d)) / across;
  double t1 = (-b + std::sqrt(d)) / across;
  out[0] = t0;
  out[1] = t1;
  double z0 = t0 * ray.ad + ray.aw;
  double z1 = t1 * ray.ad + ray.aw;
  if (std::fabs(z0) > h) {
    double e = z0 < 0 ? -h : h;
    CapsuleEnd entry = ray.end(e);
    if (entry.discriminant < 0) return false;
    out[0] = ray.nearRoot(entry);
    if (std::fabs(z1) > h) {
      out[1] = z0 * z1 > 0 ? ray.farRoot(entry) : ray.exitThrough(ray.end(-e));
    }
    return true;
  }
  if (std::fabs(z1) <= h) return true;
  out[1] = ray.exitThrough(ray.end(z1 < 0 ? -h : h));
  return true;
}

}  // namespace

bool rayCapsuleIntersect(const Point3d& origin, const Vector& direction, const Point3d& centre,
                         const Vector& axis, double length, double radius,
                         std::array<double, 2>& out, double epsilon) {
  Vector w = origin - centre;
  double h = length / 2;
  CapsuleRay ray{};
  ray.dd = direction.dot(direction);
  // A zero direction gives no ray: every root below would divide by zero.
  if (!(ray.dd > 0) || !std::isfinite(ray.dd)) return false;
  ray.ad = axis.dot(direction);
  ray.dw = direction.dot(w);
  ray.aw = axis.dot(w);
  double ww = w.dot(w);
  ray.k = h * h + ww - radius * radius;
  double across = ray.dd - ray.ad * ray.ad;
  bool met = (epsilon > std::fabs(across) || !(across > 0))
                 ? alongAxis(ray, h, out, epsilon)
                 : acrossAxis(ray, h, across, ww, radius, out);
  // The line meets the capsule on [out[0], out[1]]; the ray only from t = 0 on.
  return met && out[1] >= 0;
}
