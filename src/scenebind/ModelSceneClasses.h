#pragma once

// The scenes as Java sees them (ModelSceneNatives.cpp):
//
//   IRenderable
//     Scene          0 setCamera(K Camera)  1 getCamera()O
//       ModelScene   13 methods: renderables and scene objects by key lists, clip regions,
//                    client-memory buffers, render options, the model's transform
// The key lists of scene objects resolve through ISceneObject (GeomDisplayClasses.h).
//
// The Java ModelScene is a CompoundModelScene: a model scene inside a multi-clip renderer inside
// a transformed renderer, so that Java can clip the model to regions and place it under a
// transform while adding content to the model itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/NativeHeader.h"
#include "camera/Camera.h"
#include "render/ISceneObject.h"
#include "render/PickRequest.h"
#include "scene/ModelScene.h"
#include "scene/MultiClipRenderer.h"
#include "scene/Scene.h"
#include "scene/TransformedRenderer.h"

namespace scenebind {

// The chain transformed -> multi-clip -> model scene behind one scene object, fixed for the
// object's life. The object listens to the head of the chain, so that any change in it (a
// transform, a clip region, the model's contents) reaches whoever listens to the object. Frames,
// picks, visibility and bounds go to the head of the chain; viewport and camera reach the model
// as well.
class CompoundModelScene : public scene::Scene,
                           public render::picking::IPickable<render::picking::ScenePickTraits> {
 public:
  CompoundModelScene();
  ~CompoundModelScene() override;

  scene::TransformedRenderer& transformed() const { return *transformed_; }
  scene::MultiClipRenderer& clip() const { return *clip_; }
  scene::ModelScene& model() const { return *model_; }

  // The scene's camera, which the model draws and culls with as well. Both
  // hear it: refused, nothing changed, when checkHearing refuses either.
  HearingCheck setSceneCamera(std::shared_ptr<camera::Camera> camera);

  // Stored as the scene's viewport and passed to the chain and to the model.
  void setViewport(gl::RenderSurface* surface, const IntRect& viewport) override;
  void setTime(float time) override;
  void requestFramebuffer(gl::FramebufferRequest& request) override;
  bool prepare(const render::PrepareInfo& info) override;
  void render(const render::irenderable::RInfo& info) override;
  void pick(const render::picking::PickRequest& request) override;

  // Visibility and bounds are the chain's.
  bool isVisible() const override;
  void setVisible(bool visible) override;
  themath::BoundingBox3<double> getBounds() const override;
  void growBounds(themath::BoundingBox3<double>& box) const override;
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void collectSegments(std::vector<themath::Segment3<double>>& segments) const override;
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;

 private:
  std::shared_ptr<scene::TransformedRenderer> transformed_;
  scene::MultiClipRenderer* clip_ = nullptr;
  scene::ModelScene* model_ = nullptr;
};

namespace SceneNatives {
using Header = NativeHeader<scene::Scene>;
Header* header();
}  // namespace SceneNatives
namespace ModelSceneNatives {
using Header = NativeHeader<CompoundModelScene>;
Header* header();
}  // namespace ModelSceneNatives

}  // namespace scenebind
