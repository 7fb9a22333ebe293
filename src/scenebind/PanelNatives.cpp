/*
 * Binds render components, panels, layouts and the scene renderer to named methods that can be
 * called over the wire. A namespace per class holds thin adapters, a table that ties a method name
 * and wire signature to an adapter, and a header function that builds the class's Header on first
 * use. A derived header calls its base's header function while it is built, so bases are finished
 * first. Adapters turn object keys into shared pointers through the headers of other classes and
 * then act on the object. Where a call would make one object listen to another, the answer goes to
 * requireLink, which turns a refusal into a failed call.
 */
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/WireText.h"

// The method tables of the render components, panels and layout managers. A key that must name
// a live object (a layout, a child component, a camera other than key 0) fails the call when it
// names none.

namespace scenebind {

using Colour = std::array<float, 4>;
using Rect = std::array<int32_t, 4>;

// A new gradient runs vertically in the linear mode from {0, 0, 0, 1} to {1, 1, 1, 1} until
// setColors or setDirections says otherwise.
std::shared_ptr<scene::GradientBG> makeGradientBG() {
  return std::make_shared<scene::GradientBG>(Colour{0, 0, 0, 1}, Colour{1, 1, 1, 1},
                                             scene::GradientBG::kVertical,
                                             scene::GradientBG::kLinear);
}
std::shared_ptr<scene::AxesScene> makeAxesScene() {
  return std::make_shared<scene::AxesScene>(nullptr);
}

namespace {

// Key 0 has to be tested before the lookup, because liveObject fails for a key that names nothing.
// A caller can therefore send 0 to take a camera away, while a stale key is an error and not a
// silent removal.
std::shared_ptr<camera::Camera> cameraOrNone(wire::ObjectKey key) {
  if (key.key == 0) return nullptr;
  return liveObject(CameraNatives::header(), key.key);
}

}  // namespace

namespace IRenderComponentNatives {

// Shared by ARenderComponent and RenderPanel: whatever isVisible the object has.
bool isEnabled(gl::IRenderComponent& component) {
  return component.isVisible();
}

// The service variable is constant-initialized, so it does not depend on the order in which static
// objects start up; the Header itself is made at the first call and reused after that. This is the
// root of the component classes. It has no method table, so ARenderComponent and RenderPanel each
// list isEnabled in their own.
Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<gl::IRenderComponent>(),
                      RootNativeRefMgr<gl::IRenderComponent>::instance(),
                      "quenvale.scene3d.nativebuffered.IRenderComponent");
  });
}

}  // namespace IRenderComponentNatives

namespace ARenderComponentNatives {
namespace {

using M = wire::MethodsOf<panel::ARenderComponent>;

void setEnabled(panel::ARenderComponent& component, bool on) {
  component.setVisible(on);
}

// A signature must spell the adapter's parameters in order and then its result: here Z is a bool
// and V is no result. Change an adapter's parameters and its entry has to change with it.
const Header::MethodEntry methods[] = {
    M::method<"setEnabled", "(Z)V", &setEnabled>(),
    M::method<"isEnabled", "()Z", &IRenderComponentNatives::isEnabled>(),
};

}  // namespace

// The base's typed reference manager is an input of this one, so the base header is fetched inside
// the factory and exists before this Header does. The forwarder gets only the address of the
// base's header function. The chain of bases must stay free of cycles, or a factory would wait for
// itself.
Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<panel::ARenderComponent>(&IRenderComponentNatives::header),
                      InheritedNativeRefMgr<panel::ARenderComponent, gl::IRenderComponent>::make(
                          IRenderComponentNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.ARenderComponent", methods);
  });
}

}  // namespace ARenderComponentNatives

