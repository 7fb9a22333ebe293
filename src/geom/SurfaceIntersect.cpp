/*
 * Finds where two planes, a plane and a mesh, or two meshes meet. Two planes give one line, built
 * from a common point and the cross product of the normals. The mesh cases work triangle by
 * triangle: a search picks the triangles, each cut yields a point or a segment with its parameter
 * points on both surfaces, and cuts along a boundary edge or at a boundary corner are dropped. Two
 * meshes also go through touch tests on the triangles around the cut. What remains is handed as
 * links to a SurfIsectBuilder, whose build runs last and fills the lists.
 */
#include "geom/SurfaceIntersect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geom/InfiniteLine.h"
#include "geom/SurfIsectBuilder.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace {

// Unit normals facing the same way or opposite ways: the sine of the angle
// between their lines within the vector tolerance. The length of their
// difference would not do for opposite normals, where it is 2·cos(θ/2) and
// stays within 1e-8 of 2 up to θ = 2e-4.
bool parallelNormals(const Vector& n1, const Vector& n2) {
  // The sine is zero for either facing, so callers that care about the facing also look at the
  // sign of the dot product.
  return n1.cross(n2).length() <= getVectorTolerance();
}

}  // namespace

bool planesCommonPoint(const PlaneEq& p1, const PlaneEq& p2, const Point3d& ref, Point3d& out) {
  const double tol = getVectorTolerance();
  bool found = false;
  double best = 0.0;
  // Writes out while ref is still being read, so the two must not be the same object. On equal
  // distances the earlier candidate stays.
  auto consider = [&](const Point3d& q) {
    const double dist = q.distance(ref);
    if (!found || dist < best) {
      found = true;
      best = dist;
      out = q;
    }
  };
  // x fixed: b·y + c·z = −(d + a·x) in both planes.
  const double detX = p2.c * p1.b - p1.c * p2.b;
  // detX is the x component of the cross product of the normals. When it vanishes, the common line
  // does not advance in x, and fixing x would not single out a point.
  if (std::fabs(detX) > tol) {
    const double r1 = -(p1.d + p1.a * ref.x);
    const double r2 = -(p2.d + p2.a * ref.x);
    consider(Point3d(ref.x, (r1 * p2.c - p1.c * r2) / detX, (p1.b * r2 - r1 * p2.b) / detX));
  }
  const double detY = p1.a * p2.c - p1.c * p2.a;
  // For the planes z = 0 and x = 3 with ref (1, 2, 5), detX and detZ are 0 and detY is −1. Then r1
  // = 0 and r2 = 3, which gives x = −3 / −1 = 3 and z = 0, so the point is (3, 2, 0).
  if (std::fabs(detY) > tol) {
    const double r1 = -(p1.d + p1.b * ref.y);
    const double r2 = -(p2.d + p2.b * ref.y);
    consider(Point3d((r1 * p2.c - p1.c * r2) / detY, ref.y, (p1.a * r2 - r1 * p2.a) / detY));
  }
  const double detZ = p1.a * p2.b - p2.a * p1.b;
  if (std::fabs(detZ) > tol) {
    const double r1 = -(p1.d + p1.c * ref.z);
    const double r2 = -(p2.d + p2.c * ref.z);
    consider(Point3d((r1 * p2.b - p1.b * r2) / detZ, (p1.a * r2 - r1 * p2.a) / detZ, ref.z));
  }
  return found;
}

bool intersectPlanarPlanar(const PlanarSurface& s1, const PlanarSurface& s2,
                           std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curves1,
                           std::vector<Curve2d*>* curves2) {
  const Vector n1 = s1.normal(Point2d(0, 0));
  const Vector n2 = s2.normal(Point2d(0, 0));
  if (parallelNormals(n1, n2)) return false;
  Point3d p;
  if (!planesCommonPoint(PlaneEq(s1.plane()), PlaneEq(s2.plane()), s1.origin(), p)) return false;
  if (curves == nullptr && curves1 == nullptr && curves2 == nullptr) return true;
  Vector dir = n1.cross(n2);
  dir.normalize();
  // Two points one unit apart fix each parameter line: t = 0 gives p's parameter point and t = 1
  // gives q's, in step with the Line, whose direction has unit length.
  const Point3d q = p + dir;
  // Both parameter lines map t to the parameter points of p + t·dir.
  auto lineOn = [&](const PlanarSurface& s) -> Curve2d* {
    Point2d uv0;
    Point2d uv1;
    double dist = 0.0;
    s.project(p, uv0, dist);
    s.project(q, uv1, dist);
    return new Line2d(uv0, uv1 - uv0);
  };
  // The lists receive raw pointers that nothing here deletes, so their holder has to.
  if (curves != nullptr) curves->push_back(new Line(p, dir));
  if (curves1 != nullptr) curves1->push_back(lineOn(s1));
  if (curves2 != nullptr) curves2->push_back(lineOn(s2));
  return true;
}

