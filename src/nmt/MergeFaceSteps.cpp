// The face step of the merge: every new face against the existing faces
// around it. Each intersection curve of two faces is cut where it enters or
// leaves either face; a piece whose middle lies inside both becomes an edge
// across the existing face (recorded) and across the new face (in the
// source), splitting them where it closes a loop; a point where the faces
// only touch becomes a vertex on both. The coincident faces are joined last.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "geom/Intersect.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/Surface.h"
#include "nmt/EntityIntersections.h"
#include "nmt/PointLocation.h"
#include "nmt/TopIterators.h"
#include "nmt/detail/MergeSteps.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace nmt::detail {

namespace {

// How far, in point tolerances, a crossing line of two planes may pass
// beside a corner on both and still be taken through it: the rounding of
// the planes over the sine of their angle, for angles down to about 1e-3.
constexpr double kCornerReach = 1000;

// Whether p lies within the point tolerance of surface (false without one).
bool onSurface(const Surface* surface, const Point3d& p) {
  if (surface == nullptr) return false;
  Point2d uv;
  double distance = 0;
  return surface->project(p, uv, distance) && distance < getPointTolerance();
}

// Whether uv lies inside the face and not on its boundary.
bool insideOffBoundary(const Point2d& uv, const FaceId& face) {
  bool onBoundary = false;
  return classifyPointInFace(uv, face, &onBoundary).value_or(false) && !onBoundary;
}

// Whether p lies on the face, inside it and not on its boundary.
bool onFaceOffBoundary(const Point3d& p, const FaceId& face) {
  bool onBoundary = false;
  return pointOnFace(p, face, &onBoundary) && !onBoundary;
}

RefArray<int> copyOf(const RefArray<int>& ids) {
  return RefArray<int>::copyOf(ids.begin(), ids.size());
}

// What one target face and one source face have in common.
struct FacePairIntersection {
  std::vector<Point3d> points;
  std::vector<Point2d> uvOnTarget;
  std::vector<Point2d> uvOnSource;
  std::vector<db_SmartPtr<Curve3d>> curves;
  std::vector<db_SmartPtr<Curve2d>> curvesOnTarget;
  std::vector<db_SmartPtr<Curve2d>> curvesOnSource;
};

// The intersection of g (target) and f (source); empty when their surfaces
// do not meet. The curves are owned by the handles from the start, so that
// none is lost when the query fails after making some.
std::optional<FacePairIntersection> intersectFacePair(const FaceId& g, const FaceId& f) {
  FacePairIntersection out;
  std::vector<Curve3d*> curves;
  std::vector<Curve2d*> onG;
  std::vector<Curve2d*> onF;
  const bool met = faceFaceIntersection(g, f, &out.points, &out.uvOnTarget, &out.uvOnSource,
                                        &curves, &onG, &onF);
  makeCurveHandles(curves, out.curves);
  makeCurveHandles(onG, out.curvesOnTarget);
  makeCurveHandles(onF, out.curvesOnSource);
  if (!met) return std::nullopt;
  return out;
}

// A point where g and f only touch: a vertex on both faces, unless a vertex
// is already there or the point lies on the boundary of either face.
void placeTouchingPoint(MergeRun& run, const FaceId& g, const FaceId& f, const Point3d& p,
                        const Point2d& uvG, const Point2d& uvF, const RefArray<int>& ids) {
  if (findNearestVertex(run.target, p) || findNearestVertex(run.source, p)) return;
  if (!insideOffBoundary(uvG, g) || !insideOffBoundary(uvF, f)) return;
  const auto* onTarget = run.runOnTarget<AddVertexToFaceTask>(ids, g, uvG);
  if (onTarget == nullptr) return;
  const auto onSource = run.runOnSource<AddVertexToFaceTask>(ids, f, uvF);
  if (onSource == nullptr) return;
  run.mapVertices(onSource->newVertex(), onTarget->newVertex());
}

// Where g and f meet at a shallow angle, their crossing line, computed from
// the two surfaces in rounded coordinates, may pass farther than the point
// tolerance from a vertex that lies on both faces within it (the tolerance
// over the sine of their angle): a vertex where an edge of one face pierces
// the other, say. The end of a piece near such a vertex is that vertex, so
// that the pieces of one crossing meet there rather than beside it. The
// vertex nearest p within that reach, in either model; else p.
Point3d snapToVertexOnBoth(const MergeRun& run, const FaceId& g, const FaceId& f,
                           const Point3d& p) {
  const Surface* sg = g->surface.get();
  const Surface* sf = f->surface.get();
  if (sg == nullptr || sf == nullptr) return p;
  const double tol = getPointTolerance();
  Point2d uvG;
  Point2d uvF;
  double distance = 0;
  if (!sg->project(p, uvG, distance) || !sf->project(p, uvF, distance)) return p;
  Vector ng;
  Vector nf;
  if (!sg->tryNormal(uvG, ng) || !sf->tryNormal(uvF, nf)) return p;
  ng.normalize();
  nf.normalize();
  const double sine = ng.cross(nf).length();
  // Within the tolerance of both surfaces, a point lies at most about the
  // tolerance over the sine from their crossing; the reach is kept small
  // where the surfaces nearly run together.
  const double reach = std::min(2 * tol / std::max(sine, 1e-3), kCornerReach * tol);
  if (reach <= tol) return p;
  Model::Box box;
  box.expand(p + Vector(-reach, -reach, -reach));
  box.expand(p + Vector(reach, reach, reach));
  double best = reach;
  Point3d snapped = p;
  const auto consider = [&](const Model& model, const FaceId& face, const Surface& other) {
    std::vector<VertexId> found;
    model.findVertices(box, found);
    for (const VertexId& v : found) {
      const double d = v->position.distance(p);
      if (!(d < best)) continue;
      Point2d uv;
      double off = 0;
      if (!other.project(v->position, uv, off) || !(off < tol)) continue;
      if (!pointOnFace(v->position, face)) continue;
      best = d;
      snapped = v->position;
    }
  };
  consider(run.target, g, *sf);
  consider(run.source, f, *sg);
  return snapped;
}

// Whether a and b are the two ends of a straight edge that bounds face.
bool joinedAlongBoundary(const VertexId& a, const VertexId& b, const FaceId& face) {
  if (a == b) return false;
  for (const VertexUse* use : a->uses) {
    for (const Disk* disk : use->disks) {
      for (EdgesInDiskIter it(disk); it.isValid() != 0; it.next()) {
        const EdgeId e = it.current();
        if (!e || e->curve.get() == nullptr || !e->curve->isLinear()) continue;
        if (!((tail(e) == a && head(e) == b) || (tail(e) == b && head(e) == a))) continue;
        for (FacesAboutEdgeIter faces(e); faces.isValid(); faces.next()) {
          if (faces.current() == face) return true;
        }
      }
    }
  }
  return false;
}

// The uv of p on the face's surface, or fallback where it does not project.
Point2d uvOn(const FaceId& face, const Point3d& p, const Point2d& fallback) {
  Point2d uv;
  double distance = 0;
  if (face->surface.get() == nullptr || !face->surface->project(p, uv, distance)) return fallback;
  return uv;
}

// Cuts the intersection curve c3 of g and f into the pieces that lie inside
// both faces and appends them, with their end vertices found or made on
// both sides. Answers whether any piece was appended.
bool cutIntersectionCurve(MergeRun& run, const FaceId& g, const FaceId& f,
                          const db_SmartPtr<Curve3d>& c3, const db_SmartPtr<Curve2d>& onG,
                          const db_SmartPtr<Curve2d>& onF, const RefArray<int>& ids,
                          std::vector<IntersectionPiece>& pieces) {
  std::set<double> params;
  collectCrossingParams(*c3.get(), *onG.get(), run.target, g, params, f->surface.get());
  collectCrossingParams(*c3.get(), *onF.get(), run.source, f, params, g->surface.get());
  if (params.empty()) return false;
  const double gap = getVectorTolerance();
  bool appended = false;
  auto at = params.begin();
  double a = *at;
  for (++at; at != params.end(); ++at) {
    const double b = *at;
    // Crossings closer than the tolerance are one crossing: the first.
    if (b - a <= gap) continue;
    const Point3d middle = c3->evaluate((a + b) / 2);
    if (onFaceOffBoundary(middle, g) && onFaceOffBoundary(middle, f)) {
      const Point3d tailAt = snapToVertexOnBoth(run, g, f, c3->evaluate(a));
      const Point3d headAt = snapToVertexOnBoth(run, g, f, c3->evaluate(b));
      const Point2d tailOnG = uvOn(g, tailAt, onG->evaluate(a));
      const Point2d tailOnF = uvOn(f, tailAt, onF->evaluate(a));
      const Point2d headOnG = uvOn(g, headAt, onG->evaluate(b));
      const Point2d headOnF = uvOn(f, headAt, onF->evaluate(b));
      const auto [tailT, tailS] = findOrMakeVertexPair(run, g, f, tailAt, tailOnG, tailOnF, ids);
      const auto [headT, headS] = findOrMakeVertexPair(run, g, f, headAt, headOnG, headOnF, ids);
      // A vertex the model refused has been reported; its piece cannot be
      // placed.
      if (!tailT || !tailS || !headT || !headS) {
        a = b;
        continue;
      }
      // Two planes meet along one line: where a straight edge of either
      // face already joins the piece's ends, the faces meet along that edge
      // (the edge steps have put it on the other face where it lies there).
      // The crossing line computed from the planes passes beside such an
      // edge by the rounding over the sine of their angle, at map
      // coordinates and shallow angles beyond the point tolerance, so its
      // middle may seem inside both faces: a second edge there would cut a
      // sliver off each face.
      if (c3->isLinear() && g->surface->isPlanar() && f->surface->isPlanar() &&
          (joinedAlongBoundary(tailT, headT, g) || joinedAlongBoundary(tailS, headS, f))) {
        a = b;
        continue;
      }
      IntersectionPiece piece;
      if (c3->isLinear() && g->surface->isPlanar() && f->surface->isPlanar()) {
        // A straight piece runs between its end vertices, wherever the
        // crossing line passed beside them.
        const Point3d& from = tailT->position;
        const Point3d& to = headT->position;
        piece.curve = db_SmartPtr<Curve3d>(new LinearCurve3d(from, to));
        piece.targetCurve =
            db_SmartPtr<Curve2d>(new LinearCurve2d(uvOn(g, from, tailOnG), uvOn(g, to, headOnG)));
        piece.sourceCurve =
            db_SmartPtr<Curve2d>(new LinearCurve2d(uvOn(f, from, tailOnF), uvOn(f, to, headOnF)));
      } else {
        piece.curve = db_SmartPtr<Curve3d>(c3->subCurve(a, b));
        piece.targetCurve = db_SmartPtr<Curve2d>(onG->subCurve(a, b));
        piece.sourceCurve = db_SmartPtr<Curve2d>(onF->subCurve(a, b));
      }
      piece.targetTail = tailT;
      piece.targetHead = headT;
      piece.sourceTail = tailS;
      piece.sourceHead = headS;
      piece.ids = copyOf(ids);
      pieces.push_back(std::move(piece));
      appended = true;
    }
    a = b;
  }
  return appended;
}

// Adds one piece as an edge across the target face and the source face
// that hold its middle, splitting them where it closes a loop. A piece that
// cannot be placed on both sides is dropped from both: the source edge is
// made first, so that it can be taken back when the target refuses its
// edge.
void placePiece(MergeRun& run, const IntersectionPiece& piece, FaceSet& targetFaces,
                FaceSet& sourceFaces) {
  const Point3d q = piece.curve->evaluate(0.5);
  const FaceId wt = findFaceAmong(run.target, targetFaces, q);
  const FaceId ws = findFaceAmong(run.source, sourceFaces, q);
  if (!wt || !ws) {
    run.fail(kNoFaceForCurveMessage);
    return;
  }
  auto onSource = run.runOnSource<AddEdgeToFaceTask>(
      piece.ids, ws, piece.sourceTail, piece.sourceHead, piece.curve, piece.sourceCurve);
  if (onSource == nullptr) return;
  const auto* onTarget = run.runOnTarget<AddEdgeToFaceTask>(
      piece.ids, wt, piece.targetTail, piece.targetHead, piece.curve, piece.targetCurve);
  if (onTarget == nullptr) {
    onSource->undo();
    return;
  }
  run.mapEdges(onSource->newEdge(), onTarget->newEdge());
  if (onTarget->newFace()) targetFaces.set(onTarget->newFace(), true);
  if (onSource->newFace()) {
    run.faceMap.set(onSource->newFace(), FaceId());
    sourceFaces.set(onSource->newFace(), true);
  }
}

}  // namespace

