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
      const Point2d& a = line->start();
      const Point2d& b = line->end();
      const double square = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      segments.push_back({a.x, a.y, b.x, b.y, square < getVectorTolerance() ? 0.0 : 1 / square});
      for (const Point2d& q : {line->start(), line->end()}) {
        uMin = std::min(uMin, q.x);
        uMax = std::max(uMax, q.x);
        vMin = std::min(vMin, q.y);
        vMax = std::max(vMax, q.y);
      }
    }
  }
  if (segments.size() == begin) return false;
  const Vector n = plane->normal(Point2d(0, 0));
  const Point3d& o = plane->origin();
  const Vector& u = plane->axisU();
  const Vector& v = plane->axisV();
  entry.normal[0] = n.x;
  entry.normal[1] = n.y;
  entry.normal[2] = n.z;
  entry.offset = -(n.x * o.x + n.y * o.y + n.z * o.z);
  entry.origin[0] = o.x;
  entry.origin[1] = o.y;
  entry.origin[2] = o.z;
  entry.axisU[0] = u.x;
  entry.axisU[1] = u.y;
  entry.axisU[2] = u.z;
  entry.axisV[0] = v.x;
  entry.axisV[1] = v.y;
  entry.axisV[2] = v.z;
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
  // The lists keep their room from one build to the next: an edited model
  // is packed again into the memory it was packed in.
  nodes_.clear();
  entries_.clear();
  segments_.clear();
  bounds_ = bounds;
  stamp_ = stamp;

  // The faces the index holds, with their boxes and the boxes' centres.
  const std::size_t count = static_cast<std::size_t>(top.faces.count());
  std::vector<TopFace*> faces;
  std::vector<Box> boxes;
  std::vector<Centre> centres;
  faces.reserve(count);
  boxes.reserve(count);
  centres.reserve(count);
  for (TopFace* face : top.faces) {
    const Box* box = index.boxOf(face);
    if (box == nullptr) continue;
    faces.push_back(face);
    boxes.push_back(*box);
    centres.push_back({0.5 * (box->minX + box->maxX), 0.5 * (box->minY + box->maxY),
                       0.5 * (box->minZ + box->maxZ)});
  }
  if (faces.empty()) return;

  std::vector<uint32_t> order(faces.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  nodes_.reserve(2 * faces.size() / kLeafSize + 2);
  nodes_.emplace_back();
  buildNode(0, order, boxes, centres, 0, static_cast<uint32_t>(order.size()));

  // Packed in leaf order, so that a leaf's faces and their segments lie
  // side by side.
  entries_.reserve(faces.size());
  segments_.reserve(3 * faces.size());
  for (const uint32_t i : order) {
    TopFace* face = faces[i];
    Entry& entry = entries_.emplace_back();
    entry.face = face;
    for (int side = 0; side < 2; ++side) {
      const FaceUse* use = face->use(side);
      if (use != nullptr && use->shell != nullptr) entry.regions[side] = use->shell->region;
    }
    packFlat(face, entry, segments_);
  }
}

// Builds the subtree of order[begin, end) into node at: a leaf for a few
// entries, else two children split at the median centre along the axis the
// centres spread most on.
void FaceRayStore::buildNode(uint32_t at, std::vector<uint32_t>& order,
                             const std::vector<Box>& boxes, const std::vector<Centre>& centres,
                             uint32_t begin, uint32_t end) {
  Box box;
  Box spread;
  for (uint32_t i = begin; i < end; ++i) {
    box.expandBox(boxes[order[i]]);
    const Centre& c = centres[order[i]];
    spread.expand(c[0], c[1], c[2]);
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
  auto key = [&centres, axis](uint32_t i) { return centres[i][axis]; };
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

bool FaceRayStore::classify(const Entry& entry, double u, double v, double tol,
                            bool& onBoundary) const {
  onBoundary = false;
  if (u < entry.uMin - tol || u > entry.uMax + tol || v < entry.vMin - tol || v > entry.vMax + tol)
    return false;
  bool inside = false;
  const double square = tol * tol;
  for (uint32_t i = entry.segmentBegin; i < entry.segmentEnd; ++i) {
    const Segment& s = segments_[i];
    // The nearest point of the segment, as the segment's projection finds it.
    const double ex = s.bx - s.ax;
    const double ey = s.by - s.ay;
    const double px = u - s.ax;
    const double py = v - s.ay;
    const double t = std::clamp((px * ex + py * ey) * s.inverseSquare, 0.0, 1.0);
    const double dx = px - ex * t;
    const double dy = py - ey * t;
    if (dx * dx + dy * dy <= square) {
      onBoundary = true;
      return true;
    }
    if ((s.ay > v) != (s.by > v)) {
      const double x = s.ax + (v - s.ay) * ex / ey;
      if (u < x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace nmt::detail
