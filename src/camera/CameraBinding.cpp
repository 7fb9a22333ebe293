/*
 * Gives a child draw its own camera: bindClone puts an adjusted clone into the caller's record,
 * hands its matrices to the context and begins it on the record's surface. The returned scope
 * holds the context and the begun camera until release.
 */
#include "camera/CameraBinding.h"

namespace camera {

CameraBindingScope& CameraBindingScope::operator=(CameraBindingScope&& other) noexcept {
  if (this != &other && !binding_) {
    context_ = std::move(other.context_);
    binding_ = std::move(other.binding_);
  }
  return *this;
}

// A second call finds both pointers empty and does nothing, so the destructor may follow an
// explicit release.
void CameraBindingScope::release() {
  if (context_) context_->detachCamera();
  context_.reset();
  binding_.reset();
}

render::CameraMatrices contextMatrices(const Camera& camera) {
  render::CameraMatrices m;
  m.modelToNdc = camera.modelToNdcMatrixValidated();
  if (const Camera::Matrix* custom = camera.customProjection()) {
    m.hasCustomProjection = true;
    m.customProjection = *custom;
  }
  return m;
}

namespace detail {

CameraBindingScope bindClone(render::irenderable::RInfo& copy,
                             std::shared_ptr<render::CameraContext> context,
                             const CameraAdjustment& adjust) {
  if (!copy.camera) return {};
  std::shared_ptr<Camera> clone = copy.camera->clone();
  // The adjustment comes before setCamera and begin, because both take the clone's matrices as
  // they stand at that moment.
  if (adjust) adjust(*clone);
  copy.camera = clone;
  copy.cameraContext = context;
  context->setCamera(clone.get(), contextMatrices(*clone));
  std::shared_ptr<Camera::Binding> binding;
  if (copy.surface) {
    Camera::FrameScope scope = clone->begin(*copy.surface);
    if (scope.camera()) binding = std::make_shared<Camera::Binding>(std::move(scope));
  }
  return CameraBindingScope(std::move(context), std::move(binding));
}

}  // namespace detail

}  // namespace camera
