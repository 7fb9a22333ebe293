#pragma once

// The renderable root of a view: it owns the view's camera and keeps it
// told of the viewport its renderer gives it. It draws nothing itself. The
// scene listens to its camera, so a change of the camera reaches the
// scene's listeners (its renderer, and through it the panel).

#include "core/notify/HearsChanges.h"
#include "gl/IRenderable.h"
#include "themath/IntRect.h"

#include <memory>
#include <span>

namespace camera {
class Camera;
}  // namespace camera

namespace scene {

class Scene : public gl::IRenderable {
 public:
  Scene() = default;
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Stores a changed rectangle with a notice (code 0); then hands the
  // stored viewport to the camera, also when nothing changed.
  void setViewport(gl::RenderSurface* surface, const IntRect& viewport) override;
  const IntRect& viewport() const { return viewport_; }
  // A new camera replaces the old one as the camera listened to, with a
  // notice (code 0); then the camera gets the stored viewport, also when it
  // was held already. A camera that checkHearing refuses (at the end of too
  // deep a chain of links) is refused and nothing changes.
  HearingCheck setCamera(std::shared_ptr<camera::Camera> camera);
  // setCamera for several distinct scenes as one step: every scene the
  // camera is new to is checked, and then linked, under one LinkScope, so
  // that either all hear it or, refused, nothing changed; each then keeps it
  // and tells, in the order given.
  static HearingCheck setCamera(std::span<Scene* const> scenes,
                                const std::shared_ptr<camera::Camera>& camera);
  const std::shared_ptr<camera::Camera>& camera() const { return camera_; }

 private:
  void passViewport();

  // No defined value before the first setViewport; starts empty.
  IntRect viewport_{0, 0, 0, 0};
  std::shared_ptr<camera::Camera> camera_;
};

}  // namespace scene
