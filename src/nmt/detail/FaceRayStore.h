#pragma once

// The faces of a model as the region rays read them, packed for the ray
// walk: a four-way bounding-volume tree over the face index's boxes, whose
// children are faces or nodes, with the faces in one contiguous list. A flat face (a plane surface
// with orthonormal axes, every boundary curve on it a straight segment) carries its plane and its
// boundary segments in the plane's parameters, so a ray is met and classified against it without
// reading the face, its surface or its edges. Any other face carries only its handle and is met
// through its surface and trim as before.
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

  // What a ray reads of a face, in the order it reads it: whether the face
  // is flat, its plane, then where the point met lies in the plane. The
  // face and its regions lie in a list beside (face(), regions()), read
  // only for the face a ray stops at.
  struct Entry {
    // The boundary's segments [segmentBegin, segmentEnd) of segments(),
    // none for a face that is not flat.
    uint32_t segmentBegin = 0;
    uint32_t segmentEnd = 0;
    // Flat faces only: the unit normal of the surface and the plane
    // normal · x + offset = 0, the parameter plane's origin and unit axes,
    // and the box of the boundary in parameters.
    double normal[3] = {0, 0, 0};
    double offset = 0;
    double origin[3] = {0, 0, 0};
    double axisU[3] = {0, 0, 0};
    double axisV[3] = {0, 0, 0};
    double uMin = 0;
    double vMin = 0;
    double uMax = 0;
    double vMax = 0;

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
  // The face of an entry of this store, and the regions of its uses on
  // side 0 and side 1 (null without one).
  TopFace* face(const Entry& entry) const { return sides_[&entry - entries_.data()].face; }
  TopRegion* const* regions(const Entry& entry) const {
    return sides_[&entry - entries_.data()].regions;
  }

  // Whether (u, v) lies inside the flat entry's boundary: outside its box grown
  // by tol it does not; within tol of a segment it does, on the boundary;
  // else by the parity of the segments crossed towards +u.
  bool classify(const Entry& entry, double u, double v, double tol, bool& onBoundary) const;

  // Calls visit(entry) for each entry whose box, grown by pad, the ray
  // o + s·dir meets for some s in [0, limit], the boxes nearer the start
  // first. visit may lower limit (a hit found) and so cut the walk short.
  // The boxes are kept in float, rounded outward: a few entries whose own
  // box the ray just misses may be visited too.
  template <class Visit>
  void alongRay(const Point3d& o, const Vector& dir, double pad, const double& limit,
                Visit&& visit) const;

 private:
  // A node of the four-way tree: its children's boxes, relative to base_
  // and rounded outward to float (a box never shrinks by the rounding), and
  // what each child is: kFace | an entry's index, a node's index, or kEmpty
  // (its box lies far beyond any model and no ray meets it). Children 0 and
  // 1 lie lower than 2 and 3 along axis[0], 0 lower than 1 along axis[1],
  // 2 lower than 3 along axis[2].
  struct Node {
    float lo[3][4];
    float hi[3][4];
    uint32_t child[4];
    uint8_t axis[3];
  };
  static constexpr uint32_t kFace = 0x80000000u;
  static constexpr uint32_t kEmpty = 0xffffffffu;

  template <class Visit>
  void walk(const double o[3], const double d[3], const double inv[3], double pad,
            const double& limit, Visit& visit) const;
  using Centre = std::array<double, 3>;

  uint32_t buildNode(uint32_t begin, uint32_t end, Box& cover);
  void setChild(uint32_t node, int k, uint32_t child, const Box& box);

  std::vector<Node> nodes_;
  struct Sides {
    TopFace* face = nullptr;
    TopRegion* regions[2] = {nullptr, nullptr};
  };

  std::vector<Entry> entries_;
  std::vector<Sides> sides_;
  std::vector<Segment> segments_;
  // Build scratch, kept so that a rebuild reuses its room.
  std::vector<TopFace*> faces_;
  std::vector<Box> boxes_;
  std::vector<Centre> centres_;
  std::vector<uint32_t> order_;
  Box bounds_;
  // The point the node boxes are kept relative to: the centre of bounds_.
  double base_[3] = {0, 0, 0};
  uint64_t stamp_ = 0;
};