bool isBoundaryVertex(const TriangulatedSurface::Vertex& w) {
  for (const TriangulatedSurface::Tri* f : w.fan) {
    for (int j = 0; j < 3; ++j) {
      if (f->v[j] != &w) continue;
      // Edge j runs from corner j to the next one, so the edges meeting at corner j are j and j +
      // 2 (mod 3). For corner 0 these are 0 and 2, and edge 1 lies opposite.
      if (f->adj[j] == nullptr || f->adj[(j + 2) % 3] == nullptr) return true;
    }
  }
  return false;
}

bool intersectPlanarTriangulated(const PlanarSurface& s,
                                 const themath::BoundingBox3<double>& /*boxS*/,
                                 const TriangulatedSurface& t,
                                 const themath::BoundingBox3<double>& /*boxT*/,
                                 std::vector<Point3d>* points, std::vector<Point2d>* pointsS,
                                 std::vector<Point2d>* pointsT, std::vector<Curve3d*>* curves,
                                 std::vector<Curve2d*>* curvesS, std::vector<Curve2d*>* curvesT,
                                 double angle) {
  const Vector n = s.normal(Point2d(0, 0));
  // A unit normal, so that the plane's value is the distance to it.
  const PlaneEq plane(s.origin(), n);
  std::vector<const TriangulatedSurface::Tri*> found;
  t.searchTriangles(PlaneTest{plane.a, plane.b, plane.c, plane.d}, found);
  if (found.empty()) return false;
  SurfIsectBuilder builder;
  for (const TriangulatedSurface::Tri* f : found) {
    if (parallelNormals(TriangulatedSurface::triNormal(*f), n)) continue;
    Point2d uvT0;
    Point2d uvT1;
    Point3d p0;
    Point3d p1;
    int k = -1;
    int e = -1;
    const int c = plane.cutTriangle(*f, uvT0, uvT1, p0, p1, k, e);
    if (c == 0) continue;
    // A single point at a corner counts only if the mesh closes around that corner.
    if (c == 1 && k >= 0 && isBoundaryVertex(*f->v[k])) continue;
    if (c == 2 && e >= 0 && f->adj[e] == nullptr) continue;
    Point2d uvS0;
    double dist = 0.0;
    s.project(p0, uvS0, dist);
    if (c == 1) {
      builder.addLink(p0, uvS0, uvT0);
    } else {
      Point2d uvS1;
      s.project(p1, uvS1, dist);
      // The plane's parameter point goes before the mesh's, in the order in which build is given
      // its lists below.
      builder.connectLinks(p0, uvS0, uvT0, p1, uvS1, uvT1);
    }
  }
  return builder.build(points, pointsS, pointsT, curves, curvesS, curvesT, angle);
}

namespace {

using Tri = TriangulatedSurface::Tri;
using Vertex = TriangulatedSurface::Vertex;

Vector unitVector(Vector v) {
  v.normalize();
  return v;
}

int cornerIndex(const Tri& t, const Vertex& w) {
  for (int j = 0; j < 3; ++j) {
    if (t.v[j] == &w) return j;
  }
  return -1;
}

// Parameter of q on the line p + s·e.
double lineParam(const Point3d& p, const Vector& e, const Point3d& q) {
  const double ee = e.dot(e);
  // The result is a fraction of e's length and is not clamped: with p at the origin, e = (4, 0, 0)
  // and q = (1, 2, 0) it is 4 / 16 = 0.25. A zero e gives 0 instead of a division by zero.
  return ee > 0.0 ? (q - p).dot(e) / ee : 0.0;
}

bool sameFacing(const Vector& a, const Vector& b) {
  return parallelNormals(a, b) && a.dot(b) > 0.0;
}

bool oppositeFacing(const Vector& a, const Vector& b) {
  return parallelNormals(a, b) && a.dot(b) < 0.0;
}

// Directions from w to the next and the previous corner of f.
void cornerDirections(const Tri& f, const Vertex& w, Vector& next, Vector& prev) {
  // w must be a corner of f; the −1 for a missing corner is not checked here.
  const int j = cornerIndex(f, w);
  next = unitVector(f.v[(j + 1) % 3]->position - w.position);
  prev = unitVector(f.v[(j + 2) % 3]->position - w.position);
}

}  // namespace

