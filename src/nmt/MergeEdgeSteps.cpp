// The edge steps of a merge: crossing edges are split at their crossings
// and the new vertices joined, a new edge along an existing one is joined
// to it, edges piercing faces are split where they pierce with a matching
// vertex put on the face, edges whose ends lie on a face of the other model
// are added across it, and each new edge still alone is added to the
// target in the region that holds it.
//
// Crossings at an edge's ends are left to the vertex steps: a crossing is
// taken only when its point is off both ends of each curve it lies on.

#include <vector>

#include "geom/Surface.h"
#include "nmt/EntityIntersections.h"
#include "nmt/RegionFinding.h"
#include "nmt/TopIterators.h"
#include "nmt/detail/MergeSteps.h"
#include "themath/Tolerance.h"

namespace nmt::detail {

namespace {

// Whether a crossing at t is no crossing inside the curve: at an end
// within the point tolerance, or beyond an end. The intersections accept a
// parameter up to the vector tolerance outside [0, 1], which along a long
// curve reaches well past the point tolerance from its end: a crossing
// there lies off the curve, beside the vertex at that end, and the vertex
// steps have already matched that vertex to whatever lies within the
// tolerance of it.
bool atCurveEnd(const Curve3d& curve, double t) {
  if (!(t > 0 && t < 1)) return true;
  const Point3d p = curve.evaluate(t);
  return p.equals(curve.evaluate(0)) || p.equals(curve.evaluate(1));
}

// The parameters of a set in ascending order, and for each ordinal its
// place in that order.
struct Ordered {
  std::vector<double> parameters;
  std::vector<std::size_t> placeOf;
};
Ordered ordered(const ParameterSet& set) {
  Ordered out;
  out.placeOf.resize(set.size());
  for (const auto& [u, k] : set) {
    out.placeOf[static_cast<std::size_t>(k)] = out.parameters.size();
    out.parameters.push_back(u);
  }
  return out;
}

// The vertex the k-th accepted crossing made; null when its split failed.
VertexId madeAt(const SplitResult& split, const Ordered& order, std::size_t k) {
  const std::size_t place = order.placeOf[k];
  return place < split.vertices.size() ? split.vertices[place] : VertexId();
}

// After a source edge was split: its new pieces enter the edge map
// unmatched, and every piece (the shortened edge too) goes on the queue.
void requeuePieces(MergeRun& run, const EdgeId& e, const SplitResult& split,
                   std::vector<EdgeId>& queue) {
  queue.push_back(e);
  for (const EdgeId& piece : split.edges) {
    run.edgeMap.set(piece, EdgeId());
    queue.push_back(piece);
  }
}

std::vector<EdgeId> unmatchedEdges(const MergeRun& run) {
  std::vector<EdgeId> out;
  for (const EdgeId& e : keysOf(run.edgeMap)) {
    if (!lookup(run.edgeMap, e)) out.push_back(e);
  }
  return out;
}

Model::Box faceBox(const FaceId& f) {
  Model::Box box;
  f->getBounds(box, false);
  return box;
}

// Whether a straight edge has an end on the plane of a plane face. A line
// meets a plane once unless it lies in it, so such an edge meets the face
// at that end or not at all: a piercing computed elsewhere is rounding,
// which at large coordinates and shallow angles can land well beyond the
// point tolerance from the end.
bool straightEdgeEndsOnPlane(const EdgeId& e, const FaceId& f) {
  const Curve3d* curve = e->curve.get();
  const Surface* surface = f->surface.get();
  if (curve == nullptr || surface == nullptr || !curve->isLinear() || !surface->isPlanar())
    return false;
  for (const VertexId& end : {tail(e), head(e)}) {
    Point2d uv;
    double distance = 0;
    if (surface->project(end->position, uv, distance) && distance < getPointTolerance())
      return true;
  }
  return false;
}

// Whether two straight edges meet at an end of one of them: an end of
// either lies within the point tolerance of the other. The vertex steps
// have already put one vertex of both models there, and two lines meet
// once unless they run together, so such edges cross nowhere else. The
// crossing computed from the two lines lies the end's offset over the sine
// of their angle along them, and rounding at large coordinates moves it as
// far: at shallow angles beyond the point tolerance from the end, where it
// would split both edges a second time beside the vertex.
bool straightEdgesMeetAtAnEnd(const EdgeId& h, const EdgeId& e) {
  const Curve3d* hc = h->curve.get();
  const Curve3d* ec = e->curve.get();
  if (hc == nullptr || ec == nullptr || !hc->isLinear() || !ec->isLinear()) return false;
  auto endOn = [](const EdgeId& edge, const Curve3d& curve) {
    for (const VertexId& end : {tail(edge), head(edge)}) {
      double t = 0;
      double distance = 0;
      if (curve.project(end->position, t, distance) && distance < getPointTolerance()) return true;
    }
    return false;
  };
  return endOn(h, *ec) || endOn(e, *hc);
}

// Accepts the crossings of an edge with a face along the edge's curve, in
// the order found: each parameter once, none at the curve's ends. uv gets
// the face point of each accepted crossing in acceptance order.
ParameterSet acceptAlong(const Curve3d& curve, const std::vector<double>& t,
                         const std::vector<Point2d>& uvFound, std::vector<Point2d>& uv) {
  ParameterSet set;
  uv.clear();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (set.count(t[i]) != 0 || atCurveEnd(curve, t[i])) continue;
    set.emplace(t[i], static_cast<int>(set.size()));
    uv.push_back(uvFound[i]);
  }
  return set;
}

// Existing edges crossing new ones: both split, the new vertices joined.
void splitCrossingEdges(MergeRun& run) {
  std::vector<EdgeId> queue = unmatchedEdges(run);
  std::vector<EdgeId> found;
  std::vector<double> th;
  std::vector<double> te;
  while (!queue.empty()) {
    const EdgeId e = queue.back();
    queue.pop_back();
    if (e->curve.get() == nullptr) continue;
    const Curve3d& ec = *e->curve.get();
    run.target.findEdges(curveBox(ec), found);
    for (const EdgeId& h : found) {
      if (!run.edgeTakesPart(h) || straightEdgesMeetAtAnEnd(h, e) ||
          !edgeEdgeIntersections(h, e, th, te))
        continue;
      const Curve3d& hc = *h->curve.get();
      ParameterSet hs;
      ParameterSet es;
      for (std::size_t i = 0; i < th.size() && i < te.size(); ++i) {
        if (hs.count(th[i]) != 0 || es.count(te[i]) != 0) continue;
        if (atCurveEnd(hc, th[i]) || atCurveEnd(ec, te[i])) continue;
        const int k = static_cast<int>(hs.size());
        hs.emplace(th[i], k);
        es.emplace(te[i], k);
      }
      if (hs.empty()) continue;
      const RefArray<int> ids = TopObj::unionIds(h->ids, e->ids);
      const Ordered hOrder = ordered(hs);
      const Ordered eOrder = ordered(es);
      const SplitResult onTarget = splitAtParameters(run, true, h, hOrder.parameters, ids);
      const SplitResult onSource = splitAtParameters(run, false, e, eOrder.parameters, ids);
      requeuePieces(run, e, onSource, queue);
      for (std::size_t k = 0; k < hs.size(); ++k) {
        const VertexId t = madeAt(onTarget, hOrder, k);
        const VertexId s = madeAt(onSource, eOrder, k);
        if (t && s) run.mapVertices(s, t);
      }
      break;
    }
  }
}

// New edges running along existing ones between joined vertices.
void joinCoincidentEdges(MergeRun& run) {
  std::vector<EdgeId> found;
  for (const EdgeId& g : unmatchedEdges(run)) {
    if (g->curve.get() == nullptr) continue;
    run.target.findEdges(curveBox(*g->curve.get()), found);
    for (const EdgeId& h : found) {
      if (!run.edgeTakesPart(h) || !edgesCoincide(run, h, g)) continue;
      run.uniteIds(*h, *g);
      run.mapEdges(g, h);
      break;
    }
  }
}

// Existing edges piercing new faces: the edge is split where it pierces and
// a vertex joined to the split's is put on the face.
void splitEdgesPiercingNewFaces(MergeRun& run) {
  std::vector<EdgeId> found;
  std::vector<double> t;
  std::vector<Point2d> uvFound;
  std::vector<Point2d> uv;
  for (const FaceId& f : keysOf(run.faceMap)) {
    run.target.findEdges(faceBox(f), found);
    for (const EdgeId& p : found) {
      if (lookup(run.reverseEdgeMap, p) || !run.edgeTakesPart(p)) continue;
      if (straightEdgeEndsOnPlane(p, f) || !edgeFaceIntersections(p, f, t, uvFound)) continue;
      const ParameterSet set = acceptAlong(*p->curve.get(), t, uvFound, uv);
      if (set.empty()) continue;
      const RefArray<int> ids = TopObj::unionIds(f->ids, p->ids);
      const Ordered order = ordered(set);
      const SplitResult split = splitAtParameters(run, true, p, order.parameters, ids);
      for (std::size_t k = 0; k < uv.size(); ++k) {
        const VertexId made = madeAt(split, order, k);
        if (!made) continue;
        const auto task = run.runOnSource<AddVertexToFaceTask>(ids, f, uv[k]);
        if (task != nullptr) run.mapVertices(task->newVertex(), made);
      }
    }
  }
}

// Existing edges whose ends are joined to vertices of a new face and which
// lie on it: copied across the new face.
void copyEdgesLyingInNewFaces(MergeRun& run) {
  std::vector<FaceId> queue = keysOf(run.faceMap);
  std::vector<EdgeId> found;
  while (!queue.empty()) {
    const FaceId f = queue.back();
    queue.pop_back();
    run.target.findEdges(faceBox(f), found);
    for (const EdgeId& p : found) {
      if (lookup(run.reverseEdgeMap, p) || !run.edgeTakesPart(p)) continue;
      const VertexId a = lookupVertex(run.reverseVertexMap, tail(p));
      const VertexId b = lookupVertex(run.reverseVertexMap, head(p));
      if (!a || !b || !vertexOnFace(a, f) || !vertexOnFace(b, f)) continue;
      db_SmartPtr<Curve2d> pcurve;
      if (!projectEdgeOnFace(p, f, pcurve)) continue;
      const auto task = run.runOnSource<AddEdgeToFaceTask>(p->ids, f, a, b, p->curve, pcurve);
      if (task == nullptr) continue;
      run.mapEdges(task->newEdge(), p);
      if (task->newFace()) {
        run.faceMap.set(task->newFace(), FaceId());
        queue.push_back(task->newFace());
      }
    }
  }
}

// New edges piercing existing faces: the new edge is split where it
// pierces and a vertex joined to the split's is put on the face.
void splitNewEdgesPiercingFaces(MergeRun& run) {
  std::vector<EdgeId> queue = unmatchedEdges(run);
  std::vector<FaceId> found;
  std::vector<double> t;
  std::vector<Point2d> uvFound;
  std::vector<Point2d> uv;
  while (!queue.empty()) {
    const EdgeId e = queue.back();
    queue.pop_back();
    if (e->curve.get() == nullptr) continue;
    run.target.findFaces(curveBox(*e->curve.get()), found);
    for (const FaceId& v : found) {
      if (!run.faceTakesPart(v) || straightEdgeEndsOnPlane(e, v) ||
          !edgeFaceIntersections(e, v, t, uvFound))
        continue;
      const ParameterSet set = acceptAlong(*e->curve.get(), t, uvFound, uv);
      if (set.empty()) continue;
      const RefArray<int> ids = TopObj::unionIds(v->ids, e->ids);
      const Ordered order = ordered(set);
      const SplitResult split = splitAtParameters(run, false, e, order.parameters, ids);
      requeuePieces(run, e, split, queue);
      for (std::size_t k = 0; k < uv.size(); ++k) {
        const VertexId made = madeAt(split, order, k);
        if (!made) continue;
        const auto* task = run.runOnTarget<AddVertexToFaceTask>(ids, v, uv[k]);
        if (task != nullptr) run.mapVertices(made, task->newVertex());
      }
      break;
    }
  }
}

// New edges whose ends are joined to vertices of an existing face and which
// lie on it: added across that face.
void addNewEdgesLyingInFaces(MergeRun& run) {
  std::vector<FaceId> found;
  for (const EdgeId& e : unmatchedEdges(run)) {
    if (e->curve.get() == nullptr) continue;
    const VertexId a = lookupVertex(run.vertexMap, tail(e));
    const VertexId b = lookupVertex(run.vertexMap, head(e));
    if (!a || !b) continue;
    run.target.findFaces(curveBox(*e->curve.get()), found);
    for (const FaceId& w : found) {
      if (!run.faceTakesPart(w) || !vertexOnFace(a, w) || !vertexOnFace(b, w)) continue;
      db_SmartPtr<Curve2d> pcurve;
      if (!projectEdgeOnFace(e, w, pcurve)) continue;
      const auto* task = run.runOnTarget<AddEdgeToFaceTask>(e->ids, w, a, b, e->curve, pcurve);
      if (task != nullptr) run.mapEdges(e, task->newEdge());
      break;
    }
  }
}

}  // namespace

