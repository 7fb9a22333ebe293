#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/GeomDisplayClasses.h"
#include "scenebind/ModelSceneClasses.h"
#include "scenebind/SceneClasses.h"

namespace scenebind {

CompoundModelScene::CompoundModelScene() {
  auto model = std::make_shared<scene::ModelScene>();
  auto clip = std::make_shared<scene::MultiClipRenderer>(model);
  transformed_ = std::make_shared<scene::TransformedRenderer>(clip);
  clip_ = dynamic_cast<scene::MultiClipRenderer*>(transformed_->child().get());
  model_ = clip_ ? dynamic_cast<scene::ModelScene*>(clip_->child().get()) : nullptr;
  if (clip_ == nullptr || model_ == nullptr) {
    throw std::logic_error("A model scene's drawing chain is not transformed, clip, model");
  }
  transformed_->addListener(this);
}

CompoundModelScene::~CompoundModelScene() {
  transformed_->removeListener(this);
  transformed_.reset();
}

HearingCheck CompoundModelScene::setSceneCamera(std::shared_ptr<camera::Camera> camera) {
  // The model hears the camera below this scene: its link is the deeper one,
  // checked first.
  Scene* const scenes[] = {model_, this};
  return Scene::setCamera(scenes, camera);
}

void CompoundModelScene::setViewport(gl::RenderSurface* surface, const IntRect& viewport) {
  Scene::setViewport(surface, viewport);
  transformed_->setViewport(surface, viewport);
  model_->setViewport(surface, viewport);
}

void CompoundModelScene::setTime(float time) {
  transformed_->setTime(time);
}

void CompoundModelScene::requestFramebuffer(gl::FramebufferRequest& request) {
  transformed_->requestFramebuffer(request);
}

bool CompoundModelScene::prepare(const render::PrepareInfo& info) {
  return transformed_->prepare(info);
}

void CompoundModelScene::render(const render::irenderable::RInfo& info) {
  transformed_->render(info);
}

void CompoundModelScene::pick(const render::picking::PickRequest& request) {
  transformed_->pick(request);
}

bool CompoundModelScene::isVisible() const {
  return transformed_->isVisible();
}

void CompoundModelScene::setVisible(bool visible) {
  transformed_->setVisible(visible);
}

themath::BoundingBox3<double> CompoundModelScene::getBounds() const {
  return transformed_->getBounds();
}

void CompoundModelScene::growBounds(themath::BoundingBox3<double>& box) const {
  transformed_->growBounds(box);
}

void CompoundModelScene::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  transformed_->collectFaces(faces);
}

void CompoundModelScene::collectSegments(std::vector<themath::Segment3<double>>& segments) const {
  transformed_->collectSegments(segments);
}

void CompoundModelScene::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  transformed_->collectPoints(points);
}

namespace SceneNatives {
namespace {

using scene::Scene;
using M = wire::MethodsOf<Scene>;

// Key 0, or a key that names no camera, leaves the scene without one. A model scene hands the
// camera to its model as well. A camera at the end of too deep a chain of links is refused.
void setCamera(Scene& scene, wire::ObjectKey key) {
  std::shared_ptr<camera::Camera> camera = CameraNatives::header()->get(key.key);
  auto* compound = dynamic_cast<CompoundModelScene*>(&scene);
  requireLink(
      compound ? compound->setSceneCamera(std::move(camera)) : scene.setCamera(std::move(camera)),
      "A scene cannot take camera " + std::to_string(key.key),
      "A scene cannot take a camera that hears its changes");
}
std::shared_ptr<camera::Camera> getCamera(Scene& scene) {
  return scene.camera();
}

const Header::MethodEntry methods[] = {
    M::method<"setCamera", "(K)V", &setCamera>(),
    M::method<"getCamera", "()O", &getCamera>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<scene::Scene>(&IRenderableNatives::header),
                      InheritedNativeRefMgr<scene::Scene, IRenderable>::make(
                          IRenderableNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.Scene", methods);
  });
}

}  // namespace SceneNatives

