// The end of the merge: new faces that lie on existing ones over the same
// boundary are joined to them, and every new face still alone is added to
// the target, in the region that holds it, over the target counterparts of
// its edges and lone vertices.

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "geom/PlaneEq.h"
#include "geom/Surface.h"
#include "nmt/AngularQueries.h"
#include "nmt/EntityIntersections.h"
#include "nmt/PointLocation.h"
#include "nmt/RegionFinding.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"
#include "nmt/detail/MergeSteps.h"
#include "themath/Angles.h"

namespace nmt::detail {

namespace {

// Whether the edge has a use on loop, directly or through the mate of one
// of its links.
bool edgeOnLoop(const EdgeId& edge, const Loop* loop) {
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
    const EdgeUse* use = c.current();
    for (const Link* link : {use->link1, use->link2}) {
      if (link == nullptr) continue;
      if (link->loop == loop) return true;
      if (link->mate != nullptr && link->mate->loop == loop) return true;
    }
  }
  return false;
}

// The boundary of a source face in target terms, as the face-adding task
// takes it.
struct TargetBoundary {
  std::vector<EdgeId> edges;
  std::vector<int> sides;
  std::vector<db_SmartPtr<Curve2d>> curves;
  std::vector<VertexId> hanging;
};

// False when an edge or lone vertex of the face has no counterpart.
bool boundaryInTarget(const MergeRun& run, const FaceId& f, TargetBoundary& out) {
  for (auto loops = overLoops(*f->front); loops.more(); loops.next()) {
    const Loop* loop = loops.item();
    if (loop->isVertexOnly()) {
      const VertexId v = lookup(run.vertexMap, VertexId(loop->vertexUse()->vertex));
      if (!v) return false;
      out.hanging.push_back(v);
      continue;
    }
    for (EdgesInLoopIter it(loop); it.isValid() != 0; it.next()) {
      const EdgeId e = it.current();
      const int o = it.orientation();
      const EdgeId t = lookup(run.edgeMap, e);
      if (!t) return false;
      // The walk runs along t the way it runs along e when their heads
      // correspond, else against it.
      int side = 1;
      if (o == 0 || o == 1) side = lookup(run.vertexMap, head(e)) == head(t) ? o : 1 - o;
      out.edges.push_back(t);
      out.sides.push_back(side);
      out.curves.push_back(e->getCurve2d(f.get(), o));
    }
  }
  return true;
}

// Chords tried from a new face's interior point before a ray is cast.
constexpr int kChordTries = 3;

// The region of a new face's interior point (the point a ray would be cast
// from) taken from a corner of the face: the counterpart of a boundary
// vertex that this run added in a region, while it lies on no face, is in
// that region, and so is the point when the chord between them keeps clear
// of every face. Null when no chord tried is clear.
RegionId regionByCorner(const MergeRun& run, const FaceId& f) {
  std::optional<Point3d> p;
  int tries = 0;
  for (auto loops = overLoops(*f->front); loops.more(); loops.next()) {
    for (VerticesInLoopIter it(loops.item()); it.isValid() != 0; it.next()) {
      const VertexId t = lookup(run.vertexMap, it.current());
      const RegionId r = placedRegion(run, t);
      if (!r) continue;
      if (tries == 0) p = faceInteriorPoint(f);
      if (!p) return RegionId();
      if (segmentClearOfFaces(run.target, *p, t->position)) return r;
      if (++tries == kChordTries) return RegionId();
    }
  }
  return RegionId();
}

// The region a new face enters along one of its boundary edges that the
// target's faces already meet: turning about the edge from the new face,
// the first target face met bounds the region the new face lies in, on
// that face's side towards it. The turn reads directions at the edge's
// middle, not points inside the face, so it holds for a face however small
// (a corner cut off a box within micrometres, whose interior lies within
// rounding of three faces and so of any ray's crossings). Null when no edge
// tells: none has target faces around it, or the new face runs within a
// millionth of a radian of one of them.
RegionId regionAlongEdge(const MergeRun& run, const FaceId& f) {
  constexpr double kAmbiguous = 1e-6;
  const double turn = 2 * themath::kPi;
  const Surface* surface = f->surface.get();
  if (surface == nullptr) return RegionId();
  for (auto loops = overLoops(*f->front); loops.more(); loops.next()) {
    for (EdgesInLoopIter it(loops.item()); it.isValid() != 0; it.next()) {
      const EdgeId e = it.current();
      const EdgeId t = lookup(run.edgeMap, e);
      const db_SmartPtr<Curve2d> pc = e->getCurve2d(f.get(), it.orientation());
      if (!t || t->curve.get() == nullptr || pc.get() == nullptr) continue;
      const Point3d m = t->curve->evaluate(0.5);
      const Vector axis = edgeTangent(t, 0, 0.5);
      const PlaneEq plane(m, axis);
      const Vector d = faceDirectionAtCurve(*surface, *pc.get(), 0.5, plane);
      if (d.length() == 0) continue;
      double best = turn;
      FaceId after;
      Vector towards;
      bool ambiguous = false;
      for (FacesAboutEdgeIter faces(t); faces.isValid(); faces.next()) {
        const FaceId g = faces.current();
        const db_SmartPtr<Curve2d> q = t->getCurve2d(g.get(), faces.orientation());
        if (!g || g->surface.get() == nullptr || q.get() == nullptr) continue;
        const Vector D = faceDirectionAtCurve(*g->surface.get(), *q.get(), 0.5, plane);
        if (D.length() == 0) continue;
        double a = d.angleTo(D, &axis);
        if (a < 0) a += turn;
        if (a < kAmbiguous || a > turn - kAmbiguous) ambiguous = true;
        if (a < best) {
          best = a;
          after = g;
          towards = D;
        }
      }
      if (ambiguous || !after) continue;
      // Back from that face's direction, towards the new face: the side of
      // its surface (front along the normal) that the region lies on.
      Point2d uv;
      double distance = 0;
      if (!after->surface->project(m, uv, distance)) continue;
      const Vector n = after->surface->normal(uv);
      const double side = -n.dot(axis.cross(towards));
      const FaceUse* use = side > 0 ? after->front : after->back;
      if (use == nullptr || use->shell == nullptr) continue;
      return RegionId(use->shell->region);
    }
  }
  return RegionId();
}

}  // namespace

