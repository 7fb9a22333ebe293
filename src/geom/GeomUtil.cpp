/*
 * Sends an intersection query to the routine written for its pair of operand kinds. Each overload
 * asks isLinear first, recognises polylines and surfaces by dynamic_cast, and hands over to the
 * matching algorithm, which does the geometry. A pair that matches no branch ends in a message on
 * standard error and false.
 */
#include "geom/GeomUtil.h"

#include <cstdio>

#include "geom/CurveIntersect.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/SurfaceCurveIntersect.h"
#include "geom/TriangulatedSurface.h"

namespace GeomUtil {

// Operands are named by their persistent class names ("class
// SegmentedCurve2d"), which are stable across compilers.
bool intersect(const Curve2d& a, const Curve2d& b, std::vector<double>* paramsA,
               std::vector<double>* paramsB) {
  const bool linearA = a.isLinear();
  const bool linearB = b.isLinear();
  if (linearA && linearB) {
    // The hit lands in locals first, so the lists grow only after success and a miss leaves them
    // as they were.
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
  // The algorithm takes the linear curve first, so operands and lists swap together and paramsA
  // still receives parameters of a.
  if (polylineA != nullptr && linearB) {
    return intersectLinearPolyline2d(b, *polylineA, paramsB, paramsA);
  }
  std::fprintf(stderr, "GeomUtil::intersect unimplemented for %s-%s\n", a.className(),
               b.className());
  std::fflush(stderr);
  return false;
}

bool intersect(const Curve3d& a, const Curve3d& b, std::vector<double>* paramsA,
               std::vector<double>* paramsB) {
  const bool linearA = a.isLinear();
  const bool linearB = b.isLinear();
  if (linearA && linearB) return intersectLinear3d(a, b, paramsA, paramsB);
  const auto* polylineA = dynamic_cast<const SegmentedCurve3d*>(&a);
  const auto* polylineB = dynamic_cast<const SegmentedCurve3d*>(&b);
  if (linearA && polylineB != nullptr) {
    return intersectLinearPolyline3d(a, *polylineB, paramsA, paramsB);
  }
  if (polylineA != nullptr && linearB) {
    return intersectLinearPolyline3d(b, *polylineA, paramsB, paramsA);
  }
  // Both polylines bend here: had either been linear, an earlier branch would have returned.
  if (polylineA != nullptr && polylineB != nullptr) {
    return intersectPolylines3d(*polylineA, *polylineB, paramsA, paramsB);
  }
  std::fprintf(stderr, "GeomUtil::intersect unimplemented for %s and %s\n", a.className(),
               b.className());
  std::fflush(stderr);
  return false;
}

bool intersect(const Surface& s, const Curve3d& c, std::vector<Point2d>* points,
               std::vector<double>* params) {
  // A collinear polyline passes this test and the cast below. Asking for linear first sends it
  // through the line algorithm as one piece instead of segment by segment.
  const bool linear = c.isLinear();
  const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(&c);
  if (const auto* planar = dynamic_cast<const PlanarSurface*>(&s)) {
    if (linear) return intersectPlanarLinear(*planar, c, points, params);
    if (polyline != nullptr) return intersectPlanarPolyline(*planar, *polyline, points, params);
  } else if (const auto* mesh = dynamic_cast<const TriangulatedSurface*>(&s)) {
    if (linear) return intersectTriangulatedLinear(*mesh, c, points, params);
    if (polyline != nullptr) return intersectTriangulatedPolyline(*mesh, *polyline, points, params);
  }
  // A planar or triangulated surface also arrives here when the curve is neither linear nor a
  // polyline.
  std::fprintf(stderr, "GeomUtil::intersect unimplemented for %s and %s\n", s.className(),
               c.className());
  std::fflush(stderr);
  return false;
}

}  // namespace GeomUtil