namespace RenderPanelNatives {
namespace {

using panel::RenderPanel;
using M = wire::MethodsOf<RenderPanel>;

// A layout that holds the panel, directly or through other panels, is refused: the two would
// notify each other without end. So is one at the end of too deep a chain of links.
void setLayout(RenderPanel& panel, wire::ObjectKey layout) {
  // The layout is looked up first, so an unknown key fails before the panel is touched. Key 0 gets
  // no special meaning here, unlike for cameras, so this method offers no way to take a layout
  // off. The second text is the one that describes a circle of listeners.
  requireLink(panel.setLayout(liveObject(ILayoutManagerNatives::header(), layout.key)),
              "A panel cannot take layout " + std::to_string(layout.key),
              "A panel cannot take layout " + std::to_string(layout.key) +
                  ", which holds the panel or hears its changes");
}
// The shared pointer is returned by value, so it holds the layout alive until the reply has been
// made from it.
std::shared_ptr<panel::ALayoutManager> getLayout(RenderPanel& panel) {
  return panel.layout();
}
// The panel's header stands directly on IRenderComponent and not on ARenderComponent, so the panel
// needs its own setEnabled, and its table has to list isEnabled as well.
void setEnabled(RenderPanel& panel, bool on) {
  panel.setVisible(on);
}
// The four ints are passed on in wire order, elements 0 to 3, with no range check at this level.
// The first argument is null because the wire call carries nothing for it.
void setBounds(RenderPanel& panel, Rect rect) {
  panel.setBounds(nullptr, {rect[0], rect[1], rect[2], rect[3]});
}
void update(RenderPanel& panel) {
  panel.update();
}

const Header::MethodEntry methods[] = {
    M::method<"setLayout", "(K)V", &setLayout>(),
    M::method<"getLayout", "()O", &getLayout>(),
    M::method<"setEnabled", "(Z)V", &setEnabled>(),
    M::method<"isEnabled", "()Z", &IRenderComponentNatives::isEnabled>(),
    M::method<"setBounds", "([4I)V", &setBounds>(),
    M::method<"update", "()V", &update>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<RenderPanel>(&IRenderComponentNatives::header),
                      InheritedNativeRefMgr<RenderPanel, gl::IRenderComponent>::make(
                          IRenderComponentNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.RenderPanel", methods);
  });
}

}  // namespace RenderPanelNatives

namespace QuickSaveRestoreLayerNatives {
namespace {

using panel::QuickSaveRestoreLayer;
using M = wire::MethodsOf<QuickSaveRestoreLayer>;

void setSaveColor(QuickSaveRestoreLayer& layer, bool on) {
  layer.setSaveColor(on);
}
bool isSaveColor(QuickSaveRestoreLayer& layer) {
  return layer.saveColor();
}
void setSaveDepth(QuickSaveRestoreLayer& layer, bool on) {
  layer.setSaveDepth(on);
}
bool isSaveDepth(QuickSaveRestoreLayer& layer) {
  return layer.saveDepth();
}

// Only what the layer adds is listed; setLayout, setBounds and the other panel methods stay in
// RenderPanel's table.
const Header::MethodEntry methods[] = {
    M::method<"setSaveColor", "(Z)V", &setSaveColor>(),
    M::method<"isSaveColor", "()Z", &isSaveColor>(),
    M::method<"setSaveDepth", "(Z)V", &setSaveDepth>(),
    M::method<"isSaveDepth", "()Z", &isSaveDepth>(),
};

}  // namespace

// The chain has three levels here: the first use runs this factory, which asks for RenderPanel's
// header, whose factory asks for IRenderComponent's. They are completed in the reverse order, root
// first.
Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<QuickSaveRestoreLayer>(&RenderPanelNatives::header),
                      InheritedNativeRefMgr<QuickSaveRestoreLayer, panel::RenderPanel>::make(
                          RenderPanelNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.QuickSaveRestoreLayer", methods);
  });
}

}  // namespace QuickSaveRestoreLayerNatives