void joinCoincidentFaces(MergeRun& run) {
  std::vector<FaceId> found;
  for (const FaceId& h : keysOf(run.faceMap)) {
    if (lookup(run.faceMap, h)) continue;
    Model::Box box;
    h->getBounds(box, false);
    run.target.findFaces(box, found);
    for (const FaceId& g : found) {
      if (!run.faceTakesPart(g) || !facesCoincide(run, g, h)) continue;
      run.uniteIds(*g, *h);
      run.faceMap.set(h, g);
      break;
    }
  }
}

bool facesCoincide(const MergeRun& run, const FaceId& existing, const FaceId& added) {
  const FaceUse* a = existing->front;
  const FaceUse* b = added->front;
  if (a == nullptr || b == nullptr || a->loopCount() != b->loopCount()) return false;
  std::vector<const Loop*> candidates;
  for (auto loops = overLoops(*b); loops.more(); loops.next()) candidates.push_back(loops.item());
  std::vector<bool> taken(candidates.size(), false);
  for (auto loops = overLoops(*a); loops.more(); loops.next()) {
    bool matched = false;
    for (std::size_t i = 0; i < candidates.size() && !matched; ++i) {
      if (taken[i] || !loopsCorrespond(run, loops.item(), candidates[i])) continue;
      taken[i] = true;
      matched = true;
    }
    if (!matched) return false;
  }
  return surfacesCoincide(existing, added);
}

bool loopsCorrespond(const MergeRun& run, const Loop* existing, const Loop* added) {
  if (existing->linkCount() != added->linkCount()) return false;
  if (existing->isVertexOnly()) {
    if (!added->isVertexOnly()) return false;
    const VertexId counterpart =
        lookup(run.reverseVertexMap, VertexId(existing->vertexUse()->vertex));
    return counterpart && counterpart == VertexId(added->vertexUse()->vertex);
  }
  for (EdgesInLoopIter it(existing); it.isValid() != 0; it.next()) {
    const EdgeId y = lookup(run.reverseEdgeMap, it.current());
    if (!y || !edgeOnLoop(y, added)) return false;
  }
  return true;
}

void placeFacesInRegions(MergeRun& run) {
  for (const FaceId& f : keysOf(run.faceMap)) {
    if (lookup(run.faceMap, f) || f->front == nullptr) continue;
    // Faces added before may have closed off regions, so each face's region
    // is found when its turn comes.
    RegionId r = regionByCorner(run, f);
    if (!r) r = findRegionOfFace(run.target, f, true);
    if (!r) r = regionAlongEdge(run, f);
    // A face in the excluded region is left out on purpose.
    if (r && !run.regionTakesPart(r)) continue;
    TargetBoundary boundary;
    if (!r || !boundaryInTarget(run, f, boundary)) {
      run.fail(kFaceNotAddedMessage);
      continue;
    }
    const auto* task = run.runOnTarget<AddFaceToRegionTask>(
        RefArray<int>::copyOf(f->ids.begin(), f->ids.size()), r, std::move(boundary.edges),
        std::move(boundary.sides), f->surface, std::move(boundary.curves),
        std::move(boundary.hanging));
    if (task != nullptr) run.faceMap.set(f, task->newFace());
  }
}

}  // namespace nmt::detail
