/*
 * Answers questions about a point or direction on one face by combining its surface, which maps
 * between space and parameters, with a CurveSearcher over its boundary curves in the parameter
 * plane. A point in space is first projected to parameters and then tested against the trim;
 * faceInteriorPoint goes the other way and evaluates a parameter point it has found. Searchers are
 * built per call, so nothing is kept between calls.
 */
#include "nmt/PointLocation.h"

#include <vector>

#include "geom/Curve2d.h"
#include "geom/PlaneEq.h"
#include "geom/PointInFace.h"
#include "geom/Surface.h"
#include "nmt/CurveSearcher.h"
#include "nmt/TopIterators.h"
#include "themath/Angles.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace nmt {

namespace {

// Folds a signed angle into a full turn, so that directions can be ranked by how far one must
// turn: -pi/2 becomes 3pi/2.
double positiveAngle(double angle) {
  return angle < 0 ? angle + 2 * themath::kPi : angle;
}

}  // namespace

int surfaceSide(const Vector& direction, const Point2d& uv, const Surface& surface) {
  Vector d = direction;
  d.normalize();
  const Vector n = surface.normal(uv);
  if (surface.isPlanar()) return d.dot(n) < 0 ? kAgainstNormal : kNormalSide;

  // The plane holding d and the normal, through the surface point.
  Vector h;
  // The cross product of parallel vectors is zero and would leave the cut plane without a normal,
  // so a tangent of the surface takes the place of n.
  if (n.equals(d) || n.equals(-d)) {
    h = d.cross(surface.mapDirection(uv, Vector2d(1, 0)));
  } else {
    h = d.cross(n);
  }
  const PlaneEq cut(surface.evaluate(uv), h);
  std::vector<Vector2d> dirs;
  surface.sideDirections(dirs, uv, cut, nullptr);
  if (dirs.empty()) return kSideUndecided;
  if (dirs.size() == 1) return kNormalSide;
  // The cut direction met first turning from the normal, and the one met
  // first turning from d: the same one when d lies on the normal's side.
  size_t fromNormal = 0;
  size_t fromDirection = 0;
  double leastNormal = 0;
  double leastDirection = 0;
  for (size_t k = 0; k < dirs.size(); ++k) {
    const Vector t = surface.mapDirection(uv, dirs[k]);
    const double e = positiveAngle(n.angleTo(t, &h));
    const double g = positiveAngle(d.angleTo(t, &h));
    if (k == 0 || e <= leastNormal) {
      leastNormal = e;
      fromNormal = k;
    }
    if (k == 0 || g <= leastDirection) {
      leastDirection = g;
      fromDirection = k;
    }
  }
  // With the normal at 90 degrees and cut directions at 0 and 180, a direction at 45 turns first
  // to 180, as the normal does, giving kNormalSide; one at -45 meets 0 first, giving
  // kAgainstNormal.
  return fromNormal != fromDirection ? kAgainstNormal : kNormalSide;
}

int faceSide(const Vector& direction, const Point2d& uv, const FaceId& face) {
  const db_SmartPtr<Surface> surface = face->getSurface();
  if (surface.get() == nullptr) return kSideUndecided;
  return surfaceSide(direction, uv, *surface.get());
}

std::optional<bool> classifyPointInFace(const Point2d& uv, const FaceId& face, bool* onBoundary) {
  CurveSearcher trim(face.get(), nullptr);
  return GeomUtil::pointInFace(trim, uv, onBoundary);
}

std::optional<bool> classifyPointInLoop(const Point2d& uv, const Loop* loop, const FaceId& face,
                                        bool* onBoundary) {
  // A null loop makes the same searcher as classifyPointInFace, so the whole boundary counts.
  CurveSearcher trim(face.get(), const_cast<Loop*>(loop));
  return GeomUtil::pointInFace(trim, uv, onBoundary);
}

bool pointOnFace(const Point3d& p, const FaceId& face, bool* onBoundary) {
  const db_SmartPtr<Surface> surface = face->getSurface();
  if (surface.get() == nullptr) return false;
  Point2d uv;
  double distance = 0;
  // A false returned before the trim is consulted leaves onBoundary as the caller set it.
  if (!surface->project(p, uv, distance) || !(distance < getPointTolerance())) return false;
  return classifyPointInFace(uv, face, onBoundary).value_or(false);
}

bool nearFaceBoundary(const Point2d& uv, const FaceId& face) {
  const double tol = getPointTolerance();
  themath::BoundingBox3<double> box;
  box.expand(uv.x, uv.y, 0.0);
  std::vector<Curve2d*> met;
  CurveSearcher trim(face.get(), nullptr);
  // The box test only gathers candidates; the distance to each is measured afterwards by
  // projection.
  trim.search(themath::AABoxTest<double>{box, tol},
              [&met](Curve2d*& curve, themath::SearchEnums::Containment) {
                if (curve != nullptr) met.push_back(curve);
              });
  for (const Curve2d* curve : met) {
    double t = 0;
    double distance = 0;
    if (curve->project(uv, t, distance) && distance < tol) return true;
  }
  return false;
}

std::optional<Point3d> faceInteriorPoint(const FaceId& face) {
  const db_SmartPtr<Surface> surface = face->getSurface();
  if (surface.get() == nullptr || face->front == nullptr) return std::nullopt;
  // Vertices lying alone on the face are part of its boundary too.
  std::vector<Point2d> excluded;
  for (auto loops = overLoops(*face->front); loops.more(); loops.next()) {
    const Loop* loop = loops.item();
    if (!loop->isVertexOnly()) continue;
    Point2d uv;
    double distance = 0;
    if (surface->project(loop->vertexUse()->vertex->position, uv, distance)) excluded.push_back(uv);
  }
  CurveSearcher trim(face.get(), nullptr);
  for (auto loops = overLoops(*face->front); loops.more(); loops.next()) {
    for (EdgesInLoopIter edges(loops.item()); edges.isValid(); edges.next()) {
      const db_SmartPtr<Curve2d> start =
          edges.current()->getCurve2d(face.get(), edges.orientation());
      if (start.get() == nullptr) continue;
      const std::optional<Point2d> uv = GeomUtil::findPointInFace(trim, start.get(), &excluded);
      // A point found inside the trim can still lie within tolerance of a boundary curve; it is
      // then dropped and the next edge tried.
      if (!uv || nearFaceBoundary(*uv, face)) continue;
      return surface->evaluate(*uv);
    }
  }
  return std::nullopt;
}

std::optional<Point3d> shellFirstVertexPosition(const Shell* shell) {
  VerticesInShellIter vertices(shell);
  if (!vertices.isValid()) return std::nullopt;
  return vertices.current()->position;
}

Point3d loopFirstVertexPosition(const Loop* loop) {
  // The loop must have a first vertex: unlike the shell query, this one has no empty result to
  // return.
  return VerticesInLoopIter(loop).current()->position;
}

}  // namespace nmt