namespace ILayoutManagerNatives {

// By the time this runs, the layout's add has already returned its answer. Nothing is rolled back
// here, so add itself has to leave a refused component out; this function only makes the call
// fail, with the same wording for both layouts.
void requireComponent(const HearingCheck& check, wire::ObjectKey component) {
  requireLink(check, "A layout cannot hold component " + std::to_string(component.key),
              "A layout cannot hold component " + std::to_string(component.key) +
                  ", which is a panel of the layout or hears its changes");
}

// Shared by both layouts. A key that names no component removes nothing; the layout still
// notifies.
void remove(panel::ALayoutManager& layout, wire::ObjectKey component) {
  // Here get is used and not liveObject, since an unknown key is no error for a removal: it yields
  // null, which is passed on as it is. The local pointer also keeps a found component alive until
  // remove has returned, even if the layout held the last other reference.
  std::shared_ptr<gl::IRenderComponent> held =
      IRenderComponentNatives::header()->get(component.key);
  layout.remove(held.get());
}
void removeAll(panel::ALayoutManager& layout) {
  layout.removeAll();
}

// The root of the layouts, registered under the interface's name although the C++ type is
// ALayoutManager. Both layouts build their reference managers from this one, which lets
// RenderPanel's setLayout look up either kind through this single header.
Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<panel::ALayoutManager>(),
                      RootNativeRefMgr<panel::ALayoutManager>::instance(),
                      "quenvale.scene3d.nativebuffered.ILayoutManager");
  });
}

}  // namespace ILayoutManagerNatives

namespace BoxLayoutNatives {
namespace {

using panel::BoxLayout;
using M = wire::MethodsOf<BoxLayout>;

// The steps nest from the inside out: the key is resolved, the layout answers, and the answer is
// checked. An unknown key thus fails before the layout changes. Weight and flags are unsigned
// although the signature writes them as I, the same letter that stands for int32_t elsewhere.
void add(BoxLayout& layout, wire::ObjectKey component, uint32_t weight, uint32_t flags) {
  ILayoutManagerNatives::requireComponent(
      layout.add(liveObject(IRenderComponentNatives::header(), component.key), weight, flags),
      component);
}
void addSpacer(BoxLayout& layout, int32_t size) {
  // A new spacer hears nothing: only the depth of what hears the layout can refuse it.
  requireLink(layout.addSpacer(size), "A box layout cannot take another spacer",
              "A box layout cannot take another spacer");
}
// 1 lays the components out along x, 0 along y.
void setOrientation(BoxLayout& layout, int32_t axis) {
  // The test comes before setAxis, so a bad value such as 2 leaves the layout as it was. Mind that
  // the numbering is the reverse of the gradient's, where 0 is horizontal.
  if (axis != 0 && axis != 1) {
    throw std::invalid_argument("A box layout's axis is 0 or 1, not " + std::to_string(axis));
  }
  layout.setAxis(axis);
}

// The entries for remove and removeAll point at the shared functions, which take the base type.
// The base header has no table, so each layout has to list them itself.
const Header::MethodEntry methods[] = {
    M::method<"add", "(KII)V", &add>(),
    M::method<"addSpacer", "(I)V", &addSpacer>(),
    M::method<"remove", "(K)V", &ILayoutManagerNatives::remove>(),
    M::method<"removeAll", "()V", &ILayoutManagerNatives::removeAll>(),
    M::method<"setOrientation", "(I)V", &setOrientation>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<BoxLayout>(&ILayoutManagerNatives::header),
                      InheritedNativeRefMgr<BoxLayout, panel::ALayoutManager>::make(
                          ILayoutManagerNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.BoxLayout", methods);
  });
}

}  // namespace BoxLayoutNatives

namespace OverlayLayoutNatives {
namespace {

using panel::OverlayLayout;
using M = wire::MethodsOf<OverlayLayout>;

// The flags come before the two fractions, whereas the box layout's add has its flags last. The
// cast to int keeps the bits, so flags with the top bit set arrive negative: 0x80000000 becomes
// -2147483648. The fractions are not range checked here.
void add(OverlayLayout& layout, wire::ObjectKey component, uint32_t flags, float widthFraction,
         float heightFraction) {
  ILayoutManagerNatives::requireComponent(
      layout.add(liveObject(IRenderComponentNatives::header(), component.key),
                 static_cast<int>(flags), widthFraction, heightFraction),
      component);
}

const Header::MethodEntry methods[] = {
    M::method<"add", "(KIFF)V", &add>(),
    M::method<"remove", "(K)V", &ILayoutManagerNatives::remove>(),
    M::method<"removeAll", "()V", &ILayoutManagerNatives::removeAll>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<OverlayLayout>(&ILayoutManagerNatives::header),
                      InheritedNativeRefMgr<OverlayLayout, panel::ALayoutManager>::make(
                          ILayoutManagerNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.OverlayLayout", methods);
  });
}

}  // namespace OverlayLayoutNatives

