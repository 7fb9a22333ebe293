#pragma once

// Where two surfaces meet. Curve lists are optional (null: not wanted) and
// appended to; entry i of the model-space list and entry i of each
// parameter-plane list describe the same piece, point for point at equal
// parameters.

#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/PlaneEq.h"
#include "geom/TriangulatedSurface.h"
#include "themath/BoundingBox3.h"

// Two planes meet in an unbounded line: one Line and, on each plane, the
// Line2d whose parameter t gives the same point. False for parallel planes.
bool intersectPlanarPlanar(const PlanarSurface& s1, const PlanarSurface& s2,
                           std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curves1,
                           std::vector<Curve2d*>* curves2);

// A point on both planes: one coordinate is taken from ref and the other two
// solved for, trying x, then y, then z; the solution nearest ref wins. False
// when the planes are parallel.
bool planesCommonPoint(const PlaneEq& p1, const PlaneEq& p2, const Point3d& ref, Point3d& out);

// A plane and a mesh: isolated points where the mesh touches the plane at an
// interior vertex only, and the curves where it crosses, each with its
// parameter points on s (first) and on t (second). Corners touching the
// plane on the mesh boundary and mesh boundary edges lying in the plane are
// not cuts; triangles lying in the plane give nothing. The boxes are not
// used.
bool intersectPlanarTriangulated(const PlanarSurface& s, const themath::BoundingBox3<double>& boxS,
                                 const TriangulatedSurface& t,
                                 const themath::BoundingBox3<double>& boxT,
                                 std::vector<Point3d>* points, std::vector<Point2d>* pointsS,
                                 std::vector<Point2d>* pointsT, std::vector<Curve3d*>* curves,
                                 std::vector<Curve2d*>* curvesS, std::vector<Curve2d*>* curvesT,
                                 double angle);

// Whether one of the vertex's triangles has no neighbour across an edge
// meeting at the vertex.
bool isBoundaryVertex(const TriangulatedSurface::Vertex& w);

// Where two triangles cut each other, given their planes (unit normals): 0,
// 1 (the point p0) or 2 (the segment p0–p1), with the parameter points of
// the ends on each triangle and, per triangle, the edge the cut lies along
// and the corner it touches (−1 when none).
int cutTriangles(const TriangulatedSurface::Tri& a, const PlaneEq& planeA,
                 const TriangulatedSurface::Tri& b, const PlaneEq& planeB, Point3d& p0, Point3d& p1,
                 Point2d& uvA0, Point2d& uvA1, Point2d& uvB0, Point2d& uvB1, int& edgeA,
                 int& vertexA, int& edgeB, int& vertexB);

// Two meshes: points and curves as for a plane and a mesh, the first
// parameter points on s1, the second on s2. Places where the meshes only
// touch (coinciding fans or edges, a corner resting on the other mesh) and
// coplanar triangles give nothing. Only the common part of the two boxes
// (widened by the point tolerance) is searched.
bool intersectTriangulated(const TriangulatedSurface& s1, const themath::BoundingBox3<double>& box1,
                           const TriangulatedSurface& s2, const themath::BoundingBox3<double>& box2,
                           std::vector<Point3d>* points, std::vector<Point2d>* points1,
                           std::vector<Point2d>* points2, std::vector<Curve3d*>* curves,
                           std::vector<Curve2d*>* curves1, std::vector<Curve2d*>* curves2,
                           double angle);

// Touch tests of two meshes; see intersectTriangulated.
bool edgesCoincide(const TriangulatedSurface::Tri& a, int e, const TriangulatedSurface::Tri& b,
                   int f);
bool fanMeetsEdge(const TriangulatedSurface::Vertex& w, const TriangulatedSurface::Tri& t, int e);
bool fansCoincide(const TriangulatedSurface::Vertex& w1, const TriangulatedSurface::Vertex& w2);
bool cornersOverlap(const TriangulatedSurface::Tri& f1, const Vector& n1,
                    const TriangulatedSurface::Vertex& w1, const TriangulatedSurface::Tri& f2,
                    const Vector& n2, const TriangulatedSurface::Vertex& w2);
