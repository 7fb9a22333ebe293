#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/TextClasses.h"

// The method tables of the text classes. Both are renderables: their calls declared in Object3D
// climb through IRenderable.

namespace scenebind {

using primdata::RenderFont;
using primitives::StringRenderer;
using primitives::TextRenderer;

namespace StringRendererNatives {
namespace {

using M = wire::MethodsOf<StringRenderer>;

void setTextRenderer(StringRenderer& label, wire::ObjectKey renderer) {
  label.setTextRenderer(
      renderer.key == 0 ? nullptr : liveObject(TextRendererNatives::header(), renderer.key));
}
// The text ends at its first zero unit.
void setText(StringRenderer& label, std::u16string text) {
  if (std::size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  label.setText(std::move(text));
}
// The anchor object first (key 0: none), then the point. An object that hears the label's own
// changes (the label itself, a label anchored to it) is refused: the two would notify each
// other without end. So is one at the end of too deep a chain of links.
void setAnchor(StringRenderer& label, std::array<double, 3> point, wire::ObjectKey object) {
  requireLink(label.setAnchorObject(
                  object.key == 0 ? nullptr : liveObject(Object3DNatives::header(), object.key)),
              "A label cannot be anchored to object " + std::to_string(object.key),
              "A label cannot be anchored to object " + std::to_string(object.key) +
                  ", which is the label itself or hears its changes");
  label.setAnchorPoint(point);
}
// A key that names no calculator grows nothing.
void expandBounds(StringRenderer& label, wire::ObjectKey calculator, bool useTextBox) {
  std::shared_ptr<BoundsCalculator<double>> box =
      BoundsCalculatorNatives::header()->get(calculator.key);
  if (box == nullptr) return;
  themath::BoundingBox3<double> grown = *box;
  label.expandBounds(grown, useTextBox, false);
  box->addBox(grown);
}
// The label's own colour, R, G, B, A; without one the label takes its renderer's colour.
void setColor(StringRenderer& label, const std::optional<std::array<uint8_t, 4>>& colour) {
  label.setUseRendererColor(!colour);
  if (colour) label.setColor(*colour);
}
// 0 minimum corner, 1 maximum corner, 2 centre of the anchor object's bounds.
void setBoxAnchor(StringRenderer& label, int32_t anchor) {
  label.setBoxAnchor(anchor);
}
// 0 left, 1 centre, 2 right.
void setAlignment(StringRenderer& label, int32_t alignment) {
  label.setAlignment(alignment);
}
void setJustification(StringRenderer& label, std::array<float, 3> justification) {
  label.setJustification(justification);
}

const Header::MethodEntry methods[] = {
    M::method<"setTextRenderer", "(K)V", &setTextRenderer>(),
    M::method<"setText", "(T)V", &setText>(),
    M::method<"setAnchor", "([3DK)V", &setAnchor>(),
    M::method<"expandBounds", "(KZ)V", &expandBounds>(),
    M::method<"setColor", "(?[4B)V", &setColor>(),
    M::method<"setBoxAnchor", "(I)V", &setBoxAnchor>(),
    M::method<"setAlignment", "(I)V", &setAlignment>(),
    M::method<"setJustification", "([3F)V", &setJustification>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<StringRenderer>(&IRenderableNatives::header),
                      InheritedNativeRefMgr<StringRenderer, IRenderable>::make(
                          IRenderableNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.StringRenderer", methods);
  });
}

}  // namespace StringRendererNatives

namespace TextRendererNatives {
namespace {

using M = wire::MethodsOf<TextRenderer>;

// The font description changed by `change`, given to the renderer: a new name or kind rebuilds
// the font, a new size or mode at most resets its face size.
template <class Change>
void changeFont(TextRenderer& renderer, Change change) {
  RenderFont font = renderer.font();
  change(font);
  renderer.setFont(font);
}

// The fonts are made in the surface's context group; key 0 leaves the renderer without one.
void setSurface(TextRenderer& renderer, wire::ObjectKey surface) {
  renderer.setContext(
      surface.key == 0 ? nullptr
                       : liveObject(ARenderSurfaceNatives::header(), surface.key)->sharedContext());
}
void setCamera(TextRenderer& renderer, wire::ObjectKey camera) {
  renderer.setCamera(camera.key == 0 ? nullptr : liveObject(CameraNatives::header(), camera.key));
}
// Every unit is kept.
void setFontName(TextRenderer& renderer, std::u16string name) {
  changeFont(renderer, [&name](RenderFont& font) { font.name = std::move(name); });
}
void setColor(TextRenderer& renderer, std::array<float, 4> colour) {
  renderer.setColor(colour);
}
void setFontSize(TextRenderer& renderer, float size) {
  changeFont(renderer, [size](RenderFont& font) { font.size = size; });
}
// The leader flag and the pixel offset take effect at the next drawing; nobody is told.
void setLeaderLine(TextRenderer& renderer, bool leader) {
  renderer.setLeader(leader);
}
bool isLeaderLine(TextRenderer& renderer) {
  return renderer.leader();
}
void setModelSpace(TextRenderer& renderer, int32_t modelSpace) {
  changeFont(renderer, [modelSpace](RenderFont& font) { font.modelSpace = modelSpace != 0; });
}
int32_t isModelSpace(TextRenderer& renderer) {
  return renderer.font().modelSpace != 0 ? 1 : 0;
}
// The last two values have no effect.
void setOffset(TextRenderer& renderer, int32_t x, int32_t y, int32_t, int32_t) {
  renderer.setPixelOffset(x, y);
}
// The kind of font: 0 pixmap, 2 bitmap, anything else a texture font.
int32_t styleKind(int32_t style) {
  return style == TextRenderer::PixmapFont || style == TextRenderer::BitmapFont
             ? style
             : int32_t{TextRenderer::TextureFont};
}
void setStyle(TextRenderer& renderer, int32_t style) {
  changeFont(renderer, [style](RenderFont& font) { font.kind = styleKind(style); });
}
int32_t getStyle(TextRenderer& renderer) {
  return styleKind(renderer.font().kind);
}
// The pen transform, sixteen doubles row by row; none clears it.
void setTransform(TextRenderer& renderer, const std::optional<TextRenderer::Matrix>& matrix) {
  renderer.setTransform(matrix ? &*matrix : nullptr);
}

const Header::MethodEntry methods[] = {
    M::method<"setSurface", "(K)V", &setSurface>(),
    M::method<"setCamera", "(K)V", &setCamera>(),
    M::method<"setFontName", "(T)V", &setFontName>(),
    M::method<"setColor", "([4F)V", &setColor>(),
    M::method<"setFontSize", "(F)V", &setFontSize>(),
    M::method<"setLeaderLine", "(Z)V", &setLeaderLine>(),
    M::method<"isLeaderLine", "()Z", &isLeaderLine>(),
    M::method<"setModelSpace", "(I)V", &setModelSpace>(),
    M::method<"isModelSpace", "()I", &isModelSpace>(),
    M::method<"setOffset", "(IIII)V", &setOffset>(),
    M::method<"setStyle", "(I)V", &setStyle>(),
    M::method<"getStyle", "()I", &getStyle>(),
    M::method<"setTransform", "(?[16D)V", &setTransform>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<TextRenderer>(&IRenderableNatives::header),
                      InheritedNativeRefMgr<TextRenderer, IRenderable>::make(
                          IRenderableNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.TextRenderer", methods);
  });
}

}  // namespace TextRendererNatives

}  // namespace scenebind