namespace ClearableBackgroundNatives {
namespace {

using scene::ClearableBackground;
using M = wire::MethodsOf<ClearableBackground>;

void setClearColor(ClearableBackground& bg, bool on) {
  bg.setClearColor(on);
}
void setClearDepth(ClearableBackground& bg, bool on) {
  bg.setClearDepth(on);
}
void setClearStencil(ClearableBackground& bg, bool on) {
  bg.setClearStencil(on);
}
// This adapter passes on the value alone. The matching switch is a separate call, setClearColor,
// and depth and stencil are split in the same way.
void setColor(ClearableBackground& bg, Colour colour) {
  bg.setColor(colour);
}
// No clamping happens at this level: the depth goes on as the double that was received, and the
// stencil below as a signed int.
void setDepth(ClearableBackground& bg, double depth) {
  bg.setDepth(depth);
}
void setStencil(ClearableBackground& bg, int32_t stencil) {
  bg.setStencil(stencil);
}

const Header::MethodEntry methods[] = {
    M::method<"setClearColor", "(Z)V", &setClearColor>(),
    M::method<"setClearDepth", "(Z)V", &setClearDepth>(),
    M::method<"setClearStencil", "(Z)V", &setClearStencil>(),
    M::method<"setColor", "([4F)V", &setColor>(),
    M::method<"setDepth", "(D)V", &setDepth>(),
    M::method<"setStencil", "(I)V", &setStencil>(),
};

}  // namespace

// The base here is ARenderComponent, whose table already holds setEnabled and isEnabled, so the
// table above leaves them out, unlike the panel's.
Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<ClearableBackground>(&ARenderComponentNatives::header),
                      InheritedNativeRefMgr<ClearableBackground, panel::ARenderComponent>::make(
                          ARenderComponentNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.ClearableBackground", methods);
  });
}

}  // namespace ClearableBackgroundNatives

namespace GradientBGNatives {
namespace {

using scene::GradientBG;
using M = wire::MethodsOf<GradientBG>;

void setColors(GradientBG& bg, Colour first, Colour second) {
  bg.setColors(first, second);
}
// Axis 0 horizontal, 1 vertical; style 0 one ramp, 1 mirrored, others draw nothing.
void setDirections(GradientBG& bg, int32_t axis, int32_t style) {
  // Only the axis is checked. A style of 2 is accepted and results in a gradient that draws
  // nothing. Because the test precedes both setters, a bad axis changes neither the direction nor
  // the mode.
  if (axis != 0 && axis != 1) {
    throw std::invalid_argument("A gradient's axis is 0 or 1, not " + std::to_string(axis));
  }
  bg.setDirection(axis);
  bg.setMode(style);
}

const Header::MethodEntry methods[] = {
    M::method<"setColors", "([4F[4F)V", &setColors>(),
    M::method<"setDirections", "(II)V", &setDirections>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<GradientBG>(&ARenderComponentNatives::header),
                      InheritedNativeRefMgr<GradientBG, panel::ARenderComponent>::make(
                          ARenderComponentNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.GradientBG", methods);
  });
}

}  // namespace GradientBGNatives

