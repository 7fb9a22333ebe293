/*
 * Implements framebuffer objects with lazy attachment, the default framebuffer, and the texture
 * and renderbuffer targets that can be attached. Setters record a target and either attach it at
 * once, when the framebuffer is the current one of its surface, or mark it dirty for the next
 * bind. onBind then makes the name, attaches every recorded target within GL's limit, asks GL for
 * completeness and applies the default draw buffers. A target allocates its storage on the first
 * attach and afterwards merely connects its existing name.
 */
#include <algorithm>

#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "imaging/TexFormats.h"
#include "surface/ConcreteRenderSurface.h"
#include "surface/Framebuffer.h"
#include "surface/detail/FramebufferEntryPoints.h"

namespace surface {

namespace {

using surface::detail::fboOf;

// Takes any attachment off a point of the framebuffer object bound now.
void detachPoint(const decltype(gl::GLExtensions::ARB_framebuffer_object)& fbo, GLenum point) {
  // Name 0 detaches, whichever kind of image the point held.
  fbo.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, 0);
  fbo.glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
}

bool isDeferredKey(std::int32_t key) {
  return key == framebufferkeys::kOutNormal || key == framebufferkeys::kOutAlbedo ||
         key == framebufferkeys::kOutVelocity || key == framebufferkeys::kDeferredExtra;
}

}  // namespace

// ---- GLFramebuffer ---------------------------------------------------------------

GLFramebuffer::GLFramebuffer(bool /*checkStatus*/) : GLIFramebuffer({0}) {}

// isComplete answers false from here until onBind has attached everything again. The base is told
// last, after both flags are set.
void GLFramebuffer::modified(std::uint32_t flags) {
  attachDirty_ = true;
  complete_ = false;
  Modifiable::modified(flags);
}

// GL answers for the framebuffer bound to GL_FRAMEBUFFER, so this one must be bound when it is
// called.
bool GLFramebuffer::checkComplete(gl::SharedContext* group) const {
  const auto* fbo = fboOf(group);
  return fbo && fbo->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// A null target and a failed attach both end in a detach, so an earlier attachment cannot linger
// on the point and be drawn into.
void GLFramebuffer::attachPoint(gl::SharedContext* group,
                                const std::shared_ptr<IFramebufferTarget>& target, int kind,
                                std::size_t index) {
  if (target && target->attach(group, this, kind, index)) return;
  if (const auto* fbo = fboOf(group)) detachPoint(*fbo, attachmentPoint(kind, index));
}

// Three ways through: no support or no name leaves it incomplete; an existing, unchanged object
// returns early and keeps the earlier answer; otherwise everything is attached afresh.
// GLIFramebuffer::bind checks complete_ afterwards and does the lasting bind.
void GLFramebuffer::onBind(gl::SharedContext* group) {
  const auto* fbo = fboOf(group);
  if (!fbo) {
    complete_ = false;
    return;
  }
  bool created = false;
  if (!resource_.ensureCreated(group, false, &created)) {
    complete_ = false;
    return;
  }
  if (created) {
    GLint count = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &count);
    maxColorAttachments_ = count;
    // A new GL object starts with its own default draw buffers, so the stored list no longer
    // describes it. Emptying the list makes defaultDrawBuffers below see a difference and really
    // call GL.
    setDrawBuffers(nullptr, 0);
  }
  if (!created && !attachDirty_) return;
  fbo->glBindFramebuffer(GL_FRAMEBUFFER, resource_.name());
  attachPoint(group, depth_, IFramebufferTarget::Depth, 0);
  attachPoint(group, stencil_, IFramebufferTarget::Stencil, 0);
  // Entries past GL's limit stay recorded but unattached: 10 entries with a limit of 8 attach
  // indices 0 to 7. The inner max keeps the initial -1 from turning into a huge unsigned number.
  const std::size_t limit =
      std::min(entries_.size(), static_cast<std::size_t>(std::max(maxColorAttachments_, 0)));
  for (std::size_t i = 0; i < limit; ++i) {
    attachPoint(group, entries_[i].target, IFramebufferTarget::Color, i);
  }
  complete_ = checkComplete(group);
  // Needs the object still bound. It also replaces a list a caller had chosen before the
  // attachment change, so such a list has to be set again after the bind.
  defaultDrawBuffers();
  // Leaves the default framebuffer bound, so an incomplete object does not stay current.
  fbo->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  attachDirty_ = false;
}

