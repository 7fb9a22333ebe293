#pragma once

// A model written down as sorted lines of text, for comparing a model with
// itself at another time: after an undo with the model before the task,
// after a redo with the model after the first execute. It holds the record
// counts, the outer region, every region (its ids, its shells by the
// vertices they hold), vertex (identifier, position, ids), edge (tail and
// head, curve samples, parameter curves by surface and side, ids) and face
// (surface, ids, each side's loops as rings of vertex and edge identifiers
// read from their smallest entry), the edges of each face's boundary index,
// and for a Model its three spatial indexes with their boxes. Records made afresh
// where the model had others (shells, loops, uses) are described by what
// they hold, not by their identifiers; vertices, edges, faces and regions
// by their identifiers. Numbers are written with all their digits: a
// restored curve must be the same curve.
//
//   const ModelSnapshot before = snapshotModel(model);
//   ... task.execute(); task.undo();
//   EXPECT_TRUE(sameModel(before, snapshotModel(model)));

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "nmt/Model.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "support/TopologyChecker.h"

namespace topotest {

struct ModelSnapshot {
  std::vector<std::string> lines;
};

namespace detail {

inline std::string num(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

inline std::string idsOf(const nmt::TopObj& obj) {
  std::string out = "[";
  for (int id : obj.ids) out += std::to_string(id) + " ";
  return out + "]";
}

inline std::string boxText(const themath::BoundingBox3<double>& box) {
  if (!box.isValid()) return "(empty)";
  return "(" + num(box.minX) + " " + num(box.minY) + " " + num(box.minZ) + " .. " + num(box.maxX) +
         " " + num(box.maxY) + " " + num(box.maxZ) + ")";
}

inline std::string pointText(const Point3d& p) {
  return "(" + num(p.x) + " " + num(p.y) + " " + num(p.z) + ")";
}

inline std::string pointText(const Point2d& p) {
  return "(" + num(p.x) + " " + num(p.y) + ")";
}

template <class Curve>
std::string samples(const Curve* curve) {
  if (curve == nullptr) return "none";
  std::string out;
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) out += pointText(curve->evaluate(t));
  return out;
}

inline std::string surfaceName(const void* surface) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "s%p", surface);
  return buffer;
}

// A loop as the ring of its corners' vertex and edge identifiers, read from
// its smallest corner, so that a loop that starts elsewhere reads the same.
inline std::string loopText(const nmt::Loop& loop) {
  using namespace nmt;
  std::vector<std::string> corners;
  for (auto c = TopRingCursor::alongLoop(loop); c.valid(); c.nextAlongLoop()) {
    const Link* link = c.link();
    std::string corner = "v" + std::to_string(topVertexOfUse(link)->id);
    if (link->edgeUse != nullptr) {
      corner += "/e" + std::to_string(link->edgeUse->edge->id) +
                (link == link->edgeUse->link2 ? "'" : "");
    }
    corners.push_back(corner);
  }
  if (corners.empty()) return "{}";
  const auto first = std::min_element(corners.begin(), corners.end());
  std::rotate(corners.begin(), first, corners.end());
  std::string out = "{";
  for (const std::string& corner : corners) out += corner + " ";
  return out + "}";
}

inline std::string shellText(const nmt::Shell& shell) {
  std::vector<int32_t> vertices;
  for (const nmt::VertexUse* use : shell.vertexUses) vertices.push_back(use->vertex->id);
  std::sort(vertices.begin(), vertices.end());
  std::string out = "<" + std::to_string(shell.edgeUses.size()) + " edge uses, " +
                    std::to_string(shell.faceUses.size()) + " face uses; vertices";
  for (int32_t v : vertices) out += " " + std::to_string(v);
  return out + ">";
}

template <class Index, class Records>
void indexLines(const char* kind, const Index& index, const Records& records,
                std::vector<std::string>& out) {
  std::size_t listed = 0;
  for (auto* record : records) {
    const auto* box = index.boxOf(record);
    if (box == nullptr) continue;
    ++listed;
    out.push_back(std::string("index ") + kind + " " + std::to_string(record->id) + " " +
                  boxText(*box));
  }
  // An entry whose entity is not in the model is a stale handle.
  if (listed != index.size())
    out.push_back(std::string("index ") + kind + " holds " + std::to_string(index.size() - listed) +
                  " entries of no live entity");
}

}  // namespace detail

