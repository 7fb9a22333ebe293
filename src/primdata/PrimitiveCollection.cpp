/*
 * Keeps primitives by value in one vector per kind and answers queries over them by index or as a
 * whole. An add call first tests for coincident corners and passes a degenerate shape down from
 * quad to triangle to line to point, then setFor picks the attribute set to store with it. The
 * intended order is reserve, adds, finish: reserve discards the contents, and finish may cache
 * bounds that later adds do not refresh. Indexed access goes through at, while bounds,
 * transformation, collection and picking walk the vectors directly and so include the demoted
 * primitives.
 */
#include "primdata/PrimitiveCollection.h"

#include "core/os/PageMemory.h"
#include "primdata/Transform4f.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace primdata {

namespace {

// Compares positions only; normals, colours and texture coordinates may differ. 1.0 and the next
// float above it are exactly the tolerance apart and coincide, but from 2 upward neighbouring
// floats lie farther apart, so there the coordinates must be equal.
bool coincide(const Vertex& p, const Vertex& q) {
  const float d =
      std::max({std::fabs(p.position.x - q.position.x), std::fabs(p.position.y - q.position.y),
                std::fabs(p.position.z - q.position.z)});
  return d <= PrimitiveCollection::kCoincidence;
}

template <class P>
std::unique_ptr<std::vector<P>> copyOf(const std::unique_ptr<std::vector<P>>& v) {
  return v ? std::make_unique<std::vector<P>>(*v) : nullptr;
}

template <class P>
std::size_t sizeOf(const std::unique_ptr<std::vector<P>>& v) {
  return v ? v->size() : 0;
}

// Makes room for n primitives. A large vector's memory is advised onto large
// pages and made present in one call: a stream of 10^6 triangles fills 136 MB
// at once, and a fault per 4 KB page cost more than the rest of reading it
// (where the system has no large page to give, the one call still saves the
// trap of every page). The room is what the stream's hints ask for, each
// capped by the records the stream's bytes can hold.
template <class P>
void reserveFor(std::unique_ptr<std::vector<P>>& v, uint64_t n) {
  constexpr uint64_t kLargePageBytes = uint64_t{8} << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (!v) v = std::make_unique<std::vector<P>>();
  v->reserve(n);
  // Measured after reserve, from the capacity actually obtained, because the addresses below must
  // be those of the final block.
  const std::size_t bytes = v->capacity() * sizeof(P);
  if (bytes < kLargePageBytes) return;
  adviseLargePages(v->data(), bytes);
  const auto begin = reinterpret_cast<std::uintptr_t>(v->data());
  // The start is rounded up and the end down, leaving out pages shared with neighbouring memory. A
  // block at 0x1010 of 0x3000 bytes gives 0x2000 to 0x4000, two whole pages.
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) makePagesPresent(reinterpret_cast<void*>(first), last - first);
}

template <class P>
std::vector<P>& ensure(std::unique_ptr<std::vector<P>>& v) {
  if (!v) v = std::make_unique<std::vector<P>>();
  return *v;
}

// The vectors' owners are const in const operations, the primitives not.
template <class P>
P& element(const std::unique_ptr<std::vector<P>>& v, uint64_t k) {
  if (!v || k >= v->size()) throw std::out_of_range("invalid vector subscript");
  return (*v)[k];
}

template <class P>
void growBy(const std::unique_ptr<std::vector<P>>& v, themath::BoundingBox3<float>& box) {
  if (!v) return;
  for (const P& prim : *v) {
    for (const Vertex& vertex : prim.vertices) box.expand(vertex.position);
  }
}

// True when at least one corner has its edge flag off.
template <class... V>
bool hasHiddenEdge(const V&... v) {
  return (!v.edgeFlag || ...);
}

}  // namespace

// derived_ is not copied: it is only a cache, and the copy fills its own as primitives are added.
// The cached bounds still hold because the vertices are the same.
PrimitiveCollection::PrimitiveCollection(const PrimitiveCollection& other)
    : IPrimitiveSource(other),
      quads_(copyOf(other.quads_)),
      triangles_(copyOf(other.triangles_)),
      faceLines_(copyOf(other.faceLines_)),
      lines_(copyOf(other.lines_)),
      points_(copyOf(other.points_)),
      linePoints_(copyOf(other.linePoints_)),
      cachedBounds_(other.cachedBounds_) {}

PrimitiveCollection::~PrimitiveCollection() = default;

