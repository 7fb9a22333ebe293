#pragma once

// The render thread's pbuffer for the two-thread scene test, behind a
// header of its own: the GL test surface's headers and the primitives'
// headers each name a RenderContext, so no file includes both.

#include <cstdint>
#include <memory>

namespace gl {
class SharedContext;
}

class SceneSurface {
 public:
  // A double-buffered pbuffer of size x size on the test's display.
  static std::unique_ptr<SceneSurface> make(int size);
  virtual ~SceneSurface() = default;
  virtual gl::SharedContext* group() const = 0;
};

// RGBA of a pixel of the current read buffer as 0xRRGGBBAA.
std::uint32_t scenePixel(int x, int y);
// Leaves the thread without a current context.
void releaseCurrentContext();