int cutTriangles(const Tri& a, const PlaneEq& planeA, const Tri& b, const PlaneEq& planeB,
                 Point3d& p0, Point3d& p1, Point2d& uvA0, Point2d& uvA1, Point2d& uvB0,
                 Point2d& uvB1, int& edgeA, int& vertexA, int& edgeB, int& vertexB) {
  edgeA = vertexA = edgeB = vertexB = -1;
  // cutTriangle takes the corner before the edge, the reverse of this function's own parameters.
  // Both are ints, so mixing them up would still compile.
  const int r = planeB.cutTriangle(a, uvA0, uvA1, p0, p1, vertexA, edgeA);
  if (r == 0) return 0;
  if (r == 1) {
    uvB0 = TriangulatedSurface::mapToParam(b, p0);
    return TriangulatedSurface::pointInTriangle(b, uvB0, &edgeB, &vertexB) ? 1 : 0;
  }
  Point3d q0;
  Point3d q1;
  const int q = planeA.cutTriangle(b, uvB0, uvB1, q0, q1, vertexB, edgeB);
  if (q == 0) return 0;
  const Vector e = p1 - p0;
  const double vtol = getVectorTolerance();
  if (q == 1) {
    const double s = lineParam(p0, e, q0);
    // Both cuts lie on the common line of the two planes, so b's single point counts only if it
    // falls within a's segment.
    if (s < -vtol || s > 1.0 + vtol) return 0;
    p0 = q0;
    uvA0 = TriangulatedSurface::mapToParam(a, q0);
    // The cut has shrunk from a's segment to one point, so what was noted about the segment is
    // brought up to date: a point at either end of the edge becomes a corner touch, and a corner
    // that the point is not on is forgotten.
    if (vertexA == -1 && edgeA != -1) {
      if (uvA0.equals(a.v[edgeA]->param)) {
        vertexA = edgeA;
        edgeA = -1;
      } else if (uvA0.equals(a.v[(edgeA + 1) % 3]->param)) {
        vertexA = (edgeA + 1) % 3;
        edgeA = -1;
      }
    } else if (vertexA != -1 && !uvA0.equals(a.v[vertexA]->param)) {
      vertexA = -1;
    }
    return 1;
  }
  // The result is now a segment, so corner touches no longer apply; the edges it lies along are
  // kept.
  vertexA = vertexB = -1;
  double s0 = lineParam(p0, e, q0);
  double s1 = lineParam(p0, e, q1);
  if (s1 < s0) {
    std::swap(s0, s1);
    std::swap(q0, q1);
    std::swap(uvB0, uvB1);
  }
  // Segments that only meet end to end, or overlap by no more than the tolerance, are no cut.
  if (s0 >= 1.0 - vtol || s1 <= vtol) return 0;
  // Keeps the overlap, measured on a's segment. With s0 = 0.25 and s1 = 1.5 it runs from 0.25 to
  // 1: p0 moves to q0 and needs a new point on a, while p1 stays and needs one on b.
  if (s0 > 0.0) {
    p0 = q0;
    uvA0 = TriangulatedSurface::mapToParam(a, q0);
  } else {
    uvB0 = TriangulatedSurface::mapToParam(b, p0);
  }
  if (s1 < 1.0) {
    p1 = q1;
    uvA1 = TriangulatedSurface::mapToParam(a, q1);
  } else {
    uvB1 = TriangulatedSurface::mapToParam(b, p1);
  }
  return 2;
}