// A count of zero leaves its vector absent. No room is made for demoted primitives, whose vectors
// appear when first needed. derived_ is kept, since the sets it remembers do not depend on the
// contents.
void PrimitiveCollection::reserve(uint64_t quads, uint64_t triangles, uint64_t lines,
                                  uint64_t points) {
  quads_.reset();
  triangles_.reset();
  faceLines_.reset();
  lines_.reset();
  points_.reset();
  linePoints_.reset();
  cachedBounds_.reset();
  if (quads != 0) reserveFor(quads_, quads);
  if (triangles != 0) reserveFor(triangles_, triangles);
  if (lines != 0) reserveFor(lines_, lines);
  if (points != 0) reserveFor(points_, points);
}

// Counts demoted primitives too, so a collection can have a primitiveCount of zero and still not
// be empty.
bool PrimitiveCollection::isEmpty() const {
  return sizeOf(quads_) + sizeOf(triangles_) + sizeOf(faceLines_) + sizeOf(lines_) +
             sizeOf(points_) + sizeOf(linePoints_) ==
         0;
}

// Each kind has one slot for hidden and one for visible edges, so a run that alternates between
// the two with one caller's set still finds its answer in the cache.
const PrimAttrSetRef& PrimitiveCollection::setFor(const PrimAttrSetRef& set, PrimType kind,
                                                  bool hidden) {
  // Sets do not change (an edit makes a new one) and the cache holds the
  // caller's set, so its address cannot be reused while it is remembered:
  // a run of one set costs a comparison, no count change.
  Derived& last = derived_[kind][hidden ? 1 : 0];
  // The test of last.to is needed because an unused slot has an empty from, which would match a
  // caller's empty set.
  if (last.to && last.from.get() == set.get()) return last.to;

  const PrimAttrSetRef from = set ? set : PrimAttrSetBuf::defaultRef();
  const PrimAttrParams params = from->params();
  const bool setHidden = (params.flags & PrimAttrParams::HiddenEdges) != 0;
  // A set that already states the right kind and flag is shared as it is, without an edit.
  if (from->primType() == kind && setHidden == hidden) {
    last = Derived{set, from};
    return last.to;
  }

  PrimAttrSetRef result = from;
  result.beginEdit();
  PrimAttrSetBuf::setPrimTypeRef(result, static_cast<int>(kind));
  // The flag is one bit of the parameter value, so the whole value is read, changed and stored
  // again; the other parameters keep what the caller gave.
  PrimAttrParams changed = params;
  if (hidden) {
    changed.flags |= PrimAttrParams::HiddenEdges;
  } else {
    changed.flags &= static_cast<uint8_t>(~PrimAttrParams::HiddenEdges);
  }
  putParamsRef(result, PrimAttrSetBuf::ParamsKey, changed);
  result.endEdit();
  // Remembers the caller's handle, not from: an empty set has to be stored as empty for the next
  // empty one to match.
  last = Derived{set, std::move(result)};
  return last.to;
}

PointPrim* PrimitiveCollection::addPoint(const PrimAttrSetRef& set, const Vertex& p) {
  return &ensure(points_).emplace_back(setFor(set, PointType, !p.edgeFlag), p);
}

// The vector passed in decides whether the line is indexed (lines_) or not (faceLines_). A line
// that shrinks to a point goes to linePoints_ in both cases, with the attributes of p; those of q
// are dropped.
LineSegPrim* PrimitiveCollection::addLineTo(Vec<LineSegPrim>& lines, const PrimAttrSetRef& set,
                                            const Vertex& p, const Vertex& q) {
  if (coincide(p, q)) {
    ensure(linePoints_).emplace_back(setFor(set, PointType, !p.edgeFlag), p);
    return nullptr;
  }
  return &ensure(lines).emplace_back(setFor(set, LineType, hasHiddenEdge(p, q)), p, q);
}

LineSegPrim* PrimitiveCollection::addLine(const PrimAttrSetRef& set, const Vertex& p,
                                          const Vertex& q) {
  return addLineTo(lines_, set, p, q);
}

// Of two coincident corners the later one is kept, because its edge flag belongs to the edge that
// remains: with a on b, the line runs from b to c. If all three coincide, addLineTo finds b on c
// and stores a point.
TriPrim* PrimitiveCollection::addTriangle(const PrimAttrSetRef& set, const Vertex& a,
                                          const Vertex& b, const Vertex& c) {
  if (coincide(a, b)) {
    addLineTo(faceLines_, set, b, c);
    return nullptr;
  }
  if (coincide(b, c)) {
    addLineTo(faceLines_, set, c, a);
    return nullptr;
  }
  if (coincide(c, a)) {
    addLineTo(faceLines_, set, a, b);
    return nullptr;
  }
  return &ensure(triangles_)
              .emplace_back(setFor(set, TriangleType, hasHiddenEdge(a, b, c)), a, b, c);
}

