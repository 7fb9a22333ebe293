#include "nmt/detail/FaceRayStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "geom/LinearCurve2d.h"
#include "geom/PlanarSurface.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "themath/Tolerance.h"

namespace nmt::detail {

namespace {

// Faces per leaf of the tree.
constexpr uint32_t kLeafSize = 8;
// How far from unit length and from square the axes of a plane may be for
// its parameters to be taken as distances.
constexpr double kFrameTolerance = 1e-12;

bool orthonormal(const Vector& u, const Vector& v) {
  return std::fabs(u.dot(u) - 1) <= kFrameTolerance && std::fabs(v.dot(v) - 1) <= kFrameTolerance &&
         std::fabs(u.dot(v)) <= kFrameTolerance;
}

// Fills entry's plane and appends its boundary segments when the face is
// flat; false (segments as they were) when it is not. The segments are the
// curves the face's trim search gives: per boundary edge use, the edge's
// curve on the side of the face its first link lies on.
bool packFlat(TopFace* face, FaceRayStore::Entry& entry,
              std::vector<FaceRayStore::Segment>& segments) {
  const Surface* surface = face->surface.get();
  if (surface == nullptr || face->front == nullptr || typeid(*surface) != typeid(PlanarSurface))
    return false;
  const auto* plane = static_cast<const PlanarSurface*>(surface);
  if (!orthonormal(plane->axisU(), plane->axisV())) return false;
  const size_t begin = segments.size();
  double uMin = std::numeric_limits<double>::infinity();
  double vMin = uMin;
  double uMax = -uMin;
  double vMax = -uMin;
  for (auto loops = overLoops(*face->front); loops.more(); loops.next()) {
    const Loop& loop = *loops.item();
    if (loop.isVertexOnly()) continue;
    for (auto c = TopRingCursor::alongLoop(loop); c.valid(); c.nextAlongLoop()) {
      const EdgeUse* use = c.link()->edgeUse;
      const Link* first = use == nullptr ? nullptr : use->link1;
      if (first == nullptr || first->loop == nullptr || first->loop->faceUse == nullptr) {
        segments.resize(begin);
        return false;
      }
      const int side = first->loop->faceUse->isSide1() ? 1 : 0;
      const db_SmartPtr<Curve2d> curve = use->edge->getCurve2d(face, side);
      const Curve2d* pc = curve.get();
      if (pc == nullptr || typeid(*pc) != typeid(LinearCurve2d)) {
        segments.resize(begin);
        return false;
      }
      const auto* line = static_cast<const LinearCurve2d*>(pc);
      const Vector2d along = line->end() - line->start();
      const double square = along.dot(along);
      segments.push_back(
          {line->start(), line->end(), square < getVectorTolerance() ? 0.0 : 1 / square});
      for (const Point2d& q : {line->start(), line->end()}) {
        uMin = std::min(uMin, q.x);
        uMax = std::max(uMax, q.x);
        vMin = std::min(vMin, q.y);
        vMax = std::max(vMax, q.y);
      }
    }
  }
  if (segments.size() == begin) return false;
  entry.normal = plane->normal(Point2d(0, 0));
  entry.origin = plane->origin();
  entry.axisU = plane->axisU();
  entry.axisV = plane->axisV();
  entry.offset = -(entry.normal.x * entry.origin.x + entry.normal.y * entry.origin.y +
                   entry.normal.z * entry.origin.z);
  entry.uMin = uMin;
  entry.vMin = vMin;
  entry.uMax = uMax;
  entry.vMax = vMax;
  entry.segmentBegin = static_cast<uint32_t>(begin);
  entry.segmentEnd = static_cast<uint32_t>(segments.size());
  return true;
}

}  // namespace

void FaceRayStore::build(const TopModel& top, const KeyedRTree<FaceId>& index, const Box& bounds,
                         uint64_t stamp) {
  nodes_.clear();
  entries_.clear();
  segments_.clear();
  bounds_ = bounds;
  stamp_ = stamp;

  std::vector<Entry> packed;
  std::vector<Segment> packedSegments;
  std::vector<Box> boxes;
  std::vector<Point3d> centres;
  for (TopFace* face : top.faces) {
    const Box* box = index.boxOf(face);
    if (box == nullptr) continue;
    Entry entry;
    entry.face = face;
    for (int side = 0; side < 2; ++side) {
      const FaceUse* use = face->use(side);
      if (use != nullptr && use->shell != nullptr) entry.regions[side] = use->shell->region;
    }
    packFlat(face, entry, packedSegments);
    packed.push_back(entry);
    boxes.push_back(*box);
    centres.emplace_back(0.5 * (box->minX + box->maxX), 0.5 * (box->minY + box->maxY),
                         0.5 * (box->minZ + box->maxZ));
  }
  if (packed.empty()) return;

  std::vector<uint32_t> order(packed.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  nodes_.reserve(2 * packed.size() / kLeafSize + 2);
  nodes_.emplace_back();
  buildNode(0, order, boxes, centres, 0, static_cast<uint32_t>(order.size()));

  // The entries and their segments in leaf order, so that a leaf's faces lie
  // side by side.
  entries_.reserve(packed.size());
  segments_.reserve(packedSegments.size());
  for (const uint32_t i : order) {
    Entry entry = packed[i];
    if (entry.flat()) {
      const uint32_t begin = static_cast<uint32_t>(segments_.size());
      segments_.insert(segments_.end(), packedSegments.begin() + entry.segmentBegin,
                       packedSegments.begin() + entry.segmentEnd);
      entry.segmentBegin = begin;
      entry.segmentEnd = static_cast<uint32_t>(segments_.size());
    }
    entries_.push_back(entry);
  }
}

// Builds the subtree of order[begin, end) into node at: a leaf for a few
// entries, else two children split at the median centre along the axis the
// centres spread most on.
void FaceRayStore::buildNode(uint32_t at, std::vector<uint32_t>& order,
                             const std::vector<Box>& boxes, const std::vector<Point3d>& centres,
                             uint32_t begin, uint32_t end) {
  Box box;
  Box spread;
  for (uint32_t i = begin; i < end; ++i) {
    box.expandBox(boxes[order[i]]);
    spread.expand(centres[order[i]]);
  }
  nodes_[at].box = box;
  if (end - begin <= kLeafSize) {
    nodes_[at].first = begin;
    nodes_[at].count = end - begin;
    return;
  }
  const double ex = spread.maxX - spread.minX;
  const double ey = spread.maxY - spread.minY;
  const double ez = spread.maxZ - spread.minZ;
  const int axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
  auto key = [&centres, axis](uint32_t i) {
    const Point3d& c = centres[i];
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
  };
  const uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                   [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
  const uint32_t children = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  nodes_.emplace_back();
  nodes_[at].first = children;
  nodes_[at].count = 0;
  nodes_[at].axis = static_cast<uint32_t>(axis);
  buildNode(children, order, boxes, centres, begin, middle);
  buildNode(children + 1, order, boxes, centres, middle, end);
}

bool FaceRayStore::classify(const Entry& entry, const Point2d& uv, double tol,
                            bool& onBoundary) const {
  onBoundary = false;
  if (uv.x < entry.uMin - tol || uv.x > entry.uMax + tol || uv.y < entry.vMin - tol ||
      uv.y > entry.vMax + tol)
    return false;
  bool inside = false;
  const double square = tol * tol;
  for (uint32_t i = entry.segmentBegin; i < entry.segmentEnd; ++i) {
    const Segment& s = segments_[i];
    // The nearest point of the segment, as the segment's projection finds it.
    const double ex = s.b.x - s.a.x;
    const double ey = s.b.y - s.a.y;
    const double px = uv.x - s.a.x;
    const double py = uv.y - s.a.y;
    const double t = std::clamp((px * ex + py * ey) * s.inverseSquare, 0.0, 1.0);
    const double dx = px - ex * t;
    const double dy = py - ey * t;
    if (dx * dx + dy * dy <= square) {
      onBoundary = true;
      return true;
    }
    if ((s.a.y > uv.y) != (s.b.y > uv.y)) {
      const double x = s.a.x + (uv.y - s.a.y) * ex / ey;
      if (uv.x < x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace nmt::detail