NearestEdge findNearestEdge(const Model& model, const Point3d& p) {
  std::vector<EdgeId> found;
  model.findEdges(pointBox(p), found);
  double best = getPointTolerance();
  NearestEdge nearest;
  for (const EdgeId& e : found) {
    const Curve3d* curve = e->curve.get();
    if (curve == nullptr) continue;
    double t = 0;
    double distance = 0;
    // The last of equal distances wins.
    if (!curve->project(p, t, distance) || !(distance <= best)) continue;
    best = distance;
    nearest = {e, t};
  }
  return nearest;
}

VertexOnFace findOrMakeVertexOnFace(MergeRun& run, Model& model, const FaceId& f, const Point3d& p,
                                    const Point2d& uv, const RefArray<int>& ids, bool record) {
  VertexOnFace out;
  if (const VertexId v = findNearestVertex(model, p)) {
    out.vertex = v;
    return out;
  }
  if (const NearestEdge near = findNearestEdge(model, p); near.edge) {
    if (record) {
      const auto* task = run.runOnTarget<AddVertexToEdgeTask>(ids, near.edge, near.t);
      if (task == nullptr) return out;
      out.vertex = task->newVertex();
      out.splitNewEdge = task->newEdge();
    } else {
      const auto task = run.runOnSource<AddVertexToEdgeTask>(ids, near.edge, near.t);
      if (task == nullptr) return out;
      out.vertex = task->newVertex();
      out.splitNewEdge = task->newEdge();
    }
    out.made = true;
    out.splitEdge = near.edge;
    return out;
  }
  if (record) {
    const auto* task = run.runOnTarget<AddVertexToFaceTask>(ids, f, uv);
    if (task != nullptr) out.vertex = task->newVertex();
  } else {
    const auto task = run.runOnSource<AddVertexToFaceTask>(ids, f, uv);
    if (task != nullptr) out.vertex = task->newVertex();
  }
  out.made = static_cast<bool>(out.vertex);
  return out;
}

