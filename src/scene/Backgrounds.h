#pragma once

// Render components drawn under a scene renderer in the same rectangle:
// ClearableBackground clears the colour, depth and stencil buffers (a
// translucent colour is blended over what is there instead of cleared), and
// GradientBG paints a two-colour gradient.

#include "panel/RenderComponent.h"

#include <array>

namespace scene {

using Rgba = std::array<float, 4>;

class ClearableBackground : public panel::ARenderComponent {
 public:
  // Clears depth and stencil, and the colour when it is opaque; blends a
  // colour of alpha between 0 and 1 over the viewport; a colour of alpha 0
  // or below is neither cleared nor blended. Always true.
  bool bind(gl::RenderSurface* surface) override;

  // Each write notifies (code 0).
  void setClearColor(bool on);
  void setClearDepth(bool on);
  void setClearStencil(bool on);
  void setColor(const Rgba& color);
  void setDepth(double depth);
  void setStencil(int stencil);

  bool clearsColor() const { return clearColor_; }
  bool clearsDepth() const { return clearDepth_; }
  bool clearsStencil() const { return clearStencil_; }
  const Rgba& color() const { return color_; }
  double depth() const { return depth_; }
  int stencil() const { return stencil_; }

 private:
  bool clearStencil_ = true;
  bool clearColor_ = true;
  bool clearDepth_ = true;
  Rgba color_{0, 0, 0, 0};
  double depth_ = 1.0;
  int stencil_ = 0;
};

class GradientBG : public panel::ARenderComponent {
 public:
  enum Direction : int { kHorizontal = 0, kVertical = 1 };
  // Linear: first colour at the start edge, second at the end; mirrored:
  // the first at both edges, the second along the middle line.
  enum Style : int { kLinear = 0, kMirrored = 1 };

  GradientBG(const Rgba& first, const Rgba& second, int direction, int style)
      : first_(first), second_(second), direction_(direction), style_(style) {}

  // Equal colours clear the colour buffer; otherwise the gradient is drawn
  // over the viewport without depth test or writes, blended when either
  // colour is translucent. Horizontal runs from left to right, vertical
  // from bottom to top; another direction or style draws nothing. True.
  bool bind(gl::RenderSurface* surface) override;

  // Each stores and notifies (code 0).
  void setColors(const Rgba& first, const Rgba& second);
  void setDirection(int direction);
  void setMode(int style);

  const Rgba& firstColor() const { return first_; }
  const Rgba& secondColor() const { return second_; }
  int direction() const { return direction_; }
  int mode() const { return style_; }

 private:
  Rgba first_;
  Rgba second_;
  int direction_;
  int style_;
};

}  // namespace scene
