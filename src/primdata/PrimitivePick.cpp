#include "primdata/PrimitivePick.h"
#include "primdata/detail/VectorOps.h"

#include "primdata/Primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace primdata {

namespace primpick {

namespace {

using vecops::add;
using vecops::cross;
using vecops::dot;
using vecops::scale;
using vecops::sub;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

bool rayClosestOnSegment(const Ray& ray, const Segment& segment, float tolerance, float& t) {
  const Vec3& r = ray.direction;
  const Vec3& s = segment.direction;
  const Vec3 n = cross(r, s);
  if (dot(n, n) <= tolerance) return false;
  Vec3 m = cross(n, r);
  m = scale(m, 1.0f / std::sqrt(dot(m, m)));
  const float ms = dot(m, s);
  t = std::fabs(ms) <= tolerance ? kNaN : dot(m, sub(ray.origin, segment.start)) / ms;
  return true;
}

Vec3 clampToSegment(const Vec3& p, const Segment& segment) {
  const Vec3& s = segment.direction;
  const float g = dot(s, segment.start);
  const float l = dot(s, add(segment.start, s));
  const float h = dot(s, p);
  if (h < g && h < l) return l - h > g - h ? segment.start : add(segment.start, s);
  if (h > g && h > l) return h - g <= h - l ? segment.start : add(segment.start, s);
  return p;
}

namespace {

// The sum of the fan's cross products, not normalised.
inline Vec3 fanNormal(const Vec3* c, std::size_t n) {
  if (n == 3) return cross(sub(c[1], c[0]), sub(c[2], c[0]));
  Vec3 sum{};
  for (std::size_t k = 1; k + 1 < n; ++k) {
    sum = add(sum, cross(sub(c[k], c[0]), sub(c[k + 1], c[0])));
  }
  return sum;
}

Vec3 unit(const Vec3& v) {
  const float length2 = dot(v, v);
  return length2 == 0 ? v : scale(v, 1.0f / std::sqrt(length2));
}

}  // namespace

Vec3 faceNormal(const Vec3* c, std::size_t n, bool clockwise) {
  const Vec3 normal = unit(fanNormal(c, n));
  return clockwise ? scale(normal, -1.0f) : normal;
}

namespace {

// Whether the walk below may answer other than outside for p: only points
// near the polygon can be on its boundary or inside. The walk takes a point
// within a sine of sqrt(degenerate) of an edge's line as on the line, up to
// slack / |E| beyond the edge's ends, and skips edges with |E|^2 within
// degenerate; so every point it does not answer outside lies within
// slack / sqrt(degenerate) + sqrt(degenerate) (D + slack / sqrt(degenerate))
// of the corners' box, D the box's diagonal. Twice that is kept.
bool nearPolygon(const Vec3& p, const Vec3* c, std::size_t n) {
  Vec3 lo = c[0], hi = c[0];
  for (std::size_t k = 1; k < n; ++k) {
    lo = {std::min(lo.x, c[k].x), std::min(lo.y, c[k].y), std::min(lo.z, c[k].z)};
    hi = {std::max(hi.x, c[k].x), std::max(hi.y, c[k].y), std::max(hi.z, c[k].z)};
  }
  // slack / sqrt(degenerate) = 1e-4 / 1e-4.
  constexpr float reach = 1.0f;
  const float diagonal = (hi.x - lo.x) + (hi.y - lo.y) + (hi.z - lo.z);
  const float margin = 2 * (reach + kTolerance * (diagonal + reach));
  return p.x >= lo.x - margin && p.x <= hi.x + margin && p.y >= lo.y - margin &&
         p.y <= hi.y + margin && p.z >= lo.z - margin && p.z <= hi.z + margin;
}

}  // namespace

FaceHit rayFaceHit(const Vec3* c, std::size_t n, uint8_t flags, const Ray& ray) {
  // Every test below depends on the normal's direction only, so it is
  // normalised for a hit alone: most faces a ray is tested against are
  // missed. The normal of a miss is not normalised.
  Vec3 normal = fanNormal(c, n);
  if ((flags & PrimAttrParams::ClockwiseFront) != 0) normal = scale(normal, -1.0f);
  const FaceHit miss{kNaN, normal};
  const float q = dot(normal, ray.direction);
  if ((flags & PrimAttrParams::CullBackFaces) != 0 && q > 0) return miss;
  if (std::fabs(q) <= 0) return miss;
  const float t = -(dot(normal, ray.origin) - dot(normal, c[0])) / q;
  if (std::isnan(t) || t < -kTolerance || t - ray.length > kTolerance) return miss;
  const Vec3 p = add(ray.origin, scale(ray.direction, t));
  if (!nearPolygon(p, c, n) ||
      pointInPolygonWalk(p, c, n, kToleranceSquared, kTolerance) == PolygonSide::Outside) {
    return miss;
  }
  return {t, unit(normal)};
}

PolygonSide pointInPolygonWalk(const Vec3& p, const Vec3* c, std::size_t n, float degenerate,
                               float slack) {
  Vec3 a = c[0];
  bool haveReference = false;
  Vec3 reference{};
  unsigned agreeing = 0;
  for (std::size_t step = 1; step <= n; ++step) {
    const Vec3& b = c[step % n];
    const Vec3 e = sub(b, a);
    const float e2 = dot(e, e);
    if (e2 <= degenerate) continue;
    const Vec3 w = sub(p, a);
    const Vec3 cr = cross(e, w);
    // The squared sine of the angle between the edge and the point seen
    // from its start; a point at the start itself counts as on the line.
    if (dot(cr, cr) <= degenerate * dot(w, w) * e2) {
      const float along = dot(w, e);
      return -slack <= along && along <= e2 + slack ? PolygonSide::Boundary : PolygonSide::Outside;
    }
    // Only the signs of the turns are compared: no need to normalise.
    if (!haveReference) {
      reference = cr;
      haveReference = true;
    } else if (dot(cr, reference) < 0) {
      return PolygonSide::Outside;
    } else {
      ++agreeing;
    }
    a = b;
  }
  return agreeing > 0 ? PolygonSide::Inside : PolygonSide::Outside;
}

bool insideHull(const Hull& hull, const Vec3& p, float tolerance) {
  if (hull.isEmptyRegion()) return false;
  for (const auto& plane : hull.planes) {
    const float f = plane.valueAt(p.x, p.y, p.z);
    if (!(f <= 0 || std::fabs(f) <= tolerance)) return false;
  }
  return true;
}

bool segmentCrossesHull(const Hull& hull, const Segment& segment, float tolerance) {
  if (hull.isEmptyRegion()) return false;
  const Vec3& a = segment.start;
  const Vec3& e = segment.direction;
  for (const auto& plane : hull.planes) {
    const Vec3 normal{plane.a, plane.b, plane.c};
    const float q = dot(normal, e);
    if (std::fabs(q) <= 0) continue;
    const float t = -(dot(normal, a) + plane.d) / q;
    if (!(-tolerance <= t && t <= 1 + tolerance)) continue;
    if (insideHull(hull, add(a, scale(e, t)), tolerance)) return true;
  }
  return false;
}

bool segmentMeetsHull(const Hull& hull, const Segment& segment, float tolerance) {
  return insideHull(hull, segment.start, tolerance) || insideHull(hull, segment.end, tolerance) ||
         segmentCrossesHull(hull, segment, tolerance);
}

bool faceIntersectsHull(const Hull& hull, const Vec3* c, std::size_t n, uint8_t flags,
                        const Vec3& view) {
  if (hull.isEmptyRegion()) return false;
  const Vec3 normal = faceNormal(c, n, (flags & PrimAttrParams::ClockwiseFront) != 0);
  if ((flags & PrimAttrParams::CullBackFaces) != 0 && dot(normal, view) > 0) return false;
  if (hull.planes.empty()) return true;
  for (std::size_t k = 0; k < n; ++k) {
    if (insideHull(hull, c[k], kTolerance)) return true;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (segmentCrossesHull(hull, segmentBetween(c[k], c[(k + 1) % n]), kTolerance)) return true;
  }
  // A hull smaller than the face can lie inside it with no corner inside
  // the hull and no face edge through it: then one of the hull's edges
  // passes through the face. The point where an edge's line meets the face
  // must lie in the hull too; the line alone reaches far beyond the hull
  // (behind the eye, past the far plane of a selection frustum).
  const float offset = dot(normal, c[0]);
  auto lineThroughFace = [&](const themath::Line3<float>& line) {
    const float nu = dot(normal, line.direction);
    if (std::fabs(nu) <= kTolerance) return false;
    const float t = -(dot(normal, line.point) - offset) / nu;
    const Vec3 x = add(line.point, scale(line.direction, t));
    return pointInPolygonWalk(x, c, n, kToleranceSquared, kTolerance) != PolygonSide::Outside &&
           insideHull(hull, x, kTolerance);
  };
  if (const auto* edges = hull.edges()) {
    for (const auto& edge : *edges) {
      if (lineThroughFace(edge.line)) return true;
    }
    return false;
  }
  const auto& planes = hull.planes;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    for (std::size_t k = i + 1; k < planes.size(); ++k) {
      themath::Line3<float> line;
      if (!themath::planePlaneIntersect(planes[i], planes[k], kTolerance, line)) continue;
      if (lineThroughFace(line)) return true;
    }
  }
  return false;
}

}  // namespace primpick

