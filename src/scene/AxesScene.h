#pragma once

// The inset axes triad: a shaded square background with a border, the
// three unit axes with arrowheads and the rest of the unit cube's edges
// drawn through an axes camera that looks along the main camera's view
// direction, and the labels X, Y and Z beyond the axes' tips. Changes of the
// axes camera and of the label renderer reach the component's listeners.

#include "core/notify/HearsChanges.h"
#include "panel/RenderComponent.h"
#include "scene/Backgrounds.h"

#include <memory>
#include <string_view>

namespace camera {
class AxesCamera;
class Camera;
}  // namespace camera

namespace primitives {
class TextRenderer;
}  // namespace primitives

namespace render {
class CameraContext;
}  // namespace render

namespace scene {

class AxesScene : public panel::ARenderComponent {
 public:
  // The axes camera follows the main camera (may be null). Labels are drawn
  // in black, 10 pixels high, once a font name is set.
  explicit AxesScene(std::shared_ptr<camera::Camera> mainCamera);
  ~AxesScene() override;
  AxesScene(const AxesScene&) = delete;
  AxesScene& operator=(const AxesScene&) = delete;

  // Draws the inset in the viewport the panel set. True.
  bool bind(gl::RenderSurface* surface) override;
  // The axes camera gets the rectangle as its viewport first.
  void setBounds(gl::RenderSurface* surface, const IntRect& bounds) override;

  // The axes turn with this camera from now on, unless the axes camera
  // refuses to follow it (AxesCamera::follow).
  HearingCheck setCamera(std::shared_ptr<camera::Camera> mainCamera);
  // The labels' font, as a fontconfig name or an installed font file.
  void setFontName(std::string_view utf8);
  // These store and notify (code 0).
  void setLabelColor(const Rgba& color);
  void setBackgroundColor(const Rgba& color);
  void setAxisColor(const Rgba& color);
  void setBoxColor(const Rgba& color);

  const Rgba& labelColor() const;
  const Rgba& backgroundColor() const { return background_; }
  const Rgba& axisColor() const { return axis_; }
  const Rgba& boxColor() const { return box_; }
  const std::shared_ptr<camera::AxesCamera>& axesCamera() const { return axesCamera_; }
  primitives::TextRenderer& labelRenderer() const { return *labels_; }

 private:
  void drawBackground(gl::RenderSurface* surface) const;
  void drawAxes() const;

  std::shared_ptr<camera::AxesCamera> axesCamera_;
  std::shared_ptr<render::CameraContext> cameraContext_;
  std::shared_ptr<primitives::TextRenderer> labels_;
  Rgba background_{1.0f, 1.0f, 1.0f, 0.9f};
  Rgba axis_{0.0f, 0.0f, 1.0f, 1.0f};
  Rgba box_{0.75f, 0.75f, 0.75f, 1.0f};
};

}  // namespace scene