template <class Visit>
void FaceRayStore::walk(const double o[3], const double d[3], const double inv[3], double pad,
                        const double& limit, Visit& visit) const {
  struct Pending {
    uint32_t child;
    double at;
  };
  // The tree is balanced, so its depth stays near log4 of the faces and
  // each level leaves at most three children pending.
  Pending stack[256];
  int top = 0;
  // Per axis, whether the ray runs up it; and per way the ray runs along a
  // node's three split axes (bits 2, 1, 0 for axis[0], axis[1], axis[2]),
  // the node's children from the last met to the first.
  const int up[3] = {d[0] >= 0, d[1] >= 0, d[2] >= 0};
  static constexpr uint8_t kFarToNear[8][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {1, 0, 2, 3},
                                               {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 0, 1},
                                               {2, 3, 1, 0}, {3, 2, 1, 0}};
  uint32_t node = 0;
  for (;;) {
    // Where the ray enters each child's box grown by pad, for s in
    // [0, limit]; the same steps for the four children, so that they run
    // side by side. Along an axis the ray does not move, it only asks
    // whether o lies within the box's extent.
    const Node& n = nodes_[node];
    double lo[4] = {0, 0, 0, 0};
    double hi[4] = {limit, limit, limit, limit};
    bool outside[4] = {false, false, false, false};
    for (int a = 0; a < 3; ++a) {
      if (d[a] == 0) {
        for (int k = 0; k < 4; ++k)
          outside[k] = outside[k] || o[a] < static_cast<double>(n.lo[a][k]) - pad ||
                       o[a] > static_cast<double>(n.hi[a][k]) + pad;
        continue;
      }
      const double below = o[a] + pad;
      const double above = o[a] - pad;
      for (int k = 0; k < 4; ++k) {
        const double s0 = (static_cast<double>(n.lo[a][k]) - below) * inv[a];
        const double s1 = (static_cast<double>(n.hi[a][k]) - above) * inv[a];
        const double near = s0 < s1 ? s0 : s1;
        const double far = s0 < s1 ? s1 : s0;
        lo[k] = near > lo[k] ? near : lo[k];
        hi[k] = far < hi[k] ? far : hi[k];
      }
    }
    // The children met, the one lying first along the ray's way on top of
    // the stack: by the ray's direction along the node's split axes.
    const int way = (up[n.axis[0]] << 2) | (up[n.axis[1]] << 1) | up[n.axis[2]];
    for (int i = 0; i < 4; ++i) {
      const int k = kFarToNear[way][i];
      stack[top] = {n.child[k], lo[k]};
      top += !outside[k] && lo[k] <= hi[k];
    }
    // The nearest pending node, visiting the faces met on the way.
    bool found = false;
    while (top > 0) {
      const Pending p = stack[--top];
      if (p.at > limit) continue;
      if ((p.child & kFace) != 0) {
        visit(entries_[p.child & ~kFace]);
        continue;
      }
      node = p.child;
      found = true;
      break;
    }
    if (!found) return;
  }
}

template <class Visit>
void FaceRayStore::alongRay(const Point3d& o, const Vector& dir, double pad, const double& limit,
                            Visit&& visit) const {
  if (nodes_.empty()) return;
  const double origin[3] = {o.x - base_[0], o.y - base_[1], o.z - base_[2]};
  const double d[3] = {dir.x, dir.y, dir.z};
  const double inv[3] = {d[0] != 0 ? 1 / d[0] : 0, d[1] != 0 ? 1 / d[1] : 0,
                         d[2] != 0 ? 1 / d[2] : 0};
  walk(origin, d, inv, pad, limit, visit);
}

}  // namespace nmt::detail
