#include "geom/SurfaceIntersect.h"

#include <cmath>

#include "geom/InfiniteLine.h"
#include "geom/SurfIsectBuilder.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace {

// Unit normals facing the same way or opposite ways.
bool parallelNormals(const Vector& n1, const Vector& n2) {
  const double len = (n1 - n2).length();
  const double tol = getVectorTolerance();
  return std::fabs(len) <= tol || std::fabs(len - 2.0) <= tol;
}

}  // namespace

bool planesCommonPoint(const PlaneEq& p1, const PlaneEq& p2, const Point3d& ref, Point3d& out) {
  const double tol = getVectorTolerance();
  bool found = false;
  double best = 0.0;
  auto consider = [&](const Point3d& q) {
    const double dist = q.distance(ref);
    if (!found || dist < best) {
      found = true;
      best = dist;
      out = q;
    }
  };
  // x fixed: b·y + c·z = −(d + a·x) in both planes.
  const double detX = p2.c * p1.b - p1.c * p2.b;
  if (std::fabs(detX) > tol) {
    const double r1 = -(p1.d + p1.a * ref.x);
    const double r2 = -(p2.d + p2.a * ref.x);
    consider(Point3d(ref.x, (r1 * p2.c - p1.c * r2) / detX, (p1.b * r2 - r1 * p2.b) / detX));
  }
  const double detY = p1.a * p2.c - p1.c * p2.a;
  if (std::fabs(detY) > tol) {
    const double r1 = -(p1.d + p1.b * ref.y);
    const double r2 = -(p2.d + p2.b * ref.y);
    consider(Point3d((r1 * p2.c - p1.c * r2) / detY, ref.y, (p1.a * r2 - r1 * p2.a) / detY));
  }
  const double detZ = p1.a * p2.b - p2.a * p1.b;
  if (std::fabs(detZ) > tol) {
    const double r1 = -(p1.d + p1.c * ref.z);
    const double r2 = -(p2.d + p2.c * ref.z);
    consider(Point3d((r1 * p2.b - p1.b * r2) / detZ, (p1.a * r2 - r1 * p2.a) / detZ, ref.z));
  }
  return found;
}

bool intersectPlanarPlanar(const PlanarSurface& s1, const PlanarSurface& s2,
                           std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curves1,
                           std::vector<Curve2d*>* curves2) {
  const Vector n1 = s1.normal(Point2d(0, 0));
  const Vector n2 = s2.normal(Point2d(0, 0));
  if (parallelNormals(n1, n2)) return false;
  Point3d p;
  if (!planesCommonPoint(PlaneEq(s1.plane()), PlaneEq(s2.plane()), s1.origin(), p)) return false;
  if (curves == nullptr && curves1 == nullptr && curves2 == nullptr) return true;
  Vector dir = n1.cross(n2);
  dir.normalize();
  const Point3d q = p + dir;
  // Both parameter lines map t to the parameter points of p + t·dir.
  auto lineOn = [&](const PlanarSurface& s) -> Curve2d* {
    Point2d uv0;
    Point2d uv1;
    double dist = 0.0;
    s.project(p, uv0, dist);
    s.project(q, uv1, dist);
    return new Line2d(uv0, uv1 - uv0);
  };
  if (curves != nullptr) curves->push_back(new Line(p, dir));
  if (curves1 != nullptr) curves1->push_back(lineOn(s1));
  if (curves2 != nullptr) curves2->push_back(lineOn(s2));
  return true;
}

bool isBoundaryVertex(const TriangulatedSurface::Vertex& w) {
  for (const TriangulatedSurface::Tri* f : w.fan) {
    for (int j = 0; j < 3; ++j) {
      if (f->v[j] != &w) continue;
      if (f->adj[j] == nullptr || f->adj[(j + 2) % 3] == nullptr) return true;
    }
  }
  return false;
}

bool intersectPlanarTriangulated(const PlanarSurface& s,
                                 const themath::BoundingBox3<double>& /*boxS*/,
                                 const TriangulatedSurface& t,
                                 const themath::BoundingBox3<double>& /*boxT*/,
                                 std::vector<Point3d>* points, std::vector<Point2d>* pointsS,
                                 std::vector<Point2d>* pointsT, std::vector<Curve3d*>* curves,
                                 std::vector<Curve2d*>* curvesS, std::vector<Curve2d*>* curvesT,
                                 double angle) {
  const Vector n = s.normal(Point2d(0, 0));
  // A unit normal, so that the plane's value is the distance to it.
  const PlaneEq plane(s.origin(), n);
  std::vector<const TriangulatedSurface::Tri*> found;
  t.searchTriangles(PlaneTest{plane.a, plane.b, plane.c, plane.d}, found);
  if (found.empty()) return false;
  SurfIsectBuilder builder;
  for (const TriangulatedSurface::Tri* f : found) {
    if (parallelNormals(TriangulatedSurface::triNormal(*f), n)) continue;
    Point2d uvT0;
    Point2d uvT1;
    Point3d p0;
    Point3d p1;
    int k = -1;
    int e = -1;
    const int c = plane.cutTriangle(*f, uvT0, uvT1, p0, p1, k, e);
    if (c == 0) continue;
    if (c == 1 && k >= 0 && isBoundaryVertex(*f->v[k])) continue;
    if (c == 2 && e >= 0 && f->adj[e] == nullptr) continue;
    Point2d uvS0;
    double dist = 0.0;
    s.project(p0, uvS0, dist);
    if (c == 1) {
      builder.addLink(p0, uvS0, uvT0);
    } else {
      Point2d uvS1;
      s.project(p1, uvS1, dist);
      builder.connectLinks(p0, uvS0, uvT0, p1, uvS1, uvT1);
    }
  }
  return builder.build(points, pointsS, pointsT, curves, curvesS, curvesT, angle);
}
