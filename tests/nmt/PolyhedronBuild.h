#pragma once

// Closed polyhedra with their geometry, built through the model's operators
// as an editor adding faces would: each face's missing vertices
// (makeVertexInRegion) and edges (m_e), then the face (m_f over the first
// uses of its edges), its hanging disks placed. Then the geometry an
// add-face task gives: vertex positions, a straight curve per edge from its
// tail to its head, a plane per face whose normal points to the side of its
// first use, and per face and side a parameter-plane segment of each
// boundary edge (side 0 along the edge's curve, side 1 against it).
//
// Faces are given by vertex numbers counter-clockwise seen from outside.

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"

namespace querytest {

using Polygon = std::vector<int>;

struct Polyhedron {
  std::vector<Point3d> points;
  std::vector<Polygon> faces;
};

struct BuiltPolyhedron {
  std::vector<nmt::TopVertex*> vertices;
  std::vector<nmt::TopFace*> faces;
  // The regions the faces closed off, in the order they were made.
  std::vector<nmt::TopRegion*> closed;
};

// The box [lo, hi] of six faces.
inline Polyhedron box(const Point3d& lo, const Point3d& hi) {
  Polyhedron p;
  for (int k = 0; k < 8; ++k) {
    p.points.emplace_back((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
  }
  p.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return p;
}

// The box split into twelve triangles.
inline Polyhedron triangulated(const Polyhedron& quads) {
  Polyhedron p{quads.points, {}};
  for (const Polygon& f : quads.faces) {
    for (size_t k = 1; k + 1 < f.size(); ++k) p.faces.push_back({f[0], f[k], f[k + 1]});
  }
  return p;
}

// A closed surface of 2·rings·sectors triangles round centre: `rings`
// latitude rings of `sectors` points each between two poles, all at the
// given radius; at least 1 ring and 3 sectors.
inline Polyhedron sphere(const Point3d& centre, double radius, int rings, int sectors) {
  Polyhedron p;
  const double pi = 3.141592653589793;
  p.points.emplace_back(centre.x, centre.y, centre.z - radius);
  for (int r = 1; r <= rings; ++r) {
    const double phi = pi * r / (rings + 1) - pi / 2;
    for (int s = 0; s < sectors; ++s) {
      const double theta = 2 * pi * s / sectors;
      p.points.emplace_back(centre.x + radius * std::cos(phi) * std::cos(theta),
                            centre.y + radius * std::cos(phi) * std::sin(theta),
                            centre.z + radius * std::sin(phi));
    }
  }
  p.points.emplace_back(centre.x, centre.y, centre.z + radius);
  const int top = static_cast<int>(p.points.size()) - 1;
  auto at = [sectors](int r, int s) { return 1 + (r - 1) * sectors + (s % sectors); };
  for (int s = 0; s < sectors; ++s) p.faces.push_back({0, at(1, s + 1), at(1, s)});
  for (int r = 1; r < rings; ++r) {
    for (int s = 0; s < sectors; ++s) {
      p.faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      p.faces.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  }
  for (int s = 0; s < sectors; ++s) p.faces.push_back({top, at(rings, s), at(rings, s + 1)});
  return p;
}

// Gives a face its plane and its boundary edges their parameter-plane
// segments. outward is the unit normal pointing out of the polyhedron; the
// plane's normal points to the side of the face's first use.
inline void giveFaceGeometry(nmt::TopFace* face, const Point3d& origin, const Point3d& next,
                             Vector normal) {
  using namespace nmt;
  Vector u = next - origin;
  u.normalize();
  normal.normalize();
  Vector v = normal.cross(u);
  v.normalize();
  auto* plane = new PlanarSurface(origin, u, v);
  face->setSurface(db_SmartPtr<Surface>(plane));
  for (auto loops = overLoops(*face->front); loops.more(); loops.next()) {
    for (EdgesInLoopIter it(loops.item()); it.isValid(); it.next()) {
      TopEdge* e = it.current().get();
      const Point3d t = e->curve->evaluate(0);
      const Point3d h = e->curve->evaluate(1);
      Point2d a;
      Point2d b;
      double d = 0;
      plane->project(t, a, d);
      plane->project(h, b, d);
      e->setCurve2d(face, 0, db_SmartPtr<Curve2d>(new LinearCurve2d(a, b)));
      e->setCurve2d(face, 1, db_SmartPtr<Curve2d>(new LinearCurve2d(b, a)));
    }
  }
  face->rebuildEdgeIndex();
  face->invalidateBounds();
}

// Builds p in region of model; the faces' first uses face that region or the
// regions they close off, as the operators decide.
inline BuiltPolyhedron buildPolyhedron(nmt::TopModel& model, nmt::TopRegion* region,
                                       const Polyhedron& p) {
  using namespace nmt;
  BuiltPolyhedron out;
  out.vertices.assign(p.points.size(), nullptr);
  std::map<std::pair<int, int>, TopEdge*> edges;
  std::vector<Disk*> hanging;
  for (const Polygon& f : p.faces) {
    for (int v : f) {
      if (out.vertices[v] != nullptr) continue;
      model.makeVertexInRegion(region, out.vertices[v]);
      out.vertices[v]->setPosition(p.points[v]);
    }
    std::vector<EdgeUse*> ring;
    for (size_t k = 0; k < f.size(); ++k) {
      const int a = f[k];
      const int b = f[(k + 1) % f.size()];
      TopEdge*& e = edges[{std::min(a, b), std::max(a, b)}];
      if (e == nullptr) {
        model.m_e(region, out.vertices[a]->uses.front(), out.vertices[b]->uses.front(), e);
        e->curve = db_SmartPtr<Curve3d>(
            new LinearCurve3d(e->endVertex()->position, e->startVertex()->position));
      }
      ring.push_back(e->firstUse);
    }
    TopFace* face = nullptr;
    TopRegion* made = nullptr;
    std::vector<int> sides(f.size(), 0);
    model.m_f(out.vertices[f[0]], ring, sides, face, made, hanging);
    topotest::placeHangingDisks(model, hanging);
    out.faces.push_back(face);
    if (made != nullptr) out.closed.push_back(made);
  }
  // Geometry once the faces have their final uses: the side of the first
  // use decides which way each plane faces.
  for (size_t i = 0; i < p.faces.size(); ++i) {
    const Polygon& f = p.faces[i];
    Vector n(0, 0, 0);
    for (size_t k = 0; k < f.size(); ++k) {
      const Point3d& a = p.points[f[k]];
      const Point3d& b = p.points[f[(k + 1) % f.size()]];
      n = n +
          Vector((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    TopFace* face = out.faces[i];
    const bool frontOutside = face->front->shell->region == region;
    giveFaceGeometry(face, p.points[f[0]], p.points[f[1]], frontOutside ? n : -n);
  }
  return out;
}

}  // namespace querytest