// Drops the first corner of a coincident pair and passes on the other three in the same winding.
// The resulting triangle is indexed and counted although the answer is null. Four coincident
// corners end as a single point in linePoints_. Only neighbouring corners are compared, so a quad
// whose opposite corners meet is stored as a quad.
QuadPrim* PrimitiveCollection::addQuad(const PrimAttrSetRef& set, const Vertex& a, const Vertex& b,
                                       const Vertex& c, const Vertex& d) {
  if (coincide(a, b)) {
    addTriangle(set, b, c, d);
    return nullptr;
  }
  if (coincide(b, c)) {
    addTriangle(set, c, d, a);
    return nullptr;
  }
  if (coincide(c, d)) {
    addTriangle(set, d, a, b);
    return nullptr;
  }
  if (coincide(d, a)) {
    addTriangle(set, a, b, c);
    return nullptr;
  }
  return &ensure(quads_).emplace_back(setFor(set, QuadType, hasHiddenEdge(a, b, c, d)), a, b, c, d);
}

LineSegPrim* PrimitiveCollection::addLineSeg(const LineSegPrim& line) {
  return &ensure(lines_).emplace_back(line);
}

std::shared_ptr<IPrimitiveSource> PrimitiveCollection::finish(
    std::shared_ptr<PrimitiveCollection> collection) {
  PrimitiveCollection& c = *collection;
  const uint64_t n = c.primitiveCount();
  // Demoted primitives keep the collection alive even when n is 0 or 1; returning a single
  // primitive would lose them for bounds and picking.
  if (n < 2 && sizeOf(c.faceLines_) == 0 && sizeOf(c.linePoints_) == 0) {
    if (n == 0) return nullptr;
    if (sizeOf(c.quads_) != 0) return c.quads_->front().clone();
    if (sizeOf(c.triangles_) != 0) return c.triangles_->front().clone();
    if (sizeOf(c.lines_) != 0) return c.lines_->front().clone();
    // Exactly one primitive is left at this point and it is no other kind, so points_ exists and
    // is not empty.
    return c.points_->front().clone();
  }
  const uint64_t vertices = 4 * sizeOf(c.quads_) + 3 * sizeOf(c.triangles_) +
                            2 * (sizeOf(c.lines_) + sizeOf(c.faceLines_)) + sizeOf(c.points_) +
                            sizeOf(c.linePoints_);
  // 25 quads have 100 vertices and are not cached; 26 have 104 and are.
  if (vertices > kCachedBoundsVertices) {
    // expandBounds answers from the cache when there is one, so an old box must go before the new
    // one is measured.
    c.cachedBounds_.reset();
    themath::BoundingBox3<float> box;
    c.expandBounds(box);
    c.cachedBounds_ = box;
  }
  // Trimming may move the primitives, so pointers answered by earlier add calls must not be used
  // after this.
  c.forEach([](auto& v) { v.shrink_to_fit(); });
  return collection;
}

template <class F>
void PrimitiveCollection::forEach(F&& f) const {
  if (quads_) f(*quads_);
  if (triangles_) f(*triangles_);
  if (lines_) f(*lines_);
  if (faceLines_) f(*faceLines_);
  if (points_) f(*points_);
  if (linePoints_) f(*linePoints_);
}

void PrimitiveCollection::expandBounds(themath::BoundingBox3<float>& box) const {
  if (cachedBounds_) {
    box.expandBox(*cachedBounds_);
    return;
  }
  growBy(quads_, box);
  growBy(triangles_, box);
  growBy(lines_, box);
  growBy(faceLines_, box);
  growBy(points_, box);
  growBy(linePoints_, box);
}

// Calls f with the primitive of index i: points, then lines, then
// triangles, then quads.
template <class F>
decltype(auto) PrimitiveCollection::at(uint64_t i, F&& f) const {
  // Takes the size of each kind off the index until it fits. With 2 points, 3 lines and 4
  // triangles, index 6 becomes 4, then 1, and selects the second triangle. f must return the same
  // type for every kind.
  const uint64_t points = sizeOf(points_);
  if (i < points) return f(element(points_, i));
  i -= points;
  const uint64_t lines = sizeOf(lines_);
  if (i < lines) return f(element(lines_, i));
  i -= lines;
  const uint64_t triangles = sizeOf(triangles_);
  if (i < triangles) return f(element(triangles_, i));
  // What is left counts as a quad index, so an index past the end of the sequence throws
  // out_of_range from element.
  return f(element(quads_, i - triangles));
}

