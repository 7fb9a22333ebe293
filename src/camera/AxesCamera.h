#pragma once

// The camera of the small axes inset: a perspective camera that looks at a
// fixed point from the direction another camera looks in, so the axes triad
// turns with the main view. It re-orients on every change of the followed
// camera, with one notice.

#include "camera/PerspectiveCamera.h"

namespace camera {

class AxesCamera : public PerspectiveCamera {
 public:
  // Follows the camera (may be null); aspect 1, a vertical angle of pi/4,
  // near 1.5, far 4, looking at (0.5, 0.5, 0.5).
  explicit AxesCamera(std::shared_ptr<Camera> followed);
  ~AxesCamera() override;

  // Follows another camera (null: none) and re-orients; one notice. The
  // camera followed already changes nothing, and one that checkHearing
  // refuses (at the end of too deep a chain of links) is refused.
  HearingCheck follow(std::shared_ptr<Camera> camera);
  const std::shared_ptr<Camera>& followed() const { return followed_; }
  // The eye three units from the center against the followed camera's view
  // direction, with its up vector; one notice when that moved anything.
  void reorient();

  // Any heard change re-orients, then the linked-camera handling.
  void modified(Modifiable* source, uint32_t kind) override;
  using PerspectiveCamera::modified;

 private:
  std::shared_ptr<Camera> followed_;
};

}  // namespace camera
