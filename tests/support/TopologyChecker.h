#pragma once

// The invariant checker every topology test runs after each operation:
// EXPECT_TRUE(topologyHolds(model)). It runs the model's full structural
// audit (rings close, back pointers agree, use sets hold exactly their
// connected members, mates pair, edge walks return) and then walks the model
// again through the public cursors and relation operations, so that list and
// ring counts seen by callers agree with the structure, and checks that each
// face's edge index holds exactly the edges of its boundary.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "nmt/TopologyAudit.h"

namespace topotest {

// How many records of each kind a model holds, counted through the cursors.
struct TopologyCounts {
  int64_t regions = 0, shells = 0, faces = 0, loops = 0, edges = 0, vertices = 0;
  int64_t vertexUses = 0, edgeUses = 0, faceUses = 0, disks = 0, links = 0;
  bool operator==(const TopologyCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TopologyCounts& c) {
  return out << "{regions " << c.regions << ", shells " << c.shells << ", faces " << c.faces
             << ", loops " << c.loops << ", edges " << c.edges << ", vertices " << c.vertices
             << ", vertex uses " << c.vertexUses << ", edge uses " << c.edgeUses << ", face uses "
             << c.faceUses << ", disks " << c.disks << ", links " << c.links << "}";
}

inline TopologyCounts countTopology(const nmt::TopModel& model) {
  using namespace nmt;
  TopologyCounts c;
  for (auto r = overRegions(model); r.more(); r.next()) {
    ++c.regions;
    for (auto s = overShells(*r.item()); s.more(); s.next()) {
      ++c.shells;
      c.vertexUses += static_cast<int64_t>(s.item()->vertexUses.size());
      c.edgeUses += static_cast<int64_t>(s.item()->edgeUses.size());
      c.faceUses += static_cast<int64_t>(s.item()->faceUses.size());
    }
  }
  for (auto f = overFaces(model); f.more(); f.next()) {
    ++c.faces;
    for (int side = 0; side < 2; ++side) c.loops += f.item()->use(side)->loopCount();
  }
  for (auto e = overEdges(model); e.more(); e.next()) ++c.edges;
  for (auto v = overVertices(model); v.more(); v.next()) {
    ++c.vertices;
    for (auto u = overVertexUses(*v.item()); u.more(); u.next()) {
      for (auto d = overDisks(*u.item()); d.more(); d.next()) {
        ++c.disks;
        for (auto l = TopRingCursor::aroundDisk(*d.item()); l.valid(); l.nextAroundDisk())
          ++c.links;
      }
    }
  }
  return c;
}

// Whether a face's edge index holds exactly the edges of its side-0 loops
// that have a parameter-space curve on it, each under the box of that curve
// for one of its corners there, and its tree holds each of them once.
inline ::testing::AssertionResult edgeIndexInStep(nmt::TopFace& face) {
  using namespace nmt;
  using Box = themath::BoundingBox3<double>;
  std::unordered_map<TopEdge*, std::vector<Box>> boxes;
  for (auto l = overLoops(*face.front); l.more(); l.next()) {
    for (auto c = TopRingCursor::alongLoop(*l.item()); c.valid(); c.nextAlongLoop()) {
      const EdgeUse* use = c.link()->edgeUse;
      if (use == nullptr) continue;
      Box box;
      const db_SmartPtr<Curve2d> curve =
          use->edge->getCurve2d(&face, c.link() == use->link2 ? 1 : 0);
      if (curve.get() != nullptr) curve->addToBounds(box);
      if (box.isValid()) boxes[use->edge].push_back(box);
    }
  }
  auto fail = [&face](TopEdge* edge, const char* what) {
    return ::testing::AssertionFailure()
           << "face " << face.id << ": edge " << (edge != nullptr ? edge->id : 0) << " " << what;
  };
  for (const auto& [edge, options] : boxes) {
    const Box* stored = face.edgeIndex.boxOf(edge);
    if (stored == nullptr) return fail(edge, "is on the boundary but not in the edge index");
    if (std::find(options.begin(), options.end(), *stored) == options.end())
      return fail(edge, "is indexed under a box none of its corners has");
  }
  std::vector<TopEdge*> inTree;
  face.edgeIndex.search([](const Box&) { return themath::SearchEnums::Intersects; }, inTree);
  std::unordered_map<TopEdge*, int> entries;
  for (TopEdge* edge : inTree) {
    if (++entries[edge] > 1) return fail(edge, "has two entries in the edge index's tree");
    if (boxes.count(edge) == 0) return fail(edge, "is in the edge index but not on the boundary");
  }
  if (face.edgeIndex.size() != boxes.size() || entries.size() != boxes.size())
    return fail(nullptr, "has an edge index that holds edges off its boundary");
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult topologyHolds(const nmt::TopModel& model) {
  using namespace nmt;
  const std::string fault = findTopologyFault(model);
  if (!fault.empty()) return ::testing::AssertionFailure() << fault;

  auto failure = [](const char* kind, int32_t id, const char* what) {
    return ::testing::AssertionFailure() << kind << " " << id << ": " << what;
  };
  // Edge uses per edge, from the shells' sets.
  std::unordered_map<const TopEdge*, int64_t> usesOf;
  for (auto r = overRegions(model); r.more(); r.next()) {
    for (auto s = overShells(*r.item()); s.more(); s.next()) {
      for (const EdgeUse* use : s.item()->edgeUses) ++usesOf[use->edge];
    }
  }
  for (auto e = overEdges(model); e.more(); e.next()) {
    const TopEdge& edge = *e.item();
    int64_t around = 0;
    for (auto c = TopRingCursor::aroundEdge(edge); c.valid(); c.nextAroundEdge()) {
      if (c.current()->edge != &edge) return failure("edge", edge.id, "cursor meets another edge");
      ++around;
    }
    std::vector<EdgeUse*> all;
    edge.usesInRegion(nullptr, all);
    if (around != usesOf[&edge] || static_cast<int64_t>(all.size()) != around)
      return failure("edge", edge.id,
                     "the cursor, usesInRegion and the shells disagree on its uses");
    if (edge.startVertex() != topVertexOfUse(edge.firstUse->link1) ||
        edge.endVertex() != topVertexOfUse(edge.firstUse->link2))
      return failure("edge", edge.id, "start or end vertex is not that of its first use");
    const Link* end = edge.firstUse->link2;
    if (edge.isWire() != end->isLoneEnd())
      return failure("edge", edge.id, "isWire disagrees with its end link");
    for (EdgeUse* use : all) {
      if (use->linkAt(edge.startVertex()) == nullptr || use->linkAt(edge.endVertex()) == nullptr)
        return failure("edge", edge.id, "a use has no link at one of its ends");
    }
  }
  // The far link of an edge use is the next link around the disk followed
  // along its loop; the operators' splices rely on it.
  for (auto v = overVertices(model); v.more(); v.next()) {
    for (const VertexUse* use : v.item()->uses) {
      for (const Disk* disk : use->disks) {
        for (auto c = TopRingCursor::aroundDisk(*disk); c.valid(); c.nextAroundDisk()) {
          const Link* l = c.link();
          if (l->edgeUse == nullptr) continue;
          const Link* twin = l->edgeUse->link1 == l ? l->edgeUse->link2 : l->edgeUse->link1;
          if (l->diskNext->loopNext != twin)
            return failure("link", l->id, "its twin is not the next link's loop successor");
        }
      }
    }
  }
  for (auto f = overFaces(model); f.more(); f.next()) {
    const TopFace& face = *f.item();
    if (face.front->isSide1() || !face.back->isSide1())
      return failure("face", face.id, "its uses do not answer their sides");
    if (auto inStep = edgeIndexInStep(*f.item()); !inStep) return inStep;
    for (int side = 0; side < 2; ++side) {
      for (auto l = overLoops(*face.use(side)); l.more(); l.next()) {
        const Loop& loop = *l.item();
        int n = 0;
        for (auto c = TopRingCursor::alongLoop(loop); c.valid(); c.nextAlongLoop()) {
          if (!c.link()->disk->contains(c.link()))
            return failure("loop", loop.id, "a corner is not in the ring of its disk");
          ++n;
        }
        if (n != loop.linkCount()) return failure("loop", loop.id, "cursor and linkCount disagree");
        if (loop.mateLoop() == nullptr || loop.mateLoop()->faceUse == loop.faceUse)
          return failure("loop", loop.id, "its mate loop is not on the other side");
      }
    }
  }
  for (auto v = overVertices(model); v.more(); v.next()) {
    std::vector<VertexUse*> all;
    v.item()->usesInRegion(nullptr, all);
    if (static_cast<int64_t>(all.size()) != v.item()->uses.count())
      return failure("vertex", v.item()->id, "usesInRegion misses uses");
    for (VertexUse* use : all) {
      for (auto d = overDisks(*use); d.more(); d.next()) {
        for (auto c = TopRingCursor::aroundDisk(*d.item()); c.valid(); c.nextAroundDisk()) {
          if (topVertexOfUse(c.link()) != v.item())
            return failure("vertex", v.item()->id, "a disk link leads to another vertex");
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace topotest
