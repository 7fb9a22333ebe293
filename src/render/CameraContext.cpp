/*
 * Keeps the current camera matrix and projection offset beside an earlier pair. setCamera loads
 * the current pair, and detachCamera copies it to the earlier one, so the next setCamera leaves
 * both available.
 */
#include "render/CameraContext.h"

namespace render {

namespace {

CameraContext::Transform identity() {
  CameraContext::Transform m{};
  // These are the diagonal elements of the 4 by 4 matrix.
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

}  // namespace

CameraContext::CameraContext() : previousTransform_(identity()), transform_(identity()) {}

void CameraContext::setCamera(camera::Camera* camera, const CameraMatrices& matrices) {
  if (camera) {
    for (std::size_t i = 0; i < 16; ++i) transform_[i] = static_cast<float>(matrices.modelToNdc[i]);
    if (matrices.hasCustomProjection) {
      offset_ = {static_cast<float>(matrices.customProjection[3]),
                 static_cast<float>(matrices.customProjection[7])};
    }
    // The first camera has no predecessor, so both pairs start equal instead of differing from the
    // identity.
    if (first_) {
      previousTransform_ = transform_;
      previousOffset_ = offset_;
      first_ = false;
    }
  }
  camera_ = camera;
  children_.purge();
}

void CameraContext::detachCamera() {
  camera_ = nullptr;
  previousTransform_ = transform_;
  previousOffset_ = offset_;
}

}  // namespace render
