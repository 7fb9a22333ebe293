/*
 * Builds the descriptors of the scene graph's base classes and of the bounds calculator, and holds
 * the table from which the library's scene classes are registered. A header function makes its
 * descriptor on the first call and afterwards returns the same one, so callers may ask in whatever
 * order suits them. Calls from Java name objects by key; the handlers here turn those keys into
 * objects through the descriptors' reference managers. Registration walks the table and calls each
 * row's header function, and the list of class names is read from the same table, so the two agree
 * in content and order.
 */
#include "scenebind/SceneClasses.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/DisplayObjectClasses.h"
#include "scenebind/GeomDisplayClasses.h"
#include "scenebind/ImageClasses.h"
#include "scenebind/ModelSceneClasses.h"
#include "scenebind/TextClasses.h"
#include "scenebind/VideoClasses.h"
#include "scenebind/VtkDisplayClasses.h"

namespace scenebind {

// Each header function builds its descriptor on first use as a service of the
// runtime (core/util/Runtime.h), under its lock, so two dispatching threads that
// ask together still get one descriptor.

namespace IObjectNatives {

NativeHeader<IObject, AbstractNativeAllocator<IObject>>* header() {
  static constinit runtime::Service<NativeHeader<IObject, AbstractNativeAllocator<IObject>>> header(
      runtime::Stage::Bridge);
  return &header.get([] {
    return new NativeHeader<IObject, AbstractNativeAllocator<IObject>>(
        rootForwarder<IObject>(), RootNativeRefMgr<IObject>::instance(),
        "quenvale.scene3d.nativebuffered.IObject");
  });
}

}  // namespace IObjectNatives

namespace Object3DNatives {
namespace {

using Header = NativeHeader<Object3D, AbstractNativeAllocator<Object3D>>;
using M = wire::MethodsOf<Object3D>;

// A key that names no bounds calculator grows nothing.
void expandBounds(Object3D& object, wire::ObjectKey calculator) {
  // The shared pointer keeps the calculator alive until the call ends. Unlike addObjects, this
  // handler doesn't ask whether the object is visible.
  std::shared_ptr<BoundsCalculator<double>> box =
      BoundsCalculatorNatives::header()->get(calculator.key);
  if (box == nullptr) return;
  // The object grows a plain copy of the calculator's box, and the result is merged back through
  // addBox. With a box spanning 0 to 1 in x and an object reaching 3, the copy becomes 0 to 3 and
  // is then added to the calculator.
  themath::BoundingBox3<double> grown = *box;
  object.growBounds(grown);
  box->addBox(grown);
}
void setVisible(Object3D& object, bool visible) {
  object.setVisible(visible);
}
bool isVisible(Object3D& object) {
  return object.isVisible();
}

// A row's position is the method's number (expandBounds 0, setVisible 1, isVisible 2), and the
// Java command writers are generated from this table, so moving a row renumbers the calls. The
// signature text has to match the handler's C++ types: K for an object key, Z for a bool, V for no
// result.
const Header::MethodEntry methods[] = {
    M::method<"expandBounds", "(K)V", &expandBounds>(),
    M::method<"setVisible", "(Z)V", &setVisible>(),
    M::method<"isVisible", "()Z", &isVisible>(),
};

std::shared_ptr<ITypedNativeRefMgr<Object3D>> refMgr() {
  return InheritedNativeRefMgr<Object3D, IObject>::make(RootNativeRefMgr<IObject>::instance());
}

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    // The base is handed over as the address of its header function, not as a descriptor, so
    // making this one does not call IObject's header function here.
    return new Header(forwardToBase<Object3D>(&IObjectNatives::header), refMgr(),
                      "quenvale.scene3d.nativebuffered.Object3D", methods);
  });
}

}  // namespace Object3DNatives

namespace IRenderableNatives {

NativeHeader<IRenderable, AbstractNativeAllocator<IRenderable>>* header() {
  static constinit runtime::Service<NativeHeader<IRenderable, AbstractNativeAllocator<IRenderable>>>
      header(runtime::Stage::Bridge);
  return &header.get([] {
    // Object3D's header is called while this descriptor is being made, because its reference
    // manager is the base of this one. Asking for IRenderable first therefore builds Object3D too,
    // and Object3D's build must never ask for IRenderable in return.
    return new NativeHeader<IRenderable, AbstractNativeAllocator<IRenderable>>(
        forwardToBase<IRenderable>(&Object3DNatives::header),
        InheritedNativeRefMgr<IRenderable, Object3D>::make(
            Object3DNatives::header()->typedRefMgr()),
        "quenvale.scene3d.nativebuffered.IRenderable");
  });
}

}  // namespace IRenderableNatives

