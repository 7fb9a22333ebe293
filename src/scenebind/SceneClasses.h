#pragma once

// The descriptors of the Java scene classes of package
// quenvale.scene3d.nativebuffered that the library offers so far, each built
// once by its header function and registered under its Java class name:
//
//   IObject (abstract root)
//     Object3D (abstract)   0 expandBounds(K BoundsCalculator)  1 setVisible(Z)  2 isVisible()Z
//       IRenderable (abstract, no methods)
//         GenericActor      19 methods (GenericActorNatives.cpp)
//   BoundsCalculator (root) 0 getMin()[3D  1 getMax()[3D  2 reset()  3 addPoint([3D)
//                           4 addBox([6D)  5 addObjects(*K keys of Object3D objects)
//
// Every table is typed (bridge/TypedDispatch.h): the build writes the Java
// command writers of these classes from it.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "bridge/NativeHeader.h"
#include "bridge/TypedDispatch.h"
#include "camera/OrthoCamera.h"
#include "camera/PerspectiveCamera.h"
#include "core/notify/HearsChanges.h"
#include "gl/IRenderComponent.h"
#include "gl/RenderSurface.h"
#include "panel/BoxLayout.h"
#include "panel/OverlayLayout.h"
#include "panel/QuickSaveRestoreLayer.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "render/SceneRenderProps.h"
#include "scene/AxesScene.h"
#include "scene/Backgrounds.h"
#include "scene/BoundsCalculator.h"
#include "scene/GenericActor.h"
#include "scene/SceneRenderer.h"
#include "shading/LightModel.h"
#include "surface/ConcreteRenderSurface.h"
#include "surface/RenderWindow.h"

