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
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <xmmintrin.h>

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

  // The largest coordinate the store packs: the walk keeps boxes and rays
  // in float relative to the model's centre, with empty children far beyond
  // (kFarAway), so the model's box and the rays' starts must lie well
  // within float range.
  static constexpr double kLargestCoordinate = 1e30;

  // Packs every face the index holds, under the box the index holds it
  // under; bounds is the model's box the rays are cut by, stamp the edit
  // stamp of the model as it is now. A box reaching beyond
  // kLargestCoordinate, or one that is not a number, packs nothing: the
  // store is then not usable.
  void build(const TopModel& top, const KeyedRTree<FaceId>& index, const Box& bounds,
             uint64_t stamp);

  uint64_t stamp() const { return stamp_; }
  // Whether the last build packed the model, so that rays may walk it.
  bool usable() const { return usable_; }
  // Whether a ray from p may walk the store: its coordinates lie within
  // kLargestCoordinate.
  static bool reaches(const Point3d& p) {
    return std::fabs(p.x) <= kLargestCoordinate && std::fabs(p.y) <= kLargestCoordinate &&
           std::fabs(p.z) <= kLargestCoordinate;
  }
  const Box& bounds() const { return bounds_; }
  std::size_t size() const { return entries_.size(); }
  const Segment* segments() const { return segments_.data(); }
  // The face of an entry of this store, and the regions of its uses on
  // side 0 and side 1 (null without one).
  TopFace* face(const Entry& entry) const { return sides_[&entry - entries_.data()].face; }
  TopRegion* const* regions(const Entry& entry) const {
    return sides_[&entry - entries_.data()].regions;
  }

  // The pocket p lies in: the pockets are the parts of the model's space
  // that no face comes near, each a run of cells of a grid over the model's
  // box joined side to side (the cells at the box's sides reach out beyond
  // it), so that no face parts a pocket and all its points lie in one
  // region. kNoPocket when a face's box, grown by twice the point tolerance
  // the store was built at, meets p's cell, when the point tolerance has
  // grown since, or when the store keeps no grid.
  static constexpr uint32_t kNoPocket = 0xffffffffu;
  uint32_t pocketOf(const Point3d& p) const;
  // The region of a pocket once a ray has told it, else null. The model
  // is used by one thread at a time, and so is its store.
  TopRegion* pocketRegion(uint32_t pocket) const { return pocketRegions_[pocket]; }
  void setPocketRegion(uint32_t pocket, TopRegion* region) const {
    pocketRegions_[pocket] = region;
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
  // 2 lower than 3 along axis[2]. Bit k of used is set when child k is a
  // face or a node: the walk never takes an empty child, whatever its box
  // and the ray's numbers.
  struct alignas(64) Node {
    float lo[3][4];
    float hi[3][4];
    uint32_t child[4];
    uint8_t axis[3];
    uint8_t used;
  };
  static constexpr uint32_t kFace = 0x80000000u;
  static constexpr uint32_t kEmpty = 0xffffffffu;

  // A ray as the walk reads it, in float relative to base_: per axis the
  // start moved up by the pad and a margin (below: the side low box sides
  // are met from), moved down by them (above),
  // 1 / direction, whether the ray runs up the axis, and whether it moves
  // along it by less than half the margin over its whole length (still),
  // which is then taken as not at all. The margin, a few float units in
  // the last place of the largest number the steps meet, grows each box
  // by more than the rounding of the float steps can shrink it, so that the
  // walk meets every box the exact test with the pad would.
  struct Ray {
    float below[3];
    float above[3];
    float inverse[3];
    int up[3];
    bool still[3];
  };
  // limit(1 + this) rounded to float lies at or above limit.
  static constexpr float kRoundUp = 1.0f + 1.0f / (1 << 21);

  void prepare(Ray& ray, const Point3d& o, const Vector& dir, double pad, double limit) const;
  template <class Visit>
  void walk(const Ray& ray, const double& limit, Visit& visit) const;
  using Centre = std::array<double, 3>;

  uint32_t buildNode(uint32_t begin, uint32_t end, Box& cover);
  void buildPockets();
  // The grid cell of x along axis a: monotone in x, clamped to the grid.
  uint32_t cellAlong(int a, double x) const;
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
  // Half the largest extent of bounds_.
  double halfExtent_ = 0;
  // The pocket grid: its cells' counts along the axes, its low corner,
  // 1 / the cell's side, and per cell (x fastest) its pocket or kNoPocket;
  // the pockets' regions as rays have told them, and the point tolerance
  // the cells were marked at.
  uint32_t cellCount_[3] = {0, 0, 0};
  double cellOrigin_[3] = {0, 0, 0};
  double cellScale_ = 0;
  std::vector<uint32_t> cells_;
  mutable std::vector<TopRegion*> pocketRegions_;
  double pocketTolerance_ = 0;
  std::vector<uint32_t> flood_;
  uint64_t stamp_ = 0;
  bool usable_ = false;
};

