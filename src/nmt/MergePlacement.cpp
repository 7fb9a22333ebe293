// Placing new vertices, edges and faces by what they are joined to. Only
// faces divide space into regions, so a curve that keeps clear of every face
// lies wholly in one region, the region of any point of it. A vertex that
// the merge added in the region a ray found for it passes that region on
// along such curves (to the next new vertex, along a new edge, along a chord
// into a new face), and no further ray need be cast. Regions recorded in the
// model before the merge are not taken on trust: a ray checks them.
//
// "Clear" is decided with a margin of several point tolerances and only
// where it is plain: a polyline or straight curve against plane faces and
// triangulated faces, each segment apart from each nearby plane or triangle
// along some direction by more than the margin. Anything else counts as not
// clear, and the caller falls back to a ray.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve.h"
#include "geom/TriangulatedSurface.h"
#include "nmt/TopCursors.h"
#include "nmt/detail/MergeSteps.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace nmt::detail {

namespace {

// The points of a curve whose segments are the whole curve: a polyline's
// own points, a straight curve's ends. False for any other curve.
bool curvePoints(const Curve3d& curve, std::vector<Point3d>& points) {
  points.clear();
  if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(&curve)) {
    for (std::size_t i = 0; i < polyline->pointCount(); ++i) points.push_back(polyline->point(i));
    return points.size() >= 2;
  }
  if (!curve.isLinear()) return false;
  points.push_back(curve.evaluate(0));
  points.push_back(curve.evaluate(1));
  return true;
}

// Whether the segment a-b and the points of corners lie apart along the
// unit axis by more than margin. Coordinates are taken from a, so that
// large ones lose nothing to the subtraction.
bool apartAlong(const Vector& axis, const Point3d& a, const Point3d& b,
                const Point3d* const* corners, int count, double margin) {
  const double sb = axis.dot(b - a);
  const double s0 = std::min(0.0, sb);
  const double s1 = std::max(0.0, sb);
  double t0 = std::numeric_limits<double>::max();
  double t1 = std::numeric_limits<double>::lowest();
  for (int i = 0; i < count; ++i) {
    const double t = axis.dot(*corners[i] - a);
    t0 = std::min(t0, t);
    t1 = std::max(t1, t);
  }
  return t0 - s1 > margin || s0 - t1 > margin;
}

// Whether the segment a-b keeps farther than margin from the triangle: some
// axis among the triangle's normal, the normals of its sides in its plane
// and the directions across both a side and the segment separates them by
// more than margin. The gap along any unit axis is at most the distance,
// so an answer of true is certain; false may be wrong.
bool segmentClearOfTriangle(const Point3d& a, const Point3d& b, const TriangulatedSurface::Tri& tri,
                            double margin) {
  const Point3d* corners[3] = {&tri.v[0]->position, &tri.v[1]->position, &tri.v[2]->position};
  const Vector normal = TriangulatedSurface::triNormal(tri);
  if (apartAlong(normal, a, b, corners, 3, margin)) return true;
  const Vector along = b - a;
  for (int i = 0; i < 3; ++i) {
    const Vector side = *corners[(i + 1) % 3] - *corners[i];
    for (Vector axis : {normal.cross(side), along.cross(side)}) {
      const double length = axis.length();
      if (!(length > 0)) continue;
      axis = axis * (1 / length);
      if (apartAlong(axis, a, b, corners, 3, margin)) return true;
    }
  }
  return false;
}

// Whether the segment a-b (with its box, margin included) keeps farther
// than margin from face.
bool segmentClearOfFace(const Point3d& a, const Point3d& b, const Model::Box& box,
                        const TopFace& face, double margin,
                        std::vector<const TriangulatedSurface::Tri*>& tris) {
  const Surface* surface = face.surface.get();
  if (const auto* plane = dynamic_cast<const PlanarSurface*>(surface)) {
    Vector normal = plane->axisU().cross(plane->axisV());
    const double length = normal.length();
    if (!(length > 0)) return false;
    normal = normal * (1 / length);
    const Point3d* origin[1] = {&plane->origin()};
    return apartAlong(normal, a, b, origin, 1, margin);
  }
  if (const auto* mesh = dynamic_cast<const TriangulatedSurface*>(surface)) {
    tris.clear();
    mesh->searchTriangles(themath::AABoxTest<double>{box, 0.0}, tris);
    for (const TriangulatedSurface::Tri* tri : tris) {
      if (!segmentClearOfTriangle(a, b, *tri, margin)) return false;
    }
    return true;
  }
  return false;
}

// Several point tolerances, and more than rounding can move a point at
// coordinates up to scale.
double clearanceMargin(double scale) {
  return 8 * getPointTolerance() + 64 * std::numeric_limits<double>::epsilon() * scale;
}

double largestCoordinate(const Point3d& p) {
  return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

bool segmentClearOfFaces(const Model& model, const Point3d& a, const Point3d& b, double margin) {
  thread_local std::vector<FaceId> found;
  thread_local std::vector<const TriangulatedSurface::Tri*> tris;
  Model::Box box;
  box.expand(a.x - margin, a.y - margin, a.z - margin);
  box.expand(a.x + margin, a.y + margin, a.z + margin);
  box.expand(b.x - margin, b.y - margin, b.z - margin);
  box.expand(b.x + margin, b.y + margin, b.z + margin);
  model.findFaces(box, found);
  for (const FaceId& f : found) {
    if (!segmentClearOfFace(a, b, box, *f, margin, tris)) return false;
  }
  return true;
}

}  // namespace

bool curveClearOfFaces(const Model& model, const Curve3d& curve) {
  thread_local std::vector<Point3d> points;
  if (!curvePoints(curve, points)) return false;
  double scale = 0;
  for (const Point3d& p : points) scale = std::max(scale, largestCoordinate(p));
  const double margin = clearanceMargin(scale);
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (!segmentClearOfFaces(model, points[i - 1], points[i], margin)) return false;
  }
  return true;
}

bool segmentClearOfFaces(const Model& model, const Point3d& a, const Point3d& b) {
  return segmentClearOfFaces(model, a, b,
                             clearanceMargin(std::max(largestCoordinate(a), largestCoordinate(b))));
}

RegionId openRegion(const TopVertex& vertex) {
  TopRegion* region = nullptr;
  for (const VertexUse* use : vertex.uses) {
    if (use->shell == nullptr || use->shell->region == nullptr) return RegionId();
    if (region != nullptr && use->shell->region != region) return RegionId();
    region = use->shell->region;
    for (const Disk* disk : use->disks) {
      for (auto c = TopRingCursor::aroundDisk(*disk); c.valid(); c.nextAroundDisk()) {
        if (c.link()->loop != nullptr) return RegionId();
      }
    }
  }
  return RegionId(region);
}

RegionId placedRegion(const MergeRun& run, const VertexId& vertex) {
  if (!vertex || !run.placedInRegion.find(vertex)) return RegionId();
  return openRegion(*vertex);
}

}  // namespace nmt::detail
