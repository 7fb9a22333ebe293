#pragma once

// Triangle meshes added to a topology model through AddFaceTask, and the
// crossing the merge made between two of them read back from the model.
//
// A mesh goes in either a triangle a face (each on the plane through its
// corners, bounded by its three sides, the corners exactly the mesh's
// points) or a patch a face (the mesh split into near-flat patches, each
// face on its patch's own triangulated surface, bounded by the patch's
// outline). The faces of one mesh carry its surfaces, so an edge of the
// crossing is one that borders faces of both meshes.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/Model.h"
#include "nmt/TopCursors.h"
#include "support/CrossingMeshes.h"

namespace meshpair {

// The tasks that added one mesh (kept, so that they can be undone), the
// surfaces its faces carry, how many tasks did not answer 0 and the
// messages of the first that did not.
struct AddedMesh {
  std::vector<std::unique_ptr<nmt::AddFaceTask>> tasks;
  std::unordered_set<const Surface*> surfaces;
  int failures = 0;
  std::string firstFailure;

  void run(std::unique_ptr<nmt::AddFaceTask> task) {
    if (task->execute() != 0 && failures++ == 0) {
      firstFailure = "face " + std::to_string(tasks.size()) + ":";
      for (const std::string& m : task->messages()) firstFailure += " " + m;
    }
    tasks.push_back(std::move(task));
  }
  // Undoes every task, newest first; the count of those that did not answer 0.
  int undoAll() {
    int failed = 0;
    for (auto t = tasks.rbegin(); t != tasks.rend(); ++t) failed += (*t)->undo() != 0 ? 1 : 0;
    return failed;
  }
};

inline Vector unitOf(Vector v) {
  v.normalize();
  return v;
}

// The plane through a triangle's corners: origin at the first, its first
// axis along the first side and its normal the triangle's.
inline db_SmartPtr<Surface> planeOf(const Point3d& a, const Point3d& b, const Point3d& c) {
  const Vector u = unitOf(b - a);
  const Vector n = unitOf(u.cross(c - a));
  return db_SmartPtr<Surface>(new PlanarSurface(a, u, n.cross(u)));
}

// One face a triangle, in mesh order.
inline AddedMesh addTriangles(nmt::Model& model, const TriMesh& mesh, int id,
                              const nmt::RegionId& excluded = {}) {
  AddedMesh added;
  for (std::size_t t = 0; t < mesh.triangles(); ++t) {
    const Point3d p[3] = {mesh.corner(t, 0), mesh.corner(t, 1), mesh.corner(t, 2)};
    db_SmartPtr<Surface> plane = planeOf(p[0], p[1], p[2]);
    Point2d uv[3];
    for (int k = 0; k < 3; ++k) {
      double distance = 0;
      plane->project(p[k], uv[k], distance);
    }
    std::vector<db_SmartPtr<Curve3d>> curves;
    std::vector<db_SmartPtr<Curve2d>> params;
    for (int k = 0; k < 3; ++k) {
      curves.emplace_back(new LinearCurve3d(p[k], p[(k + 1) % 3]));
      params.emplace_back(new LinearCurve2d(uv[k], uv[(k + 1) % 3]));
    }
    added.surfaces.insert(plane.get());
    added.run(std::make_unique<nmt::AddFaceTask>(&model, id, plane, curves, params,
                                                 std::vector<std::size_t>{0, 3}, excluded));
  }
  return added;
}

// One face a near-flat patch (its triangles' normals within maxAngle of the
// patch's mean normal), bounded by the patch's outline cut into curves where
// it turns by more than outlineAngle.
inline AddedMesh addPatches(nmt::Model& model, const TriMesh& mesh, int id, double maxAngle,
                            double outlineAngle, const nmt::RegionId& excluded = {}) {
  AddedMesh added;
  std::vector<TriangulatedSurface*> patches;
  TriangulatedSurface::splitIntoPatches(patches, mesh.points.data(), mesh.points.size(),
                                        mesh.indices.data(), mesh.indices.size(), maxAngle);
  for (TriangulatedSurface* patch : patches) {
    db_SmartPtr<Surface> surface(patch);
    std::vector<Curve3d*> curves;
    std::vector<Curve2d*> params;
    std::vector<std::size_t> loopStarts;
    patch->boundaryCurves(curves, params, loopStarts, outlineAngle);
    std::vector<db_SmartPtr<Curve3d>> curveHandles(curves.begin(), curves.end());
    std::vector<db_SmartPtr<Curve2d>> paramHandles(params.begin(), params.end());
    added.surfaces.insert(patch);
    added.run(std::make_unique<nmt::AddFaceTask>(&model, id, surface, curveHandles, paramHandles,
                                                 loopStarts, excluded));
  }
  return added;
}

// The length of an edge's curve: a polyline's by its points, any other
// curve's from end to end (every edge the merge makes between two planes
// is straight).
inline double edgeLength(const nmt::TopEdge& edge) {
  if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(edge.curve.get())) {
    double length = 0;
    for (std::size_t i = 1; i < polyline->pointCount(); ++i)
      length += polyline->point(i - 1).distance(polyline->point(i));
    return length;
  }
  return edge.startVertex()->position.distance(edge.endVertex()->position);
}

// The crossing of two meshes as the model holds it: the edges that border
// faces of both, how many polylines they make, their length, their
// vertices, and the faces that carry neither mesh's surfaces.
struct ModelCrossing {
  std::size_t edges = 0;
  std::size_t polylines = 0;
  double length = 0;
  std::vector<Point3d> vertices;
  std::size_t strayFaces = 0;
};

inline ModelCrossing crossingIn(const nmt::Model& model,
                                const std::unordered_set<const Surface*>& a,
                                const std::unordered_set<const Surface*>& b) {
  using namespace nmt;
  ModelCrossing out;
  const TopModel& top = *model.topModel();
  for (auto f = overFaces(top); f.more(); f.next()) {
    const Surface* s = f.item()->surface.get();
    if (a.count(s) == 0 && b.count(s) == 0) ++out.strayFaces;
  }
  std::unordered_map<const TopVertex*, std::size_t> number;
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  auto numberOf = [&](const TopVertex* v) {
    auto [at, added] = number.emplace(v, number.size());
    if (added) out.vertices.push_back(v->position);
    return at->second;
  };
  for (auto e = overEdges(top); e.more(); e.next()) {
    const TopEdge& edge = *e.item();
    bool onA = false;
    bool onB = false;
    for (auto c = TopRingCursor::aroundEdge(edge); c.valid(); c.nextAroundEdge()) {
      const Link* link = c.current()->link1;
      if (link->loop == nullptr) continue;
      const Surface* s = topFaceOfUse(link)->surface.get();
      onA = onA || a.count(s) != 0;
      onB = onB || b.count(s) != 0;
    }
    if (!onA || !onB) continue;
    ++out.edges;
    out.length += edgeLength(edge);
    segments.emplace_back(numberOf(edge.startVertex()), numberOf(edge.endVertex()));
  }
  out.polylines = polylineCount(number.size(), segments);
  return out;
}

}  // namespace meshpair
