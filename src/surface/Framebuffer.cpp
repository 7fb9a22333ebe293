/*
 * Carries the behaviour common to both kinds of framebuffer (binding, the draw-buffer list,
 * clears, blits) and makes and deletes the GL names behind framebuffers, renderbuffers and
 * textures. The stored draw-buffer list is the central state: the setters compare against it and,
 * when it changes, push it to GL through applyDrawBuffers, which acts on whatever framebuffer is
 * bound at that moment. So bind has to come before the list changes or a clear runs. Clears and
 * blits select buffers of their own for a while and then put the stored list back.
 */
#include "surface/Framebuffer.h"

#include <algorithm>
#include <cstring>

#include "gl/GLExtensions.h"
#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "surface/ConcreteRenderSurface.h"
#include "surface/detail/FramebufferEntryPoints.h"

namespace surface {

namespace {

using surface::detail::fboOf;

// 0xFFFFFFFF is what drawBufferEnum of the default framebuffer gives for an index without a
// buffer; GL would reject it as an enum, so it becomes GL_NONE.
GLenum bufferOrNone(std::uint32_t value) {
  return value == 0xFFFFFFFF ? GL_NONE : static_cast<GLenum>(value);
}

}  // namespace

// The index counts for colour alone: (Color, 2) gives GL_COLOR_ATTACHMENT0 + 2, while (Depth, 2)
// is still the one depth point.
std::uint32_t attachmentPoint(int kind, std::size_t index) {
  switch (kind) {
    case IFramebufferTarget::Color:
      return GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index);
    case IFramebufferTarget::Depth:
      return GL_DEPTH_ATTACHMENT;
    case IFramebufferTarget::Stencil:
      return GL_STENCIL_ATTACHMENT;
    default:
      return GL_COLOR_ATTACHMENT0;
  }
}

// ---- GLIFramebuffer ---------------------------------------------------------

bool GLIFramebuffer::bind(gl::RenderSurface* surface) {
  // Stored ahead of the base bind because GLFramebuffer::onBind applies a draw-buffer list, and
  // applyDrawBuffers reaches the extension table through bound_.
  bound_ = surface;
  const auto* fbo = fboOf(surface);
  gl::IBindable::bind(surface);
  // An incomplete framebuffer is not bound, as drawing into it would raise GL errors; bound_ keeps
  // the surface all the same.
  if (!isComplete()) return false;
  if (fbo) fbo->glBindFramebuffer(GL_FRAMEBUFFER, name());
  return true;
}

// Null both for an unknown key and for a key whose entry holds no target.
std::shared_ptr<IFramebufferTarget> GLIFramebuffer::attachmentByKey(std::int32_t key) const {
  const std::size_t index = findAttachment(key);
  return index == kNone ? nullptr : colorAttachment(index);
}

void GLIFramebuffer::setDrawBuffer(std::size_t index) {
  setDrawBuffers(&index, 1);
}

void GLIFramebuffer::setDrawBufferByKey(std::int32_t key) {
  const std::size_t index = findAttachment(key);
  if (index != kNone) setDrawBuffer(index);
}

void GLIFramebuffer::setDrawBuffers(const std::vector<std::size_t>& indices) {
  setDrawBuffers(indices.data(), indices.size());
}

void GLIFramebuffer::setDrawBuffers(const std::size_t* indices, std::size_t count) {
  // The count test comes first so that memcmp is not handed the null pointer of an empty list.
  if (count == drawBuffers_.size() &&
      (count == 0 || std::memcmp(indices, drawBuffers_.data(), count * sizeof *indices) == 0)) {
    return;
  }
  drawBuffers_.assign(indices, indices + count);
  applyDrawBuffers();
}

void GLIFramebuffer::setDrawBuffersByKeys(const std::vector<std::uint32_t>& keys) {
  setDrawBuffersByKeys(keys.data(), keys.size());
}

// An unknown key turns into kNone instead of being dropped, so each shader output keeps its
// position: with entries keyed 5 and 7, the keys {7, 9, 5} give {1, kNone, 0}.
void GLIFramebuffer::setDrawBuffersByKeys(const std::uint32_t* keys, std::size_t count) {
  std::vector<std::size_t> indices(count);
  for (std::size_t i = 0; i < count; ++i) {
    indices[i] = findAttachment(static_cast<std::int32_t>(keys[i]));
  }
  setDrawBuffers(indices);
}

