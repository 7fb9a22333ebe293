// A plane cutting segments and triangles.

#include <cmath>
#include <utility>

#include "geom/PlaneEq.h"
#include "themath/Tolerance.h"

bool PlaneEq::segmentParam(const Point3d& A, const Point3d& B, double& t, double parallelTol,
                           double rangeTol) const {
  const Vector e = B - A;
  const double ne = a * e.x + b * e.y + c * e.z;
  if (!(std::fabs(ne) > parallelTol)) return false;
  t = -evaluate(A) / ne;
  return t >= -rangeTol && t <= 1.0 + rangeTol;
}

int PlaneEq::cutTriangle(const TriangulatedSurface::Tri& tri, Point2d& uv0, Point2d& uv1,
                         Point3d& p0, Point3d& p1, int& vertex, int& edge) const {
  const double tol = getPointTolerance();
  // -1 below, 0 on, 1 above the plane.
  int side[3];
  double value[3];
  int onCount = 0;
  for (int i = 0; i < 3; ++i) {
    value[i] = evaluate(tri.v[i]->position);
    side[i] = std::fabs(value[i]) <= tol ? 0 : (value[i] > 0 ? 1 : -1);
    if (side[i] == 0) ++onCount;
  }
  vertex = -1;
  edge = -1;
  // The point where the plane crosses edge i, whose ends lie strictly on
  // opposite sides. The edge is taken from its end stored first, whichever
  // triangle asks, so that neighbours sharing the edge agree to the bit, and
  // the crossing is interpolated from the two values already known.
  auto cutEdge = [&](int i, Point3d& p, Point2d& uv) {
    int from = i;
    int to = (i + 1) % 3;
    if (tri.v[to] < tri.v[from]) std::swap(from, to);
    const TriangulatedSurface::Vertex* va = tri.v[from];
    const TriangulatedSurface::Vertex* vb = tri.v[to];
    const double t = value[from] / (value[from] - value[to]);
    p = va->position + (vb->position - va->position) * t;
    uv = va->param + (vb->param - va->param) * t;
  };
  if (onCount == 3) return 0;
  if (onCount == 2) {
    const int e = side[0] != 0 ? 1 : (side[1] != 0 ? 2 : 0);
    p0 = tri.v[e]->position;
    uv0 = tri.v[e]->param;
    p1 = tri.v[(e + 1) % 3]->position;
    uv1 = tri.v[(e + 1) % 3]->param;
    edge = e;
    return 2;
  }
  if (onCount == 1) {
    const int k = side[0] == 0 ? 0 : (side[1] == 0 ? 1 : 2);
    p0 = tri.v[k]->position;
    uv0 = tri.v[k]->param;
    vertex = k;
    if (side[(k + 1) % 3] == side[(k + 2) % 3]) return 1;
    cutEdge((k + 1) % 3, p1, uv1);
    return 2;
  }
  if (side[0] == side[1] && side[1] == side[2]) return 0;
  int found = 0;
  for (int i = 0; i < 3 && found < 2; ++i) {
    if (side[i] == side[(i + 1) % 3]) continue;
    if (found == 0) {
      cutEdge(i, p0, uv0);
    } else {
      cutEdge(i, p1, uv1);
    }
    ++found;
  }
  return 2;
}
