#pragma once

// Float copies of a renderer's camera transform for the current and the
// previous frame, which the material programs read (motion between frames),
// with child contexts for the cameras derived from it (a transformed
// renderer, a clip region), each kept as long as the object that asked for
// it lives.

#include <array>
#include <memory>

#include "core/util/WeakPtrCache.h"
#include "themath/IObject.h"

namespace camera {
class Camera;
}  // namespace camera

namespace render {

// What the context copies of a camera: its model-to-normalised-device
// matrix (projection times model-view, 16 doubles in the camera's element
// order) and its custom projection matrix, when it has one.
struct CameraMatrices {
  std::array<double, 16> modelToNdc{};
  bool hasCustomProjection = false;
  std::array<double, 16> customProjection{};
};

class CameraContext : public IObject {
 public:
  using Transform = std::array<float, 16>;
  using Offset = std::array<float, 2>;

  CameraContext();
  ~CameraContext() override = default;

  // With a camera: the current transform becomes the camera's matrix, the
  // current offset elements 3 and 7 of its custom projection (when it has
  // one); the first call also makes them the previous ones. In every case
  // the camera is stored and the children of dead keys are dropped.
  void setCamera(camera::Camera* camera, const CameraMatrices& matrices);
  // Forgets the camera; the current values become the previous ones.
  void detachCamera();
  // The context kept for the key object, a new one when there is none (or
  // `reset`, or the key object died).
  template <class Key>
  std::shared_ptr<CameraContext> child(const std::shared_ptr<Key>& key, bool reset) {
    return children_.getOrCreate(key, reset);
  }

  camera::Camera* camera() const { return camera_; }
  const Transform& transform() const { return transform_; }
  const Offset& offset() const { return offset_; }
  const Transform& previousTransform() const { return previousTransform_; }
  const Offset& previousOffset() const { return previousOffset_; }

 private:
  WeakPtrCache<CameraContext> children_{true};
  camera::Camera* camera_ = nullptr;
  Transform previousTransform_;
  Offset previousOffset_{0, 0};
  Transform transform_;
  Offset offset_{0, 0};
  bool first_ = true;
};

}  // namespace render