// A single buffer goes through core glDrawBuffer and needs no extension. Longer lists need the
// bound surface's ARB_draw_buffers; without it, or with an empty list, GL's state stays as it was.
void GLIFramebuffer::applyDrawBuffers() {
  if (drawBuffers_.size() == 1) {
    // kNone has to be caught before drawBufferEnum: a framebuffer object adds the index to
    // GL_COLOR_ATTACHMENT0, so kNone would wrap to the enum just below it, which bufferOrNone does
    // not recognise.
    glDrawBuffer(drawBuffers_[0] == kNone ? GL_NONE
                                          : bufferOrNone(drawBufferEnum(drawBuffers_[0])));
    return;
  }
  if (drawBuffers_.size() < 2 || !bound_) return;
  const auto extensions = bound_->glExtensions();
  if (!extensions || !extensions->ARB_draw_buffers.available) return;
  std::vector<GLenum> enums(drawBuffers_.size());
  std::transform(drawBuffers_.begin(), drawBuffers_.end(), enums.begin(), [&](std::size_t i) {
    return i == kNone ? GL_NONE : bufferOrNone(drawBufferEnum(i));
  });
  extensions->ARB_draw_buffers.glDrawBuffersARB(static_cast<GLsizei>(enums.size()), enums.data());
}

void GLIFramebuffer::clearColor(std::size_t index, const Rgba& color) {
  clearColors(&index, &color, 1);
}

// glClear writes one colour into every enabled draw buffer, so each buffer is selected alone and
// cleared with its own colour. The closing applyDrawBuffers brings the stored list back, since
// these glDrawBuffer calls bypass it.
void GLIFramebuffer::clearColors(const std::size_t* indices, const Rgba* colors,
                                 std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    glDrawBuffer(bufferOrNone(drawBufferEnum(indices[i])));
    glClearColor(colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  applyDrawBuffers();
}

bool GLIFramebuffer::clearColorByKey(std::int32_t key, const Rgba& color) {
  return clearColorsByKeys(&key, &color, 1);
}

// Unknown keys are dropped together with their colours, which keeps the two arrays aligned. Keys
// {7, 9} with only 7 present clear one attachment and return false.
bool GLIFramebuffer::clearColorsByKeys(const std::int32_t* keys, const Rgba* colors,
                                       std::size_t count) {
  std::vector<std::size_t> indices;
  std::vector<Rgba> found;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = findAttachment(keys[i]);
    if (index == kNone) continue;
    indices.push_back(index);
    found.push_back(colors[i]);
  }
  clearColors(indices.data(), found.data(), indices.size());
  return indices.size() == count;
}

// GL honours the depth mask and scissor box here, so depth writes must be on for the clear to take
// effect.
void GLIFramebuffer::clearDepth(float depth) {
  glClearDepth(depth);
  glClear(GL_DEPTH_BUFFER_BIT);
}

void GLIFramebuffer::clearStencil(int stencil) {
  glClearStencil(stencil);
  glClear(GL_STENCIL_BUFFER_BIT);
}