namespace BoundsCalculatorNatives {
namespace {

using Box = BoundsCalculator<double>;
using Header = NativeHeader<Box>;
using M = wire::MethodsOf<Box>;
using D3 = std::array<double, 3>;

D3 getMin(Box& box) {
  return {box.minX, box.minY, box.minZ};
}
D3 getMax(Box& box) {
  return {box.maxX, box.maxY, box.maxZ};
}
void reset(Box& box) {
  box.reset();
}
void addPoint(Box& box, D3 p) {
  box.addPoint(p[0], p[1], p[2]);
}
// The six numbers go to the box initialiser in the order received, with no reordering or check of
// minimum against maximum.
void addBox(Box& box, std::array<double, 6> b) {
  box.addBox({b[0], b[1], b[2], b[3], b[4], b[5]});
}
// The listed objects that are visible grow the box by their own bounds; a key that names no
// object is skipped. The keys are resolved first, all of them, in the order sent.
void addObjects(Box& box, const std::vector<wire::ObjectKey>& keys) {
  std::vector<Object3D*> objects;
  objects.reserve(keys.size());
  for (wire::ObjectKey key : keys) {
    // An unknown key still takes a place in the list, as a null the second loop passes over. A key
    // sent twice is handled twice.
    objects.push_back(Object3DNatives::header()->typedRefMgr()->find(key.key));
  }
  for (Object3D* object : objects) {
    if (object == nullptr || !object->isVisible()) continue;
    // The copy is taken afresh for each object, so it includes what earlier ones added. If the box
    // spans 0 to 1 in x and the first object reaches 3, the second starts from 0 to 3.
    themath::BoundingBox3<double> grown = box;
    object->growBounds(grown);
    box.addBox(grown);
  }
}

// Numbered from left to right and then down: getMin is 0, getMax 1, reset 2, and addObjects 5.
const Header::MethodEntry methods[] = {
    M::method<"getMin", "()[3D", &getMin>(),  M::method<"getMax", "()[3D", &getMax>(),
    M::method<"reset", "()V", &reset>(),      M::method<"addPoint", "([3D)V", &addPoint>(),
    M::method<"addBox", "([6D)V", &addBox>(), M::method<"addObjects", "(*K)V", &addObjects>(),
};

}  // namespace

NativeHeader<Box>* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<Box>(), RootNativeRefMgr<Box>::instance(),
                      "quenvale.scene3d.nativebuffered.BoundsCalculator", methods);
  });
}

}  // namespace BoundsCalculatorNatives

