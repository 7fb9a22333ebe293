#include "scene/GeomDisplay.h"

#include "primdata/PrimAttrSetBuf.h"

#include <unordered_map>

namespace scene {

GeomDisplay::GeomDisplay() : text_(primdata::EmptyTextSrc::instance()) {}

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

void GeomDisplay::setPrimitiveSource(std::shared_ptr<primdata::IPrimitiveSource> source) {
  source_ = std::move(source);
  if (isShaded()) setAttribute(kShadedAttr, kTextShadedAttr, true, kVisibilityChanged, false);
  if (!isVisible()) setAttribute(kVisibleAttr, kTextVisibleAttr, false, kVisibilityChanged, false);
  modified(1);
}

void GeomDisplay::setTextSource(std::shared_ptr<primdata::ITextSrc> source) {
  text_ = std::move(source);
  if (isShaded()) setAttribute(kShadedAttr, kTextShadedAttr, true, kVisibilityChanged, false);
  if (!isVisible()) setAttribute(kVisibleAttr, kTextVisibleAttr, false, kVisibilityChanged, false);
  modified(1);
}

namespace {

// Stores the bool under the id in the set of each of n items (primitives or
// labels). Each distinct set is edited once, copy on write, and every item
// that held it gets the edited set, so a million items make as many edits as
// they have sets. An item without a set starts from the default set.
template <class Buf, class Get, class Put>
void putFlagInEverySet(uint64_t n, uint32_t id, bool value, Get get, Put put) {
  using Ref = primdata::AttrSetRef<Buf>;
  std::unordered_map<const Buf*, Ref> edited;
  // Neighbours mostly share a set: the last pair found is tried first.
  const Buf* lastHeld = nullptr;
  const Ref* lastEdited = nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    const Ref held = get(i);
    if (held.get() != lastHeld || lastEdited == nullptr) {
      auto found = edited.find(held.get());
      if (found == edited.end()) {
        Ref copy = held ? held : Buf::defaultRef();
        primdata::putBoolRef(copy, id, value);
        found = edited.emplace(held.get(), std::move(copy)).first;
      }
      lastHeld = held.get();
      lastEdited = &found->second;
    }
    if (!(*lastEdited == held)) put(i, *lastEdited);
  }
}

}  // namespace

void GeomDisplay::setAttribute(uint32_t primitiveId, uint32_t textId, bool value, uint32_t code,
                               bool notify) {
  if (source_) {
    primdata::IPrimitiveSource& source = *source_;
    putFlagInEverySet<primdata::PrimAttrSetBuf>(
        source.primitiveCount(), primitiveId, value, [&](uint64_t i) { return source.attrSet(i); },
        [&](uint64_t i, const primdata::PrimAttrSetRef& set) { source.setAttrSet(i, set); });
  }
  // The labels take the flag as the primitives do, also in a display
  // without primitives: a hidden display's labels must not stay drawn.
  if (text_) {
    primdata::ITextSrc& text = *text_;
    putFlagInEverySet<primdata::TextAttrSetBuf>(
        text.textCount(), textId, value, [&](uint64_t j) { return text.attrSet(j); },
        [&](uint64_t j, const primdata::TextAttrSetRef& set) { text.setAttrSet(j, set); });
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
  std::vector<primdata::LineSeg<double>> lines;
  source_->collectSegments(lines);
  for (const primdata::LineSeg<double>& l : lines) segments.push_back({l.start, l.end});
}

void GeomDisplay::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  if (source_) source_->collectPoints(points);
}

}  // namespace scene
