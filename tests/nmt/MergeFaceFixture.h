#pragma once

// What the tests of the merge's face steps share: small models built as the
// editing tasks build them (faces over rings of straight edges, vertices
// and edges shared by position), and a merge run over a target and a
// source model with every source entity unmatched, as execute starts it,
// whose recorded target changes can be undone and redone.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "geom/TriangulatedSurface.h"
#include "nmt/FaceTaskSupport.h"
#include "nmt/MergeTask.h"
#include "nmt/Model.h"
#include "nmt/detail/MergeSteps.h"
#include "support/TopologyChecker.h"

namespace mergefacetest {

inline RefArray<int> idList(std::initializer_list<int> ids) {
  return RefArray<int>::copyOf(ids.begin(), ids.size());
}

inline std::vector<int> idsOf(const nmt::TopObj& entity) {
  return {entity.ids.begin(), entity.ids.end()};
}

// A model whose faces are built one by one from their corners.
struct Scene {
  nmt::Model model;

  Scene() { model.init(); }

  nmt::RegionId outer() const { return model.outerRegion(); }

  // The vertex at p: the one already there, else a new isolated one.
  nmt::VertexId vertex(const Point3d& p) {
    if (const nmt::VertexId v = nmt::findNearestVertex(model, p)) return v;
    return facetest::vertexAt(model, outer(), p);
  }

  // The straight edge between a and b: the one already there, else a new
  // wire edge from a to b.
  nmt::EdgeId edge(const nmt::VertexId& a, const nmt::VertexId& b) {
    for (auto e = nmt::overEdges(*model.topModel()); e.more(); e.next()) {
      const nmt::EdgeId id = e.item();
      if ((nmt::tail(id) == a && nmt::head(id) == b) || (nmt::tail(id) == b && nmt::head(id) == a))
        return id;
    }
    return facetest::wireEdge(model, outer(), a, b);
  }

  // A face over the polygon of corners (in order) on surface: its edges and
  // vertices are those already at the corners where there are some. Null
  // when the face task refuses.
  nmt::FaceId face(const std::vector<Point3d>& corners, facetest::FaceBoundary boundary,
                   const RefArray<int>& ids = {}) {
    std::vector<nmt::VertexId> v;
    for (const Point3d& p : corners) v.push_back(vertex(p));
    for (size_t i = 0; i < v.size(); ++i) boundary.walk(edge(v[i], v[(i + 1) % v.size()]), v[i]);
    nmt::AddFaceToRegionTask task = boundary.task(model, ids, outer());
    if (task.execute() != 0) return {};
    return task.newFace();
  }

  // A planar face; its plane runs through the first corner along the first
  // side and towards the last corner.
  nmt::FaceId polygon(const std::vector<Point3d>& corners, const RefArray<int>& ids = {}) {
    const Point3d& o = corners.front();
    const Vector u = corners[1] - o;
    const Vector w = corners.back() - o;
    return face(corners, facetest::FaceBoundary(o, u, w), ids);
  }

  // A four-sided pyramid without its base: the face over the base corners
  // (in order) on a triangulated surface whose triangles meet at the apex.
  nmt::FaceId pyramid(const std::vector<Point3d>& base, const Point3d& apex) {
    const Point3d positions[] = {base[0], base[1], base[2], base[3], apex};
    const Point2d params[] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1), Point2d(0, 1),
                              Point2d(0.5, 0.5)};
    const std::uint64_t indices[] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    facetest::FaceBoundary boundary(base[0], Vector(1, 0, 0), Vector(0, 1, 0));
    boundary.surface =
        db_SmartPtr<Surface>(new TriangulatedSurface(positions, params, 5, indices, 12));
    return face(base, boundary);
  }

  // A closed ring of wire edges through new vertices at the corners, in
  // region (the outer one when null), each edge from one corner to the next.
  std::vector<nmt::EdgeId> wires(const std::vector<Point3d>& corners, nmt::RegionId region = {}) {
    if (!region) region = outer();
    std::vector<nmt::VertexId> v;
    for (const Point3d& p : corners) v.push_back(facetest::vertexAt(model, region, p));
    std::vector<nmt::EdgeId> out;
    for (size_t i = 0; i < v.size(); ++i)
      out.push_back(facetest::wireEdge(model, region, v[i], v[(i + 1) % v.size()]));
    return out;
  }

  topotest::TopologyCounts counts() const { return topotest::countTopology(*model.topModel()); }
};