namespace scenebind {

using gl::IRenderable;
using scene::BoundsCalculator;
using scene::GenericActor;

namespace IObjectNatives {
NativeHeader<IObject, AbstractNativeAllocator<IObject>>* header();
}
namespace Object3DNatives {
NativeHeader<Object3D, AbstractNativeAllocator<Object3D>>* header();
}
namespace IRenderableNatives {
NativeHeader<IRenderable, AbstractNativeAllocator<IRenderable>>* header();
}
namespace GenericActorNatives {
NativeHeader<GenericActor>* header();
}
namespace BoundsCalculatorNatives {
NativeHeader<BoundsCalculator<double>>* header();
}

// Allocator of a concrete class whose constructor takes arguments: objects are made by `Make`.
template <class T, auto Make>
struct MadeNativeAllocator {
  static constexpr bool kConcrete = true;
  static std::shared_ptr<T> make() { return Make(); }
};

// The surfaces (SurfaceNatives.cpp):
//   ARenderSurface (abstract root, gl::RenderSurface)       11 methods
//     ConcreteRenderSurface (abstract)                       2 methods
//       RenderWindow                                         0 methods, 1 static
//     VirtualRenderSurface (abstract)                        4 methods
//       RenderBuffer                                         1 method
//         RenderFile                                         4 methods
namespace ARenderSurfaceNatives {
using Header = NativeHeader<gl::RenderSurface, AbstractNativeAllocator<gl::RenderSurface>>;
Header* header();
// The rectangle's render on any surface kind ({x, y, width, height}).
void renderRect(gl::RenderSurface& surface, std::array<int32_t, 4> rect);
}  // namespace ARenderSurfaceNatives
namespace ConcreteRenderSurfaceNatives {
using Header = NativeHeader<surface::ConcreteRenderSurface,
                            AbstractNativeAllocator<surface::ConcreteRenderSurface>>;
Header* header();
}  // namespace ConcreteRenderSurfaceNatives
namespace RenderWindowNatives {
// No probe window is made: making one opens the display, which the Java toolkit must open first.
using Header = NativeHeader<surface::RenderWindow, UnprobedNativeAllocator<surface::RenderWindow>>;
Header* header();
}  // namespace RenderWindowNatives
namespace VirtualRenderSurfaceNatives {
using Header =
    NativeHeader<panel::VirtualRenderSurface, AbstractNativeAllocator<panel::VirtualRenderSurface>>;
Header* header();
}  // namespace VirtualRenderSurfaceNatives
std::shared_ptr<panel::RenderBuffer> makeRenderBuffer();
std::shared_ptr<panel::RenderFile> makeRenderFile();
namespace RenderBufferNatives {
using Header =
    NativeHeader<panel::RenderBuffer, MadeNativeAllocator<panel::RenderBuffer, &makeRenderBuffer>>;
Header* header();
}  // namespace RenderBufferNatives
namespace RenderFileNatives {
using Header =
    NativeHeader<panel::RenderFile, MadeNativeAllocator<panel::RenderFile, &makeRenderFile>>;
Header* header();
}  // namespace RenderFileNatives

// Components, panels and layouts (PanelNatives.cpp):
//   IRenderComponent (abstract root, gl::IRenderComponent)  0 methods
//     ARenderComponent (abstract)                            2 methods
//       ClearableBackground 6, GradientBG 2, AxesScene 6, SceneRenderer 6
//     RenderPanel                                            6 methods
//       QuickSaveRestoreLayer                                4 methods
//   ILayoutManager (abstract root, panel::ALayoutManager)    0 methods
//     BoxLayout 5, OverlayLayout 3
namespace IRenderComponentNatives {
using Header = NativeHeader<gl::IRenderComponent, AbstractNativeAllocator<gl::IRenderComponent>>;
Header* header();
bool isEnabled(gl::IRenderComponent& component);
}  // namespace IRenderComponentNatives
namespace ARenderComponentNatives {
using Header =
    NativeHeader<panel::ARenderComponent, AbstractNativeAllocator<panel::ARenderComponent>>;
Header* header();
}  // namespace ARenderComponentNatives
namespace RenderPanelNatives {
using Header = NativeHeader<panel::RenderPanel>;
Header* header();
}  // namespace RenderPanelNatives
namespace QuickSaveRestoreLayerNatives {
using Header = NativeHeader<panel::QuickSaveRestoreLayer>;
Header* header();
}  // namespace QuickSaveRestoreLayerNatives
namespace ILayoutManagerNatives {
using Header = NativeHeader<panel::ALayoutManager, AbstractNativeAllocator<panel::ALayoutManager>>;
Header* header();
void remove(panel::ALayoutManager& layout, wire::ObjectKey component);
// Shared by both layouts' add: fails the call when the layout refused the component, one that
// hears the layout's changes (the panel whose layout it is, or a panel holding that one), as the
// two would notify each other without end, or one at the end of too deep a chain of links.
void requireComponent(const HearingCheck& check, wire::ObjectKey component);
void removeAll(panel::ALayoutManager& layout);
}  // namespace ILayoutManagerNatives
namespace BoxLayoutNatives {
using Header = NativeHeader<panel::BoxLayout>;
Header* header();
}  // namespace BoxLayoutNatives
namespace OverlayLayoutNatives {
using Header = NativeHeader<panel::OverlayLayout>;
Header* header();
}  // namespace OverlayLayoutNatives
std::shared_ptr<scene::GradientBG> makeGradientBG();
std::shared_ptr<scene::AxesScene> makeAxesScene();
namespace ClearableBackgroundNatives {
using Header = NativeHeader<scene::ClearableBackground>;
Header* header();
}  // namespace ClearableBackgroundNatives
namespace GradientBGNatives {
using Header =
    NativeHeader<scene::GradientBG, MadeNativeAllocator<scene::GradientBG, &makeGradientBG>>;
Header* header();
}  // namespace GradientBGNatives
namespace AxesSceneNatives {
using Header =
    NativeHeader<scene::AxesScene, MadeNativeAllocator<scene::AxesScene, &makeAxesScene>>;
Header* header();
}  // namespace AxesSceneNatives
namespace SceneRendererNatives {
using Header = NativeHeader<scene::SceneRenderer>;
Header* header();
}  // namespace SceneRendererNatives

// The cameras (CameraNatives.cpp), which the components above and the scenes take by key:
//   Camera (abstract root)   25 methods: frame, model transform, space conversions, fitting,
//                            linked camera, clip range, zoom and pan
//     OrthoCamera 2, PerspectiveCamera 2
namespace CameraNatives {
using Header = NativeHeader<camera::Camera, AbstractNativeAllocator<camera::Camera>>;
Header* header();
}  // namespace CameraNatives
namespace OrthoCameraNatives {
using Header = NativeHeader<camera::OrthoCamera>;
Header* header();
}  // namespace OrthoCameraNatives
namespace PerspectiveCameraNatives {
using Header = NativeHeader<camera::PerspectiveCamera>;
Header* header();
}  // namespace PerspectiveCameraNatives

// The render options of scenes (RenderOptionsNatives.cpp): 0 setProperty, 1 getProperty,
// 2 resetProperty, 3 hasProperty, each taking an option's wire index first.
namespace SceneRenderOptionsNatives {
using Header = NativeHeader<render::SceneRenderProps>;
Header* header();
// The light models Java chooses by number: 0 none, 1 the default model, 2 the model with a
// dimmer directional light. Built once.
const std::shared_ptr<shading::LightModel>& lightModelChoice(int32_t choice);
}  // namespace SceneRenderOptionsNatives

// The object of a key that must name a live object of the header's class (a layout, a child, a
// surface): a key that names none fails the call with an error Java receives as
// IllegalStateException.
template <class Header>
std::shared_ptr<typename Header::Object> liveObject(Header* header, uint32_t key) {
  std::shared_ptr<typename Header::Object> object = header->get(key);
  if (object == nullptr) {
    throw staleObjectError(L"No native object of %s for object key %u", header->javaClassName(),
                           key);
  }
  return object;
}

// Nothing when checkHearing allowed a link; else fails the call with std::invalid_argument (Java
// receives IllegalArgumentException): `ring` says why a link that would close a ring is refused,
// and a link refused as too deep is named by `link` with the library's limit.
void requireLink(const HearingCheck& check, std::string_view link, std::string_view ring);

// Builds and registers every descriptor above, in a fixed order; the load routine calls it once.
void registerNativeClasses();
// The Java class names of the descriptors registerNativeClasses builds, in its order.
std::span<const char* const> registeredSceneClassNames();

inline constexpr const char* kSceneClassPackage = "quenvale.scene3d.nativebuffered";

}  // namespace scenebind
