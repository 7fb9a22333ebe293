#pragma once

// The faces of a model as the region rays read them, packed for the ray
// walk: a bounding-volume tree over the face index's boxes whose leaves hold
// the faces in one contiguous list. A flat face (a plane surface with
// orthonormal axes, every boundary curve on it a straight segment) carries
// its plane and its boundary segments in the plane's parameters, so a ray is
// met and classified against it without reading the face, its surface or
// its edges. Any other face carries only its handle and is met through its
// surface and trim as before.
//
// The store is a snapshot: Model keeps it with the edit stamp it was built
// at and reads it only while no edit has happened since (Model.cpp).

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "nmt/KeyedRTree.h"
#include "nmt/TopId.h"
#include "themath/BoundingBox3.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

namespace nmt::detail {

class FaceRayStore {
 public:
  using Box = themath::BoundingBox3<double>;

  // A boundary segment from a to b in the plane's parameters, with
  // 1 / |b − a|² (0 for a segment shorter than the vector tolerance, whose
  // nearest point is a). Plain numbers: the store is read and written in
  // bulk, and points of the geometry classes carry a table pointer each.
  struct Segment {
    double ax, ay;
    double bx, by;
    double inverseSquare;
  };

  struct Entry {
    TopFace* face = nullptr;
    // The regions of the face's uses on side 0 and side 1 (null without one).
    TopRegion* regions[2] = {nullptr, nullptr};
    // Flat faces only: the unit normal of the surface and the plane
    // normal · x + offset = 0, the parameter plane's origin and unit axes,
    // the box of the boundary in parameters, and the boundary's segments
    // [segmentBegin, segmentEnd) of segments().
    double normal[3] = {0, 0, 0};
    double offset = 0;
    double origin[3] = {0, 0, 0};
    double axisU[3] = {0, 0, 0};
    double axisV[3] = {0, 0, 0};
    double uMin = 0;
    double vMin = 0;
    double uMax = 0;
    double vMax = 0;
    uint32_t segmentBegin = 0;
    uint32_t segmentEnd = 0;

    bool flat() const { return segmentEnd > segmentBegin; }
  };

  // Packs every face the index holds, under the box the index holds it
  // under; bounds is the model's box the rays are cut by, stamp the edit
  // stamp of the model as it is now.
  void build(const TopModel& top, const KeyedRTree<FaceId>& index, const Box& bounds,
             uint64_t stamp);

  uint64_t stamp() const { return stamp_; }
  const Box& bounds() const { return bounds_; }
  std::size_t size() const { return entries_.size(); }
  const Segment* segments() const { return segments_.data(); }

  // Whether (u, v) lies inside the flat entry's boundary: outside its box grown
  // by tol it does not; within tol of a segment it does, on the boundary;
  // else by the parity of the segments crossed towards +u.
  bool classify(const Entry& entry, double u, double v, double tol, bool& onBoundary) const;

  // Calls visit(entry) for each entry whose box, grown by pad, the ray
  // o + s·dir meets for some s in [0, limit], the boxes nearer the start
  // first. visit may lower limit (a hit found) and so cut the walk short.
  template <class Visit>
  void alongRay(const Point3d& o, const Vector& dir, double pad, const double& limit,
                Visit&& visit) const;

 private:
  // A node's boxes are its entries' (a leaf: count > 0, entries first ..
  // first + count) or its two children's (count 0: nodes first, first + 1,
  // the first holding the faces whose centres lie lower along axis).
  struct Node {
    Box box;
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t axis = 0;
  };

  template <bool AlongAxes, class Visit>
  void walk(const double o[3], const double d[3], const double inv[3], double pad,
            const double& limit, Visit& visit) const;
  using Centre = std::array<double, 3>;

  void buildNode(uint32_t at, std::vector<uint32_t>& order, const std::vector<Box>& boxes,
                 const std::vector<Centre>& centres, uint32_t begin, uint32_t end);

