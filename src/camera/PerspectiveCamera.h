#pragma once

// A camera that projects from the eye with a view angle, zoomed and panned.
// The far plane may be infinite.

#include "camera/Camera.h"

namespace camera {

class PerspectiveCamera : public Camera {
 public:
  // left, right, bottom, top on the near plane, near, far (eye space).
  using Frustum = std::array<double, 6>;

  PerspectiveCamera() = default;

  // The view angle in radians, vertical or horizontal; announces one change.
  void setFieldOfView(double angle, bool isVertical);
  double fieldOfView() const { return fieldOfView_; }
  // The angle in use (the one the Java getter reads).
  double viewAngle() const { return viewAngle_; }
  bool isVertical() const { return isVertical_; }
  const Frustum& frustumParameters() const { return params_; }

  void update() const override;
  void projectionMatrix(bool inverse, Matrix& out) const override;
  std::shared_ptr<Camera> clone() const override;
  bool copyFrom(const Camera& other) override;

  void fitClipRange(const Box& box, double margin) override;
  double horizontalScale(const Vec4& point) const override;
  double verticalScale(const Vec4& point) const override;
  Vec3 rayDirection(CameraSpace space, const Vec3& point) const override;
  double depthOf(CameraSpace space, const Vec3& point) const override;
  Vec3 pointAtDepth(const Vec3& depthPoint, const Vec3& rayPoint) const override;
  double windowDepth(double eyeDistance) const override;
  // The bounding sphere in the narrower of the two view angles, so the box
  // shows whole in a tall viewport as in a wide one; size and sphere are
  // not used.
  void fitToBox(const Vec3& direction, const Vec3& up, const Box& box, FitSize size,
                bool sphere) override;
  // An empty box becomes the cube -margin to margin, a point is widened by
  // margin, and otherwise every axis thinner than 0.001 by 0.001.
  Box padBox(const Box& box, double margin) const override;
  double minZoom() const override { return 0.25; }

 protected:
  // Stores the angle without announcing.
  void assignFieldOfView(double angle, bool isVertical);

 private:
  double fieldOfView_ = 0.7853981633974483;
  double viewAngle_ = 0.7853981633974483;
  bool isVertical_ = true;
  mutable Frustum params_{};
};

// The GL frustum projection of the parameters (far may be infinite), or its
// inverse.
void frustumProjection(const PerspectiveCamera::Frustum& f, bool inverse, Camera::Matrix& out);

}  // namespace camera
