#pragma once

// A pickable scene object whose geometry is a primitive source read from a
// geometry stream. It does not draw itself: the model scene takes its
// primitive and text sources into its trees. The display writes its visible
// and shaded flags into the attribute sets of its primitives (ids 7 and 6)
// and of its labels (ids 2 and 1) so that the trees draw them accordingly.

#include "primdata/IPrimitiveSource.h"
#include "primdata/TextSource.h"
#include "render/ISceneObject.h"

#include <cstdint>
#include <memory>

namespace scene {

class GeomDisplay : public render::ISceneObject {
 public:
  // The attribute ids the display writes into its primitives' sets.
  static constexpr uint32_t kShadedAttr = 6;
  static constexpr uint32_t kVisibleAttr = 7;
  // And into its strings' sets.
  static constexpr uint32_t kTextShadedAttr = 1;
  static constexpr uint32_t kTextVisibleAttr = 2;

  GeomDisplay();
  ~GeomDisplay() override;

  // A change is written into the primitives, then announced with the
  // visibility change code.
  void setVisible(bool visible) override;
  void setShaded(bool shaded) override;

  // Replaces the source; its primitives take the display's shaded flag, and
  // its hidden flag when the display is hidden; announced with code 1.
  void setPrimitiveSource(std::shared_ptr<primdata::IPrimitiveSource> source);
  void setTextSource(std::shared_ptr<primdata::ITextSrc> source);
  const std::shared_ptr<primdata::IPrimitiveSource>& primitiveSourcePtr() const { return source_; }

  // Stores the bool under the primitive id in every primitive's attribute
  // set, and under the text id in every label's. The items share few sets:
  // each distinct set is edited once, copy on write, and every item that
  // held it gets the edited set, so a display of a million primitives makes
  // as many edits as it has sets. With `notify`, the change is announced
  // with the code afterwards (also when no set changed).
  void setAttribute(uint32_t primitiveId, uint32_t textId, bool value, uint32_t code, bool notify);

  render::IPrimitiveSrc* primitiveSource() override { return source_.get(); }
  primdata::ITextSrc* textSource() override { return text_.get(); }

  void growBounds(themath::BoundingBox3<double>& box) const override;
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void collectSegments(std::vector<themath::Segment3<double>>& segments) const override;
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;

 private:
  std::shared_ptr<primdata::IPrimitiveSource> source_;
  std::shared_ptr<primdata::ITextSrc> text_;
};

}  // namespace scene