using namespace primpick;

namespace {

void report(const render::picking::PickRequest& request, const render::picking::ObjectPtr& object,
            const Vec3& p, render::picking::GeomType kind, const Vec3& normal) {
  request.hitCallback(object, p, nullptr, kind, normal);
}

bool accepts(const render::picking::PickRequest& request, const render::picking::ObjectPtr& object,
             render::picking::GeomType kind) {
  return !request.objectKindFilter || request.objectKindFilter(object, kind);
}

// The closest point of the segment to the ray, reported unless the two are
// parallel.
void reportClosest(const render::picking::PickRequest& request,
                   const render::picking::ObjectPtr& object, const Segment& segment,
                   render::picking::GeomType kind) {
  float t = 0;
  if (!rayClosestOnSegment(request.ray, segment, 0.0f, t) || std::isnan(t)) return;
  const Vec3 on = add(segment.start, scale(segment.direction, t));
  report(request, object, clampToSegment(on, segment), kind, Vec3{});
}

// Edge k (corner k to the next) is pickable when corner k's edge flag is
// set; a corner when a pickable edge touches it.
template <std::size_t N>
bool edgePickable(const std::array<Vertex, N>& v, std::size_t k) {
  return v[k].edgeFlag;
}
template <std::size_t N>
bool cornerPickable(const std::array<Vertex, N>& v, std::size_t k) {
  return v[k].edgeFlag || v[(k + N - 1) % N].edgeFlag;
}

template <std::size_t N>
std::array<Vec3, N> positions(const std::array<Vertex, N>& v) {
  std::array<Vec3, N> p;
  for (std::size_t k = 0; k < N; ++k) p[k] = v[k].position;
  return p;
}

template <std::size_t N>
void pickFaceRay(const NonIndexedPrim<N>& prim, const render::picking::ObjectPtr& object,
                 const render::picking::PickRequest& request) {
  const auto corners = positions(prim.vertices);
  if (accepts(request, object, FaceKind)) {
    const FaceHit hit = rayFaceHit(corners.data(), N, prim.attrSetBuf->params().flags, request.ray);
    if (!std::isnan(hit.t)) {
      report(request, object, add(request.ray.origin, scale(request.ray.direction, hit.t)),
             FaceKind, hit.normal);
    }
  }
  if (accepts(request, object, FaceEdgeKind)) {
    for (std::size_t k = 0; k < N; ++k) {
      if (!edgePickable(prim.vertices, k)) continue;
      reportClosest(request, object, segmentBetween(corners[k], corners[(k + 1) % N]),
                    FaceEdgeKind);
    }
  }
  if (accepts(request, object, CornerKind)) {
    for (std::size_t k = 0; k < N; ++k) {
      if (cornerPickable(prim.vertices, k)) report(request, object, corners[k], CornerKind, Vec3{});
    }
  }
}

template <std::size_t N>
bool pickFaceHull(const NonIndexedPrim<N>& prim, const render::picking::ObjectPtr& object,
                  const render::picking::PickRequest& request) {
  const auto corners = positions(prim.vertices);
  const Hull& hull = request.pickVolume;
  if (accepts(request, object, FaceKind)) {
    return faceIntersectsHull(hull, corners.data(), N, prim.attrSetBuf->params().flags,
                              request.direction);
  }
  if (accepts(request, object, FaceEdgeKind)) {
    for (std::size_t k = 0; k < N; ++k) {
      if (edgePickable(prim.vertices, k) &&
          segmentMeetsHull(hull, segmentBetween(corners[k], corners[(k + 1) % N]), kTolerance)) {
        return true;
      }
    }
    return false;
  }
  if (accepts(request, object, CornerKind)) {
    for (std::size_t k = 0; k < N; ++k) {
      if (cornerPickable(prim.vertices, k) && insideHull(hull, corners[k], kTolerance)) return true;
    }
  }
  return false;
}

}  // namespace