std::pair<VertexId, VertexId> findOrMakeVertexPair(MergeRun& run, const FaceId& g, const FaceId& f,
                                                   const Point3d& p, const Point2d& uvOnG,
                                                   const Point2d& uvOnF, const RefArray<int>& ids) {
  const VertexOnFace t = findOrMakeVertexOnFace(run, run.target, g, p, uvOnG, ids, true);
  const VertexOnFace s = findOrMakeVertexOnFace(run, run.source, f, p, uvOnF, ids, false);
  if (t.made && s.made) run.mapVertices(s.vertex, t.vertex);
  if (t.splitEdge && s.splitEdge) {
    // The two edges were split at one point: pair their pieces the way the
    // edges run, told by the counterpart of the target edge's tail.
    const VertexId x = lookup(run.reverseVertexMap, tail(t.splitEdge));
    if (x) {
      if (x == tail(s.splitEdge)) {
        run.mapEdges(s.splitEdge, t.splitEdge);
        run.mapEdges(s.splitNewEdge, t.splitNewEdge);
      } else {
        run.mapEdges(s.splitNewEdge, t.splitEdge);
        run.mapEdges(s.splitEdge, t.splitNewEdge);
      }
    }
  }
  return {t.vertex, s.vertex};
}

void collectCrossingParams(const Curve3d& c3, const Curve2d& c2, const Model& /*model*/,
                           const FaceId& face, std::set<double>& params, const Surface* other) {
  const double tol = getPointTolerance();
  if (face->front != nullptr) {
    // Vertices lying alone on the face: the curve may pass through them.
    for (auto loops = overLoops(*face->front); loops.more(); loops.next()) {
      const Loop* loop = loops.item();
      if (!loop->isVertexOnly()) continue;
      double t = 0;
      double distance = 0;
      if (c3.project(loop->vertexUse()->vertex->position, t, distance) && distance < tol)
        params.insert(t);
    }
  }
  // The boundary edges the curve may cross, from the face's index of its
  // boundary in the parameter plane.
  std::vector<TopEdge*> edges;
  if (dynamic_cast<const Line2d*>(&c2) != nullptr) {
    const Point2d origin = c2.evaluate(0);
    const Vector2d along = c2.direction(0, 0, true);
    const themath::LineRTreeTest<double> test(
        Point3d(origin.x, origin.y, 0), Vector(along.x, along.y, 0),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), tol);
    face->edgeIndex.search(test, edges);
  } else {
    params.insert(0.0);
    params.insert(1.0);
    themath::BoundingBox3<double> box;
    c2.addToBounds(box);
    face->edgeIndex.search(themath::AABoxTest<double>{box, tol}, edges);
  }
  std::vector<double> found;
  for (const TopEdge* edge : edges) {
    const Curve3d* curve = edge->curve.get();
    if (curve == nullptr) continue;
    // Two straight lines meet once unless they run together: a straight
    // edge with an end on a straight curve meets it at that end. The end's
    // own parameter is taken, since a crossing computed from the two lines
    // moves along the curve by the rounding over the sine of their angle,
    // which at large coordinates and shallow angles leaves it well beyond
    // the point tolerance from the end. An end lies on the curve when it
    // lies within the tolerance of it, or, the curve being the crossing of
    // this face's surface with other, within the tolerance of other: the
    // crossing line computed from two planes at a shallow angle passes
    // beside a corner on both by the rounding over the sine of their angle,
    // beyond the point tolerance at map coordinates, and an edge leaving
    // that corner at a shallow angle to the line would otherwise meet it
    // far along (hundreds of tolerances), beside the corner.
    if (c3.isLinear() && curve->isLinear()) {
      bool atAnEnd = false;
      for (const TopVertex* end : {edge->startVertex(), edge->endVertex()}) {
        double t = 0;
        double distance = 0;
        if (end != nullptr && c3.project(end->position, t, distance) &&
            (distance < tol ||
             (distance < kCornerReach * tol && onSurface(other, end->position)))) {
          params.insert(t);
          atAnEnd = true;
        }
      }
      if (atAnEnd) continue;
    }
    found.clear();
    GeomUtil::intersect(c3, *curve, &found, nullptr);
    params.insert(found.begin(), found.end());
  }
}

