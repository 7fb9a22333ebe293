#pragma once

// Concrete cameras for the tests: the projections of a perspective view
// (vertical field of view, the camera's aspect, near and far) and of an
// orthographic view (half height, the camera's aspect, near and far), in the
// usual GL forms. They are the library's kinds with the projection
// replaced.

#include "camera/OrthoCamera.h"
#include "camera/PerspectiveCamera.h"

#include <cmath>
#include <memory>

class PerspectiveTestCamera : public camera::PerspectiveCamera {
 public:
  double fovyRadians = 1.0;

  void projectionMatrix(bool inverse, Matrix& out) const override {
    const double f = 1 / std::tan(fovyRadians / 2);
    const double n = nearDistance(), fa = farDistance(), a = aspect();
    out = {f / a, 0, 0,  0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), 2 * fa * n / (n - fa),
           0,     0, -1, 0};
    if (inverse) themath::invert4x4(out);
  }
  std::shared_ptr<camera::Camera> clone() const override {
    auto copy = std::make_shared<PerspectiveTestCamera>();
    copy->fovyRadians = fovyRadians;
    copy->copyFrom(*this);
    return copy;
  }
};

class OrthoTestCamera : public camera::OrthoCamera {
 public:
  double halfHeight = 1.0;

  void projectionMatrix(bool inverse, Matrix& out) const override {
    const double t = halfHeight, r = halfHeight * aspect();
    const double n = nearDistance(), f = farDistance();
    out = {1 / r, 0, 0, 0, 0, 1 / t, 0, 0, 0, 0, -2 / (f - n), -(f + n) / (f - n), 0, 0, 0, 1};
    if (inverse) themath::invert4x4(out);
  }
  std::shared_ptr<camera::Camera> clone() const override {
    auto copy = std::make_shared<OrthoTestCamera>();
    copy->halfHeight = halfHeight;
    copy->copyFrom(*this);
    return copy;
  }
};
