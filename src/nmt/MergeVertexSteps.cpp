// The vertex steps of a merge: every vertex gets its counterpart in the
// other model before any edge or face is touched. An existing vertex on a
// new edge or face becomes a source vertex there, a new vertex on an
// existing edge or face becomes a target vertex there, and each new vertex
// still alone is added to the target in the region that holds it. A vertex
// made for a counterpart carries the counterpart's ids.

#include <optional>
#include <vector>

#include "geom/Surface.h"
#include "nmt/PointLocation.h"
#include "nmt/RegionFinding.h"
#include "nmt/TopIterators.h"
#include "nmt/detail/MergeSteps.h"
#include "themath/Tolerance.h"

namespace nmt::detail {

namespace {

// The face among candidates on which p lies nearest, closer than the point
// tolerance (the first of equal distances), at a parameter point inside it.
struct NearestFace {
  FaceId face;
  Point2d uv;
};
NearestFace nearestFace(const std::vector<FaceId>& candidates, const Point3d& p) {
  NearestFace best;
  double bestDistance = getPointTolerance();
  for (const FaceId& f : candidates) {
    const Surface* surface = f->surface.get();
    if (surface == nullptr) continue;
    Point2d uv;
    double distance = 0;
    if (!surface->project(p, uv, distance) || !(distance < bestDistance)) continue;
    const std::optional<bool> inside = classifyPointInFace(uv, f);
    if (!inside || !*inside) continue;
    best = {f, uv};
    bestDistance = distance;
  }
  return best;
}

bool unmatched(const VertexMap& map, const VertexId& v) {
  return !lookupVertex(map, v);
}

// Calls visit(edge, other end) for each edge with a curve at v that does
// not return to v, until visit answers true.
template <class Visit>
void forEachNeighbour(const VertexId& v, Visit&& visit) {
  for (const VertexUse* use : v->uses) {
    for (const Disk* disk : use->disks) {
      for (EdgesInDiskIter it(disk); it.isValid() != 0; it.next()) {
        const EdgeId e = it.current();
        if (!e || e->curve.get() == nullptr) continue;
        const VertexId w = tail(e) == v ? head(e) : tail(e);
        if (w == v) continue;
        if (visit(e, w)) return;
      }
    }
  }
}

}  // namespace

void placeVerticesOnEdges(MergeRun& run) {
  // Existing vertices near new edges, each once, in the order found.
  std::vector<VertexId> near;
  util_HashMap<VertexId, bool, MergeKeyTraits<TopVertex>> seen;
  std::vector<VertexId> found;
  for (const EdgeId& e : keysOf(run.edgeMap)) {
    if (e->curve.get() == nullptr) continue;
    run.target.findVertices(curveBox(*e->curve.get()), found);
    for (const VertexId& v : found) {
      if (!unmatched(run.reverseVertexMap, v) || !run.vertexTakesPart(v)) continue;
      if (seen.insert(v, true).existed) continue;
      near.push_back(v);
    }
  }
  // Each becomes a vertex splitting the new edge it lies on.
  for (const VertexId& v : near) {
    const NearestEdge at = findNearestEdge(run.source, v->position);
    if (!at.edge) continue;
    const auto task = run.runOnSource<AddVertexToEdgeTask>(v->ids, at.edge, at.t);
    if (task == nullptr) continue;
    run.mapVertices(task->newVertex(), v);
    run.edgeMap.set(task->newEdge(), EdgeId());
  }
  // New vertices on existing edges split them.
  for (const VertexId& u : keysOf(run.vertexMap)) {
    if (!unmatched(run.vertexMap, u)) continue;
    const NearestEdge at = findNearestEdge(run.target, u->position);
    if (!at.edge || !run.edgeTakesPart(at.edge)) continue;
    const auto* task = run.runOnTarget<AddVertexToEdgeTask>(u->ids, at.edge, at.t);
    if (task != nullptr) run.mapVertices(u, task->newVertex());
  }
}

void placeVerticesOnFaces(MergeRun& run) {
  // For each existing vertex near new faces, those faces in the order met.
  std::vector<std::pair<VertexId, std::vector<FaceId>>> near;
  util_HashMap<VertexId, std::size_t, MergeKeyTraits<TopVertex>> slot;
  std::vector<VertexId> found;
  for (const FaceId& f : keysOf(run.faceMap)) {
    Model::Box box;
    f->getBounds(box, false);
    run.target.findVertices(box, found);
    for (const VertexId& v : found) {
      if (!unmatched(run.reverseVertexMap, v) || !run.vertexTakesPart(v)) continue;
      const auto at = slot.find(v);
      if (at) {
        near[at.node->value].second.push_back(f);
      } else {
        slot.insert(v, near.size());
        near.push_back({v, {f}});
      }
    }
  }
  for (const auto& [v, faces] : near) {
    const NearestFace on = nearestFace(faces, v->position);
    if (!on.face) continue;
    const auto task = run.runOnSource<AddVertexToFaceTask>(v->ids, on.face, on.uv);
    if (task != nullptr) run.mapVertices(task->newVertex(), v);
  }
  // New vertices lying on existing faces.
  std::vector<FaceId> faces;
  for (const VertexId& u : keysOf(run.vertexMap)) {
    if (!unmatched(run.vertexMap, u)) continue;
    run.target.findFaces(pointBox(u->position), faces);
    std::vector<FaceId> candidates;
    for (const FaceId& f : faces) {
      if (run.faceTakesPart(f)) candidates.push_back(f);
    }
    const NearestFace on = nearestFace(candidates, u->position);
    if (!on.face) continue;
    const auto* task = run.runOnTarget<AddVertexToFaceTask>(u->ids, on.face, on.uv);
    if (task != nullptr) run.mapVertices(u, task->newVertex());
  }
}

void placeVerticesInRegions(MergeRun& run) {
  std::vector<VertexId> alone;
  util_HashMap<VertexId, std::size_t, MergeKeyTraits<TopVertex>> slot;
  for (const VertexId& u : keysOf(run.vertexMap)) {
    if (!unmatched(run.vertexMap, u)) continue;
    slot.insert(u, alone.size());
    alone.push_back(u);
  }
  if (alone.empty()) return;
  // The region of each, found before any is added: vertices in regions
  // change no region, and rays cast between edits would each walk the face
  // index instead of the packed faces.
  std::vector<RegionId> region(alone.size());
  std::vector<bool> known(alone.size(), false);
  // A new edge clear of every face lies in one region with both its ends:
  // from a vertex whose region is known, it passes that region on.
  std::vector<std::size_t> work;
  auto spread = [&](std::size_t from) {
    work.assign(1, from);
    while (!work.empty()) {
      const std::size_t i = work.back();
      work.pop_back();
      forEachNeighbour(alone[i], [&](const EdgeId& e, const VertexId& w) {
        const auto at = slot.find(w);
        if (!at || known[at.node->value]) return false;
        if (!curveClearOfFaces(run.target, *e->curve.get())) return false;
        known[at.node->value] = true;
        region[at.node->value] = region[i];
        work.push_back(at.node->value);
        return false;
      });
    }
  };
  // One ray for each group of vertices still without a region.
  for (std::size_t i = 0; i < alone.size(); ++i) {
    if (known[i]) continue;
    known[i] = true;
    region[i] = findRegionOfVertex(run.target, alone[i], true);
    if (region[i]) spread(i);
  }
  for (std::size_t i = 0; i < alone.size(); ++i) {
    const VertexId& u = alone[i];
    const RegionId& r = region[i];
    if (!r) {
      run.fail(formatMessage("Could not find the region of vertex %d\n", u->id));
      continue;
    }
    // A vertex in the excluded region stays out, and so do its edges.
    if (!run.regionTakesPart(r)) continue;
    const auto* task = run.runOnTarget<AddVertexToRegionTask>(u->ids, r, u->position);
    if (task == nullptr) continue;
    run.vertexMap.set(u, task->newVertex());
    run.placedInRegion.insert(task->newVertex(), true);
  }
}

}  // namespace nmt::detail
