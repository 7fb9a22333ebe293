#pragma once

// What the face task's tests and benchmark share: a model built as the
// editing tasks build one (vertices placed and indexed, straight wire
// edges from tail to head, indexed), the boundary arguments of a planar face
// through a ring of those edges, and the checks every test runs after each
// task: the model's three spatial indexes hold exactly its entities under
// their boxes, and a description of the model (counts, ids, positions,
// curves and surfaces by identity) to compare before and after.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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

// The model as a text: its record counts, the outer region, each region's
// ids and shells, each vertex's position and ids, each edge's ends, curve,
// parameter curves and ids, each face's surface, loops and ids. Curves and
// surfaces are named by address: an undo must give back the same objects.
inline std::string describe(const nmt::Model& model) {
  using namespace nmt;
  std::string out;
  char line[256];
  auto ids = [&out](const IdList& list) {
    out += " ids";
    for (int id : list) out += " " + std::to_string(id);
    out += "\n";
  };
  const TopModel& top = *model.topModel();
  const topotest::TopologyCounts c = topotest::countTopology(top);
  std::snprintf(line, sizeof line,
                "regions %lld shells %lld faces %lld loops %lld edges %lld vertices %lld vertex "
                "uses %lld edge uses %lld face uses %lld disks %lld links %lld outer %d\n",
                static_cast<long long>(c.regions), static_cast<long long>(c.shells),
                static_cast<long long>(c.faces), static_cast<long long>(c.loops),
                static_cast<long long>(c.edges), static_cast<long long>(c.vertices),
                static_cast<long long>(c.vertexUses), static_cast<long long>(c.edgeUses),
                static_cast<long long>(c.faceUses), static_cast<long long>(c.disks),
                static_cast<long long>(c.links), model.outerRegion() ? model.outerRegion()->id : 0);
  out += line;
  for (auto r = overRegions(top); r.more(); r.next()) {
    std::snprintf(line, sizeof line, "region %d shells %lld", r.item()->id,
                  static_cast<long long>(r.item()->shells.count()));
    out += line;
    ids(r.item()->ids);
  }
  for (auto v = overVertices(top); v.more(); v.next()) {
    const Point3d& p = v.item()->position;
    std::snprintf(line, sizeof line, "vertex %d at %.17g %.17g %.17g uses %lld", v.item()->id, p.x,
                  p.y, p.z, static_cast<long long>(v.item()->uses.count()));
    out += line;
    ids(v.item()->ids);
  }
  for (auto e = overEdges(top); e.more(); e.next()) {
    const TopEdge& edge = *e.item();
    std::snprintf(line, sizeof line, "edge %d from %d to %d curve %p", edge.id,
                  edge.endVertex()->id, edge.startVertex()->id,
                  static_cast<const void*>(edge.curve.get()));
    out += line;
    for (const PCurve& pc : edge.pcurves) {
      std::snprintf(line, sizeof line, " [%p %d %p]", static_cast<const void*>(pc.surface.get()),
                    pc.side, static_cast<const void*>(pc.curve2d.get()));
      out += line;
    }
    ids(edge.ids);
  }
  for (auto f = overFaces(top); f.more(); f.next()) {
    const TopFace& face = *f.item();
    std::snprintf(line, sizeof line, "face %d surface %p loops %lld %lld", face.id,
                  static_cast<const void*>(face.surface.get()),
                  static_cast<long long>(face.front->loopCount()),
                  static_cast<long long>(face.back->loopCount()));
    out += line;
    ids(face.ids);
  }
  return out;
}

// What every test asks of the model after each task.
inline ::testing::AssertionResult modelHolds(nmt::Model& model) {
  if (auto r = topotest::topologyHolds(*model.topModel()); !r) return r;
  return indexesInStep(model);
}

}  // namespace facetest
