#pragma once

// Components of the panel tests: one with given sizes that draws nothing,
// and one that fills its viewport with a colour.

#include <GL/gl.h>

#include <array>
#include <functional>
#include <utility>

#include "gl/FramebufferRequest.h"
#include "panel/RenderComponent.h"

namespace paneltest {

class SizedComponent : public panel::ARenderComponent {
 public:
  explicit SizedComponent(SizePair preferred = {-1, -1}, SizePair minimum = {INT_MIN, INT_MIN},
                          SizePair maximum = {INT_MAX, INT_MAX})
      : preferred_(preferred), min_(minimum), max_(maximum) {}

  SizePair preferredSize() const override { return preferred_; }
  SizePair minSize() const override { return min_; }
  SizePair maxSize() const override { return max_; }

 private:
  SizePair preferred_;
  SizePair min_;
  SizePair max_;
};

// Clears the scissor box its panel set (its own bounds) to a colour.
class FillComponent : public panel::ARenderComponent {
 public:
  using Rgba = std::array<float, 4>;

  explicit FillComponent(Rgba color, SizePair preferred = {-1, -1})
      : color_(color), preferred_(preferred) {}

  SizePair preferredSize() const override { return preferred_; }

  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    ++draws;
    glClearColor(color_[0], color_[1], color_[2], color_[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  void requestFramebuffer(gl::FramebufferRequest& request) override {
    if (onRequest) onRequest(request);
  }

  int draws = 0;
  std::function<void(gl::FramebufferRequest&)> onRequest;

 private:
  Rgba color_;
  SizePair preferred_;
};

// Runs a test's function when drawn, inside the surface's frame.
class CallbackComponent : public panel::ARenderComponent {
 public:
  explicit CallbackComponent(std::function<void(gl::RenderSurface*)> call)
      : call_(std::move(call)) {}

  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    call_(surface);
    return true;
  }

 private:
  std::function<void(gl::RenderSurface*)> call_;
};

}  // namespace paneltest
