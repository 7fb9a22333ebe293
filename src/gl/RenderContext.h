#pragma once

namespace gl {

// Base of the window-system context records a surface draws with. The GLX
// record of the platform layer derives from it; code that needs the
// window-system side asks for that type and treats any other as absent.
class RenderContext {
 public:
  virtual ~RenderContext() = default;

 protected:
  RenderContext() = default;
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;
};

}  // namespace gl