template <class Visit>
void FaceRayStore::walk(const Ray& ray, const double& limit, Visit& visit) const {
  struct Pending {
    uint32_t child;
    float at;
  };
  // The tree is balanced, so its depth stays near log4 of the faces and
  // each level leaves at most three children pending.
  Pending stack[256];
  int top = 0;
  // Per way the ray runs along a node's three split axes (bits 2, 1, 0 for
  // axis[0], axis[1], axis[2]), the node's children from the last met to
  // the first.
  static constexpr uint8_t kFarToNear[8][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {1, 0, 2, 3},
                                               {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 0, 1},
                                               {2, 3, 1, 0}, {3, 2, 1, 0}};
  const __m128 zero = _mm_setzero_ps();
  uint32_t node = 0;
  for (;;) {
    // Where the ray enters and leaves each child's box grown by the pad,
    // for s in [0, limit], the four children at once. Along an axis the
    // ray (nearly) does not move, it only asks whether its start lies
    // within the box's extent. The limit is rounded up to float.
    const Node& n = nodes_[node];
    const float end = static_cast<float>(limit) * kRoundUp;
    __m128 enter = zero;
    __m128 leave = _mm_set1_ps(end);
    __m128 outside = zero;
    for (int a = 0; a < 3; ++a) {
      const __m128 lo = _mm_load_ps(n.lo[a]);
      const __m128 hi = _mm_load_ps(n.hi[a]);
      const __m128 below = _mm_set1_ps(ray.below[a]);
      const __m128 above = _mm_set1_ps(ray.above[a]);
      if (ray.still[a]) {
        outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmplt_ps(below, lo), _mm_cmpgt_ps(above, hi)));
        continue;
      }
      const __m128 inv = _mm_set1_ps(ray.inverse[a]);
      const __m128 s0 = _mm_mul_ps(_mm_sub_ps(lo, below), inv);
      const __m128 s1 = _mm_mul_ps(_mm_sub_ps(hi, above), inv);
      enter = _mm_max_ps(enter, _mm_min_ps(s0, s1));
      leave = _mm_min_ps(leave, _mm_max_ps(s0, s1));
    }
    const int met = _mm_movemask_ps(_mm_andnot_ps(outside, _mm_cmple_ps(enter, leave))) & n.used;
    alignas(16) float at[4];
    _mm_store_ps(at, enter);
    // The children met, the one lying first along the ray's way on top of
    // the stack: by the ray's direction along the node's split axes.
    const int way = (ray.up[n.axis[0]] << 2) | (ray.up[n.axis[1]] << 1) | ray.up[n.axis[2]];
    for (int i = 0; i < 4; ++i) {
      const int k = kFarToNear[way][i];
      stack[top] = {n.child[k], at[k]};
      top += (met >> k) & 1;
    }
    // The nearest pending node, visiting the faces met on the way.
    bool found = false;
    while (top > 0) {
      const Pending p = stack[--top];
      if (static_cast<double>(p.at) > limit) continue;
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
  Ray ray;
  prepare(ray, o, dir, pad, limit);
  walk(ray, limit, visit);
}

}  // namespace nmt::detail
