#pragma once

// Images of 3D curves in the parameter plane of a planar or a triangulated
// surface: project, which chooses by the dynamic types, and its steps. Each
// answers a new curve owned by the caller, or null when a curve point lies
// farther than the point tolerance from the surface or the image cannot be
// traced.

#include "geom/SurfaceCurveIntersect.h"
#include "geom/TriangulatedSurface.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"

class Curve2d;
class Curve3d;
class PlanarSurface;
class SegmentedCurve3d;
class Surface;

namespace GeomUtil {

// The parameter-plane image (new, owned by the caller) of a 3D curve lying
// on a surface: planar or triangulated surface against a linear curve or a
// polyline. Null when a point of the curve lies farther than the point
// tolerance from the surface, when the image cannot be traced over a mesh,
// or for a pair without an algorithm (reported on standard error).
Curve2d* project(const Surface& s, const Curve3d& c);

// A polyline through the projected points, keeping the curve's parameters;
// it is not simplified, so it stays a polyline even when straight.
Curve2d* projectPlanarPolyline(const PlanarSurface& s, const SegmentedCurve3d& c);
// The segment's crossings of the mesh edges between its two ends.
Curve2d* projectTriangulatedLinear(const TriangulatedSurface& s, const Curve3d& c);
// Every segment's crossings of the mesh edges, in the polyline's parameters.
Curve2d* projectTriangulatedPolyline(const TriangulatedSurface& s, const SegmentedCurve3d& c);

// Walks the segment p-q over the mesh from tp, the triangle of uvP, to tq,
// the triangle of uvQ, depth first across edges the segment crosses, and
// enters the ends and every crossing into map under t0 + s·(t1 − t0) for the
// segment parameter s. The map keeps the crossings of every branch explored.
// False when either triangle is null (an end off the mesh) or tq cannot be
// reached.
bool traceSegmentOverMesh(const TriangulatedSurface& s, const Point3d& p, const Point3d& q,
                          const Point2d& uvP, const Point2d& uvQ, double t0, double t1,
                          const TriangulatedSurface::Tri* tp, const TriangulatedSurface::Tri* tq,
                          ParamMap& map);
// The curve through the map's points in key order with the keys as its
// parameters, simplified: a segment when only two points remain. Null for
// fewer than two points.
Curve2d* curveFromParamMap(const ParamMap& map);

}  // namespace GeomUtil
