/*
 * Turns the depth texture of the current framebuffer into linear depth by drawing it through a
 * shader program into a second depth target. The programs are built on first use, one for
 * multisampled and one for single-sampled depth, and their shared record is also the key under
 * which a panel's cache keeps the target. The two free functions at the end make such a target and
 * run the pass, independently of that cache. A null result means that there is no linear depth for
 * this frame.
 */
#include "panel/LinearizeDepth.h"

#include <cstdio>
#include <exception>

#include "camera/Camera.h"
#include "camera/OrthoCamera.h"
#include "core/text/Log.h"
#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "panel/Overlay2D.h"
#include "shading/ReadBackPrograms.h"
#include "surface/Framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace panel {

namespace {

// Texture format codes of the depth targets.
constexpr std::int32_t kDepth32fStencil8 = 11;

// A framebuffer's texture target as a read-back library samples it.
class TargetTexture final : public shading::IProgramTexture {
 public:
  // Shares ownership, so the depth target outlives the read-back texture that refers to it.
  explicit TargetTexture(std::shared_ptr<surface::GLTextureTarget> target)
      : target_(std::move(target)) {}
  std::uint32_t glTarget() const override { return target_->textureTarget(); }
  std::uint32_t glName(gl::RenderSurface* /*surface*/) override {
    // A target without a GL name gives 0, which OpenGL reserves for no texture object.
    return target_->resource().hasName() ? target_->resource().name() : 0;
  }

 private:
  std::shared_ptr<surface::GLTextureTarget> target_;
};

// Nearest sampling of a single-sampled texture for one pass; the filters
// it had come back at the end.
class NearestScope {
 public:
  // A target of 0 switches the whole scope off. That covers multisampled textures, whose filters
  // OpenGL does not let a program set, and textures that have no name yet.
  explicit NearestScope(const surface::GLTextureTarget& texture)
      : target_(texture.samples() == 0 && texture.resource().hasName() ? texture.textureTarget()
                                                                       : 0),
        name_(texture.resource().hasName() ? texture.resource().name() : 0) {
    if (target_ == 0) return;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_);
    glBindTexture(target_, name_);
    glGetTexParameteriv(target_, GL_TEXTURE_MIN_FILTER, &min_);
    glGetTexParameteriv(target_, GL_TEXTURE_MAG_FILTER, &mag_);
    // Linear filters would blend neighbouring depths, giving values between two surfaces at an
    // edge.
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(target_, GLuint(previous_));
  }
  ~NearestScope() {
    if (target_ == 0) return;
    // The texture is bound again because other code may have changed the binding during the pass,
    // and filter calls act on whatever is bound.
    glBindTexture(target_, name_);
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, min_);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, mag_);
    glBindTexture(target_, GLuint(previous_));
  }
  NearestScope(const NearestScope&) = delete;
  NearestScope& operator=(const NearestScope&) = delete;

 private:
  GLenum target_;
  GLuint name_;
  GLint previous_ = 0;
  GLint min_ = GL_NEAREST;
  GLint mag_ = GL_NEAREST;
};

}  // namespace

LinearizeDepth::LinearizeDepth(float scale)
    : programs_(std::make_shared<ProgramInfo>()), scale_(scale) {}

LinearizeDepth::~LinearizeDepth() = default;

// Building is attempted once per object: success and failure are both remembered, so a failing
// driver is not asked again, and the warning is not logged, every frame.
bool LinearizeDepth::ensurePrograms(gl::RenderSurface* surface) {
  if (programs_->tried && !programs_->usable) return false;
  if (programs_->tried) return true;
  try {
    bool usable = false;
    if (!programs_->multisampled) {
      programs_->multisampled = std::make_shared<shading::LinearizeDepthProgram>(true);
    }
    std::string log;
    programs_->multisampled->build(surface, &log);
    if (!programs_->singleSampled) {
      programs_->singleSampled = std::make_shared<shading::LinearizeDepthProgram>(false);
    }
    programs_->singleSampled->build(surface, &log);
    usable = true;
    // Reached only when both builds returned without throwing; one failure makes both programs
    // unusable.
    programs_->usable = usable;
  } catch (const std::exception& error) {
    logFormat(LogSeverity::warning, "Error binding linearized depth: %s", error.what());
    // The targets kept for the old record expire with it.
    programs_ = std::make_shared<ProgramInfo>();
  }
  // Set after the catch block, so that it marks the fresh record too and a failure is not retried.
  programs_->tried = true;
  return programs_->usable;
}

