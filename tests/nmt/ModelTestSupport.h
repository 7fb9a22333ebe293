#pragma once

// A closed box built through the Model's wrappers as an edit task builds
// it: each new vertex placed and reported, each new edge given its curve and
// reported, each face (m_f over a ring of four edges) given a plane, its
// edges' curves on that plane and its boundary index, then reported. The
// box's corners are numbered by bits (x: 1, y: 2, z: 4) and lie at 0 or
// size on each axis. Shared by the Model tests and the test library of the
// topology natives.

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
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
          // The curve runs the way the loop walks the edge: from the tail
          // to the head for a corner at the head (side 0), back for side 1.
          Point2d p[2];
          double distance = 0;
          plane->project(nmt::tail(e)->position, p[edgeSide], distance);
          plane->project(nmt::head(e)->position, p[1 - edgeSide], distance);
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

// A planar disc of the given radius at z = 0: one face bounded by two
// polyline edges of `points` points in all, its upper and lower half circle,
// so that its tessellation has about `points` triangles. Answers the face.
inline nmt::FaceId roundFace(nmt::Model& model, int points, double radius) {
  nmt::VertexId end[2];
  for (int i = 0; i < 2; ++i) {
    model.makeVertexInRegion(model.outerRegion(), end[i]);
    end[i]->setPosition(Point3d(i == 0 ? radius : -radius, 0, 0));
    model.vertexChanged(end[i], nmt::Model::Added);
  }
  nmt::EdgeId half[2];
  const int n = points / 2 + 1;
  for (int h = 0; h < 2; ++h) {
    model.m_e(model.outerRegion(), end[0]->uses.front(), end[1]->uses.front(), half[h]);
    // From the tail (end[1], angle pi) to the head (end[0], angle 0 or 2 pi).
    std::vector<Point3d> arc;
    for (int k = 0; k < n; ++k) {
      const double t = static_cast<double>(k) / (n - 1);
      const double angle = h == 0 ? std::numbers::pi * (1 - t) : std::numbers::pi * (1 + t);
      arc.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0);
    }
    arc.front() = nmt::tail(half[h])->position;
    arc.back() = nmt::head(half[h])->position;
    half[h]->curve = db_SmartPtr<Curve3d>(new SegmentedCurve3d(arc.data(), arc.size(), false));
    model.edgeChanged(half[h], nmt::Model::Added);
  }
  nmt::FaceId face;
  nmt::RegionId region;
  std::vector<nmt::Disk*> hanging;
  model.m_f(end[0], {half[0]->firstUse, half[1]->firstUse}, {0, 0}, face, region, hanging);
  face->setSurface(
      db_SmartPtr<Surface>(new PlanarSurface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0))));
  model.faceChanged(face, nmt::Model::Added);
  return face;
}

// The open square [0, size]^2 at z = 0 (one face) on a triangulated surface
// that reaches beyond it on every side: a grid of unit squares split in two,
// folded along x = 1/2 (z = |x - 1/2| / 2), its parameters the x and y of its
// points. The face is the part of the mesh over the square. Answers it.
inline nmt::FaceId meshSquare(nmt::Model& model, int size) {
  BoxModel square(model, size, {-1, -1}, Vector(0, 0, 0), 1);
  nmt::FaceId face = square.faces.front();
  // Points per side of the grid; its lines lie half a unit off the square's
  // sides, so that no side runs along a mesh edge.
  const int n = size + 4;
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double x = i - 1.5, y = j - 1.5;
      // Folded along x = 1/2, so that the surface is not planar.
      positions.emplace_back(x, y, 0.5 * std::fabs(x - 0.5));
      params.emplace_back(x, y);
    }
  }
  std::vector<std::uint64_t> indices;
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      const std::uint64_t a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
      indices.insert(indices.end(), {a, b, c, a, c, d});
    }
  }
  db_SmartPtr<Surface> mesh(new TriangulatedSurface(
      positions.data(), params.data(), positions.size(), indices.data(), indices.size()));
  // The plane's parameters are the x and y of its points as well: the
  // boundary's curves move over to the mesh as they are.
  const Surface* plane = face->surface.get();
  for (const auto& [key, edge] : square.edges) {
    for (nmt::PCurve& p : edge->pcurves) {
      if (p.surface.get() == plane) p.surface = mesh;
    }
  }
  face->setSurface(mesh);
  face->rebuildEdgeIndex();
  face->invalidateBounds();
  model.faceChanged(face, nmt::Model::Changed);
  return face;
}

// A ring of n straight wire edges through n vertices on a circle.
inline void wireRing(nmt::Model& model, int n) {
  std::vector<nmt::VertexId> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    model.makeVertexInRegion(model.outerRegion(), v[i]);
    const double angle = 2 * std::numbers::pi * i / n;
    v[i]->setPosition(Point3d(std::cos(angle), std::sin(angle), 0));
    model.vertexChanged(v[i], nmt::Model::Added);
  }
  for (int i = 0; i < n; ++i) {
    nmt::EdgeId e;
    model.m_e(model.outerRegion(), v[i]->uses.front(), v[(i + 1) % n]->uses.front(), e);
    e->curve =
        db_SmartPtr<Curve3d>(new LinearCurve3d(nmt::tail(e)->position, nmt::head(e)->position));
    model.edgeChanged(e, nmt::Model::Added);
  }
}

}  // namespace modeltest