void GLIFramebuffer::clearDepthStencil(float depth, int stencil) {
  glClearStencil(stencil);
  glClearDepth(depth);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLIFramebuffer::unbindFrom(gl::RenderSurface* surface) {
  const auto* fbo = fboOf(surface);
  if (!fbo) return;
  fbo->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  bound_ = nullptr;
}

// Runs in three steps: resolve the symbolic rectangles, blit with separate read and draw bindings,
// then restore the target's list and the surface's framebuffer. Nothing is bound or changed when
// it returns false.
bool GLIFramebuffer::blitTo(gl::RenderSurface* surface, IFramebuffer* destination, int mask,
                            std::size_t readIndex, std::size_t drawIndex, int filter,
                            const IntRect& source, const IntRect& dest) {
  auto* target = dynamic_cast<GLIFramebuffer*>(destination);
  const auto* fbo = fboOf(surface);
  if (!target || !fbo) return false;
  auto resolve = [&](const IntRect& r, const GLIFramebuffer& owner, std::size_t index) {
    if (r == kScissorRect) return surface->viewport(2);
    if (r == kWholeRect) {
      // The size depends on mask and index, so a whole-rectangle blit covers the smallest masked
      // attachment of its own side.
      const auto [w, h] = owner.size(surface, mask, index);
      return IntRect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    }
    return r;
  };
  const IntRect s = resolve(source, *this, readIndex);
  const IntRect d = resolve(dest, *target, drawIndex);
  {
    gl::GLAttribScope attributes(GL_COLOR_BUFFER_BIT, 0);
    fbo->glBindFramebuffer(GL_READ_FRAMEBUFFER, name());
    fbo->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->name());
    // A copy, because drawBuffers() returns a reference to the list that setDrawBuffer is about to
    // overwrite.
    const std::vector<std::size_t> saved = target->drawBuffers();
    GLbitfield glMask = 0;
    if (mask & kColorBit) glMask |= GL_COLOR_BUFFER_BIT;
    if (mask & kDepthBit) glMask |= GL_DEPTH_BUFFER_BIT;
    if (mask & kStencilBit) glMask |= GL_STENCIL_BUFFER_BIT;
    if (mask & kColorBit) {
      target->setDrawBuffer(drawIndex);
      glReadBuffer(bufferOrNone(drawBufferEnum(readIndex)));
    }
    // GL takes two corners, not a corner and a size: {10, 20, 100, 50} is passed as 10, 20, 110,
    // 70.
    fbo->glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width,
                           d.y + d.height, glMask, filter == 1 ? GL_LINEAR : GL_NEAREST);
    // Must run while the target is still the draw framebuffer, as draw buffers are state of the
    // framebuffer object bound for drawing.
    target->setDrawBuffers(saved);
  }
  // Binding to GL_FRAMEBUFFER replaces the read and the draw binding together, undoing both binds
  // above.
  if (const auto current = surface->framebuffer()) current->bind(surface);
  return true;
}

// ---- Name resources -------------------------------------------------------------

namespace {

// The deletes of the names, also run for a release that waited for the
// group's thread (when the resource is gone).
bool deleteFramebufferName(gl::SharedContext* group, std::uint32_t name) {
  const auto* fbo = fboOf(group);
  if (!fbo) return false;
  fbo->glDeleteFramebuffers(1, &name);
  return true;
}

bool deleteRenderbufferName(gl::SharedContext* group, std::uint32_t name) {
  const auto* fbo = fboOf(group);
  if (!fbo) return false;
  fbo->glDeleteRenderbuffers(1, &name);
  return true;
}

bool deleteTextureName(gl::SharedContext* /*group*/, std::uint32_t name) {
  glDeleteTextures(1, &name);
  return true;
}

}  // namespace

bool GLFramebufferRes::genName(gl::SharedContext* group, std::uint32_t* name) {
  const auto* fbo = fboOf(group);
  if (!fbo) return false;
  GLuint made = 0;
  fbo->glGenFramebuffers(1, &made);
  *name = made;
  return true;
}

bool GLFramebufferRes::deleteName(gl::SharedContext* group, std::uint32_t name) {
  return deleteFramebufferName(group, name);
}

// A plain function, not a member, so that a delayed delete needs just the group and the name.
gl::GLNameDeleter GLFramebufferRes::laterDeleter() const {
  return &deleteFramebufferName;
}

bool GLRenderbufferRes::genName(gl::SharedContext* group, std::uint32_t* name) {
  const auto* fbo = fboOf(group);
  if (!fbo) return false;
  GLuint made = 0;
  fbo->glGenRenderbuffers(1, &made);
  *name = made;
  return true;
}

bool GLRenderbufferRes::deleteName(gl::SharedContext* group, std::uint32_t name) {
  return deleteRenderbufferName(group, name);
}

gl::GLNameDeleter GLRenderbufferRes::laterDeleter() const {
  return &deleteRenderbufferName;
}

bool GLTextureRes::genName(gl::SharedContext* /*group*/, std::uint32_t* name) {
  GLuint made = 0;
  glGenTextures(1, &made);
  *name = made;
  // glGenTextures is core GL, so there are no entry points to check; 0 is not a usable texture
  // name and marks the failure.
  return made != 0;
}

bool GLTextureRes::deleteName(gl::SharedContext* group, std::uint32_t name) {
  return deleteTextureName(group, name);
}

gl::GLNameDeleter GLTextureRes::laterDeleter() const {
  return &deleteTextureName;
}

}  // namespace surface
