// The directions along which a cutting plane's trace on a triangulated
// surface leaves a parameter point, each with the side it belongs to. Mark 0
// goes with +(triangle normal × plane normal) as seen in the triangle, mark 1
// with its opposite, unless the fold of the surface across an edge decides.

#include <algorithm>
#include <cmath>

#include "geom/Plane.h"
#include "geom/TriangulatedSurface.h"
#include "themath/Tolerance.h"

namespace {

using Tri = TriangulatedSurface::Tri;
using Vertex = TriangulatedSurface::Vertex;

// The third corner is returned without being compared, so v has to be a corner of tri; any other
// vertex would also answer 2.
int cornerOf(const Tri& tri, const Vertex* v) {
  int j = 0;
  while (j < 2 && tri.v[j] != v) ++j;
  return j;
}

// Appends to the caller's vectors without clearing them, so holds also sees directions that were
// there before the call. When sides is given, the two vectors grow in step.
class DirectionSink {
 public:
  DirectionSink(std::vector<Vector2d>& dirs, std::vector<int>* sides)
      : dirs_(dirs), sides_(sides) {}
  void add(const Vector2d& d, int mark) {
    dirs_.push_back(d);
    if (sides_ != nullptr) sides_->push_back(mark);
  }
  bool holds(const Vector2d& d) const {
    return std::find(dirs_.begin(), dirs_.end(), d) != dirs_.end();
  }

 private:
  std::vector<Vector2d>& dirs_;
  std::vector<int>* sides_;
};

void insideTriangle(const Tri& t, const Vector& n, DirectionSink& out) {
  Vector2d d2;
  Vector d3;
  if (!TriangulatedSurface::planeCutDir(t, n, d2, d3)) return;
  out.add(d2, 0);
  out.add(-d2, 1);
}

// Edge k runs from corner k to corner k + 1, and a positive cross product with it points to its
// left, into a counter-clockwise triangle.
void onEdge(const Tri& t, int k, const Vector& n, DirectionSink& out) {
  const double tol = getPointTolerance();
  const Tri* nb = t.adj[k];
  const Vector2d ab = t.v[(k + 1) % 3]->param - t.v[k]->param;
  Vector2d s;
  Vector s3;
  if (TriangulatedSurface::planeCutDir(t, n, s, s3)) {
    const double e = ab.cross(s);
    if (std::fabs(e) <= tol) {
      // The cut runs along the edge.
      const Vector2d along = s.dot(ab) > 0.0 ? ab : -ab;
      int first = 0;
      int second = 1;
      Vector2d sn;
      Vector sn3;
      // When the neighbour's cut runs against this one, the surface folds at the edge and both
      // directions lie on one side, so they share a mark.
      if (nb != nullptr && TriangulatedSurface::planeCutDir(*nb, n, sn, sn3) &&
          sn.dot(along) <= 0.0) {
        first = second = TriangulatedSurface::foldSide(t, *nb) ? 1 : 0;
      }
      out.add(along, first);
      out.add(-along, second);
      return;
    }
    // The cut crosses the edge: one direction into this triangle, one into
    // the neighbour.
    if (e < 0.0) s = -s;
    // The mark remembers whether s was flipped. With ab = (2, 0) and s = (0, -1), e is -2, so s
    // becomes (0, 1) with mark 1 and the neighbour's direction gets mark 0.
    out.add(s, e > 0.0 ? 0 : 1);
    if (nb != nullptr) {
      Vector2d sn(0.0, 0.0);
      Vector sn3;
      if (!TriangulatedSurface::planeCutDir(*nb, n, sn, sn3)) sn = Vector2d(0.0, 0.0);
      if (e > 0.0) sn = -sn;
      out.add(sn, e > 0.0 ? 1 : 0);
    }
    return;
  }
  // This triangle lies in the plane.
  if (nb == nullptr) {
    out.add(ab, 0);
    out.add(-ab, 0);
    return;
  }
  Vector2d sn;
  Vector sn3;
  // With both triangles in the plane the edge is interior to a flat region, so nothing is added.
  if (!TriangulatedSurface::planeCutDir(*nb, n, sn, sn3)) return;
  const Vector2d w = sn.dot(ab) > 0.0 ? ab : -ab;
  out.add(w, 0);
  out.add(-w, 1);
}

void atVertex(const Vertex* v, const Vector& n, DirectionSink& out) {
  const double tol = getPointTolerance();
  for (const Tri* f : v->fan) {
    const int j = cornerOf(*f, v);
    const Vertex* next = f->v[(j + 1) % 3];
    const Vertex* prev = f->v[(j + 2) % 3];
    const Vector2d toNext = next->param - v->param;
    const Vector2d toPrev = prev->param - v->param;
    Vector2d d2;
    Vector d3;
    if (!TriangulatedSurface::planeCutDir(*f, n, d2, d3)) {
      // A triangle in the plane: its boundary edges at v are cut lines.
      if (f->adj[j] == nullptr) out.add(toNext, 0);
      if (f->adj[(j + 2) % 3] == nullptr) out.add(toPrev, 0);
      continue;
    }
    for (int side = 0; side < 2; ++side) {
      const Vector2d w = side == 0 ? d2 : -d2;
      // A direction lies in the corner when it is left of toNext and right of toPrev. For toNext
      // (1, 0), toPrev (0, 1) and w (1, 1), h is 1 and l is -1, so w is kept; -w gives h = -1 and
      // is dropped.
      const double h = toNext.cross(w);
      const double l = toPrev.cross(w);
      if (h < -tol || l > tol) continue;  // w leaves this triangle's corner
      const bool alongNext = std::fabs(h) <= tol;
      if (alongNext || std::fabs(l) <= tol) {
        const Vector2d edge = alongNext ? toNext : toPrev;
        // Both triangles at an edge see the same cut along it; the first one visited records it.
        if (out.holds(edge)) break;
        const Tri* m = alongNext ? f->adj[j] : f->adj[(j + 2) % 3];
        int mark = side;
        Vector2d dm;
        Vector dm3;
        if (m != nullptr && TriangulatedSurface::planeCutDir(*m, n, dm, dm3) &&
            !(dm.dot(d2) > 0.0)) {
          mark = TriangulatedSurface::foldSide(*f, *m) ? 1 : 0;
        }
        out.add(edge, mark);
      } else {
        const Vector cut = side == 0 ? d3 : -d3;
        out.add(w, cut.cross(TriangulatedSurface::triNormal(*f)).dot(n) > 0.0 ? 0 : 1);
      }
      break;
    }
  }
}

}  // namespace

