#pragma once

// Intersections of lines, segments and polylines in the parameter plane and
// in model space. Lines are in point-direction form P + t·D with t in units
// of D; a curve's form is P = evaluate(0), D = direction(0, 0, false), so that
// t is the curve's own parameter. Overlaps of collinear pieces are never
// reported. Parameter lists are optional (null: not wanted) and only
// appended to.
//
// Two directions are parallel when the sine of their angle is below the
// direction tolerance, whatever their lengths. Contact is a distance: pieces
// touch when they come within the point tolerance, a bounded piece accepts a
// hit up to the point tolerance beyond its ends, and two hits closer than the
// point tolerance are one hit.

#include <vector>

#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

class Curve2d;
class Curve3d;
class SegmentedCurve2d;
class SegmentedCurve3d;

namespace GeomUtil {

// The parallelism threshold of two directions, compared with the sine of
// their angle: the vector tolerance when both have unit length, else the
// point tolerance.
double directionTolerance(const Vector2d& u, const Vector2d& v);
double directionTolerance(const Vector& u, const Vector& v);

// 2D

// Parameters where P1 + t1·D1 = P2 + t2·D2; false (nothing written) for
// parallel lines.
bool lineLine2d(const Point2d& p1, const Vector2d& d1, const Point2d& p2, const Vector2d& d2,
                double& t1, double& t2);
// True when q lies strictly within the point tolerance of the line.
bool pointOnLine2d(const Point2d& p, const Vector2d& d, const Point2d& q);
// The line P + t·D against the segment A + s·(B − A); a segment end within
// the point tolerance of the line touches it.
bool lineSegment2d(const Point2d& p, const Vector2d& d, const Point2d& a, const Point2d& b,
                   double& t, double& s);
// Segments A0-A1 and B0-B1, touching within the point tolerance. A segment
// too short to have a direction of its own for projection still touches
// what its ends lie on.
bool segmentSegment2d(const Point2d& a0, const Point2d& a1, const Point2d& b0, const Point2d& b1,
                      double& tA, double& tB);
// Two linear curves, bounded or not.
bool intersectLinear2d(const Curve2d& a, const Curve2d& b, double& tA, double& tB);
// A linear curve against every segment of a polyline; a hit at a shared
// polyline point is reported once.
bool intersectLinearPolyline2d(const Curve2d& a, const SegmentedCurve2d& b,
                               std::vector<double>* paramsA, std::vector<double>* paramsB);

// 3D. These share scratch matrices per thread.

// Parameters of the closest points of two lines when the lines pass within
// the point tolerance of each other; false for parallel or skew lines.
bool lineLine3d(const Point3d& pA, const Vector& dA, const Point3d& pB, const Vector& dB,
                double& tA, double& tB);
bool intersectLinear3d(const Curve3d& a, const Curve3d& b, std::vector<double>* paramsA,
                       std::vector<double>* paramsB);
bool intersectLinearPolyline3d(const Curve3d& a, const SegmentedCurve3d& b,
                               std::vector<double>* paramsA, std::vector<double>* paramsB);
// Crossings of two polylines; a common point where both leave along the same
// two directions (the polylines run together there) is not a crossing.
bool intersectPolylines3d(const SegmentedCurve3d& a, const SegmentedCurve3d& b,
                          std::vector<double>* paramsA, std::vector<double>* paramsB);

}  // namespace GeomUtil