bool edgesCoincide(const Tri& a, int e, const Tri& b, int f) {
  const Tri* a2 = a.adj[e];
  const Tri* b2 = b.adj[f];
  if (a2 == nullptr || b2 == nullptr) return false;
  const Vector dA = unitVector(a.v[(e + 1) % 3]->position - a.v[e]->position);
  const Vector dB = unitVector(b.v[(f + 1) % 3]->position - b.v[f]->position);
  auto matches = [](const Tri& x, const Vector& dx, const Tri& y, const Vector& dy) {
    const Vector nx = TriangulatedSurface::triNormal(x);
    const Vector ny = TriangulatedSurface::triNormal(y);
    const double dot = dx.dot(dy);
    // A triangle's inner side of an edge is normal × direction, so reversing both leaves it
    // unchanged: z × x and −z × −x are both y. Either case means that the two triangles lie on the
    // same side.
    return (sameFacing(nx, ny) && dot > 0) || (oppositeFacing(nx, ny) && dot < 0);
  };
  const Vector dA2 = dA * -1.0;
  const Vector dB2 = dB * -1.0;
  // Either triangle of one pair may match either of the other, so both pairings are tried.
  return (matches(a, dA, b, dB) && matches(*a2, dA2, *b2, dB2)) ||
         (matches(a, dA, *b2, dB2) && matches(*a2, dA2, b, dB));
}

bool fanMeetsEdge(const Vertex& w, const Tri& t, int e) {
  const Tri* r = t.adj[e];
  const Point3d& pa = t.v[e]->position;
  const Point3d& pb = t.v[(e + 1) % 3]->position;
  struct Side {
    Vector d;
    Vector n;
  };
  std::vector<Side> sides{{unitVector(pb - pa), TriangulatedSurface::triNormal(t)}};
  if (r != nullptr) sides.push_back({unitVector(pa - pb), TriangulatedSurface::triNormal(*r)});
  const double vtol = getVectorTolerance();
  for (const Tri* f : w.fan) {
    Vector e1;
    Vector e2;
    cornerDirections(*f, w, e1, e2);
    const Vector nf = TriangulatedSurface::triNormal(*f);
    bool covered = false;
    for (const Side& side : sides) {
      // The edge direction crossed with e points along the side's normal when e leads into that
      // side. With d along x and the normal along z, e = (0, 1, 0) gives 1, and an e along the
      // edge gives 0 and does not count.
      if (parallelNormals(nf, side.n) &&
          (side.d.cross(e1).dot(side.n) > vtol || side.d.cross(e2).dot(side.n) > vtol)) {
        covered = true;
        break;
      }
    }
    if (!covered) return false;
  }
  return true;
}

bool cornersOverlap(const Tri& f1, const Vector& n1, const Vertex& w1, const Tri& f2,
                    const Vector& n2, const Vertex& w2) {
  Vector a1;
  Vector a2;
  cornerDirections(f1, w1, a1, a2);
  Vector b1;
  Vector b2;
  cornerDirections(f2, w2, b1, b2);
  // Opposite normals reverse the turning sense, so b's directions are swapped to run the same way
  // about n1 as a's.
  if (n1.dot(n2) < 0) std::swap(b1, b2);
  const double vtol = getVectorTolerance();
  // The corners overlap when one begins inside the other. For a from 0° to 90° and b from 45° to
  // 120° the sines are both 0.71, which is a hit. For b from 90° to 180° the second is 0, so
  // corners sharing only an edge do not overlap.
  if (a1.cross(b1).dot(n1) >= -vtol && b1.cross(a2).dot(n1) > vtol) return true;
  return b1.cross(a1).dot(n1) >= -vtol && a1.cross(b2).dot(n1) > vtol;
}