// Returns false, leaving d2 and d3 untouched, when the triangle is parallel to the plane. d2 is
// the parameter image of d3 taken from corner 0, and is not scaled to unit length.
bool TriangulatedSurface::planeCutDir(const Tri& tri, const Vector& n, Vector2d& d2, Vector& d3) {
  const Vector t = triNormal(tri);
  if (t.equals(n) || t.equals(-n)) return false;
  d3 = t.cross(n);
  d2 = mapToParam(tri, tri.v[0]->position + d3) - tri.v[0]->param;
  return true;
}

// True when q rises towards p's normal side. With e = (1, 0, 0) and normals (0, 0, 1) and (0, 0.6,
// 0.8), the product is -0.6. A flat joint or triangles that share no edge give false.
bool TriangulatedSurface::foldSide(const Tri& p, const Tri& q) {
  for (int i = 0; i < 3; ++i) {
    if (p.adj[i] != &q) continue;
    const Vector e = p.v[(i + 1) % 3]->position - p.v[i]->position;
    return e.dot(triNormal(p).cross(triNormal(q))) < 0.0;
  }
  return false;
}

void TriangulatedSurface::sideDirections(std::vector<Vector2d>& directions, const Point2d& uv,
                                         const IPlane& plane, std::vector<int>* sides) const {
  Vector n = plane.normal();
  // planeCutDir compares n with triangle normals directly, so its length matters.
  n.normalize();
  int edge = -1;
  int vertex = -1;
  const Tri* t = findTriangle(uv, &edge, &vertex);
  if (t == nullptr) return;
  DirectionSink out(directions, sides);
  if (vertex != -1) {
    atVertex(t->v[vertex], n, out);
  } else if (edge != -1) {
    onEdge(*t, edge, n, out);
  } else {
    insideTriangle(*t, n, out);
  }
}