namespace {

// The classes in the order the registration builds them. The abstract bases that only calls
// passed up to them would otherwise build (ARenderComponent, ILayoutManager, IRenderComponent)
// are built here too, so that Java can register their class keys before any such call.
struct SceneClass {
  // Points at a string literal, so the name list can keep the bare pointer without copying the
  // text.
  const char* javaName;
  INativeHeader* (*build)();
};

// Header functions return pointers to different descriptor types, so their addresses can't share
// one field type. Each instantiation wraps one of them and converts its result to INativeHeader*,
// giving the single signature that SceneClass::build needs.
template <class Header, Header* (*Build)()>
INativeHeader* built() {
  return Build();
}

// For AxesScene this yields the name "quenvale.scene3d.nativebuffered.AxesScene" and the builder
// built<AxesSceneNatives::Header, &AxesSceneNatives::header>. It fits only classes of that package
// whose namespace offers a Header alias; rows for other packages, or for namespaces that
// SceneClasses.h declares without the alias, are written out in full.
#define VANDRILE_SCENE_CLASS(Name)                            \
  SceneClass {                                                \
    "quenvale.scene3d.nativebuffered." #Name,                 \
        &built<Name##Natives::Header, &Name##Natives::header> \
  }

// A base need not stand before its subclasses. ConcreteRenderSurface comes ahead of
// ARenderSurface, but its build asks for the base's header, so the later ARenderSurface row merely
// finds the descriptor already made.
const SceneClass kSceneClasses[] = {
    VANDRILE_SCENE_CLASS(AxesScene),
    VANDRILE_SCENE_CLASS(SceneRenderer),
    {"quenvale.scene3d.nativebuffered.BoundsCalculator",
     &built<NativeHeader<BoundsCalculator<double>>, &BoundsCalculatorNatives::header>},
    VANDRILE_SCENE_CLASS(BoxLayout),
    VANDRILE_SCENE_CLASS(Camera),
    VANDRILE_SCENE_CLASS(ClearableBackground),
    VANDRILE_SCENE_CLASS(ConcreteRenderSurface),
    {"quenvale.scene3d.nativebuffered.GenericActor",
     &built<NativeHeader<GenericActor>, &GenericActorNatives::header>},
    // The geometry displays, their materials and the display objects.
    {"quenvale.scene3d.navtools.CursorTool",
     &built<CursorToolNatives::Header, &CursorToolNatives::header>},
    VANDRILE_SCENE_CLASS(GeomDisplay),
    VANDRILE_SCENE_CLASS(GridSnapperDisp),
    VANDRILE_SCENE_CLASS(NativeMaterial),
    VANDRILE_SCENE_CLASS(OriginDisp),
    VANDRILE_SCENE_CLASS(RasterObj),
    VANDRILE_SCENE_CLASS(ISceneObject),
    VANDRILE_SCENE_CLASS(GradientBG),
    {"quenvale.scene3d.nativebuffered.Object3D",
     &built<NativeHeader<Object3D, AbstractNativeAllocator<Object3D>>, &Object3DNatives::header>},
    VANDRILE_SCENE_CLASS(OrthoCamera),
    VANDRILE_SCENE_CLASS(OverlayLayout),
    VANDRILE_SCENE_CLASS(PerspectiveCamera),
    VANDRILE_SCENE_CLASS(SceneRenderOptions),
    VANDRILE_SCENE_CLASS(QuickSaveRestoreLayer),
    {"quenvale.scene3d.nativebuffered.IRenderable",
     &built<NativeHeader<IRenderable, AbstractNativeAllocator<IRenderable>>,
            &IRenderableNatives::header>},
    VANDRILE_SCENE_CLASS(RenderBuffer),
    VANDRILE_SCENE_CLASS(RenderFile),
    VANDRILE_SCENE_CLASS(RenderPanel),
    VANDRILE_SCENE_CLASS(ARenderSurface),
    VANDRILE_SCENE_CLASS(RenderWindow),
    VANDRILE_SCENE_CLASS(NativeImage),
    VANDRILE_SCENE_CLASS(NativeImageMgr),
    VANDRILE_SCENE_CLASS(StringRenderer),
    VANDRILE_SCENE_CLASS(TextRenderer),
    VANDRILE_SCENE_CLASS(VirtualRenderSurface),
    VANDRILE_SCENE_CLASS(VideoCompressor),
    VANDRILE_SCENE_CLASS(VideoCompressors),
    {"quenvale.scene3d.nativebuffered.IObject",
     &built<NativeHeader<IObject, AbstractNativeAllocator<IObject>>, &IObjectNatives::header>},
    VANDRILE_SCENE_CLASS(ARenderComponent),
    VANDRILE_SCENE_CLASS(ILayoutManager),
    VANDRILE_SCENE_CLASS(IRenderComponent),
    // The VTK display bridge (VtkDisplayClasses.h).
    {"vandrile.gui.modelview.displays.vtkDisplay",
     &built<vtkDisplayNatives::Header, &vtkDisplayNatives::header>},
    // The scenes.
    VANDRILE_SCENE_CLASS(Scene),
    VANDRILE_SCENE_CLASS(ModelScene),
};

#undef VANDRILE_SCENE_CLASS

}  // namespace

// Only kAllowed returns; an answer matching no case would also reach the throw at the end. The
// ring text is the whole message, while the link text is a prefix to the depth message, which
// takes its number from kMaxHearingDepth.
void requireLink(const HearingCheck& check, std::string_view link, std::string_view ring) {
  switch (check.answer()) {
    case HearingCheck::kAllowed:
      return;
    case HearingCheck::kRing:
      throw std::invalid_argument(std::string(ring));
    case HearingCheck::kTooDeep:
      break;
  }
  throw std::invalid_argument(std::string(link) +
                              ": a chain of objects each hearing the next one's changes would "
                              "be more than " +
                              std::to_string(kMaxHearingDepth) + " links deep");
}

// The returned pointers are dropped because the header functions keep their descriptors. An
// exception from one build leaves the rows after it unvisited.
void registerNativeClasses() {
  for (const SceneClass& c : kSceneClasses) c.build();
}

// Reading the names builds no descriptor, so this doesn't depend on registerNativeClasses having
// run. The list is filled once and not changed here afterwards; the span returned is a view of it,
// not a copy.
std::span<const char* const> registeredSceneClassNames() {
  static constinit runtime::Service<std::vector<const char*>> names(runtime::Stage::Bridge);
  return names.get([] {
    auto* list = new std::vector<const char*>;
    for (const SceneClass& c : kSceneClasses) list->push_back(c.javaName);
    return list;
  });
}

}  // namespace scenebind
