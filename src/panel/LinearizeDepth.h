#pragma once

// Linear depth for effects that work on depth: the depth texture of the
// framebuffer current on the surface turned into (eye distance − near) /
// (far − near), 0 at the near plane and 1 at the far plane (and where
// nothing was drawn). A perspective camera's depth goes through
// LinearizeDepthProgram into a target kept per panel; an orthographic
// camera's depth is linear already and is answered as it is.

#include <memory>

#include "core/util/WeakPtrCache.h"
#include "gl/RenderSurface.h"
#include "panel/RenderPanel.h"
#include "render/RenderInfo.h"
#include "themath/IObject.h"

namespace shading {
class LinearizeDepthProgram;
}  // namespace shading

namespace surface {
class GLTextureTarget;
class IFramebufferTarget;
}  // namespace surface

namespace panel {

class LinearizeDepth : public IObject {
 public:
  // The programs, made and built at the first linearisation that needs
  // them; a failed build leaves `usable` false for good.
  struct ProgramInfo {
    std::shared_ptr<shading::LinearizeDepthProgram> multisampled;
    std::shared_ptr<shading::LinearizeDepthProgram> singleSampled;
    bool tried = false;
    bool usable = false;
  };

  // `scale`: the size of the linear target against the depth texture's.
  explicit LinearizeDepth(float scale = 1.0f);
  ~LinearizeDepth() override;

  // The linear depth of the surface's current framebuffer for the info's
  // camera; empty when there is no depth texture, the programs cannot be
  // built, or the pass did not run (then nothing stale is answered).
  virtual std::shared_ptr<surface::IFramebufferTarget> linearize(
      const render::irenderable::RInfo& info);

  const std::shared_ptr<ProgramInfo>& programInfo() const { return programs_; }
  float scale() const { return scale_; }

 private:
  bool ensurePrograms(gl::RenderSurface* surface);
  // The panel's entry for this object's programs (the surface's own one
  // when the panel being drawn is no RenderPanel).
  std::shared_ptr<PanelTarget> entryFor(gl::RenderSurface* surface);

  std::shared_ptr<ProgramInfo> programs_;
  float scale_;
  WeakPtrCache<PanelTarget> ownTargets_{true};
};

// The LinearizeDepth every panel of a surface shares, kept in the surface's
// properties (none until the first panel asks for linear depth).
inline const gl::rendersurface::Properties::Prop<std::shared_ptr<LinearizeDepth>>
    kSharedLinearizeDepth{8356515, nullptr};

// A target for the linear depth of a depth texture: its format, its size
// times scale (at least 1 × 1); a texture, or a renderbuffer when not
// `asTexture`.
std::shared_ptr<surface::IFramebufferTarget> makeLinearDepthTarget(
    const surface::GLTextureTarget& depth, bool asTexture, float scale);

// The pass: draws the linear depth of `depth` through the rectangle (x, y,
// w, h) into `target`, with the program's framebuffer bound; false when
// the program's sample mode is not the depth texture's, or the framebuffer
// or the program cannot be bound.
bool runLinearizeDepth(shading::LinearizeDepthProgram& program, gl::RenderSurface* surface,
                       const camera::Camera& camera,
                       const std::shared_ptr<surface::GLTextureTarget>& depth,
                       const std::array<int, 4>& rect,
                       const std::shared_ptr<surface::IFramebufferTarget>& target);

}  // namespace panel