  std::vector<Node> nodes_;
  std::vector<Entry> entries_;
  std::vector<Segment> segments_;
  Box bounds_;
  uint64_t stamp_ = 0;
};

namespace rayslab {

// Where the ray o + s·dir enters the box grown by pad, for s in [lo, hi]:
// false when it misses. below holds o + pad and above o − pad per axis (the
// box's low sides less pad are met where its low sides are met from below),
// inv 1 / dir. For a ray with no zero component: no branch depends on the
// box until the answer.
[[gnu::always_inline]] inline bool enter(const themath::BoundingBox3<double>& b,
                                         const double below[3], const double above[3],
                                         const double inv[3], double lo, double hi, double& at) {
  const double s0x = (b.minX - below[0]) * inv[0];
  const double s1x = (b.maxX - above[0]) * inv[0];
  const double s0y = (b.minY - below[1]) * inv[1];
  const double s1y = (b.maxY - above[1]) * inv[1];
  const double s0z = (b.minZ - below[2]) * inv[2];
  const double s1z = (b.maxZ - above[2]) * inv[2];
  const double nearX = s0x < s1x ? s0x : s1x;
  const double farX = s0x < s1x ? s1x : s0x;
  const double nearY = s0y < s1y ? s0y : s1y;
  const double farY = s0y < s1y ? s1y : s0y;
  const double nearZ = s0z < s1z ? s0z : s1z;
  const double farZ = s0z < s1z ? s1z : s0z;
  lo = nearX > lo ? nearX : lo;
  lo = nearY > lo ? nearY : lo;
  lo = nearZ > lo ? nearZ : lo;
  hi = farX < hi ? farX : hi;
  hi = farY < hi ? farY : hi;
  hi = farZ < hi ? farZ : hi;
  at = lo;
  return lo <= hi;
}

// enter for a ray with a zero component d[k]: along that axis the ray only
// asks whether o lies within the box's extent.
inline bool enterAlongAxes(const themath::BoundingBox3<double>& b, const double o[3],
                           const double d[3], const double inv[3], double pad, double lo, double hi,
                           double& at) {
  const double mins[3] = {b.minX, b.minY, b.minZ};
  const double maxs[3] = {b.maxX, b.maxY, b.maxZ};
  for (int k = 0; k < 3; ++k) {
    const double low = mins[k] - pad;
    const double high = maxs[k] + pad;
    if (d[k] == 0) {
      if (o[k] < low || o[k] > high) return false;
      continue;
    }
    double s0 = (low - o[k]) * inv[k];
    double s1 = (high - o[k]) * inv[k];
    if (s0 > s1) std::swap(s0, s1);
    if (s0 > lo) lo = s0;
    if (s1 < hi) hi = s1;
    if (lo > hi) return false;
  }
  at = lo;
  return true;
}

}  // namespace rayslab

template <bool AlongAxes, class Visit>
void FaceRayStore::walk(const double o[3], const double d[3], const double inv[3], double pad,
                        const double& limit, Visit& visit) const {
  const double below[3] = {o[0] + pad, o[1] + pad, o[2] + pad};
  const double above[3] = {o[0] - pad, o[1] - pad, o[2] - pad};
  auto enter = [&](const Box& box, double& at) {
    if constexpr (AlongAxes) {
      return rayslab::enterAlongAxes(box, o, d, inv, pad, 0, limit, at);
    } else {
      return rayslab::enter(box, below, above, inv, 0, limit, at);
    }
  };
  struct Pending {
    uint32_t node;
    double at;
  };
  // The tree is balanced, so its depth stays near log2 of the faces.
  Pending stack[128];
  int top = 0;
  double at = 0;
  if (!enter(nodes_[0].box, at)) return;
  stack[top++] = {0, at};
  while (top > 0) {
    const Pending p = stack[--top];
    if (p.at > limit) continue;
    const Node& node = nodes_[p.node];
    if (node.count > 0) {
      for (uint32_t i = node.first; i < node.first + node.count; ++i) visit(entries_[i]);
      continue;
    }
    double atA = 0;
    double atB = 0;
    const bool a = enter(nodes_[node.first].box, atA);
    const bool b = enter(nodes_[node.first + 1].box, atB);
    // The nearer child goes on top; of two the ray starts in, the one lying
    // first along the ray's way.
    if (a && b) {
      if (atA < atB || (atA == atB && d[node.axis] >= 0)) {
        stack[top++] = {node.first + 1, atB};
        stack[top++] = {node.first, atA};
      } else {
        stack[top++] = {node.first, atA};
        stack[top++] = {node.first + 1, atB};
      }
    } else if (a) {
      stack[top++] = {node.first, atA};
    } else if (b) {
      stack[top++] = {node.first + 1, atB};
    }
  }
}

template <class Visit>
void FaceRayStore::alongRay(const Point3d& o, const Vector& dir, double pad, const double& limit,
                            Visit&& visit) const {
  if (nodes_.empty()) return;
  const double origin[3] = {o.x, o.y, o.z};
  const double d[3] = {dir.x, dir.y, dir.z};
  const double inv[3] = {d[0] != 0 ? 1 / d[0] : 0, d[1] != 0 ? 1 / d[1] : 0,
                         d[2] != 0 ? 1 / d[2] : 0};
  if (d[0] == 0 || d[1] == 0 || d[2] == 0) {
    walk<true>(origin, d, inv, pad, limit, visit);
  } else {
    walk<false>(origin, d, inv, pad, limit, visit);
  }
}

}  // namespace nmt::detail
