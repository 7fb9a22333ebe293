#include "geom/PlaneParams.h"

#include <cmath>
#include <cstdio>

#include "geom/CurveIntersect.h"

namespace GeomUtil {

bool planeParams(const Point3d& x, const Point3d& o, const Vector& axisU, const Vector& axisV,
                 Point2d& uv) {
  const double tol = directionTolerance(axisU, axisV);
  const Vector r = x - o;
  const Vector& a = axisU;
  const Vector& b = axisV;
  double det = a.x * b.y - a.y * b.x;
  if (std::fabs(det) > tol) {
    uv = Point2d((r.x * b.y - r.y * b.x) / det, (a.x * r.y - a.y * r.x) / det);
    return true;
  }
  det = a.x * b.z - a.z * b.x;
  if (std::fabs(det) > tol) {
    uv = Point2d((r.x * b.z - r.z * b.x) / det, (a.x * r.z - a.z * r.x) / det);
    return true;
  }
  det = a.z * b.y - a.y * b.z;
  if (std::fabs(det) > tol) {
    uv = Point2d((r.z * b.y - r.y * b.z) / det, (a.z * r.y - a.y * r.z) / det);
    return true;
  }
  std::fputs("0x99238f !!!!!!!!!!!!!!!!!!!!!!!!!!!\n", stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace GeomUtil
