#include "scene/GeomDisplay.h"

#include "primitives/PrimAttrSetBuf.h"

#include <unordered_map>

namespace scene {

GeomDisplay::GeomDisplay() : text_(primitives::EmptyTextSrc::instance()) {}

GeomDisplay::~GeomDisplay() = default;

void GeomDisplay::setVisible(bool visible) {
  if (visible == isVisibleFlag()) return;
  setAttribute(kVisibleAttr, kTextVisibleAttr, visible, kVisibilityChanged, false);
  render::ISceneObject::setVisible(visible);
}

void GeomDisplay::setShaded(bool shaded) {
  if (shaded == isShaded()) return;
  setAttribute(kShadedAttr, kTextShadedAttr, shaded, kVisibilityChanged, false);
  render::ISceneObject::setShaded(shaded);
}

void GeomDisplay::setPrimitiveSource(std::shared_ptr<primitives::IPrimitiveSource> source) {
  source_ = std::move(source);
  if (isShaded()) setAttribute(kShadedAttr, kTextShadedAttr, true, kVisibilityChanged, false);
  if (!isVisible()) setAttribute(kVisibleAttr, kTextVisibleAttr, false, kVisibilityChanged, false);
  modified(1);
}

void GeomDisplay::setTextSource(std::shared_ptr<primitives::ITextSrc> source) {
  text_ = std::move(source);
  if (isShaded()) setAttribute(kShadedAttr, kTextShadedAttr, true, kVisibilityChanged, false);
  if (!isVisible()) setAttribute(kVisibleAttr, kTextVisibleAttr, false, kVisibilityChanged, false);
  modified(1);
}

void GeomDisplay::setAttribute(uint32_t primitiveId, uint32_t /*textId*/, bool value, uint32_t code,
                               bool notify) {
  if (!source_) return;
  const uint64_t n = source_->primitiveCount();
  if (n == 0) return;
  // Each distinct set is edited once; the primitives that held it take the
  // edited one. The labels' sets are not written: text sources offer no way
  // to give a label a new set.
  std::unordered_map<const primitives::PrimAttrSetBuf*, primitives::PrimAttrSetRef> edited;
  // Neighbours mostly share a set: the last pair found is tried first.
  const primitives::PrimAttrSetBuf* lastHeld = nullptr;
  const primitives::PrimAttrSetRef* lastEdited = nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    const primitives::PrimAttrSetRef held = source_->attrSet(i);
    if (held.get() != lastHeld) {
      auto found = edited.find(held.get());
      if (found == edited.end()) {
        primitives::PrimAttrSetRef copy = held;
        primitives::putBoolRef(copy, primitiveId, value);
        found = edited.emplace(held.get(), std::move(copy)).first;
      }
      lastHeld = held.get();
      lastEdited = &found->second;
    }
    if (!(*lastEdited == held)) source_->setAttrSet(i, *lastEdited);
  }
  if (notify) modified(code);
}

void GeomDisplay::growBounds(themath::BoundingBox3<double>& box) const {
  if (!source_) return;
  themath::BoundingBox3<float> b;
  source_->growBounds(b);
  if (!b.isValid()) return;
  box.expand(b.minX, b.minY, b.minZ);
  box.expand(b.maxX, b.maxY, b.maxZ);
}

void GeomDisplay::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  if (source_) source_->collectFaces(faces);
}

void GeomDisplay::collectSegments(std::vector<themath::Segment3<double>>& segments) const {
  if (!source_) return;
  std::vector<primitives::LineSeg<double>> lines;
  source_->collectSegments(lines);
  for (const primitives::LineSeg<double>& l : lines) segments.push_back({l.start, l.end});
}

void GeomDisplay::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  if (source_) source_->collectPoints(points);
}

}  // namespace scene
