#pragma once

// Where a linear curve or a 3D polyline meets a planar or a triangulated
// surface. Each hit is reported as the surface's parameter point and the
// curve's parameter, in parallel optional lists (null: not wanted) that are
// only appended to. A hit whose parameter point cannot be computed (a
// degenerate plane frame, a degenerate triangle) is not reported. Where a
// polyline only runs along the surface, no crossing is reported.

#include <cstddef>
#include <map>
#include <span>
#include <vector>

#include "geom/TriangulatedSurface.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Tolerance.h"
#include "themath/Vector.h"

class Curve3d;
class PlanarSurface;
class SegmentedCurve3d;

namespace GeomUtil {

// Hits on a triangulated surface by curve parameter; keys within the vector
// tolerance are one key, and the first entry under a key is kept.
using ParamMap = std::map<double, Point2d, ToleranceLess>;

bool intersectPlanarLinear(const PlanarSurface& s, const Curve3d& c, std::vector<Point2d>* points,
                           std::vector<double>* params);
bool intersectPlanarPolyline(const PlanarSurface& s, const SegmentedCurve3d& c,
                             std::vector<Point2d>* points, std::vector<double>* params);
bool intersectTriangulatedLinear(const TriangulatedSurface& s, const Curve3d& c,
                                 std::vector<Point2d>* points, std::vector<double>* params);
bool intersectTriangulatedPolyline(const TriangulatedSurface& s, const SegmentedCurve3d& c,
                                   std::vector<Point2d>* points, std::vector<double>* params);

// The hits of the linear curve c on s; a hit at c's parameter t is entered
// under a + (b − a)·t, so that a segment of a polyline reports in the
// polyline's parameters. True when a hit was entered.
bool collectTriangleHits(const TriangulatedSurface& s, const Curve3d& c, double a, double b,
                         ParamMap& map);

// Whether the polyline through points runs along s on both sides of its
// interior point i (false when point i is not on s).
bool runsAlongSurface(const TriangulatedSurface& s, std::span<const Point3d> points, std::size_t i);
// Whether the unit direction w from a point of the edge a→b of t runs along
// the edge or into t within its plane (false for a null t).
bool runsAlongEdgeSide(const TriangulatedSurface::Tri* t, const Point3d& a, const Point3d& b,
                       const Vector& w);
// Whether the unit direction w from the mesh vertex v runs within one of its
// triangles, in that triangle's plane.
bool runsWithinFan(const TriangulatedSurface::Vertex& v, const Vector& w);

}  // namespace GeomUtil
