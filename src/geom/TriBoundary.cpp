// Boundary loops of a triangulated surface turned into curves.

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geom/Polyline.h"
#include "geom/SurfIsectBuilder.h"
#include "geom/TriangulatedSurface.h"

namespace {

using Tri = TriangulatedSurface::Tri;
using Vertex = TriangulatedSurface::Vertex;

int cornerOf(const Tri& tri, const Vertex* w) {
  for (int k = 0; k < 3; ++k) {
    if (tri.v[k] == w) return k;
  }
  return -1;
}

// One piece of a loop into curves: a closed piece (first point equal to the
// last) drops its repeated point and ends its last run back at its start.
void emitPiece(std::vector<Point3d>& pts, std::vector<Point2d>& uvs, std::vector<Curve3d*>& curves,
               std::vector<Curve2d*>& paramCurves, double angle) {
  std::vector<double> interior;
  chordParams(pts.data(), pts.size(), interior);
  std::vector<double> params;
  params.reserve(pts.size());
  params.push_back(0.0);
  params.insert(params.end(), interior.begin(), interior.end());
  params.push_back(1.0);
  const Point3d& a = pts.front();
  const Point3d& b = pts.back();
  const bool closed = a.x == b.x && a.y == b.y && a.z == b.z;
  if (closed) {
    pts.pop_back();
    uvs.pop_back();
  }
  std::size_t start = 0;
  std::vector<std::size_t> runs;
  SurfIsectBuilder::splitAtTurns(pts, closed, false, angle, start, runs);
  for (std::size_t t : runs) {
    Curve3d* c3 = SurfIsectBuilder::makeRunCurve3d(pts, start, t);
    Curve2d* c2 = SurfIsectBuilder::makeRunCurve2d(uvs, params, start, t);
    if (c3 != nullptr && c2 != nullptr) {
      curves.push_back(c3);
      paramCurves.push_back(c2);
    } else {
      delete c3;
      delete c2;
    }
    start += t - 1;
  }
}

}  // namespace

bool TriangulatedSurface::traceBoundaryLoop(const Tri& tri, int e, std::vector<Curve3d*>& curves,
                                            std::vector<Curve2d*>& paramCurves, double angle,
                                            std::unordered_set<std::size_t>& visited) const {
  if (e < 0 || e > 2 || tri.adj[e] != nullptr) return false;
  auto key = [this](const Tri* t, int edge) {
    return indexOf(t) * 3 + static_cast<std::size_t>(edge);
  };
  if (!visited.insert(key(&tri, e)).second) return false;

  std::vector<const Vertex*> chain;
  const Tri* t = &tri;
  int edge = e;
  const Vertex* w = tri.v[e];
  // Each step walks a boundary edge not walked before, so a walk that does
  // not come back to its first edge stops once it meets a walked one.
  for (;;) {
    chain.push_back(w);
    edge = (edge + 1) % 3;
    w = t->v[edge];
    // Turn around w through the triangles sharing it; its fan bounds the
    // number of steps even when neighbour links form a cycle.
    std::size_t turns = 0;
    while (t->adj[edge] != nullptr) {
      const Tri* next = t->adj[edge];
      const int k = cornerOf(*next, w);
      if (k < 0 || ++turns > w->fan.size()) return false;
      t = next;
      edge = k;
    }
    if (t == &tri && edge == e) break;
    if (!visited.insert(key(t, edge)).second) return false;
  }
  chain.push_back(chain.front());

  std::unordered_map<const Vertex*, int> occurrences;
  for (const Vertex* v : chain) ++occurrences[v];

  std::vector<Point3d> pts;
  std::vector<Point2d> uvs;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const Vertex* v = chain[i];
    pts.push_back(v->position);
    uvs.push_back(v->param);
    if (pts.size() >= 2 && (occurrences[v] > 1 || i + 1 == chain.size())) {
      emitPiece(pts, uvs, curves, paramCurves, angle);
      pts.assign(1, v->position);
      uvs.assign(1, v->param);
    }
  }
  return true;
}

void TriangulatedSurface::boundaryCurves(std::vector<Curve3d*>& curves,
                                         std::vector<Curve2d*>& paramCurves,
                                         std::vector<std::size_t>& loopStarts, double angle) const {
  std::unordered_set<std::size_t> visited;
  for (const Tri& tri : triangles_) {
    for (int e = 0; e < 3; ++e) {
      const std::size_t before = curves.size();
      if (traceBoundaryLoop(tri, e, curves, paramCurves, angle, visited)) {
        loopStarts.push_back(before);
      }
    }
  }
}
