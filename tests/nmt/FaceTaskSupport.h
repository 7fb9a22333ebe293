#pragma once

// What the face task's tests share: a model built as the editing tasks
// build one (vertices placed and indexed, straight wire edges from tail to
// head, indexed), the boundary arguments of a planar face through a ring of
// those edges, and the check every test runs after each task: the topology
// holds, and the model's three spatial indexes hold exactly its entities
// under their boxes.

#include <gtest/gtest.h>

#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceToRegionTask.h"
#include "nmt/Model.h"
#include "nmt/TopCursors.h"
#include "support/TopologyChecker.h"

namespace facetest {

inline nmt::VertexId vertexAt(nmt::Model& model, const nmt::RegionId& region, const Point3d& p) {
  nmt::VertexId v;
  model.makeVertexInRegion(region, v);
  v->setPosition(p);
  model.vertexChanged(v, nmt::Model::Added);
  return v;
}

// A straight wire edge from a (its tail) to b (its head), through the first
// uses of the two vertices.
inline nmt::EdgeId wireEdge(nmt::Model& model, const nmt::RegionId& region, const nmt::VertexId& a,
                            const nmt::VertexId& b) {
  nmt::EdgeId e;
  model.m_e(region, b->uses.front(), a->uses.front(), e);
  e->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(a->position, b->position));
  model.edgeChanged(e, nmt::Model::Added);
  return e;
}

// The boundary of a planar face: the edges in walk order with their sides
// and their parameter-plane segments along the walk.
struct FaceBoundary {
  std::vector<nmt::EdgeId> edges;
  std::vector<int> sides;
  db_SmartPtr<Surface> surface;
  std::vector<db_SmartPtr<Curve2d>> curves;

  // The plane through origin with the axes u and v (its normal u × v).
  FaceBoundary(const Point3d& origin, const Vector& u, const Vector& v)
      : surface(new PlanarSurface(origin, u, v)) {}

  // Walks edge from `from` to its other end.
  void walk(const nmt::EdgeId& edge, const nmt::VertexId& from) {
    const int side = nmt::tail(edge) == from ? 0 : 1;
    Point2d a;
    Point2d b;
    double distance = 0;
    surface->project(from->position, a, distance);
    surface->project((side == 0 ? nmt::head(edge) : nmt::tail(edge))->position, b, distance);
    edges.push_back(edge);
    sides.push_back(side);
    curves.emplace_back(new LinearCurve2d(a, b));
  }

  nmt::AddFaceToRegionTask task(nmt::Model& model, const RefArray<int>& ids,
                                const nmt::RegionId& region,
                                std::vector<nmt::VertexId> hanging = {}) const {
    return nmt::AddFaceToRegionTask(&model, ids, region, edges, sides, surface, curves,
                                    std::move(hanging));
  }
};

// Whether the vertex, edge and face indexes hold exactly the model's
// entities that have a box, each under the box it has now.
inline ::testing::AssertionResult indexesInStep(nmt::Model& model) {
  using namespace nmt;
  auto check = [](const auto& index, auto* entity, const Model::Box& box, const char* kind,
                  size_t& count) -> ::testing::AssertionResult {
    if (!box.isValid()) return ::testing::AssertionSuccess();
    ++count;
    const Model::Box* stored = index.boxOf(entity);
    if (stored == nullptr)
      return ::testing::AssertionFailure() << kind << " " << entity->id << " is not indexed";
    if (!(*stored == box))
      return ::testing::AssertionFailure() << kind << " " << entity->id << " has a stale box";
    return ::testing::AssertionSuccess();
  };
  size_t vertices = 0, edges = 0, faces = 0;
  const TopModel& top = *model.topModel();
  for (auto v = overVertices(top); v.more(); v.next()) {
    if (auto r = check(model.vertexIndex(), v.item(), Model::boxOf(*v.item()), "vertex", vertices);
        !r)
      return r;
  }
  for (auto e = overEdges(top); e.more(); e.next()) {
    if (auto r = check(model.edgeIndex(), e.item(), Model::boxOf(*e.item()), "edge", edges); !r)
      return r;
  }
  for (auto f = overFaces(top); f.more(); f.next()) {
    if (auto r = check(model.faceIndex(), f.item(), Model::boxOf(*f.item()), "face", faces); !r)
      return r;
  }
  if (model.vertexIndex().size() != vertices || model.edgeIndex().size() != edges ||
      model.faceIndex().size() != faces)
    return ::testing::AssertionFailure() << "an index holds entities the model no longer has";
  return ::testing::AssertionSuccess();
}

// What every test asks of the model after each task.
inline ::testing::AssertionResult modelHolds(nmt::Model& model) {
  if (auto r = topotest::topologyHolds(*model.topModel()); !r) return r;
  return indexesInStep(model);
}

}  // namespace facetest