// The name is not shared between contexts, so it goes back to its owner whatever group is passed.
// The recorded targets stay, ready to be attached to the next object.
void GLFramebuffer::unbind(gl::SharedContext* /*group*/) {
  resource_.releaseFrom(resource_.owner());
  attachDirty_ = true;
  complete_ = false;
}

// 1 until the first creation has asked GL for the real limit.
std::size_t GLFramebuffer::attachmentCount() const {
  return maxColorAttachments_ < 0 ? 1 : static_cast<std::size_t>(maxColorAttachments_);
}

// The first colour target within the limit wins, then depth, then stencil; null when there is
// none. With entries {null, A} and depth D, this gives D before the first creation, when the limit
// is 1, and A afterwards.
std::shared_ptr<IFramebufferTarget> GLFramebuffer::representative() const {
  const std::size_t limit = std::min(entries_.size(), attachmentCount());
  for (std::size_t i = 0; i < limit; ++i) {
    if (entries_[i].target) return entries_[i].target;
  }
  return depth_ ? depth_ : stencil_;
}

std::uint64_t GLFramebuffer::samples(gl::RenderSurface* /*surface*/) const {
  const auto target = representative();
  return target ? target->samples() : 0;
}

Size2 GLFramebuffer::size() const {
  const auto target = representative();
  return target ? target->size() : Size2{0, 0};
}

// The direct path needs this framebuffer to be the one bound, as attachPoint and checkComplete act
// on the GL binding. It leaves the draw-buffer list alone, whereas the deferred path ends in
// defaultDrawBuffers.
void GLFramebuffer::attachmentChanged(const std::shared_ptr<IFramebufferTarget>& target, int kind,
                                      std::size_t index) {
  gl::RenderSurface* surface = boundTo();
  if (surface && surface->framebuffer().get() == this && resource_.hasName()) {
    gl::SharedContext* group = surface->sharedContext();
    attachPoint(group, target, kind, index);
    // Whether the framebuffer is still complete is GL's answer.
    complete_ = checkComplete(group);
    // The base version on purpose: the override would set attachDirty_ and drop the completeness
    // answer just obtained.
    Modifiable::modified(0u);
    return;
  }
  modified(0u);
}

// The same target under a new key still counts as a change. A null target detaches the point but
// keeps its entry.
void GLFramebuffer::setColorAttachment(const std::shared_ptr<IFramebufferTarget>& target,
                                       std::size_t index, std::int32_t key) {
  if (index < entries_.size() && entries_[index].target == target && entries_[index].key == key) {
    return;
  }
  // Skipped indices become entries with a null target and key 0: setting index 3 on an empty list
  // creates 0 to 2 that way.
  if (index >= entries_.size()) entries_.resize(index + 1);
  entries_[index] = {target, key};
  attachmentChanged(target, IFramebufferTarget::Color, index);
}

std::shared_ptr<IFramebufferTarget> GLFramebuffer::colorAttachment(std::size_t index) const {
  return index < entries_.size() ? entries_[index].target : nullptr;
}

std::int32_t GLFramebuffer::attachmentKey(std::size_t index) const {
  return index < entries_.size() ? entries_[index].key : kNoKey;
}

// Looks at keys alone, and the lowest index wins when a key occurs twice.
std::size_t GLFramebuffer::findAttachment(std::int32_t key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) return i;
  }
  return kNone;
}

// Empty entries hold their place as kNone so that shader output i still reaches attachment i:
// targets {A, null, C} give {0, kNone, 2}.
void GLFramebuffer::drawAllBuffers() {
  std::vector<std::size_t> list(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) list[i] = entries_[i].target ? i : kNone;
  setDrawBuffers(list);
}

// Beyond index 0, just the normal and albedo outputs are drawn by default; others wait for an
// explicit list. Entry 0 with velocity at 1 and albedo at 2 gives {0, kNone, 2}.
void GLFramebuffer::defaultDrawBuffers() {
  std::vector<std::size_t> list(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const bool drawn = e.target && (i == 0 || e.key == framebufferkeys::kOutNormal ||
                                    e.key == framebufferkeys::kOutAlbedo);
    list[i] = drawn ? i : kNone;
  }
  setDrawBuffers(list);
}

