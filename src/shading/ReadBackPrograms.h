#pragma once

// Programs that read values back from render targets: GetValueProgram gives
// a shader uniform access to one value kept in a single-sampled texture, a
// multisampled texture or a constant; GetDepthProgram is its depth form;
// LinearizeDepthProgram turns a perspective depth buffer into linear depth
// (0 at the near plane, 1 at the far plane). Also the two operations of
// such full-screen passes: the full-screen quad and the texture-coordinate
// rectangle of a render target.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shading/GLSLProgram.h"

namespace camera {
class Camera;
}  // namespace camera

namespace surface {
class GLFramebuffer;
}  // namespace surface

namespace shading {

// A texture a read-back library samples, with what the library needs to
// know of it: its size, its samples and whether it is a render target (a
// framebuffer attachment), whose coordinates are normalized.
struct ReadBackTexture {
  std::shared_ptr<IProgramTexture> texture;
  int width = 0;
  int height = 0;
  std::uint64_t samples = 0;
  bool framebufferTarget = false;
};

// The texture coordinates of a pixel rectangle (x, y, w, h) of the texture:
// divided by the size for a single-sampled render target, else the
// rectangle itself (a multisampled texture is read by pixel).
std::array<float, 4> texCoordRect(const ReadBackTexture& texture, const std::array<int, 4>& rect);

// Draws (−1, −1) to (1, 1) at z = 0 as one quad from a client array at the
// generic attribute location.
void drawFullScreenQuad(gl::RenderSurface* surface, int location);

class GetValueProgram : public GLSLLibrary {
 public:
  // The name, the type and the component selector go into GLSL
  // identifiers and expressions: each must be a plain identifier (letters,
  // digits, '_'), else std::invalid_argument. A constant is a GLSL
  // expression on one line of letters, digits, blanks and ".,+-*/()_".
  GetValueProgram(GLSLProgram& program, const std::string& valueType, const std::string& name,
                  const std::string& component, int resolveMethod, bool multisampled,
                  bool suppressClamp, const std::optional<std::string>& constant);

  void declareNames(NameTable& names) override;
  // The texture to read and the viewport rectangle (x, y, w, h) it is read
  // through; nothing for a constant.
  void setBuffer(const ReadBackTexture& texture, const std::array<int, 4>& viewport);

  bool isConstant() const { return constant_; }
  bool multisampled() const { return multisampled_; }
  const std::string& name() const { return name_; }

 private:
  bool constant_;
  bool multisampled_;
  std::string name_;
};

class GetDepthProgram final : public GetValueProgram {
 public:
  GetDepthProgram(GLSLProgram& program, bool multisampled, bool suppressClamp, int resolveMethod)
      : GetValueProgram(program, "float", "Depth", "r", resolveMethod, multisampled, suppressClamp,
                        std::nullopt) {}
};

class LinearizeDepthProgram final : public GLSLProgram {
 public:
  // For multisampled depth textures or single-sampled ones; the depth is
  // read by the depth library, which resolves samples by their maximum.
  explicit LinearizeDepthProgram(bool multisampled);
  ~LinearizeDepthProgram() override;

  void declareNames(NameTable& names) override;
  bool multisampled() const { return multisampled_; }
  const std::shared_ptr<GetDepthProgram>& depth() const { return depth_; }
  // The framebuffer the pass draws into.
  const std::shared_ptr<surface::GLFramebuffer>& framebuffer() const { return framebuffer_; }

  // With the pass's target bound: depth test on and always passing, the
  // program bound, the depth texture read through the rectangle, the
  // camera's near and far planes and its NDC-to-eye matrix set, a
  // full-screen quad drawn, the program unbound. False when the program
  // cannot be bound or the depth texture's sample mode is not the
  // program's. The caller keeps the enable and depth state.
  bool draw(gl::RenderSurface* surface, const camera::Camera& camera,
            const ReadBackTexture& depthTexture, const std::array<int, 4>& rect);

 private:
  bool multisampled_;
  std::shared_ptr<GetDepthProgram> depth_;
  std::shared_ptr<surface::GLFramebuffer> framebuffer_;
};

}  // namespace shading