std::shared_ptr<IPrimitiveSource> PrimitiveCollection::clone() const {
  return std::make_shared<PrimitiveCollection>(*this);
}

void PrimitiveCollection::transform(const Transform4f& t) {
  auto each = [&](auto& v) {
    if (v) {
      for (auto& prim : *v) prim.transform(t);
    }
  };
  each(quads_);
  each(triangles_);
  each(lines_);
  each(faceLines_);
  each(points_);
  each(linePoints_);
  // The cached box describes the old positions. It is not rebuilt here, so expandBounds walks the
  // vertices until finish caches again.
  cachedBounds_.reset();
}

uint64_t PrimitiveCollection::primitiveCount() const {
  return sizeOf(points_) + sizeOf(lines_) + sizeOf(triangles_) + sizeOf(quads_);
}

// Unlike at, this does not check the range: an index past the end answers QuadType.
PrimType PrimitiveCollection::primType(uint64_t i) const {
  const uint64_t points = sizeOf(points_);
  const uint64_t lines = points + sizeOf(lines_);
  const uint64_t triangles = lines + sizeOf(triangles_);
  return i < points ? PointType : i < lines ? LineType : i < triangles ? TriangleType : QuadType;
}

PrimAttrSetRef PrimitiveCollection::attrSet(uint64_t i) const {
  return at(i, [](const auto& prim) { return prim.attrSetBuf; });
}

// The set is stored as given; its kind and hidden-edge flag are not adjusted as they are when a
// primitive is added.
void PrimitiveCollection::setAttrSet(uint64_t i, const PrimAttrSetRef& set) {
  at(i, [&](auto& prim) { prim.attrSetBuf = set; });
}

const Vertex& PrimitiveCollection::vertexRef(uint64_t i, uint64_t j, Vertex&) const {
  // Without the explicit return type the lambda would return a copy, and the reference would
  // dangle. It points into the vector, so the scratch vertex is not needed; j is not checked.
  return at(i, [j](const auto& prim) -> const Vertex& { return prim.vertices[j]; });
}

namespace {

template <class P, class F>
void each(const std::unique_ptr<std::vector<P>>& v, F&& f) {
  if (!v) return;
  for (const P& prim : *v) f(prim);
}

// Stops at the first primitive for which f answers true. Hands out non-const primitives, unlike
// each.
template <class P, class F>
bool any(const std::unique_ptr<std::vector<P>>& v, F&& f) {
  if (!v) return false;
  for (P& prim : *v) {
    if (f(prim)) return true;
  }
  return false;
}

}  // namespace

void PrimitiveCollection::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  each(quads_, [&](const auto& p) { p.collectFaces(faces); });
  each(triangles_, [&](const auto& p) { p.collectFaces(faces); });
}

void PrimitiveCollection::collectSegments(std::vector<LineSeg<double>>& segments) const {
  each(lines_, [&](const auto& p) { p.collectSegments(segments); });
  each(faceLines_, [&](const auto& p) { p.collectSegments(segments); });
}

void PrimitiveCollection::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  each(points_, [&](const auto& p) { p.collectPoints(points); });
  each(linePoints_, [&](const auto& p) { p.collectPoints(points); });
}

void PrimitiveCollection::pickRay(const render::picking::ObjectPtr& object,
                                  const render::picking::PickRequest& request) {
  auto pick = [&](auto& p) {
    p.pickRay(object, request);
    // Answering false makes any go on, so the ray is tried against every primitive, demoted ones
    // included.
    return false;
  };
  any(quads_, pick);
  any(triangles_, pick);
  any(faceLines_, pick);
  any(lines_, pick);
  any(points_, pick);
  any(linePoints_, pick);
}

bool PrimitiveCollection::pickHull(const render::picking::ObjectPtr& object,
                                   const render::picking::PickRequest& request) {
  // The first primitive to answer true ends the search, both within its vector and across the
  // kinds that follow.
  auto pick = [&](auto& p) { return p.pickHull(object, request); };
  return any(quads_, pick) || any(triangles_, pick) || any(faceLines_, pick) || any(lines_, pick) ||
         any(points_, pick) || any(linePoints_, pick);
}

}  // namespace primdata