bool GLFramebuffer::hasDeferredTargets() const {
  const std::size_t limit = std::min(entries_.size(), attachmentCount());
  for (std::size_t i = 0; i < limit; ++i) {
    if (entries_[i].target && isDeferredKey(entries_[i].key)) return true;
  }
  return false;
}

// Null is accepted and takes the depth attachment off.
void GLFramebuffer::setDepthAttachment(const std::shared_ptr<IFramebufferTarget>& target) {
  if (depth_ == target) return;
  depth_ = target;
  attachmentChanged(target, IFramebufferTarget::Depth, 0);
}

void GLFramebuffer::setStencilAttachment(const std::shared_ptr<IFramebufferTarget>& target) {
  if (stencil_ == target) return;
  stencil_ = target;
  attachmentChanged(target, IFramebufferTarget::Stencil, 0);
}

std::uint32_t GLFramebuffer::drawBufferEnum(std::size_t index) const {
  return GL_COLOR_ATTACHMENT0 + static_cast<std::uint32_t>(index);
}

// The minimum is taken per axis, so the result may match no attachment: colour 1024x512 with depth
// 512x1024 gives 512x512. Starting from the largest unsigned value lets the first target found set
// both axes.
std::pair<std::uint32_t, std::uint32_t> GLFramebuffer::size(gl::RenderSurface* /*surface*/,
                                                            int mask, std::size_t index) const {
  std::pair<std::uint32_t, std::uint32_t> result{0xFFFFFFFF, 0xFFFFFFFF};
  auto count = [&](const std::shared_ptr<IFramebufferTarget>& target) {
    if (!target) return;
    const Size2 s = target->size();
    result.first = std::min(result.first, static_cast<std::uint32_t>(s.first));
    result.second = std::min(result.second, static_cast<std::uint32_t>(s.second));
  };
  if (mask & kColorBit) count(colorAttachment(index));
  if (mask & kDepthBit) count(depth_);
  if (mask & kStencilBit) count(stencil_);
  return result;
}

// ---- GLDefFramebuffer ------------------------------------------------------------

GLDefFramebuffer::GLDefFramebuffer(ConcreteRenderSurface* surface)
    : GLIFramebuffer({surface && surface->pixelFormat().buffers == 1 ? 0u : 1u}),
      surface_(surface) {}

std::uint64_t GLDefFramebuffer::samples(gl::RenderSurface* surface) const {
  return surface ? surface->pixelFormat().samples : 0;
}

Size2 GLDefFramebuffer::size() const {
  return surface_ ? surface_->size(1) : Size2{0, 0};
}

void GLDefFramebuffer::drawAllBuffers() {
  setDrawBuffer(7);
}

// Index 4 and anything above 8 yield 0xFFFFFFFF, which bufferOrNone turns into GL_NONE before GL
// sees it.
std::uint32_t GLDefFramebuffer::drawBufferEnum(std::size_t index) const {
  static constexpr std::uint32_t kBuffers[] = {GL_FRONT,       GL_BACK,      GL_LEFT,
                                               GL_RIGHT,       0xFFFFFFFF,   GL_FRONT_LEFT,
                                               GL_FRONT_RIGHT, GL_BACK_LEFT, GL_BACK_RIGHT};
  return index < std::size(kBuffers) ? kBuffers[index] : 0xFFFFFFFF;
}

// The buffers of a surface share one size, so mask and index do not matter. Without a surface the
// answer is (0, 0), not the all-ones pair of a framebuffer object.
std::pair<std::uint32_t, std::uint32_t> GLDefFramebuffer::size(gl::RenderSurface* surface,
                                                               int /*mask*/,
                                                               std::size_t /*index*/) const {
  const Size2 s = surface ? surface->size(1) : Size2{0, 0};
  return {static_cast<std::uint32_t>(s.first), static_cast<std::uint32_t>(s.second)};
}

// ---- Targets -------------------------------------------------------------------------

GLTextureTarget::GLTextureTarget(Size2 size, std::int32_t format, std::uint64_t samples,
                                 bool fixedSampleLocations)
    : GLFramebufferTarget(size),
      format_(format),
      requestedSamples_(samples),
      fixedSampleLocations_(fixedSampleLocations),
      target_(GL_TEXTURE_2D) {}