namespace AxesSceneNatives {
namespace {

using scene::AxesScene;
using M = wire::MethodsOf<AxesScene>;

void setAxisColor(AxesScene& axes, Colour colour) {
  axes.setAxisColor(colour);
}
void setBoxColor(AxesScene& axes, Colour colour) {
  axes.setBoxColor(colour);
}
void setLabelColor(AxesScene& axes, Colour colour) {
  axes.setLabelColor(colour);
}
void setBackgroundColor(AxesScene& axes, Colour colour) {
  axes.setBackgroundColor(colour);
}
// Text arrives as UTF-16 and is converted, since setFontName is given UTF-8.
void setFont(AxesScene& axes, std::u16string name) {
  axes.setFontName(utf8Of(name));
}
// The inset listens to its camera, so a camera that already hears the inset would close a circle
// and is refused. Key 0 becomes a null camera and takes the same path through the check.
void setCamera(AxesScene& axes, wire::ObjectKey camera) {
  requireLink(axes.setCamera(cameraOrNone(camera)),
              "An axes inset cannot follow camera " + std::to_string(camera.key),
              "An axes inset cannot follow camera " + std::to_string(camera.key) +
                  ", which hears its changes");
}

const Header::MethodEntry methods[] = {
    M::method<"setAxisColor", "([4F)V", &setAxisColor>(),
    M::method<"setBoxColor", "([4F)V", &setBoxColor>(),
    M::method<"setLabelColor", "([4F)V", &setLabelColor>(),
    M::method<"setBackgroundColor", "([4F)V", &setBackgroundColor>(),
    M::method<"setFont", "(T)V", &setFont>(),
    M::method<"setCamera", "(K)V", &setCamera>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<AxesScene>(&ARenderComponentNatives::header),
                      InheritedNativeRefMgr<AxesScene, panel::ARenderComponent>::make(
                          ARenderComponentNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.AxesScene", methods);
  });
}

}  // namespace AxesSceneNatives

namespace SceneRendererNatives {
namespace {

using scene::SceneRenderer;
using M = wire::MethodsOf<SceneRenderer>;

// An object at the end of too deep a chain of links is refused.
void addObject(SceneRenderer& renderer, wire::ObjectKey object) {
  const std::shared_ptr<gl::IRenderable> added =
      liveObject(IRenderableNatives::header(), object.key);
  // Unlike the layouts, the renderer reports through a pointer and not by its return value. The
  // answer can be read only after add has run, and without the requireLink call a refusal would go
  // unnoticed by the caller.
  HearingCheck answer;
  renderer.add(added, &answer);
  requireLink(answer, "A scene renderer cannot draw object " + std::to_string(object.key),
              "A scene renderer cannot draw object " + std::to_string(object.key) +
                  ", which hears its changes");
}
// A key that names no object removes nothing.
void removeObject(SceneRenderer& renderer, wire::ObjectKey object) {
  std::shared_ptr<gl::IRenderable> held = IRenderableNatives::header()->get(object.key);
  // The null test makes an unknown key a complete no-op, whereas a layout's remove is called even
  // with null. The local pointer keeps the object alive until remove has returned.
  if (held != nullptr) renderer.remove(held.get());
}
void clear(SceneRenderer& renderer) {
  renderer.clear();
}
void setAutoDepthRange(SceneRenderer& renderer, bool on) {
  renderer.setAutoDepthRange(on);
}
// Key 0 leaves the renderer without a camera. There is no link answer to check here, in contrast
// to the axes inset.
void setCamera(SceneRenderer& renderer, wire::ObjectKey camera) {
  renderer.setCamera(cameraOrNone(camera));
}
// 0 prepare and draw, 1 draw what was prepared, 2 prepare only, 3 follow a linked renderer.
void setRenderMode(SceneRenderer& renderer, int32_t mode) {
  // The test relies on kDraw and kFollow being the lowest and highest modes with no gaps between
  // them; -1 and 4 throw before the renderer changes. The message spells out 0 to 3, so a new mode
  // needs a new text too.
  if (mode < SceneRenderer::kDraw || mode > SceneRenderer::kFollow) {
    throw std::invalid_argument("A scene renderer's mode is 0 to 3, not " + std::to_string(mode));
  }
  renderer.setMode(mode);
}

const Header::MethodEntry methods[] = {
    M::method<"addObject", "(K)V", &addObject>(),
    M::method<"removeObject", "(K)V", &removeObject>(),
    M::method<"clear", "()V", &clear>(),
    M::method<"setAutoDepthRange", "(Z)V", &setAutoDepthRange>(),
    M::method<"setCamera", "(K)V", &setCamera>(),
    M::method<"setRenderMode", "(I)V", &setRenderMode>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<SceneRenderer>(&ARenderComponentNatives::header),
                      InheritedNativeRefMgr<SceneRenderer, panel::ARenderComponent>::make(
                          ARenderComponentNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.SceneRenderer", methods);
  });
}

}  // namespace SceneRendererNatives

}  // namespace scenebind