bool fansCoincide(const Vertex& w1, const Vertex& w2) {
  for (const Tri* f1 : w1.fan) {
    const Vector n1 = TriangulatedSurface::triNormal(*f1);
    bool found = false;
    for (const Tri* f2 : w2.fan) {
      const Vector n2 = TriangulatedSurface::triNormal(*f2);
      // The normals must be compared first, because cornersOverlap measures its angles about n1
      // alone.
      if (parallelNormals(n1, n2) && cornersOverlap(*f1, n1, w1, *f2, n2, w2)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool intersectTriangulated(const TriangulatedSurface& s1, const themath::BoundingBox3<double>& box1,
                           const TriangulatedSurface& s2, const themath::BoundingBox3<double>& box2,
                           std::vector<Point3d>* points, std::vector<Point2d>* points1,
                           std::vector<Point2d>* points2, std::vector<Curve3d*>* curves,
                           std::vector<Curve2d*>* curves1, std::vector<Curve2d*>* curves2,
                           double angle) {
  const double tol = getPointTolerance();
  // The larger of the lower bounds and the smaller of the upper ones: x ranges 0 to 2 and 1 to 5
  // leave 1 to 2, widened by tol at each end. Boxes that are apart leave an invalid region.
  const themath::BoundingBox3<double> region(
      std::max(box1.minX - tol, box2.minX - tol), std::max(box1.minY - tol, box2.minY - tol),
      std::max(box1.minZ - tol, box2.minZ - tol), std::min(box1.maxX + tol, box2.maxX + tol),
      std::min(box1.maxY + tol, box2.maxY + tol), std::min(box1.maxZ + tol, box2.maxZ + tol));
  if (!region.isValid()) return false;
  // The smaller mesh is walked; the builder's first side is the walked one.
  const bool swap = s2.triangleCount() < s1.triangleCount();
  const TriangulatedSurface& w = swap ? s2 : s1;
  const TriangulatedSurface& l = swap ? s1 : s2;
  std::vector<Point2d>* pointsW = swap ? points2 : points1;
  std::vector<Point2d>* pointsL = swap ? points1 : points2;
  std::vector<Curve2d*>* curvesW = swap ? curves2 : curves1;
  std::vector<Curve2d*>* curvesL = swap ? curves1 : curves2;

  SurfIsectBuilder builder;
  std::vector<const Tri*> walked;
  w.searchTriangles(themath::AABoxTest<double>{region, 0.0}, walked);
  std::vector<const Tri*> candidates;
  for (const Tri* f : walked) {
    themath::BoundingBox3<double> fbox;
    for (const Vertex* v : f->v) fbox.expand(v->position);
    candidates.clear();
    l.searchTriangles(themath::AABoxTest<double>{fbox, tol}, candidates);
    if (candidates.empty()) continue;
    const Vector nF = TriangulatedSurface::triNormal(*f);
    const PlaneEq planeF(f->v[0]->position, nF);
    for (const Tri* g : candidates) {
      const Vector nG = TriangulatedSurface::triNormal(*g);
      // This also skips coplanar pairs, whose planes share no single line to cut along.
      if (parallelNormals(nF, nG)) continue;
      const PlaneEq planeG(g->v[0]->position, nG);
      Point3d p0;
      Point3d p1;
      Point2d uvF0;
      Point2d uvF1;
      Point2d uvG0;
      Point2d uvG1;
      int eF = -1;
      int kF = -1;
      int eG = -1;
      int kG = -1;
      const int r =
          cutTriangles(*f, planeF, *g, planeG, p0, p1, uvF0, uvF1, uvG0, uvG1, eF, kF, eG, kG);
      if (r == 0) continue;
      if (eF >= 0 && f->adj[eF] == nullptr) continue;
      if (eG >= 0 && g->adj[eG] == nullptr) continue;
      if (kF >= 0 && isBoundaryVertex(*f->v[kF])) continue;
      if (kG >= 0 && isBoundaryVertex(*g->v[kG])) continue;
      bool touch = false;
      // Corners are tested before edges, as a corner belongs to a whole fan and an edge to two
      // triangles at most. A cut through the inside of either triangle matches no case and is
      // kept.
      if (kF >= 0 && kG >= 0) {
        touch = fansCoincide(*f->v[kF], *g->v[kG]);
      } else if (kF >= 0 && eG >= 0) {
        touch = fanMeetsEdge(*f->v[kF], *g, eG);
      } else if (eF >= 0 && kG >= 0) {
        touch = fanMeetsEdge(*g->v[kG], *f, eF);
      } else if (eF >= 0 && eG >= 0) {
        touch = edgesCoincide(*f, eF, *g, eG);
      }
      if (touch) continue;
      if (r == 1) {
        // The walked mesh's parameter point comes first, matching pointsW and curvesW in build;
        // the swap above has already tied those to the caller's lists.
        builder.addLink(p0, uvF0, uvG0);
      } else {
        builder.connectLinks(p0, uvF0, uvG0, p1, uvF1, uvG1);
      }
    }
  }
  return builder.build(points, pointsW, pointsL, curves, curvesW, curvesL, angle);
}
