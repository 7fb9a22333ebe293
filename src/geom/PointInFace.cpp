#include "geom/PointInFace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/text/Log.h"
#include "geom/CurveIntersect.h"
#include "geom/ITrimmedSurf.h"
#include "geom/LinearCurve2d.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/detail/RunTimeClass.h"
#include "themath/RandomNumberGenerator.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace GeomUtil {
namespace {

using Box = themath::BoundingBox3<double>;

// Where a ray meets a trim curve: s on the ray, u on the curve.
struct RayHit {
  double s;
  double u;
};

// Ray lengths exceed the trim's box diagonal, so a ray from inside the box
// leaves it.
constexpr double kRayLengthFactor = 1.2;

double diagonal(const Box& box) {
  const double dx = box.maxX - box.minX;
  const double dy = box.maxY - box.minY;
  const double dz = box.maxZ - box.minZ;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The hits of ray with curve, in curve order. A polyline is met segment by
// segment; a hit repeating the previous one at a shared point is dropped.
void rayHits(const LinearCurve2d& ray, const Curve2d& curve, std::vector<RayHit>& hits) {
  hits.clear();
  double s = 0.0;
  double u = 0.0;
  if (curve.isLinear()) {
    if (intersectLinear2d(ray, curve, s, u)) hits.push_back({s, u});
    return;
  }
  const auto* polyline = dynamic_cast<const SegmentedCurve2d*>(&curve);
  if (polyline == nullptr) {
    logFormat(LogSeverity::warning, "GeomUtil::intersect unimplemented for %s-%s",
              runTimeClassName(ray).c_str(), runTimeClassName(curve).c_str());
    return;
  }
  const double vtol = getVectorTolerance();
  for (std::size_t j = 0; j + 1 < polyline->pointCount(); ++j) {
    const LinearCurve2d segment(polyline->point(j), polyline->point(j + 1));
    double w = 0.0;
    if (!intersectLinear2d(ray, segment, s, w)) continue;
    const double uj = polyline->paramOf(j);
    u = uj + w * (polyline->paramOf(j + 1) - uj);
    if (!hits.empty() && std::fabs(u - hits.back().u) <= vtol) continue;
    hits.push_back({s, u});
  }
}

// The search callback of the ray tests: collects every curve reported,
// whatever its containment.
struct FaceEdgeSearcher {
  std::vector<Curve2d*>& found;
  void operator()(Curve2d*& c, themath::SearchEnums::Containment) const { found.push_back(c); }
};

// The trim's first curve, or null for an empty trim or one whose first loop
// is empty.
const Curve2d* firstCurve(ITrimmedSurf& trim) {
  const Curve2d* first = nullptr;
  try {
    trim.forEachLoopCurve([&](Curve2d*& c, themath::SearchEnums::Containment) {
      first = c;
      throw themath::SearchHalt();
    });
  } catch (const themath::SearchHalt&) {
  }
  return first;
}

void report(const char* message) {
  logMessage(LogSeverity::warning, message);
}

}  // namespace

void curvesAlongRay(ITrimmedSurf& trim, const Point2d& p, const Vector2d& d, double len,
                    std::vector<Curve2d*>& out) {
  const themath::LineRTreeTest<double> test(Point3d(p.x, p.y, 0.0), Vector(d.x, d.y, 0.0), 0.0, len,
                                            getPointTolerance());
  trim.search(test, FaceEdgeSearcher{out});
}

bool rayCrossings(ITrimmedSurf& trim, const Point2d& p, const Vector2d& d, bool& inside,
                  bool& onBoundary) {
  Box box;
  trim.paramBounds(box);
  const double tol = getPointTolerance();
  if (!(box.minZ <= box.maxZ) || !box.containsPoint(p.x, p.y, box.minZ, tol)) {
    inside = false;
    onBoundary = false;
    return true;
  }
  const double len = kRayLengthFactor * diagonal(box);
  const LinearCurve2d ray(p, p + d * len);
  thread_local std::vector<Curve2d*> candidates;
  thread_local std::vector<RayHit> hits;
  candidates.clear();
  curvesAlongRay(trim, p, d, len, candidates);
  // A boundary edge without a curve on this face leaves a gap in the trim:
  // no ray can count its crossings.
  if (std::find(candidates.begin(), candidates.end(), nullptr) != candidates.end()) return false;
  // The boundary band is a distance: a point within the point tolerance of a
  // curve lies on it, however large the face and its rays. Every such curve
  // passes within the tolerance of the ray's start, so the search found it.
  for (const Curve2d* curve : candidates) {
    double t = 0.0;
    double distance = 0.0;
    if (curve->project(p, t, distance) && distance <= tol) {
      inside = true;
      onBoundary = true;
      return true;
    }
  }
  int count = 0;
  for (const Curve2d* curve : candidates) {
    rayHits(ray, *curve, hits);
    if (hits.empty()) continue;
    const Point2d start = curve->evaluate(0.0);
    const Point2d end = curve->evaluate(1.0);
    for (const RayHit& hit : hits) {
      // Through an end point the count depends on where the neighbour goes.
      // The ray meets an end when it passes within the point tolerance of
      // it: a distance, not a share of the curve's parameter, so a long
      // curve fails no more rays than a short one. This comes first: the
      // hit of a ray that merely passes an end lies up to the tolerance off
      // the ray, so its ray parameter says nothing about the point's
      // distance to the curve.
      const Point2d at = curve->evaluate(hit.u);
      if (at.distance(start) <= tol || at.distance(end) <= tol) return false;
      // A crossing of the curve's inside this close lies within the
      // tolerance of the point, which only rounding kept the test above from
      // finding: it is on the boundary too.
      if (std::fabs(hit.s) * len <= tol) {
        inside = true;
        onBoundary = true;
        return true;
      }
      if (hit.s < 0.0) continue;
      ++count;
    }
  }
  onBoundary = false;
  inside = count % 2 == 1;
  return true;
}

std::optional<bool> pointInFace(ITrimmedSurf& trim, const Point2d& p, bool* onBoundary) {
  constexpr int kTries = 15;
  resetRandom();
  for (int i = 0; i < kTries; ++i) {
    const Vector2d d = randomDirection2d();
    bool inside = false;
    bool boundary = false;
    if (rayCrossings(trim, p, d, inside, boundary)) {
      if (onBoundary != nullptr) *onBoundary = boundary;
      return inside;
    }
    // A ray that grazes a vertex or runs along an edge is an ordinary step of the search,
    // which tries another direction: a debug note.
    logFormat(LogSeverity::debug,
              "point_in_face failed at iteration %d with point (%g, %g) and random search "
              "vector, (%g, %g)",
              i, p.x, p.y, d.x, d.y);
  }
  report("point_in_face failed!\n");
  return std::nullopt;
}

std::optional<Point2d> findPointInFace(ITrimmedSurf& trim, const Curve2d* start,
                                       const std::vector<Point2d>* excluded) {
  if (start == nullptr) start = firstCurve(trim);
  if (start == nullptr) {
    report("Could not find start curve\n");
    return std::nullopt;
  }
  // Halfway between the two tangents at the middle, counter-clockwise from
  // the forward one: the left normal of a straight curve, the inside of a
  // corner of a counter-clockwise loop.
  const Vector2d forward = start->direction(0.5, 0, true);
  const Vector2d backward = start->direction(0.5, 1, true);
  const double a = forward.angleTo(backward);
  Vector2d n = -forward;
  if (std::fabs(a) > getVectorTolerance()) {
    n = Vector2d::rotated(forward, a / 2.0);
    n.normalize();
  }
  Box box;
  trim.paramBounds(box);
  const Point2d m = start->evaluate(0.5);
  const double len = kRayLengthFactor * diagonal(box);
  const double vtol = getVectorTolerance();
  // The left side is the inside when the loop runs counter-clockwise in the
  // surface's parameters. A loop may run the other way there (a piece whose
  // face lies against its surface's normal): a point on the left side that
  // the crossings of a ray place outside the face sends the search to the
  // right side.
  for (const Vector2d& d : {n, -n}) {
    const LinearCurve2d ray(m, m + d * len);
    std::vector<Curve2d*> candidates;
    curvesAlongRay(trim, m, d, len, candidates);
    if (std::find(candidates.begin(), candidates.end(), nullptr) != candidates.end()) {
      candidates.clear();  // a gap in the trim: no crossing can be trusted
    }
    double nearest = DBL_MAX;
    std::vector<RayHit> hits;
    for (const Curve2d* curve : candidates) {
      rayHits(ray, *curve, hits);
      for (const RayHit& hit : hits) {
        if (hit.s > vtol && hit.s < nearest) nearest = hit.s;
      }
    }
    // Without a crossing beyond the start curve the ray never re-enters the
    // boundary, and no point along it is known to be inside.
    if (nearest == DBL_MAX) continue;
    constexpr int kTries = 100;
    double f = 0.5;
    std::optional<Point2d> found;
    for (int i = 0; i < kTries && f < 1.0 && !found; ++i) {
      const Point2d x = ray.evaluate(f * nearest);
      const bool taken =
          excluded != nullptr && std::any_of(excluded->begin(), excluded->end(),
                                             [&x](const Point2d& e) { return x.equals(e); });
      if (!taken) found = x;
      f += vtol;
    }
    if (!found) continue;
    // The ray's own direction and its reverse and normals, until one passes
    // no end of a curve; a point no ray decides is taken as before.
    const Vector2d across(-d.y, d.x);
    bool decided = false;
    bool inside = false;
    for (const Vector2d& probe : {d, -d, across, -across}) {
      bool boundary = false;
      if (rayCrossings(trim, *found, probe, inside, boundary)) {
        decided = true;
        inside = inside && !boundary;
        break;
      }
    }
    if (!decided || inside) return found;
  }
  report("0x9223fa3 Could not find point in face\n");
  return std::nullopt;
}

}  // namespace GeomUtil