void intersectEdges(MergeRun& run) {
  splitCrossingEdges(run);
  joinCoincidentEdges(run);
}

void intersectEdgesWithFaces(MergeRun& run) {
  splitEdgesPiercingNewFaces(run);
  copyEdgesLyingInNewFaces(run);
  splitNewEdgesPiercingFaces(run);
  addNewEdgesLyingInFaces(run);
}

void placeEdgesInRegions(MergeRun& run) {
  const std::vector<EdgeId> alone = unmatchedEdges(run);
  // The region of each, found before any is added (edges in regions change
  // no region): the region of an end this run added in a region when the
  // edge keeps clear of every face, else by a ray from its midpoint.
  std::vector<RegionId> regions;
  regions.reserve(alone.size());
  for (const EdgeId& e : alone) {
    RegionId r;
    if (e->curve.get() != nullptr) {
      const VertexId a = lookupVertex(run.vertexMap, tail(e));
      const VertexId b = lookupVertex(run.vertexMap, head(e));
      const RegionId ra = placedRegion(run, a);
      const RegionId rb = placedRegion(run, b);
      if ((ra || rb) && (!ra || !rb || ra == rb) && curveClearOfFaces(run.target, *e->curve.get()))
        r = ra ? ra : rb;
    }
    regions.push_back(r ? r : findRegionOfEdge(run.target, e, true));
  }
  for (std::size_t i = 0; i < alone.size(); ++i) {
    const EdgeId& e = alone[i];
    const RegionId& r = regions[i];
    if (!r) {
      run.fail(formatMessage("Could not find the region of edge %d\n", e->id));
      continue;
    }
    // An edge in the excluded region stays out.
    if (!run.regionTakesPart(r)) continue;
    const VertexId a = lookupVertex(run.vertexMap, tail(e));
    const VertexId b = lookupVertex(run.vertexMap, head(e));
    if (!a || !b) {
      run.fail(formatMessage(kMissingVertexMessage, e->id));
      continue;
    }
    const auto* task = run.runOnTarget<AddEdgeToRegionTask>(e->ids, r, a, b, e->curve);
    if (task != nullptr) run.edgeMap.set(e, task->newEdge());
  }
}

bool edgesCoincide(const MergeRun& run, const EdgeId& existing, const EdgeId& added) {
  const VertexId a = lookupVertex(run.reverseVertexMap, tail(existing));
  const VertexId b = lookupVertex(run.reverseVertexMap, head(existing));
  if (!a || !b) return false;
  const bool sameWay = a == tail(added) && b == head(added);
  const bool otherWay = a == head(added) && b == tail(added);
  return (sameWay || otherWay) && curvesCoincide(existing, added);
}

bool vertexOnFace(const VertexId& v, const FaceId& f) {
  for (const VertexUse* use : v->uses) {
    for (const Disk* disk : use->disks) {
      for (FacesInDiskIter it(disk); it.isValid() != 0; it.next()) {
        if (it.current() == f) return true;
      }
    }
  }
  return false;
}

}  // namespace nmt::detail
