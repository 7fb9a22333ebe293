#include "nmt/detail/FaceRayStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "geom/LinearCurve2d.h"
#include "geom/ObjectRep.h"
#include "geom/PlanarSurface.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "themath/Tolerance.h"

namespace nmt::detail {

namespace {

// How far from unit length and from square the axes of a plane may be for
// its parameters to be taken as distances.
constexpr double kFrameTolerance = 1e-12;

bool orthonormal(const Vector& u, const Vector& v) {
  return std::fabs(u.dot(u) - 1) <= kFrameTolerance && std::fabs(v.dot(v) - 1) <= kFrameTolerance &&
         std::fabs(u.dot(v)) <= kFrameTolerance;
}

// The edge's curve in the parameters of the surface held as object on the
// given side, when it is a straight segment: the first of the edge's
// parameter curves on that surface whose side matches (side 2 matches
// either), as the edge's own lookup finds it. The surfaces are told apart
// by the objects their handles hold, which needs no cast per curve.
const LinearCurve2d* lineOn(const Edge& edge, const db_Persistent* surface, int side) {
  for (const PCurve& pcurve : edge.pcurves) {
    const ObjectRep* rep = pcurve.surface.rep();
    if (rep == nullptr || rep->object() != surface) continue;
    if (pcurve.side != 2 && side != 2 && pcurve.side != side) continue;
    const ObjectRep* curve = pcurve.curve2d.rep();
    const db_Persistent* object = curve == nullptr ? nullptr : curve->object();
    if (object == nullptr || typeid(*object) != typeid(LinearCurve2d)) return nullptr;
    return static_cast<const LinearCurve2d*>(object);
  }
  return nullptr;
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
  const db_Persistent* surfaceObject = face->surface.rep()->object();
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
      const LinearCurve2d* line = lineOn(*use->edge, surfaceObject, side);
      if (line == nullptr) {
        segments.resize(begin);
        return false;
      }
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
  sides_.clear();
  segments_.clear();
  faces_.clear();
  boxes_.clear();
  centres_.clear();
  cells_.clear();
  pocketRegions_.clear();
  bounds_ = bounds;
  stamp_ = stamp;
  usable_ = false;
  if (bounds.isValid() &&
      !(std::max({std::fabs(bounds.minX), std::fabs(bounds.maxX), std::fabs(bounds.minY),
                  std::fabs(bounds.maxY), std::fabs(bounds.minZ), std::fabs(bounds.maxZ)}) <=
        kLargestCoordinate))
    return;
  usable_ = true;
  base_[0] = bounds.isValid() ? 0.5 * (bounds.minX + bounds.maxX) : 0;
  base_[1] = bounds.isValid() ? 0.5 * (bounds.minY + bounds.maxY) : 0;
  base_[2] = bounds.isValid() ? 0.5 * (bounds.minZ + bounds.maxZ) : 0;
  halfExtent_ = bounds.isValid()
                    ? 0.5 * std::max({bounds.maxX - bounds.minX, bounds.maxY - bounds.minY,
                                      bounds.maxZ - bounds.minZ})
                    : 0.0;

  // The faces the index holds, with their boxes and the boxes' centres.
  const std::size_t count = static_cast<std::size_t>(top.faces.count());
  faces_.reserve(count);
  boxes_.reserve(count);
  centres_.reserve(count);
  for (TopFace* face : top.faces) {
    const Box* box = index.boxOf(face);
    if (box == nullptr) continue;
    faces_.push_back(face);
    boxes_.push_back(*box);
    centres_.push_back({0.5 * (box->minX + box->maxX), 0.5 * (box->minY + box->maxY),
                        0.5 * (box->minZ + box->maxZ)});
  }
  if (faces_.empty()) return;

  order_.resize(faces_.size());
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
  nodes_.reserve(faces_.size() / 2 + 2);
  Box cover;
  buildNode(0, static_cast<uint32_t>(order_.size()), cover);

  // Packed in the tree's order, so that neighbouring faces and their
  // segments lie side by side.
  entries_.reserve(faces_.size());
  segments_.reserve(3 * faces_.size());
  sides_.reserve(faces_.size());
  for (const uint32_t i : order_) {
    TopFace* face = faces_[i];
    Sides& sides = sides_.emplace_back();
    sides.face = face;
    for (int side = 0; side < 2; ++side) {
      const FaceUse* use = face->use(side);
      if (use != nullptr && use->shell != nullptr) sides.regions[side] = use->shell->region;
    }
    packFlat(face, entries_.emplace_back(), segments_);
  }
  buildPockets();
}

namespace {

// The pocket grid holds about this many cells per face, and no more than
// kMostCells; its cells are cubes, no fewer than one along an axis and no
// more than kMostAlong.
constexpr double kCellsPerFace = 8;
constexpr double kMostCells = 1 << 21;
constexpr double kMostAlong = 256;
// A grid whose marking would take more than this many steps per cell (faces
// whose boxes span much of the model) is not kept: rays serve every query.
constexpr double kMarksPerCell = 16;
// Cells neither marked nor in a pocket yet.
constexpr uint32_t kUnvisited = 0xfffffffeu;

}  // namespace

uint32_t FaceRayStore::cellAlong(int a, double x) const {
  const double q = (x - cellOrigin_[a]) * cellScale_;
  if (!(q > 0)) return 0;
  const double last = static_cast<double>(cellCount_[a] - 1);
  return q >= last ? cellCount_[a] - 1 : static_cast<uint32_t>(q);
}

void FaceRayStore::buildPockets() {
  cells_.clear();
  pocketRegions_.clear();
  cellCount_[0] = cellCount_[1] = cellCount_[2] = 0;
  if (!bounds_.isValid() || boxes_.empty()) return;
  const double lo[3] = {bounds_.minX, bounds_.minY, bounds_.minZ};
  const double extent[3] = {bounds_.maxX - bounds_.minX, bounds_.maxY - bounds_.minY,
                            bounds_.maxZ - bounds_.minZ};
  const double largest = std::max({extent[0], extent[1], extent[2]});
  if (!(largest > 0) || !std::isfinite(largest)) return;
  // Cubic cells, about kCellsPerFace per face over the box (a flat box
  // counted as a sixty-fourth of its largest extent thick).
  const double wanted = std::min(kCellsPerFace * static_cast<double>(boxes_.size()), kMostCells);
  double volume = 1;
  for (const double e : extent) volume *= std::max(e, largest / 64);
  double side = std::max(std::cbrt(volume / wanted), largest / kMostAlong);
  double cells = 0;
  for (;;) {
    cells = 1;
    for (int a = 0; a < 3; ++a) {
      cellCount_[a] =
          static_cast<uint32_t>(std::clamp(std::ceil(extent[a] / side), 1.0, kMostAlong));
      cells *= cellCount_[a];
    }
    if (cells <= kMostCells) break;
    side *= 1.25;
  }
  cellScale_ = 1 / side;
  for (int a = 0; a < 3; ++a) cellOrigin_[a] = lo[a];

  // A face is met up to √2 times the point tolerance beyond its box; the
  // grown box's ends are rounded, by less than a few units in the last
  // place of the model's coordinates.
  pocketTolerance_ = getPointTolerance();
  const double scale =
      std::max({std::fabs(bounds_.minX), std::fabs(bounds_.maxX), std::fabs(bounds_.minY),
                std::fabs(bounds_.maxY), std::fabs(bounds_.minZ), std::fabs(bounds_.maxZ)});
  const double grow = 2 * pocketTolerance_ + 64 * std::numeric_limits<double>::epsilon() * scale;
  struct Span {
    uint32_t from[3];
    uint32_t to[3];
  };
  auto spanOf = [&](const Box& box) {
    const double boxLo[3] = {box.minX - grow, box.minY - grow, box.minZ - grow};
    const double boxHi[3] = {box.maxX + grow, box.maxY + grow, box.maxZ + grow};
    Span span;
    for (int a = 0; a < 3; ++a) {
      span.from[a] = cellAlong(a, boxLo[a]);
      span.to[a] = cellAlong(a, boxHi[a]);
    }
    return span;
  };
  double marks = 0;
  for (const Box& box : boxes_) {
    const Span span = spanOf(box);
    double count = 1;
    for (int a = 0; a < 3; ++a) count *= span.to[a] - span.from[a] + 1;
    marks += count;
  }
  if (marks > kMarksPerCell * cells) {
    cellCount_[0] = cellCount_[1] = cellCount_[2] = 0;
    return;
  }
  const uint32_t nx = cellCount_[0];
  const uint32_t nxy = nx * cellCount_[1];
  cells_.assign(static_cast<std::size_t>(cells), kUnvisited);
  for (const Box& box : boxes_) {
    const Span span = spanOf(box);
    for (uint32_t z = span.from[2]; z <= span.to[2]; ++z)
      for (uint32_t y = span.from[1]; y <= span.to[1]; ++y)
        for (uint32_t x = span.from[0]; x <= span.to[0]; ++x)
          cells_[z * nxy + y * nx + x] = kNoPocket;
  }

  // The pockets: the unmarked cells joined side to side. Two such cells
  // make a box that no face comes near, so a path between them meets none.
  uint32_t pockets = 0;
  const uint32_t count = static_cast<uint32_t>(cells_.size());
  for (uint32_t seed = 0; seed < count; ++seed) {
    if (cells_[seed] != kUnvisited) continue;
    const uint32_t pocket = pockets++;
    cells_[seed] = pocket;
    flood_.clear();
    flood_.push_back(seed);
    while (!flood_.empty()) {
      const uint32_t cell = flood_.back();
      flood_.pop_back();
      const uint32_t x = cell % nx;
      const uint32_t y = (cell / nx) % cellCount_[1];
      const uint32_t z = cell / nxy;
      auto reach = [&](uint32_t next) {
        if (cells_[next] != kUnvisited) return;
        cells_[next] = pocket;
        flood_.push_back(next);
      };
      if (x > 0) reach(cell - 1);
      if (x + 1 < nx) reach(cell + 1);
      if (y > 0) reach(cell - nx);
      if (y + 1 < cellCount_[1]) reach(cell + nx);
      if (z > 0) reach(cell - nxy);
      if (z + 1 < cellCount_[2]) reach(cell + nxy);
    }
  }
  pocketRegions_.assign(pockets, nullptr);
}

uint32_t FaceRayStore::pocketOf(const Point3d& p) const {
  if (cells_.empty() || getPointTolerance() > pocketTolerance_) return kNoPocket;
  const uint32_t x = cellAlong(0, p.x);
  const uint32_t y = cellAlong(1, p.y);
  const uint32_t z = cellAlong(2, p.z);
  return cells_[(static_cast<std::size_t>(z) * cellCount_[1] + y) * cellCount_[0] + x];
}

namespace {

// The float at or below x, and at or above it.
float floatDown(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

float floatUp(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// Where an empty child's box lies: beyond any model, so that no ray within
// [0, limit] meets it, and finite, so that its slab steps make no NaN.
constexpr float kFarAway = 1e38f;

}  // namespace

void FaceRayStore::setChild(uint32_t node, int k, uint32_t child, const Box& box) {
  Node& n = nodes_[node];
  n.child[k] = child;
  n.used = static_cast<uint8_t>(n.used | (1u << k));
  const double lo[3] = {box.minX - base_[0], box.minY - base_[1], box.minZ - base_[2]};
  const double hi[3] = {box.maxX - base_[0], box.maxY - base_[1], box.maxZ - base_[2]};
  for (int a = 0; a < 3; ++a) {
    n.lo[a][k] = floatDown(lo[a]);
    n.hi[a][k] = floatUp(hi[a]);
  }
}

// Builds the subtree of order_[begin, end) into a new node and returns its
// index, with cover grown by the faces' boxes. Up to four faces are the
// node's own children; more are split into four runs, each a full subtree
// of the largest power of four below their count (the last runs take what
// is left), at medians along the axis the centres spread most on.
uint32_t FaceRayStore::buildNode(uint32_t begin, uint32_t end, Box& cover) {
  const uint32_t at = static_cast<uint32_t>(nodes_.size());
  Node& fresh = nodes_.emplace_back();
  fresh.axis[0] = fresh.axis[1] = fresh.axis[2] = 0;
  fresh.used = 0;
  for (int k = 0; k < 4; ++k) {
    fresh.child[k] = kEmpty;
    for (int a = 0; a < 3; ++a) {
      fresh.lo[a][k] = kFarAway;
      fresh.hi[a][k] = kFarAway;
    }
  }
  const uint32_t n = end - begin;
  if (n <= 4) {
    for (uint32_t i = 0; i < n; ++i) {
      const Box& box = boxes_[order_[begin + i]];
      setChild(at, static_cast<int>(i), kFace | (begin + i), box);
      cover.expandBox(box);
    }
    return at;
  }
  uint32_t run = 1;
  while (4 * run < n) run *= 4;
  const uint32_t cut[5] = {begin, std::min(begin + run, end), std::min(begin + 2 * run, end),
                           std::min(begin + 3 * run, end), end};
  // Splits order_[from, to) at middle along the axis the centres spread
  // most on, and returns that axis (0 when there is nothing to split).
  auto split = [this](uint32_t from, uint32_t middle, uint32_t to) -> uint8_t {
    if (middle <= from || middle >= to) return 0;
    Box spread;
    for (uint32_t i = from; i < to; ++i) {
      const Centre& c = centres_[order_[i]];
      spread.expand(c[0], c[1], c[2]);
    }
    const double ex = spread.maxX - spread.minX;
    const double ey = spread.maxY - spread.minY;
    const double ez = spread.maxZ - spread.minZ;
    const int axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
    std::nth_element(
        order_.begin() + from, order_.begin() + middle, order_.begin() + to,
        [this, axis](uint32_t a, uint32_t b) { return centres_[a][axis] < centres_[b][axis]; });
    return static_cast<uint8_t>(axis);
  };
  nodes_[at].axis[0] = split(cut[0], cut[2], cut[4]);
  nodes_[at].axis[1] = split(cut[0], cut[1], cut[2]);
  nodes_[at].axis[2] = split(cut[2], cut[3], cut[4]);
  for (int k = 0; k < 4; ++k) {
    const uint32_t from = cut[k];
    const uint32_t to = cut[k + 1];
    if (from == to) continue;
    if (to - from == 1) {
      const Box& box = boxes_[order_[from]];
      setChild(at, k, kFace | from, box);
      cover.expandBox(box);
      continue;
    }
    Box box;
    const uint32_t child = buildNode(from, to, box);
    setChild(at, k, child, box);
    cover.expandBox(box);
  }
  return at;
}

void FaceRayStore::prepare(Ray& ray, const Point3d& o, const Vector& dir, double pad,
                           double limit) const {
  const double start[3] = {o.x - base_[0], o.y - base_[1], o.z - base_[2]};
  const double d[3] = {dir.x, dir.y, dir.z};
  // The largest number a slab step meets: the start, a box side (within
  // the model's box, whose centre is base_) and the pad.
  const double scale =
      std::max({std::fabs(start[0]), std::fabs(start[1]), std::fabs(start[2])}) + halfExtent_ + pad;
  // A step's subtraction, its product, the rounded inverse and the start
  // rounded to float each err by half a float unit in the last place, of
  // numbers up to twice scale: a margin of 16 units of scale covers them
  // with room to spare.
  const double margin = scale * 0x1p-20;
  for (int a = 0; a < 3; ++a) {
    ray.below[a] = static_cast<float>(start[a] + pad + margin);
    ray.above[a] = static_cast<float>(start[a] - pad - margin);
    ray.up[a] = d[a] >= 0;
    ray.still[a] = std::fabs(d[a]) * limit <= 0.5 * margin;
    ray.inverse[a] = ray.still[a] ? 0.0f : static_cast<float>(1 / d[a]);
  }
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