namespace ModelSceneNatives {
namespace {

using M = wire::MethodsOf<CompoundModelScene>;
using MatrixD = scene::MatrixD;

// Every key of an add list must name a live object of the expected class: the list is resolved
// whole before anything is added, so a list with a stale key adds nothing.
template <class ObjectHeader>
std::vector<std::shared_ptr<typename ObjectHeader::Object>> liveObjects(
    ObjectHeader* objects, const std::vector<wire::ObjectKey>& keys) {
  std::vector<std::shared_ptr<typename ObjectHeader::Object>> list;
  list.reserve(keys.size());
  for (wire::ObjectKey key : keys) list.push_back(liveObject(objects, key.key));
  return list;
}
// The objects of a removal list; keys that name none are skipped.
template <class ObjectHeader>
std::vector<std::shared_ptr<typename ObjectHeader::Object>> heldObjects(
    ObjectHeader* objects, const std::vector<wire::ObjectKey>& keys) {
  std::vector<std::shared_ptr<typename ObjectHeader::Object>> list;
  list.reserve(keys.size());
  for (wire::ObjectKey key : keys) {
    if (auto object = objects->get(key.key)) list.push_back(std::move(object));
  }
  return list;
}

// A list holding a renderable that hears the scene's changes (the scene itself, or a scene that
// shows it) is refused whole: the scene would hear its own changes without end and hold itself.
// So is a list that would make a chain of links too deep.
void addRenderables(CompoundModelScene& scene, const std::vector<wire::ObjectKey>& keys) {
  requireLink(scene.model().addRenderables(liveObjects(IRenderableNatives::header(), keys)),
              "A model scene cannot show these renderables",
              "A model scene cannot show a renderable that is the scene itself or hears its "
              "changes");
}
void removeRenderables(CompoundModelScene& scene, const std::vector<wire::ObjectKey>& keys) {
  scene.model().removeRenderables(heldObjects(IRenderableNatives::header(), keys));
}
// Likewise for scene objects (a label anchored to the scene hears its changes).
void addSceneObjects(CompoundModelScene& scene, const std::vector<wire::ObjectKey>& keys) {
  requireLink(scene.model().addObjects(liveObjects(ISceneObjectNatives::header(), keys)),
              "A model scene cannot show these scene objects",
              "A model scene cannot show a scene object that hears its changes");
}
void removeSceneObjects(CompoundModelScene& scene, const std::vector<wire::ObjectKey>& keys) {
  scene.model().removeObjects(heldObjects(ISceneObjectNatives::header(), keys));
}
void clearGeometry(CompoundModelScene& scene) {
  scene.model().clear();
}
// True asks for primitive buffers in client memory, false for GPU buffers.
void setUseClientMemory(CompoundModelScene& scene, bool clientMemory) {
  scene.model().setUseGpuBuffers(!clientMemory);
}

// A clip region: its planes a, b, c, d. A plane within 1e-9 of one before it is dropped. Absent
// (no planes) when the list is empty.
using Planes = std::vector<std::array<double, 4>>;
std::optional<scene::RegionD> clipRegionOf(const Planes& planes) {
  if (planes.empty()) return std::nullopt;
  scene::RegionD region;
  for (const std::array<double, 4>& plane : planes) {
    region.addPlane({plane[0], plane[1], plane[2], plane[3]});
  }
  return region;
}
void addClipRegion(CompoundModelScene& scene, const Planes& planes) {
  if (std::optional<scene::RegionD> region = clipRegionOf(planes)) {
    scene.clip().setClipRegion(*region, themath::identity4x4<double>());
  }
}
void removeClipRegion(CompoundModelScene& scene, const Planes& planes) {
  if (std::optional<scene::RegionD> region = clipRegionOf(planes)) {
    scene.clip().removeClipRegion(*region);
  }
}
void clearClipRegions(CompoundModelScene& scene) {
  scene.clip().clearClipRegions();
}

// Key 0, or a key that names no options, leaves the model without render options.
void setRenderOptions(CompoundModelScene& scene, wire::ObjectKey key) {
  scene.model().setRenderProps(SceneRenderOptionsNatives::header()->get(key.key));
}
std::shared_ptr<render::SceneRenderProps> getRenderOptions(CompoundModelScene& scene) {
  return scene.model().renderProps();
}

// The matrix and its inverse; none removes the transform.
void setTransform(CompoundModelScene& scene,
                  const std::optional<std::tuple<MatrixD, MatrixD>>& transform) {
  if (!transform) {
    scene.transformed().setTransform(nullptr, nullptr);
    return;
  }
  scene.transformed().setTransform(&std::get<0>(*transform), &std::get<1>(*transform));
}
// The matrix, not its inverse; none without a transform.
std::optional<MatrixD> getTransform(CompoundModelScene& scene) {
  const scene::TransformedRenderer& transformed = scene.transformed();
  if (!transformed.hasTransform()) return std::nullopt;
  return transformed.transform();
}

const Header::MethodEntry methods[] = {
    M::method<"addRenderables", "(*K)V", &addRenderables>(),
    M::method<"removeRenderables", "(*K)V", &removeRenderables>(),
    M::method<"addSceneObjects", "(*K)V", &addSceneObjects>(),
    M::method<"removeSceneObjects", "(*K)V", &removeSceneObjects>(),
    M::method<"clearGeometry", "()V", &clearGeometry>(),
    M::method<"setUseClientMemory", "(Z)V", &setUseClientMemory>(),
    M::method<"addClipRegion", "(*[4D)V", &addClipRegion>(),
    M::method<"removeClipRegion", "(*[4D)V", &removeClipRegion>(),
    M::method<"clearClipRegions", "()V", &clearClipRegions>(),
    M::method<"setRenderOptions", "(K)V", &setRenderOptions>(),
    M::method<"getRenderOptions", "()O", &getRenderOptions>(),
    M::method<"setTransform", "(?{[16D[16D})V", &setTransform>(),
    M::method<"getTransform", "()?[16D", &getTransform>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<CompoundModelScene>(&SceneNatives::header),
                      InheritedNativeRefMgr<CompoundModelScene, scene::Scene>::make(
                          SceneNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.ModelScene", methods);
  });
}

}  // namespace ModelSceneNatives

}  // namespace scenebind
