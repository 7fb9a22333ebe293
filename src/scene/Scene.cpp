#include "scene/Scene.h"

#include "camera/Camera.h"

namespace scene {

Scene::~Scene() {
  if (camera_) camera_->removeListener(this);
}

void Scene::passViewport() {
  // A viewport without area (not laid out yet) is refused by the camera,
  // which keeps its own.
  if (camera_) camera_->setViewport(viewport_);
}

void Scene::setViewport(gl::RenderSurface* /*surface*/, const IntRect& viewport) {
  if (!(viewport == viewport_)) {
    viewport_ = viewport;
    modified(0);
  }
  passViewport();
}

HearingCheck Scene::setCamera(std::shared_ptr<camera::Camera> camera) {
  if (camera != camera_) {
    if (const HearingCheck check = checkHearing(*this, camera.get()); !check) return check;
    if (camera_) camera_->removeListener(this);
    camera_ = std::move(camera);
    if (camera_) camera_->addListener(this);
    modified(0);
  }
  passViewport();
  return {};
}

}  // namespace scene