// The axis-aligned rectangle of the plane z = c between (x0, y0) and (x1, y1).
inline std::vector<Point3d> rectZ(double x0, double y0, double x1, double y1, double c = 0) {
  return {Point3d(x0, y0, c), Point3d(x1, y0, c), Point3d(x1, y1, c), Point3d(x0, y1, c)};
}
// The same in the plane y = c, between (x0, z0) and (x1, z1).
inline std::vector<Point3d> rectY(double x0, double z0, double x1, double z1, double c) {
  return {Point3d(x0, c, z0), Point3d(x1, c, z0), Point3d(x1, c, z1), Point3d(x0, c, z1)};
}

// A closed box from the origin to (s, s, s) of six faces; its inner region,
// null when a face could not be made.
inline nmt::RegionId closedBox(Scene& t, double s) {
  const std::vector<std::vector<Point3d>> sides = {
      rectZ(0, 0, s, s, 0),
      rectZ(0, 0, s, s, s),
      {Point3d(0, 0, 0), Point3d(s, 0, 0), Point3d(s, 0, s), Point3d(0, 0, s)},
      {Point3d(0, s, 0), Point3d(s, s, 0), Point3d(s, s, s), Point3d(0, s, s)},
      {Point3d(0, 0, 0), Point3d(0, s, 0), Point3d(0, s, s), Point3d(0, 0, s)},
      {Point3d(s, 0, 0), Point3d(s, s, 0), Point3d(s, s, s), Point3d(s, 0, s)}};
  for (const auto& corners : sides) {
    if (!t.polygon(corners)) return {};
  }
  for (auto r = nmt::overRegions(*t.model.topModel()); r.more(); r.next()) {
    if (!(nmt::RegionId(r.item()) == t.outer())) return r.item();
  }
  return {};
}

// A merge run of a source scene into a target scene, with every source
// entity unmatched.
struct MergeScene {
  Scene target;
  Scene source;
  std::deque<std::unique_ptr<nmt::Task>> done;
  std::unique_ptr<nmt::detail::MergeRun> run;

  nmt::detail::MergeRun& start(const nmt::RegionId& excluded = {}) {
    run = std::make_unique<nmt::detail::MergeRun>(target.model, source.model, excluded, done);
    for (nmt::VerticesInModelIter it(source.model); it.isValid() != 0; it.next())
      run->vertexMap.set(it.current(), nmt::VertexId());
    for (nmt::EdgesInModelIter it(source.model); it.isValid() != 0; it.next())
      run->edgeMap.set(it.current(), nmt::EdgeId());
    for (nmt::FacesInModelIter it(source.model); it.isValid() != 0; it.next())
      run->faceMap.set(it.current(), nmt::FaceId());
    return *run;
  }

  // The recorded target changes taken back newest first, or applied again
  // oldest first.
  void undoAll() {
    for (auto& task : done) task->undo();
  }
  void redoAll() {
    for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->redo();
  }

  // Maps each source vertex to the target vertex at its position, and each
  // source edge to the target edge between the counterparts of its ends, as
  // the vertex and edge steps leave them.
  void matchByPosition() {
    for (nmt::VerticesInModelIter it(source.model); it.isValid() != 0; it.next()) {
      if (const nmt::VertexId t = nmt::findNearestVertex(target.model, it.current()->position))
        run->mapVertices(it.current(), t);
    }
    for (nmt::EdgesInModelIter s(source.model); s.isValid() != 0; s.next()) {
      const nmt::VertexId a = mapped(nmt::tail(s.current()));
      const nmt::VertexId b = mapped(nmt::head(s.current()));
      for (nmt::EdgesInModelIter t(target.model); t.isValid() != 0; t.next()) {
        const nmt::EdgeId e = t.current();
        if ((nmt::tail(e) == a && nmt::head(e) == b) || (nmt::tail(e) == b && nmt::head(e) == a))
          run->mapEdges(s.current(), e);
      }
    }
  }

  // The source entity's counterpart; null when unmatched.
  nmt::VertexId mapped(const nmt::VertexId& v) const {
    return nmt::detail::lookup(run->vertexMap, v);
  }
  nmt::EdgeId mapped(const nmt::EdgeId& e) const { return nmt::detail::lookup(run->edgeMap, e); }
  nmt::FaceId mapped(const nmt::FaceId& f) const { return nmt::detail::lookup(run->faceMap, f); }
};

}  // namespace mergefacetest
