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
    if (const HearingCheck check = hearInstead(*this, camera_.get(), camera.get()); !check) {
      return check;
    }
    camera_ = std::move(camera);
    modified(0);
  }
  passViewport();
  return {};
}

HearingCheck Scene::setCamera(std::span<Scene* const> scenes,
                              const std::shared_ptr<camera::Camera>& camera) {
  {
    // No other thread links between the checks and the links. Each chain of
    // links goes through at most one of the new ones (two would pass through
    // the camera twice, a ring the checks refuse), so checks made before any
    // of them is linked hold for all together.
    const LinkScope links;
    for (const Scene* scene : scenes) {
      if (scene->camera_ == camera) continue;
      if (const HearingCheck check = links.check(*scene, camera.get()); !check) return check;
    }
    for (Scene* scene : scenes) {
      if (scene->camera_ == camera) continue;
      if (scene->camera_) links.stopHearing(*scene, *scene->camera_);
      if (camera) links.hear(*scene, *camera);
    }
  }
  for (Scene* scene : scenes) {
    if (scene->camera_ != camera) {
      scene->camera_ = camera;
      scene->modified(0);
    }
    scene->passViewport();
  }
  return {};
}

}  // namespace scene