// Allocation happens once, when the name is created; later calls go straight to the attach at the
// end. Storage errors are not tested here and show up in checkComplete. The framebuffer must
// already be bound.
bool GLTextureTarget::attach(gl::SharedContext* group, GLIFramebuffer* /*framebuffer*/, int kind,
                             std::size_t index) {
  const auto* fbo = fboOf(group);
  if (!fbo) return false;
  bool created = false;
  if (!resource_.ensureCreated(group, false, &created)) return false;
  if (created) {
    const auto extensions = group->glExtensions();
    // Without the extension a multisample request falls back to an ordinary texture: 4 requested
    // samples become samplesInUse_ 0 and target_ GL_TEXTURE_2D, which bind and samples() then
    // follow.
    const bool multisample =
        requestedSamples_ != 0 && extensions->ARB_texture_multisample.available;
    samplesInUse_ = multisample ? requestedSamples_ : 0;
    target_ = multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glBindTexture(target_, resource_.name());
    const GLint internal = imaging::toGLInternalFormat(format_);
    if (multisample) {
      extensions->ARB_texture_multisample.glTexImage2DMultisample(
          target_, static_cast<GLsizei>(samplesInUse_), static_cast<GLenum>(internal), size().first,
          size().second, fixedSampleLocations_ ? GL_TRUE : GL_FALSE);
    } else {
      // No pixels are uploaded, yet GL still checks that format and type suit the internal format;
      // a depth format paired with a colour layout would be refused.
      const auto [pixelFormat, pixelType] = imaging::toGLReadFormat(format_);
      glTexImage2D(target_, 0, internal, size().first, size().second, 0, pixelFormat, pixelType,
                   nullptr);
      // One level: complete without mipmaps.
      glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // Read while the texture is still bound, since the query goes through the binding.
    GLint w = 0;
    GLint h = 0;
    glGetTexLevelParameteriv(target_, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target_, 0, GL_TEXTURE_HEIGHT, &h);
    actualSize_ = {w, h};
    glBindTexture(target_, 0);
  }
  fbo->glFramebufferTexture2D(GL_FRAMEBUFFER, attachmentPoint(kind, index), target_,
                              resource_.name(), 0);
  return true;
}

bool GLTextureTarget::bind(gl::RenderSurface* surface) {
  if (!resource_.hasName()) return true;
  glBindTexture(target_, resource_.name());
  // The stale flag falls only after mipmaps were really made, so without support the next bind
  // tries again. Drawing into the texture does not raise it here; markContentChanged does.
  if (autoMipmap_ && mipmapsStale_) {
    const auto extensions = surface ? surface->glExtensions() : nullptr;
    if (extensions && extensions->ARB_framebuffer_object.available) {
      extensions->ARB_framebuffer_object.glGenerateMipmap(target_);
      mipmapsStale_ = false;
    }
  }
  return true;
}

void GLTextureTarget::unbind() {
  glBindTexture(target_, 0);
}

bool GLRenderbuffer::attach(gl::SharedContext* group, GLIFramebuffer* /*framebuffer*/, int kind,
                            std::size_t index) {
  const auto* fbo = fboOf(group);
  if (!fbo) return false;
  bool created = false;
  if (!resource_.ensureCreated(group, false, &created)) return false;
  if (created) {
    // A generated name becomes a renderbuffer object on its first bind, and the storage calls and
    // size queries work on the bound one.
    fbo->glBindRenderbuffer(GL_RENDERBUFFER, resource_.name());
    if (samples_ != 0) {
      fbo->glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples_),
                                            internalFormat_, size().first, size().second);
    } else {
      fbo->glRenderbufferStorage(GL_RENDERBUFFER, internalFormat_, size().first, size().second);
    }
    // A failed allocation is read and dropped; the size GL reports tells.
    glGetError();
    GLint w = 0;
    GLint h = 0;
    fbo->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    fbo->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    actualSize_ = {w, h};
    fbo->glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  // Runs on every attach, because the storage is shared in the group while each framebuffer object
  // keeps its own attachment points.
  fbo->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachmentPoint(kind, index), GL_RENDERBUFFER,
                                 resource_.name());
  return true;
}

}  // namespace surface
