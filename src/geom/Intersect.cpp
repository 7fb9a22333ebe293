/*
 * Chooses the intersection algorithm for two curves, a surface and a curve, or two surfaces.
 * Curves are sorted by isLinear and then by a cast to polyline, surfaces by casts to the planar
 * and triangulated classes. The chosen routine receives the caller's lists, except for two linear
 * 2D curves, whose single hit is appended here. Where an algorithm exists for one operand order
 * only, the operands and their lists are swapped together. An unmatched pair logs a warning and
 * returns false.
 */
#include "geom/Intersect.h"

#include <cstdio>

#include "core/text/Log.h"
#include "geom/CurveIntersect.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/SurfaceCurveIntersect.h"
#include "geom/SurfaceIntersect.h"
#include "geom/TriangulatedSurface.h"
#include "geom/detail/RunTimeClass.h"

namespace GeomUtil {

// Operands are named by their persistent class names ("class
// SegmentedCurve2d"), which are stable across compilers.
bool intersect(const Curve2d& a, const Curve2d& b, std::vector<double>* paramsA,
               std::vector<double>* paramsB) {
  const bool linearA = a.isLinear();
  const bool linearB = b.isLinear();
  if (linearA && linearB) {
    // intersectLinear2d reports one hit through two scalars. They are appended only after it
    // succeeds, and each list is tested for null by itself, so a caller may ask for one curve's
    // parameters alone.
    double tA = 0.0;
    double tB = 0.0;
    if (!intersectLinear2d(a, b, tA, tB)) return false;
    if (paramsA != nullptr) paramsA->push_back(tA);
    if (paramsB != nullptr) paramsB->push_back(tB);
    return true;
  }
  const auto* polylineA = dynamic_cast<const SegmentedCurve2d*>(&a);
  const auto* polylineB = dynamic_cast<const SegmentedCurve2d*>(&b);
  if (linearA && polylineB != nullptr) {
    return intersectLinearPolyline2d(a, *polylineB, paramsA, paramsB);
  }
  // Here a is a bent polyline, since two linear curves have already returned. The lists change
  // places with the operands: b's parameters go to paramsB although b is passed first.
  if (polylineA != nullptr && linearB) {
    return intersectLinearPolyline2d(b, *polylineA, paramsB, paramsA);
  }
  // Two bent polylines end here, as does a pair with a curve that is neither linear nor a
  // polyline.
  logFormat(LogSeverity::warning, "GeomUtil::intersect unimplemented for %s-%s",
            runTimeClassName(a).c_str(), runTimeClassName(b).c_str());
  return false;
}

bool intersect(const Curve3d& a, const Curve3d& b, std::vector<double>* paramsA,
               std::vector<double>* paramsB) {
  const bool linearA = a.isLinear();
  const bool linearB = b.isLinear();
  // Unlike in 2D, the lists go straight to the algorithm, which does its own appending.
  if (linearA && linearB) return intersectLinear3d(a, b, paramsA, paramsB);
  const auto* polylineA = dynamic_cast<const SegmentedCurve3d*>(&a);
  const auto* polylineB = dynamic_cast<const SegmentedCurve3d*>(&b);
  if (linearA && polylineB != nullptr) {
    return intersectLinearPolyline3d(a, *polylineB, paramsA, paramsB);
  }
  if (polylineA != nullptr && linearB) {
    return intersectLinearPolyline3d(b, *polylineA, paramsB, paramsA);
  }
  // Reached only when both polylines bend; a linear one paired with a polyline was taken above.
  if (polylineA != nullptr && polylineB != nullptr) {
    return intersectPolylines3d(*polylineA, *polylineB, paramsA, paramsB);
  }
  logFormat(LogSeverity::warning, "GeomUtil::intersect unimplemented for %s and %s",
            runTimeClassName(a).c_str(), runTimeClassName(b).c_str());
  return false;
}

bool intersect(const Surface& s, const Curve3d& c, std::vector<Point2d>* points,
               std::vector<double>* params) {
  const bool linear = c.isLinear();
  const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(&c);
  if (const auto* planar = dynamic_cast<const PlanarSurface*>(&s)) {
    // Linear comes before polyline, so a collinear polyline meets the plane as one line or
    // segment, not once per segment.
    if (linear) return intersectPlanarLinear(*planar, c, points, params);
    if (polyline != nullptr) return intersectPlanarPolyline(*planar, *polyline, points, params);
  } else if (const auto* mesh = dynamic_cast<const TriangulatedSurface*>(&s)) {
    if (linear) return intersectTriangulatedLinear(*mesh, c, points, params);
    if (polyline != nullptr) return intersectTriangulatedPolyline(*mesh, *polyline, points, params);
  }
  // Known surfaces arrive here too when the curve fits neither test, because the branches above
  // return only on a match.
  logFormat(LogSeverity::warning, "GeomUtil::intersect unimplemented for %s and %s",
            runTimeClassName(s).c_str(), runTimeClassName(c).c_str());
  return false;
}

bool intersect(const Surface& s1, const themath::BoundingBox3<double>& box1, const Surface& s2,
               const themath::BoundingBox3<double>& box2, std::vector<Point3d>* points,
               std::vector<Point2d>* points1, std::vector<Point2d>* points2,
               std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curves1,
               std::vector<Curve2d*>* curves2, double angle) {
  // A cast that fails gives null, so the tests below compare pointers to find which of the four
  // plane and mesh pairings applies.
  const auto* planar1 = dynamic_cast<const PlanarSurface*>(&s1);
  const auto* planar2 = dynamic_cast<const PlanarSurface*>(&s2);
  if (planar1 != nullptr && planar2 != nullptr) {
    // Boxes, point lists and angle are not passed on: the result is an unbounded line, so the
    // point lists stay untouched.
    return intersectPlanarPlanar(*planar1, *planar2, curves, curves1, curves2);
  }
  const auto* mesh1 = dynamic_cast<const TriangulatedSurface*>(&s1);
  const auto* mesh2 = dynamic_cast<const TriangulatedSurface*>(&s2);
  if (planar1 != nullptr && mesh2 != nullptr) {
    return intersectPlanarTriangulated(*planar1, box1, *mesh2, box2, points, points1, points2,
                                       curves, curves1, curves2, angle);
  }
  // Example: with a mesh as s1 and a plane as s2, box2, points2 and curves2 move to the plane's
  // places. The points and curves lists hold model-space results common to both surfaces and keep
  // their positions.
  if (mesh1 != nullptr && planar2 != nullptr) {
    // The plane goes first; each per-surface list stays with its surface.
    return intersectPlanarTriangulated(*planar2, box2, *mesh1, box1, points, points2, points1,
                                       curves, curves2, curves1, angle);
  }
  if (mesh1 != nullptr && mesh2 != nullptr) {
    return intersectTriangulated(*mesh1, box1, *mesh2, box2, points, points1, points2, curves,
                                 curves1, curves2, angle);
  }
  // Reached when at least one surface is neither planar nor triangulated.
  logFormat(LogSeverity::warning, "intersect unimplemented for %s and %s",
            runTimeClassName(s1).c_str(), runTimeClassName(s2).c_str());
  return false;
}

}  // namespace GeomUtil