FaceId findFaceAmong(const Model& model, const FaceSet& faces, const Point3d& p) {
  if (faces.size() == 1) return faces.begin()->key;
  std::vector<FaceId> found;
  model.findFaces(pointBox(p), found);
  double best = getPointTolerance();
  FaceId result;
  for (const FaceId& face : found) {
    if (!faces.find(face)) continue;
    const Surface* surface = face->surface.get();
    if (surface == nullptr) continue;
    Point2d uv;
    double distance = 0;
    if (!surface->project(p, uv, distance) || !(distance < best)) continue;
    if (!insideOffBoundary(uv, face)) continue;
    best = distance;
    result = face;
  }
  return result;
}

void intersectFaces(MergeRun& run) {
  std::vector<FaceId> queue;
  for (const auto& entry : run.faceMap) {
    if (!entry.value) queue.push_back(entry.key);
  }
  std::vector<FaceId> candidates;
  while (!queue.empty()) {
    const FaceId f = queue.back();
    queue.pop_back();
    Model::Box box;
    f->getBounds(box, false);
    run.target.findFaces(box, candidates);
    if (candidates.empty()) continue;

    std::vector<IntersectionPiece> pieces;
    FaceSet targetFaces;
    FaceSet sourceFaces;
    sourceFaces.set(f, true);
    for (const FaceId& g : candidates) {
      if (!run.faceTakesPart(g)) continue;
      const std::optional<FacePairIntersection> met = intersectFacePair(g, f);
      if (!met) continue;
      const RefArray<int> ids = TopObj::unionIds(g->ids, f->ids);
      for (std::size_t i = 0; i < met->points.size(); ++i) {
        placeTouchingPoint(run, g, f, met->points[i], met->uvOnTarget[i], met->uvOnSource[i], ids);
      }
      bool cut = false;
      for (std::size_t i = 0; i < met->curves.size(); ++i) {
        const db_SmartPtr<Curve3d>& c3 = met->curves[i];
        const db_SmartPtr<Curve2d>& onG = met->curvesOnTarget[i];
        const db_SmartPtr<Curve2d>& onF = met->curvesOnSource[i];
        if (c3.isNull() || onG.isNull() || onF.isNull()) continue;
        cut = cutIntersectionCurve(run, g, f, c3, onG, onF, ids, pieces) || cut;
      }
      if (cut) targetFaces.set(g, true);
    }
    for (const IntersectionPiece& piece : pieces) placePiece(run, piece, targetFaces, sourceFaces);
  }
  joinCoincidentFaces(run);
}

}  // namespace nmt::detail
