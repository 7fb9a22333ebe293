/*
 * Answers geometric questions about edges and faces by fetching their curves and surfaces and
 * passing these to the geometry routines. The coincidence tests decide from one sampled point at
 * most, so a true answer does not prove that whole shapes match. Where a face's trim is consulted,
 * an inside test that cannot decide counts as outside. The functions keep no state between calls.
 */
#include "nmt/EntityIntersections.h"

#include <memory>
#include <optional>

#include "geom/Curve3d.h"
#include "geom/Intersect.h"
#include "geom/PointInFace.h"
#include "geom/Projection.h"
#include "geom/Surface.h"
#include "nmt/CurveSearcher.h"
#include "nmt/PointLocation.h"
#include "themath/BoundingBox3.h"
#include "themath/Tolerance.h"

namespace nmt {

bool curvesCoincide(const EdgeId& a, const EdgeId& b) {
  const db_SmartPtr<Curve3d> ca = a->getCurve3d();
  const db_SmartPtr<Curve3d> cb = b->getCurve3d();
  if (ca.get() == nullptr || cb.get() == nullptr) return false;
  const bool linearA = ca->isLinear();
  const bool linearB = cb->isLinear();
  if (linearA && linearB) return true;
  if (linearA != linearB) return false;
  double t = 0;
  double distance = 0;
  // One midpoint is enough only because the ends already correspond: two arcs bulging to opposite
  // sides of a shared chord differ most there.
  return cb->project(ca->evaluate(0.5), t, distance) && distance < getPointTolerance();
}

// The test is one-way: a small face lying within a large one can answer true, while the swapped
// call fails if the large face's sample point falls outside the small one.
bool surfacesCoincide(const FaceId& a, const FaceId& b) {
  const db_SmartPtr<Surface> surface = b->getSurface();
  if (surface.get() == nullptr) return false;
  const std::optional<Point3d> q = faceInteriorPoint(a);
  if (!q) return false;
  Point2d uv;
  double distance = 0;
  // The negated comparison also rejects a NaN distance.
  if (!surface->project(*q, uv, distance) || !(distance < getPointTolerance())) return false;
  return classifyPointInFace(uv, b).value_or(false);
}

bool projectEdgeOnFace(const EdgeId& e, const FaceId& f, db_SmartPtr<Curve2d>& out) {
  const db_SmartPtr<Curve3d> curve = e->getCurve3d();
  const db_SmartPtr<Surface> surface = f->getSurface();
  if (curve.get() == nullptr || surface.get() == nullptr) return false;
  // The image stays owned here until the trim test passes, so an early return frees it.
  std::unique_ptr<Curve2d> image(GeomUtil::project(*surface.get(), *curve.get()));
  if (image == nullptr) return false;
  CurveSearcher trim(f.get(), nullptr);
  if (!GeomUtil::pointInFace(trim, image->evaluate(0.5)).value_or(false)) return false;
  out = db_SmartPtr<Curve2d>(image.release());
  return true;
}

bool edgeEdgeIntersections(const EdgeId& a, const EdgeId& b, std::vector<double>& ta,
                           std::vector<double>& tb) {
  // Cleared before the curve checks, so a failing call leaves no stale parameters.
  ta.clear();
  tb.clear();
  const db_SmartPtr<Curve3d> ca = a->getCurve3d();
  const db_SmartPtr<Curve3d> cb = b->getCurve3d();
  if (ca.get() == nullptr || cb.get() == nullptr) return false;
  return GeomUtil::intersect(*ca.get(), *cb.get(), &ta, &tb);
}

bool edgeFaceIntersections(const EdgeId& e, const FaceId& f, std::vector<double>& t,
                           std::vector<Point2d>& uv) {
  t.clear();
  uv.clear();
  const db_SmartPtr<Curve3d> curve = e->getCurve3d();
  const db_SmartPtr<Surface> surface = f->getSurface();
  if (curve.get() == nullptr || surface.get() == nullptr) return false;
  std::vector<Point2d> points;
  std::vector<double> params;
  if (!GeomUtil::intersect(*surface.get(), *curve.get(), &points, &params)) return false;
  CurveSearcher trim(f.get(), nullptr);
  for (size_t i = 0; i < points.size() && i < params.size(); ++i) {
    bool onBoundary = false;
    const std::optional<bool> inside = GeomUtil::pointInFace(trim, points[i], &onBoundary);
    // With one crossing inside, one on the boundary and one outside, only the first is kept, and t
    // and uv stay paired.
    if (!inside.value_or(false) || onBoundary) continue;
    t.push_back(params[i]);
    uv.push_back(points[i]);
  }
  return !t.empty();
}

bool faceFaceIntersection(const FaceId& a, const FaceId& b, std::vector<Point3d>* points,
                          std::vector<Point2d>* uvA, std::vector<Point2d>* uvB,
                          std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curvesA,
                          std::vector<Curve2d*>* curvesB) {
  const db_SmartPtr<Surface> sa = a->getSurface();
  const db_SmartPtr<Surface> sb = b->getSurface();
  if (sa.get() == nullptr || sb.get() == nullptr) return false;
  themath::BoundingBox3<double> boxA;
  themath::BoundingBox3<double> boxB;
  a->getBounds(boxA, false);
  b->getBounds(boxB, false);
  // Only the boxes limit the search, so results can lie outside either face's trim.
  return GeomUtil::intersect(*sa.get(), boxA, *sb.get(), boxB, points, uvA, uvB, curves, curvesA,
                             curvesB, kFaceIntersectionAngle);
}

}  // namespace nmt
