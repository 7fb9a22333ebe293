#include "geom/PlaneParams.h"

#include <cmath>
#include <cstdio>

#include "core/text/Log.h"
#include "geom/CurveIntersect.h"

namespace GeomUtil {

bool planeParams(const Point3d& x, const Point3d& o, const Vector& axisU, const Vector& axisV,
                 Point2d& uv) {
  const double tol = directionTolerance(axisU, axisV);
  const Vector& a = axisU;
  const Vector& b = axisV;
  // The frame is degenerate when no pair of coordinate rows can be solved:
  // the largest 2 × 2 determinant is the size of |U × V| (up to √3).
  const double dxy = a.x * b.y - a.y * b.x;
  const double dxz = a.x * b.z - a.z * b.x;
  const double dzy = a.z * b.y - a.y * b.z;
  if (!(std::fabs(dxy) > tol || std::fabs(dxz) > tol || std::fabs(dzy) > tol)) {
    logMessage(LogSeverity::warning, "0x99238f !!!!!!!!!!!!!!!!!!!!!!!!!!!");
    return false;
  }
  // Solved in the plane's own axes, from all three rows at once: the normal
  // equations of x − o = u·U + v·V. Their determinant |U|²|V|² − (U·V)² is
  // |U × V|², so a tilted frame loses nothing to a badly conditioned pair of
  // rows, and a point off the plane gets the parameters of its foot.
  const Vector r = x - o;
  const double uu = a.dot(a);
  const double vv = b.dot(b);
  const double uvDot = a.dot(b);
  const double ru = r.dot(a);
  const double rv = r.dot(b);
  const double det = dxy * dxy + dxz * dxz + dzy * dzy;
  uv = Point2d((ru * vv - rv * uvDot) / det, (rv * uu - ru * uvDot) / det);
  return true;
}

}  // namespace GeomUtil
