#pragma once

// A camera that projects parallel to the view direction, showing a view
// height (or width) in world units, zoomed and panned. In pixel mode one
// world unit is one surface pixel, for overlays drawn in pixels.

#include "camera/Camera.h"

namespace gl {
class RenderSurface;
}  // namespace gl

namespace camera {

class OrthoCamera : public Camera {
 public:
  // left, right, bottom, top, near, far in eye space.
  using ViewBox = std::array<double, 6>;

  OrthoCamera() = default;

  // The view's height (isHeight) or width in world units; announces one
  // change.
  void setViewHeight(double value, bool isHeight);
  double viewHeight() const { return viewHeight_; }
  bool isHeight() const { return isHeight_; }
  // The box of the last update.
  const ViewBox& viewBox() const { return box_; }

  // One world unit per pixel over the viewport, x and y in surface pixels,
  // the visible z from (near - far) / 2 to (far - near) / 2; zoom 1, pan 0.
  // One notice. A viewport without area is refused: false, nothing changes.
  bool setPixelMode(const IntRect& viewport, double nearDistance, double farDistance);
  bool setPixelModeForSurface(const gl::RenderSurface& surface, double nearDistance,
                              double farDistance);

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
  // Tight fit of the box's extents across the view (the bounding sphere
  // with sphere set), with a margin of a tenth; the eye 0.55 diagonals
  // before the centre.
  void fitToBox(const Vec3& direction, const Vec3& up, const Box& box, FitSize size,
                bool sphere) override;
  // A world-space point behind the view box, well outside it, for code that
  // needs an eye (an orthographic view has none).
  Vec3 eyePosition() const override;

 private:
  double viewHeight_ = 2;
  bool isHeight_ = true;
  mutable ViewBox box_{};
};

// The GL orthographic projection of the box, or its inverse.
void orthoProjection(const OrthoCamera::ViewBox& box, bool inverse, Camera::Matrix& out);

}  // namespace camera
