#pragma once

// The camera a child draws with: a clone of the frame's camera, adjusted by
// the caller (a transformed renderer adds its transform), begun for as long
// as the scope lives, with a camera context of its own kept for the caller's
// key object.

#include "camera/Camera.h"
#include "render/CameraContext.h"
#include "render/RenderInfo.h"

#include <functional>
#include <memory>

namespace camera {

class CameraBindingScope {
 public:
  CameraBindingScope() = default;
  CameraBindingScope(std::shared_ptr<render::CameraContext> context,
                     std::shared_ptr<Camera::Binding> binding)
      : context_(std::move(context)), binding_(std::move(binding)) {}
  // Detaches the context and drops the binding, which ends the camera when
  // this was its last holder.
  ~CameraBindingScope() { release(); }
  CameraBindingScope(CameraBindingScope&& other) noexcept = default;
  // Takes over the other scope's binding when this one holds none; a scope
  // that holds one keeps it and leaves the other as it was.
  CameraBindingScope& operator=(CameraBindingScope&& other) noexcept;
  CameraBindingScope(const CameraBindingScope&) = delete;
  CameraBindingScope& operator=(const CameraBindingScope&) = delete;

  const std::shared_ptr<Camera::Binding>& binding() const { return binding_; }
  const std::shared_ptr<render::CameraContext>& context() const { return context_; }
  void release();

 private:
  std::shared_ptr<render::CameraContext> context_;
  std::shared_ptr<Camera::Binding> binding_;
};

// The matrices a camera context copies, from the camera (validated).
render::CameraMatrices contextMatrices(const Camera& camera);

using CameraAdjustment = std::function<void(Camera&)>;

namespace detail {
CameraBindingScope bindClone(render::irenderable::RInfo& copy,
                             std::shared_ptr<render::CameraContext> context,
                             const CameraAdjustment& adjust);
}  // namespace detail

// When the record has a camera: clones it, lets `adjust` (may be empty)
// change the clone, makes the clone the record's camera with the camera
// context kept for the key in the record's context (a fresh one when the
// record has none), and begins it on the record's surface. The record is the
// caller's copy, handed to the child. Without a camera or a surface nothing
// is bound and the scope is empty.
template <class Key>
CameraBindingScope bindCamera(render::irenderable::RInfo& copy, const std::shared_ptr<Key>& key,
                              const CameraAdjustment& adjust) {
  std::shared_ptr<render::CameraContext> context;
  if (copy.camera) {
    context = copy.cameraContext ? copy.cameraContext->child(key, false)
                                 : std::make_shared<render::CameraContext>();
  }
  return detail::bindClone(copy, std::move(context), adjust);
}

}  // namespace camera