inline ModelSnapshot snapshotTopModel(const nmt::TopModel& model) {
  using namespace nmt;
  using detail::num;
  std::vector<std::string> lines;
  std::ostringstream counts;
  counts << countTopology(model);
  lines.push_back("counts " + counts.str());
  lines.push_back("outer region " +
                  std::to_string(model.outerRegion != nullptr ? model.outerRegion->id : 0));
  for (const TopRegion* region : model.regions) {
    std::vector<std::string> shells;
    for (const Shell* shell : region->shells) shells.push_back(detail::shellText(*shell));
    std::sort(shells.begin(), shells.end());
    std::string line = "region " + std::to_string(region->id) + " ids " + detail::idsOf(*region);
    for (const std::string& shell : shells) line += " " + shell;
    lines.push_back(line);
  }
  for (const TopVertex* vertex : model.vertices) {
    lines.push_back("vertex " + std::to_string(vertex->id) + " at " +
                    detail::pointText(vertex->position) + " ids " + detail::idsOf(*vertex) +
                    " uses " + std::to_string(vertex->uses.count()));
  }
  for (const TopEdge* edge : model.edges) {
    std::vector<std::string> pcurves;
    for (const PCurve& p : edge->pcurves) {
      pcurves.push_back(detail::surfaceName(p.surface.get()) + "/" + std::to_string(p.side) + " " +
                        detail::samples(p.curve2d.get()));
    }
    std::sort(pcurves.begin(), pcurves.end());
    std::string line = "edge " + std::to_string(edge->id) + " " +
                       std::to_string(edge->endVertex()->id) + "->" +
                       std::to_string(edge->startVertex()->id) + " curve " +
                       detail::samples(edge->curve.get()) + " ids " + detail::idsOf(*edge);
    for (const std::string& p : pcurves) line += " pcurve " + p;
    lines.push_back(line);
  }
  for (TopFace* face : model.faces) {
    std::string line = "face " + std::to_string(face->id) + " " +
                       detail::surfaceName(face->surface.get()) + " ids " + detail::idsOf(*face);
    for (int side = 0; side < 2; ++side) {
      std::vector<std::string> loops;
      for (const Loop* loop : face->use(side)->loops) loops.push_back(detail::loopText(*loop));
      std::sort(loops.begin(), loops.end());
      line += " side" + std::to_string(side);
      for (const std::string& loop : loops) line += " " + loop;
    }
    lines.push_back(line);
    // The edges of the boundary index; their boxes are the topology
    // checker's to judge (an edge with corners on both sides of the face may
    // stand under either side's box).
    std::vector<int32_t> entries;
    for (const TopEdge* edge : model.edges) {
      if (face->edgeIndex.boxOf(const_cast<TopEdge*>(edge)) != nullptr) entries.push_back(edge->id);
    }
    std::sort(entries.begin(), entries.end());
    std::string index = "face " + std::to_string(face->id) + " boundary index";
    for (int32_t e : entries) index += " " + std::to_string(e);
    if (entries.size() != face->edgeIndex.size()) index += " and entries of no live edge";
    lines.push_back(index);
  }
  std::sort(lines.begin() + 2, lines.end());
  return {lines};
}

inline ModelSnapshot snapshotModel(const nmt::Model& model) {
  ModelSnapshot snapshot = snapshotTopModel(*model.topModel());
  std::vector<std::string> index;
  const nmt::TopModel& top = *model.topModel();
  detail::indexLines("vertex", model.vertexIndex(), top.vertices, index);
  detail::indexLines("edge", model.edgeIndex(), top.edges, index);
  detail::indexLines("face", model.faceIndex(), top.faces, index);
  std::sort(index.begin(), index.end());
  snapshot.lines.insert(snapshot.lines.end(), index.begin(), index.end());
  return snapshot;
}

// Success when both hold the same lines; else the first line that differs.
inline ::testing::AssertionResult sameModel(const ModelSnapshot& expected,
                                            const ModelSnapshot& actual) {
  const std::size_t n = std::min(expected.lines.size(), actual.lines.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (expected.lines[i] != actual.lines[i])
      return ::testing::AssertionFailure() << "models differ:\n  expected " << expected.lines[i]
                                           << "\n  actual   " << actual.lines[i];
  }
  if (expected.lines.size() != actual.lines.size()) {
    const auto& longer = expected.lines.size() > n ? expected : actual;
    return ::testing::AssertionFailure()
           << (&longer == &expected ? "missing line: " : "extra line: ") << longer.lines[n];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace topotest
