#pragma once

// One label's text and placement (RenderString), and the interface through
// which a scene object supplies its labels by index (ITextSrc), the text
// counterpart of a primitive source. EmptyTextSrc is the source without
// labels that scene objects start with.

#include "primdata/PrimAttrSetBuf.h"
#include "render/PickRequest.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace primdata {

class Transform4f;

struct RenderString {
  enum Alignment : int32_t { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

  // Lines are separated by U+000A.
  std::u16string text;
  // Red, green, blue, alpha.
  std::array<uint8_t, 4> color{255, 255, 255, 255};
  // Row-major, applied to column vectors; only its image of the origin is
  // used.
  std::array<float, 16> anchorTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Other values act as AlignLeft.
  int32_t alignment = AlignLeft;
  // Fractions of the text box's size by which the text is moved back from
  // the anchor, per axis.
  std::array<float, 3> justification{0, 0, 0};

  bool operator==(const RenderString&) const = default;
};

class ITextSrc {
 public:
  virtual ~ITextSrc() = default;
  virtual std::shared_ptr<ITextSrc> clone() const = 0;
  // Moves the labels' anchors in place.
  virtual void transform(const Transform4f& transform) = 0;
  // A moved copy.
  virtual std::shared_ptr<ITextSrc> transformed(const Transform4f& transform) const {
    std::shared_ptr<ITextSrc> copy = clone();
    copy->transform(transform);
    return copy;
  }
  virtual uint64_t textCount() const = 0;
  virtual const RenderString& text(uint64_t index) const = 0;
  // Labels that answer the same set are drawn together.
  virtual TextAttrSetRef attrSet(uint64_t index) const = 0;
  // Gives the label another set: its owner writes its flags into its
  // labels' sets as into its primitives'.
  virtual void setAttrSet(uint64_t index, const TextAttrSetRef& set) = 0;

  virtual void pickRay(const render::picking::ObjectPtr& /*object*/,
                       const render::picking::PickRequest& /*request*/) {}
  virtual bool pickHull(const render::picking::ObjectPtr& /*object*/,
                        const render::picking::PickRequest& /*request*/) {
    return false;
  }
  // The object's filter, then by mode: a ray test, a hull test reported
  // through the object callback, or the object callback alone.
  void pick(const render::picking::ObjectPtr& object, const render::picking::PickRequest& request);
};

// The source without labels; one shared instance for the process.
class EmptyTextSrc final : public ITextSrc {
 public:
  static const std::shared_ptr<EmptyTextSrc>& instance();

  std::shared_ptr<ITextSrc> clone() const override { return instance(); }
  void transform(const Transform4f& /*transform*/) override {}
  uint64_t textCount() const override { return 0; }
  // The one label at its defaults, whatever the index.
  const RenderString& text(uint64_t index) const override;
  TextAttrSetRef attrSet(uint64_t index) const override;
  // Without labels there is no set to give.
  void setAttrSet(uint64_t /*index*/, const TextAttrSetRef& /*set*/) override {}
};

}  // namespace primdata
