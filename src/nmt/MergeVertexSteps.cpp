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
  for (const VertexId& u : keysOf(run.vertexMap)) {
    if (!unmatched(run.vertexMap, u)) continue;
    const RegionId r = findRegionOfVertex(run.target, u, true);
    if (!r) {
      run.fail(formatMessage("Could not find the region of vertex %d\n", u->id));
      continue;
    }
    // A vertex in the excluded region stays out, and so do its edges.
    if (!run.regionTakesPart(r)) continue;
    const auto* task = run.runOnTarget<AddVertexToRegionTask>(u->ids, r, u->position);
    if (task != nullptr) run.vertexMap.set(u, task->newVertex());
  }
}

}  // namespace nmt::detail
