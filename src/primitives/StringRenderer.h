#pragma once

// A scene object that shows one text label: one or more lines anchored at a
// point, or at a corner or the centre of another object's bounds, aligned
// line by line, drawn through a shared TextRenderer in the translucent pass
// and pickable as the rectangle of its text. The last line sits on the
// anchor, every earlier line one line height above the next.
//
// The text box (the extent of all lines relative to the pen origin, in the
// renderer's units: window pixels in window mode, model units in model-space
// mode) is measured lazily and again whenever the text or the renderer's
// font changes. Change codes: 0 appearance, 1 extent.

#include "core/notify/HearsChanges.h"
#include "gl/IRenderable.h"
#include "primdata/TextSource.h"
#include "render/PickRequest.h"
#include "themath/BoundingBox3.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace camera {
class Camera;
}  // namespace camera

namespace primitives {

class TextRenderer;

class StringRenderer : public gl::IRenderable,
                       public render::picking::IPickable<render::picking::ScenePickTraits> {
 public:
  using Vec3 = std::array<double, 3>;
  using Box = themath::BoundingBox3<double>;
  using CornerVisitor = std::function<void(const Vec3&)>;

  static constexpr uint32_t kAppearanceChanged = 0;
  static constexpr uint32_t kExtentChanged = 1;
  enum BoxAnchor : int32_t { AnchorMin = 0, AnchorMax = 1, AnchorCentre = 2 };

  // Where one line is drawn, relative to the anchor: x from the alignment,
  // y the height of the lines below it.
  struct LinePlacement {
    std::u16string_view line;
    double x = 0;
    double y = 0;
  };

  StringRenderer() = default;
  // Shares the renderer and the anchor object and listens to them as the
  // original does; copies the text, placement, text box and colour choice.
  // The copy starts without listeners of its own.
  StringRenderer(const StringRenderer& other);
  StringRenderer& operator=(const StringRenderer&) = delete;
  ~StringRenderer() override;

  // Each setter does nothing when the value is the one held.
  void setTextRenderer(std::shared_ptr<TextRenderer> renderer);      // 0
  void setText(std::u16string text);                                 // 1, box dirty
  void setColor(const std::array<uint8_t, 4>& color);                // 0
  void setUseRendererColor(bool use);                                // 0
  void setAlignment(int32_t alignment);                              // 0
  void setJustification(const std::array<float, 3>& justification);  // 1
  // The anchor transform becomes a translation to the point (in floats).
  void setAnchorPoint(const Vec3& point);  // 1
  void setBoxAnchor(int32_t boxAnchor);    // 1
  // 0, then 1. An object that checkHearing refuses is refused and nothing
  // changed: one that hears this label's changes, directly or through its
  // listeners (the label itself, a label anchored to it, a scene holding
  // it), as the two would notify each other without end and hold each other
  // alive; or one at the end of too deep a chain of links.
  HearingCheck setAnchorObject(std::shared_ptr<Object3D> object);
  // Text, colour, anchor transform, alignment and justification at once:
  // notifies 1 when the text or anchor changed, else 0.
  void setRenderString(const primdata::RenderString& string);

  const std::shared_ptr<TextRenderer>& textRenderer() const { return renderer_; }
  const std::shared_ptr<Object3D>& anchorObject() const { return anchorObject_; }
  const primdata::RenderString& renderString() const { return string_; }
  int32_t boxAnchor() const { return boxAnchor_; }
  bool useRendererColor() const { return useRendererColor_; }
  bool textBoxDirty() const { return textBoxDirty_; }
  // The text box, measured first when dirty.
  const Box& textBox() const;

  // The text's lines, split at every U+000A: text ending in one yields a
  // last, empty line; empty text one empty line.
  static std::vector<std::u16string_view> splitLines(std::u16string_view text);
  // The lines in drawing order (last first) with their places.
  std::vector<LinePlacement> layoutLines() const;

  // The anchor of a text box of B's size: the anchor point (plus the anchor
  // object's chosen point) moved back by the justification.
  Vec3 anchorPoint(const Box& box, const camera::Camera* camera) const;
  // The four corners of the placed text rectangle (or of the anchor alone,
  // without the text box in window mode); false when there is none.
  bool visitCorners(bool useTextBox, bool windowCorners, const CornerVisitor& visit) const;
  void expandBounds(Box& box, bool useTextBox, bool windowCorners) const;

  // Binds to the frame's surface and gives the renderer its context group.
  bool bindSurface(const render::irenderable::RInfo& info);
  bool prepare(const render::PrepareInfo& info) override;
  bool renderTranslucent(const render::irenderable::RInfo& info) override;
  // Draws as renderTranslucent does, in the colour given instead of the
  // label's choice (null: the label's choice). Nothing of the label or its
  // renderer is changed, so nobody is told anything.
  void renderInColor(const render::irenderable::RInfo& info, const std::array<float, 4>* color);
  void growBounds(Box& box) const override { expandBounds(box, false, false); }
  // A change of the renderer or anchor object: a change of extent or
  // visibility of either marks the text box dirty; every change is passed
  // on to this label's listeners.
  void modified(Modifiable* source, uint32_t flags) override;
  using Modifiable::modified;
  // Rays and volumes test the text rectangle; mode 2 reports the label.
  // The label must be owned by a shared pointer.
  void pick(const render::picking::PickRequest& request) override;

 private:
  bool updateTextBox() const;
  bool windowMode() const;

  std::shared_ptr<TextRenderer> renderer_;
  std::shared_ptr<Object3D> anchorObject_;
  int32_t boxAnchor_ = AnchorMax;
  primdata::RenderString string_;
  mutable bool textBoxDirty_ = true;
  mutable Box textBox_;
  bool useRendererColor_ = true;
};

}  // namespace primitives
