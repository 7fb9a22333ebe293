/*
 * Keeps a perspective camera three units from its center, looking along another camera's view
 * direction: follow swaps the camera it listens to, and changes heard arrive in modified, which
 * calls reorient.
 */
#include "camera/AxesCamera.h"

#include <cmath>

namespace camera {

AxesCamera::AxesCamera(std::shared_ptr<Camera> followed) {
  follow(std::move(followed));
  if (aspect() != 1) setAspect(1);
  setFieldOfView(0.7853981633974483, true);
  setClipPlanes(1.5, farDistance());
  setClipPlanes(1.5, 4);
  setCenter({0.5, 0.5, 0.5});
}

AxesCamera::~AxesCamera() {
  // Only stops listening: listeners hear nothing from a camera being
  // destroyed.
  if (followed_) followed_->removeListener(this);
}

HearingCheck AxesCamera::follow(std::shared_ptr<Camera> camera) {
  if (camera == followed_) return {};
  // Runs while followed_ still holds the old camera; a refusal returns with followed_ unchanged.
  if (const HearingCheck check = hearInstead(*this, followed_.get(), camera.get()); !check) {
    return check;
  }
  followed_ = std::move(camera);
  if (followed_) {
    const Vec3 d = followed_->viewDirection(WorldSpace);
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (l > 0 && std::isfinite(l)) {
      assignFrame(
          {center()[0] - 3 * d[0] / l, center()[1] - 3 * d[1] / l, center()[2] - 3 * d[2] / l},
          center(), followed_->up());
    }
  }
  // Sent even when the new camera is null or has no usable direction, since followed_ itself
  // changed.
  modified(kChanged);
  return {};
}

void AxesCamera::reorient() {
  if (!followed_) return;
  const Vec3 d = followed_->viewDirection(WorldSpace);
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A followed camera without a view direction leaves the axes as they are.
  if (!(l > 0) || !std::isfinite(l)) return;
  // With center (0.5, 0.5, 0.5) and d (0, 0, -2), l is 2 and the eye lands at (0.5, 0.5, 3.5).
  const Vec3 eye{center()[0] - 3 * d[0] / l, center()[1] - 3 * d[1] / l,
                 center()[2] - 3 * d[2] / l};
  // A heard change that leaves both eye and up vector exactly equal sends no notice from here.
  if (eye == this->eye() && followed_->up() == up()) return;
  assignFrame(eye, center(), followed_->up());
  modified(kChanged);
}

void AxesCamera::modified(Modifiable* source, uint32_t kind) {
  reorient();
  onLinkedCameraModified(source, kind);
}

}  // namespace camera
