#pragma once

// A closed box built through the Model's wrappers as an edit task builds
// it: each new vertex placed and reported, each new edge given its curve and
// reported, each face (m_f over a ring of four edges) given a plane, its
// edges' curves on that plane and its boundary index, then reported. The
// box's corners are numbered by bits (x: 1, y: 2, z: 4) and lie at 0 or
// size on each axis. Shared by the Model tests and the test library of the
// topology natives.

#include <array>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve3d.h"
#include "nmt/Model.h"
#include "nmt/TopCursors.h"

namespace modeltest {

struct BoxModel {
  nmt::Model& model;
  double size;
  nmt::VertexId corner[8];
  std::map<std::pair<int, int>, nmt::EdgeId> edges;
  std::vector<nmt::FaceId> faces;
  nmt::RegionId inside;  // the region the last face closed

  // The faces, each walked from its first corner.
  static constexpr std::array<std::array<int, 4>, 6> kFaces{{
      {0, 1, 3, 2},  // z = 0
      {4, 5, 7, 6},  // z = size
      {0, 1, 5, 4},  // y = 0
      {2, 3, 7, 6},  // y = size
      {0, 2, 6, 4},  // x = 0
      {1, 3, 7, 5},  // x = size
  }};

  // polylineEdge, when given, is the corner pair whose edge gets a polyline
  // of three points (its midpoint moved by bend in between) in place of a
  // segment. With faceCount below 6 only the first faces are made, with
  // their corners and edges: 1 gives the open square z = 0.
  BoxModel(nmt::Model& m, double side, std::pair<int, int> polylineEdge = {-1, -1},
           Vector bend = Vector(0, 0, 0), int faceCount = 6)
      : model(m), size(side), bend_(bend) {
    for (int f = 0; f < faceCount; ++f) {
      for (int i : kFaces[f]) {
        if (corner[i]) continue;
        require(model.makeVertexInRegion(model.outerRegion(), corner[i]) == 0, "vertex");
        corner[i]->setPosition(position(i));
        model.vertexChanged(corner[i], nmt::Model::Added);
      }
    }
    for (int f = 0; f < faceCount; ++f) {
      for (int k = 0; k < 4; ++k) edge(kFaces[f][k], kFaces[f][(k + 1) % 4], polylineEdge);
    }
    for (int f = 0; f < faceCount; ++f) addFace(kFaces[f]);
  }

  Point3d position(int i) const {
    return Point3d(i & 1 ? size : 0, i & 2 ? size : 0, i & 4 ? size : 0);
  }

  nmt::EdgeId edgeOf(int a, int b) const { return edges.at(std::minmax(a, b)); }

 private:
  static void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("box: ") + what + " refused");
  }

  Vector bend_;

  void edge(int a, int b, std::pair<int, int> polylineEdge) {
    const auto key = std::minmax(a, b);
    if (edges.count(key) != 0) return;
    nmt::EdgeId made;
    require(
        model.m_e(model.outerRegion(), corner[a]->uses.front(), corner[b]->uses.front(), made) == 0,
        "edge");
    // Parameter 0 at the tail, 1 at the head.
    const Point3d tail = nmt::tail(made)->position;
    const Point3d head = nmt::head(made)->position;
    if (key == std::minmax(polylineEdge.first, polylineEdge.second)) {
      const Point3d middle((tail.x + head.x) / 2 + bend_.x, (tail.y + head.y) / 2 + bend_.y,
                           (tail.z + head.z) / 2 + bend_.z);
      const Point3d points[3] = {tail, middle, head};
      made->curve = db_SmartPtr<Curve3d>(new SegmentedCurve3d(points, 3, false));
    } else {
      made->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(tail, head));
    }
    model.edgeChanged(made, nmt::Model::Added);
    edges[key] = made;
  }

  void addFace(const std::array<int, 4>& c) {
    std::vector<nmt::EdgeUse*> ring;
    for (int k = 0; k < 4; ++k) ring.push_back(edgeOf(c[k], c[(k + 1) % 4])->firstUse);
    nmt::FaceId face;
    nmt::RegionId region;
    std::vector<nmt::Disk*> hanging;
    require(model.m_f(corner[c[0]], ring, {0, 0, 0, 0}, face, region, hanging) == 0, "face");
    placeHanging(hanging);
    if (region) inside = region;
    const Point3d o = position(c[0]);
    const Point3d u = position(c[1]);
    const Point3d v = position(c[3]);
    auto* plane = new PlanarSurface(o, Vector(u.x - o.x, u.y - o.y, u.z - o.z),
                                    Vector(v.x - o.x, v.y - o.y, v.z - o.z));
    face->setSurface(db_SmartPtr<Surface>(plane));
    for (int side = 0; side < 2; ++side) {
      const nmt::FaceUse* use = face->use(side);
      for (auto loops = nmt::overLoops(*use); loops.more(); loops.next()) {
        for (auto l = nmt::TopRingCursor::alongLoop(*loops.item()); l.valid(); l.nextAlongLoop()) {
          const nmt::Link* link = l.link();
          if (link->edgeUse == nullptr) continue;
          nmt::TopEdge* e = link->edgeUse->edge;
          const int edgeSide = link == link->edgeUse->link2 ? 1 : 0;
          Point2d p[2];
          double distance = 0;
          plane->project(nmt::tail(e)->position, p[0], distance);
          plane->project(nmt::head(e)->position, p[1], distance);
          e->setCurve2d(face.get(), edgeSide, db_SmartPtr<Curve2d>(new LinearCurve2d(p[0], p[1])));
        }
      }
    }
    face->rebuildEdgeIndex();
    model.faceChanged(face, nmt::Model::Added);
    faces.push_back(face);
  }

  // A hanging disk goes to a use of its vertex in the shell of its edges.
  void placeHanging(const std::vector<nmt::Disk*>& hanging) {
    for (nmt::Disk* d : hanging) {
      const nmt::Link* l = d->firstLink;
      nmt::Shell* own = l->edgeUse != nullptr ? l->edgeUse->shell : nullptr;
      nmt::VertexUse* target = nullptr;
      for (nmt::VertexUse* use : d->vertexUse->vertex->uses) {
        if (use->shell == nullptr) continue;
        if (target == nullptr || use->shell == own) target = use;
        if (use->shell == own) break;
      }
      if (target != nullptr) require(model.moveHangingDisk(d, target) == 0, "disk move");
    }
  }
};

}  // namespace modeltest
