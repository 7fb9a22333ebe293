/*
 * Joins primitive sources into one index range and forwards calls to them. The constructor records
 * the start index of each non-empty part. Calls about one primitive find its part through partOf
 * and pass on the index less that start, while whole-object calls visit the parts in order. The
 * starts and total are taken once, so parts must keep their primitive counts afterwards.
 */
#include "primdata/CompPrimSrc.h"

namespace primdata {

CompPrimSrc::CompPrimSrc(const RefArray<std::shared_ptr<IPrimitiveSource>>& sources) {
  uint64_t nonEmpty = 0;
  for (const auto& src : sources) {
    if (src->primitiveCount() != 0) ++nonEmpty;
  }
  // Sized by the first pass, so the second fills it exactly. Counts 3, 0 and 2 give two entries
  // starting at 0 and 3, with a total of 5.
  RefArray<Entry> parts(nonEmpty);
  uint64_t total = 0;
  Entry* next = parts.data();
  for (const auto& src : sources) {
    const uint64_t n = src->primitiveCount();
    if (n == 0) continue;
    next->first = total;
    next->src = src;
    ++next;
    total += n;
  }
  parts_ = std::move(parts);
  count_ = total;
}

// The starts carry over unchanged because a clone is expected to have as many primitives as its
// source.
CompPrimSrc::CompPrimSrc(const CompPrimSrc& other)
    : IPrimitiveSource(other), count_(other.count_), parts_(other.parts_.size()) {
  for (uint64_t k = 0; k < parts_.size(); ++k) {
    parts_.data()[k].first = other.parts_.data()[k].first;
    parts_.data()[k].src = other.parts_.data()[k].src->clone();
  }
}

// Binary search for the last entry whose start is not above i; it relies on strictly rising
// starts. With starts 0 and 3, i = 4 moves lo to 1, then to 2, and e[1] is returned.
const CompPrimSrc::Entry& CompPrimSrc::partOf(uint64_t i) const {
  const Entry* e = parts_.data();
  uint64_t lo = 0;
  uint64_t hi = parts_.size() - 1;
  while (lo <= hi) {
    const uint64_t mid = (lo + hi) / 2;
    if (i < e[mid].first) {
      if (mid == 0) break;
      hi = mid - 1;
    } else if (i == e[mid].first) {
      return e[mid];
    } else {
      lo = mid + 1;
    }
  }
  return e[lo - 1];
}

std::shared_ptr<IPrimitiveSource> CompPrimSrc::clone() const {
  return std::make_shared<CompPrimSrc>(*this);
}

void CompPrimSrc::transform(const Transform4f& t) {
  for (const Entry& e : parts_) e.src->transform(t);
}

PrimType CompPrimSrc::primType(uint64_t i) const {
  const Entry& e = partOf(i);
  return e.src->primType(i - e.first);
}

PrimAttrSetRef CompPrimSrc::attrSet(uint64_t i) const {
  const Entry& e = partOf(i);
  return e.src->attrSet(i - e.first);
}

void CompPrimSrc::setAttrSet(uint64_t i, const PrimAttrSetRef& set) {
  const Entry& e = partOf(i);
  e.src->setAttrSet(i - e.first, set);
}

// Only i is rebased; j counts vertices within the primitive and passes through as it is.
const Vertex& CompPrimSrc::vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const {
  const Entry& e = partOf(i);
  return e.src->vertexRef(i - e.first, j, scratch);
}

void CompPrimSrc::growBounds(themath::BoundingBox3<float>& box) const {
  for (const Entry& e : parts_) e.src->growBounds(box);
}

void CompPrimSrc::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  for (const Entry& e : parts_) e.src->collectFaces(faces);
}

void CompPrimSrc::collectSegments(std::vector<LineSeg<double>>& segments) const {
  for (const Entry& e : parts_) e.src->collectSegments(segments);
}

void CompPrimSrc::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  for (const Entry& e : parts_) e.src->collectPoints(points);
}

void CompPrimSrc::pickRay(const render::picking::ObjectPtr& object,
                          const render::picking::PickRequest& request) {
  for (const Entry& e : parts_) e.src->pickRay(object, request);
}

bool CompPrimSrc::pickHull(const render::picking::ObjectPtr& object,
                           const render::picking::PickRequest& request) {
  for (const Entry& e : parts_) {
    if (e.src->pickHull(object, request)) return true;
  }
  return false;
}

}  // namespace primdata