std::shared_ptr<PanelTarget> LinearizeDepth::entryFor(gl::RenderSurface* surface) {
  auto* panel = dynamic_cast<RenderPanel*>(surface->currentPanel().get());
  // Each RenderPanel keeps its own target in its cache; without one as the current panel, this
  // object's own cache serves.
  WeakPtrCache<PanelTarget>& cache = panel ? panel->targetCache() : ownTargets_;
  return cache.getOrCreate(programs_, false);
}

std::shared_ptr<surface::IFramebufferTarget> LinearizeDepth::linearize(
    const render::irenderable::RInfo& info) {
  gl::RenderSurface* surface = info.surface;
  if (surface == nullptr || !info.camera) return nullptr;
  const auto framebuffer = surface->framebuffer();
  if (!framebuffer) return nullptr;
  const std::shared_ptr<surface::IFramebufferTarget> attachment = framebuffer->depthAttachment();
  const auto depth = std::dynamic_pointer_cast<surface::GLTextureTarget>(attachment);
  if (!depth) return nullptr;
  // An orthographic projection already gives depth that is linear in distance, so the attachment
  // is returned as it is, with no program or target needed.
  if (dynamic_cast<const camera::OrthoCamera*>(info.camera.get()) != nullptr) return attachment;
  // Must precede the cache lookup, since a failed build replaces the record that serves as the
  // key.
  if (!ensurePrograms(surface)) return nullptr;
  const surface::Size2 size = depth->size();
  const std::array<int, 4> rect = {0, 0, size.first, size.second};
  const std::shared_ptr<PanelTarget> entry = entryFor(surface);
  // Made on first use and kept in the cache entry for later frames.
  if (!entry->target) entry->target = makeLinearDepthTarget(*depth, true, scale_);
  // The sampler type in the shader must match the texture, and runLinearizeDepth refuses a
  // mismatched pair.
  shading::LinearizeDepthProgram& program =
      isMultisampleTarget(depth.get()) ? *programs_->multisampled : *programs_->singleSampled;
  // Named so that it lives until the function returns; the nearest filters thus stay in force
  // during the draw.
  const NearestScope nearest(*depth);
  // A pass that did not run leaves the target as an earlier pass (or none)
  // drew it: that is no linear depth of this frame.
  if (!runLinearizeDepth(program, surface, *info.camera, depth, rect, entry->target)) {
    return nullptr;
  }
  return entry->target;
}

std::shared_ptr<surface::IFramebufferTarget> makeLinearDepthTarget(
    const surface::GLTextureTarget& depth, bool asTexture, float scale) {
  const surface::Size2 size = depth.size();
  auto scaled = [scale](std::int32_t n) {
    // The fraction is cut off and the result kept at 1 or more: at scale 0.5, a side of 5 becomes
    // 2 and a side of 1 stays 1.
    const auto s = static_cast<std::int32_t>(static_cast<float>(n) * scale);
    return s > 0 ? s : 1;
  };
  const surface::Size2 targetSize{scaled(size.first), scaled(size.second)};
  if (asTexture) {
    // A texture takes over the format code of the source, while a renderbuffer needs a GL format
    // and gets one of two.
    return std::make_shared<surface::GLTextureTarget>(targetSize, depth.format(), 0, true);
  }
  return std::make_shared<surface::GLRenderbuffer>(
      targetSize, depth.format() == kDepth32fStencil8 ? GL_DEPTH32F_STENCIL8 : GL_DEPTH24_STENCIL8);
}

bool runLinearizeDepth(shading::LinearizeDepthProgram& program, gl::RenderSurface* surface,
                       const camera::Camera& camera,
                       const std::shared_ptr<surface::GLTextureTarget>& depth,
                       const std::array<int, 4>& rect,
                       const std::shared_ptr<surface::IFramebufferTarget>& target) {
  if (program.multisampled() != isMultisampleTarget(depth.get())) return false;
  // Saves the enable flags, the depth state and the client vertex arrays. Declared before the
  // framebuffer scope, it is destroyed after it, so this state comes back last.
  const gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT,
                                     GL_CLIENT_VERTEX_ARRAY_BIT);
  // The output is a depth attachment, set before the scope binds the program's framebuffer.
  program.framebuffer()->setDepthAttachment(target);
  const FramebufferScope scope(surface, program.framebuffer(), std::nullopt);
  if (!scope.bound()) return false;
  shading::ReadBackTexture texture;
  texture.texture = std::make_shared<TargetTexture>(depth);
  texture.width = depth->size().first;
  texture.height = depth->size().second;
  texture.samples = depth->samples();
  texture.framebufferTarget = true;
  // The scopes end after the draw has returned, and its result tells the caller whether the target
  // holds this pass.
  return program.draw(surface, camera, texture, rect);
}

}  // namespace panel