void PointPrim::pickRay(const render::picking::ObjectPtr& object,
                        const render::picking::PickRequest& request) {
  if (accepts(request, object, PointKind)) {
    report(request, object, vertices[0].position, PointKind, Vec3{});
  }
}

bool PointPrim::pickHull(const render::picking::ObjectPtr& object,
                         const render::picking::PickRequest& request) {
  return accepts(request, object, PointKind) &&
         insideHull(request.pickVolume, vertices[0].position, kTolerance);
}

void LineSegPrim::pickRay(const render::picking::ObjectPtr& object,
                          const render::picking::PickRequest& request) {
  const Vec3& a = vertices[0].position;
  const Vec3& b = vertices[1].position;
  if (accepts(request, object, SegmentKind)) {
    reportClosest(request, object, segmentBetween(a, b), SegmentKind);
    reportClosest(request, object, segmentBetween(b, a), SegmentKind);
  }
  if (accepts(request, object, SegmentEndKind)) {
    report(request, object, a, SegmentEndKind, Vec3{});
    report(request, object, b, SegmentEndKind, Vec3{});
  }
}

bool LineSegPrim::pickHull(const render::picking::ObjectPtr& object,
                           const render::picking::PickRequest& request) {
  const Vec3& a = vertices[0].position;
  const Vec3& b = vertices[1].position;
  const Hull& hull = request.pickVolume;
  if (accepts(request, object, SegmentKind)) {
    return segmentMeetsHull(hull, segmentBetween(a, b), kTolerance) ||
           segmentMeetsHull(hull, segmentBetween(b, a), kTolerance);
  }
  if (accepts(request, object, SegmentEndKind)) {
    return insideHull(hull, a, kTolerance) || insideHull(hull, b, kTolerance);
  }
  return false;
}

void TriPrim::pickRay(const render::picking::ObjectPtr& object,
                      const render::picking::PickRequest& request) {
  pickFaceRay(*this, object, request);
}

bool TriPrim::pickHull(const render::picking::ObjectPtr& object,
                       const render::picking::PickRequest& request) {
  return pickFaceHull(*this, object, request);
}

void QuadPrim::pickRay(const render::picking::ObjectPtr& object,
                       const render::picking::PickRequest& request) {
  pickFaceRay(*this, object, request);
}

bool QuadPrim::pickHull(const render::picking::ObjectPtr& object,
                        const render::picking::PickRequest& request) {
  return pickFaceHull(*this, object, request);
}

}  // namespace primdata
