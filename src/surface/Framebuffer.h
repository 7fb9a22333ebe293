#pragma once

// Framebuffers: the default framebuffer of a window or pbuffer
// (GLDefFramebuffer) and GL framebuffer objects (GLFramebuffer) made of
// attachments, textures (GLTextureTarget) or renderbuffers
// (GLRenderbuffer). Colour attachments are addressed by index or by a
// 32-bit key, so that programs writing several outputs find their targets.
// A framebuffer object is made, attached and checked lazily when it is
// first bound in a context group, and again after its attachments change;
// whether it is complete is always GL's answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/notify/Modifiable.h"
#include "gl/IBindable.h"
#include "gl/Resource.h"
#include "themath/IntRect.h"

namespace gl {
class RenderSurface;
class SharedContext;
}  // namespace gl

namespace surface {

class ConcreteRenderSurface;
class GLIFramebuffer;

using Size2 = std::pair<std::int32_t, std::int32_t>;
using Rgba = std::array<float, 4>;

// Keys of the deferred-shading outputs.
namespace framebufferkeys {
inline constexpr std::int32_t kOutNormal = 587658;
inline constexpr std::int32_t kOutAlbedo = 37026723;
inline constexpr std::int32_t kOutVelocity = 8358459;
inline constexpr std::int32_t kDeferredExtra = 53410356;
}  // namespace framebufferkeys

// Anything drawn into.
class IFramebuffer {
 public:
  virtual ~IFramebuffer() = default;
};

// An attachment of a framebuffer object.
class IFramebufferTarget {
 public:
  enum Kind : int { Color = 0, Depth = 1, Stencil = 2 };

  virtual ~IFramebufferTarget() = default;
  // Attaches the target (making its storage on first use in the group) to
  // the framebuffer object bound now; false when it cannot.
  virtual bool attach(gl::SharedContext* group, GLIFramebuffer* framebuffer, int kind,
                      std::size_t index) = 0;
  virtual Size2 size() const = 0;
  virtual std::uint64_t samples() const = 0;
};

// The GL attachment point of (kind, index).
std::uint32_t attachmentPoint(int kind, std::size_t index);

class GLIFramebuffer : public IFramebuffer, public gl::IBindable {
 public:
  // "No buffer" in a draw-buffer list, "none" for an index or key.
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static constexpr std::int32_t kNoKey = -1;
  // Mask bits of size and blitTo.
  static constexpr int kColorBit = 1;
  static constexpr int kDepthBit = 2;
  static constexpr int kStencilBit = 4;
  // Rectangles that blitTo resolves: the surface's scissor box, the whole
  // framebuffer.
  static constexpr IntRect kScissorRect{
      std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
      std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
  static constexpr IntRect kWholeRect{
      std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};

  explicit GLIFramebuffer(std::vector<std::size_t> drawBuffers)
      : drawBuffers_(std::move(drawBuffers)) {}
  ~GLIFramebuffer() override = default;

  // Remembers the surface, makes sure the framebuffer exists and is
  // attached in its group and binds it; false when it cannot be bound
  // (incomplete, or a framebuffer object without framebuffer-object support).
  bool bind(gl::RenderSurface* surface) override;

  virtual std::size_t attachmentCount() const = 0;
  virtual std::uint64_t samples(gl::RenderSurface* surface) const = 0;
  virtual Size2 size() const = 0;
  virtual void setColorAttachment(const std::shared_ptr<IFramebufferTarget>& target,
                                  std::size_t index, std::int32_t key) = 0;
  virtual std::shared_ptr<IFramebufferTarget> colorAttachment(std::size_t index) const = 0;
  virtual std::int32_t attachmentKey(std::size_t index) const = 0;
  virtual std::size_t findAttachment(std::int32_t key) const = 0;
  std::shared_ptr<IFramebufferTarget> attachmentByKey(std::int32_t key) const;

  void setDrawBuffer(std::size_t index);
  void setDrawBufferByKey(std::int32_t key);
  // Stores the list and applies it to the framebuffer bound now; nothing
  // when it equals the stored list.
  void setDrawBuffers(const std::vector<std::size_t>& indices);
  void setDrawBuffers(const std::size_t* indices, std::size_t count);
  void setDrawBuffersByKeys(const std::vector<std::uint32_t>& keys);
  void setDrawBuffersByKeys(const std::uint32_t* keys, std::size_t count);
  virtual void drawAllBuffers() = 0;
  const std::vector<std::size_t>& drawBuffers() const { return drawBuffers_; }
  virtual void defaultDrawBuffers() = 0;

  // Clears of the framebuffer bound now.
  void clearColor(std::size_t index, const Rgba& color);
  void clearColors(const std::size_t* indices, const Rgba* colors, std::size_t count);
  bool clearColorByKey(std::int32_t key, const Rgba& color);
  // Clears the attachments of the keys found and answers whether every key
  // was found.
  bool clearColorsByKeys(const std::int32_t* keys, const Rgba* colors, std::size_t count);
  void clearDepth(float depth);
  void clearStencil(int stencil);
  void clearDepthStencil(float depth, int stencil);

  virtual bool hasDeferredTargets() const { return false; }
  virtual void setDepthAttachment(const std::shared_ptr<IFramebufferTarget>& /*target*/) {}
  virtual std::shared_ptr<IFramebufferTarget> depthAttachment() const { return nullptr; }
  virtual void setStencilAttachment(const std::shared_ptr<IFramebufferTarget>& /*target*/) {}
  virtual std::shared_ptr<IFramebufferTarget> stencilAttachment() const { return nullptr; }
  // Binds the default framebuffer on the surface and forgets the bound
  // surface; nothing without framebuffer-object support.
  void unbindFrom(gl::RenderSurface* surface);
  virtual bool isComplete() const = 0;
  // Copies the masked planes into the destination (another framebuffer of
  // this system; false otherwise) and binds the surface's framebuffer again.
  bool blitTo(gl::RenderSurface* surface, IFramebuffer* destination, int mask,
              std::size_t readIndex, std::size_t drawIndex, int filter, const IntRect& source,
              const IntRect& dest);
  virtual std::uint32_t name() const = 0;
  virtual std::uint32_t drawBufferEnum(std::size_t index) const = 0;
  // The smallest size among the masked attachments; (−1, −1) as unsigned
  // when none is present.
  virtual std::pair<std::uint32_t, std::uint32_t> size(gl::RenderSurface* surface, int mask,
                                                       std::size_t index) const = 0;

  gl::RenderSurface* boundTo() const { return bound_; }

 protected:
  void applyDrawBuffers();

 private:
  gl::RenderSurface* bound_ = nullptr;
  std::vector<std::size_t> drawBuffers_;
};

// The GL name of a framebuffer object; not shared between contexts.
class GLFramebufferRes : public gl::GLResource {
 public:
  GLFramebufferRes() : gl::GLResource(false) {}
  ~GLFramebufferRes() override { releaseFrom(owner()); }

 protected:
  bool genName(gl::SharedContext* group, std::uint32_t* name) override;
  bool deleteName(gl::SharedContext* group, std::uint32_t name) override;
  gl::GLNameDeleter laterDeleter() const override;
};

// The GL name of a renderbuffer; shared in the group.
class GLRenderbufferRes : public gl::GLResource {
 public:
  GLRenderbufferRes() : gl::GLResource(true) {}
  ~GLRenderbufferRes() override { releaseFrom(owner()); }

 protected:
  bool genName(gl::SharedContext* group, std::uint32_t* name) override;
  bool deleteName(gl::SharedContext* group, std::uint32_t name) override;
  gl::GLNameDeleter laterDeleter() const override;
};

// The GL name of a texture; shared in the group.
class GLTextureRes : public gl::GLResource {
 public:
  GLTextureRes() : gl::GLResource(true) {}
  ~GLTextureRes() override { releaseFrom(owner()); }

 protected:
  bool genName(gl::SharedContext* group, std::uint32_t* name) override;
  bool deleteName(gl::SharedContext* group, std::uint32_t name) override;
  gl::GLNameDeleter laterDeleter() const override;
};

class GLFramebuffer : public GLIFramebuffer, public Modifiable {
 public:
  // Completeness is asked of GL after every attach; `checkStatus` is kept
  // for the callers that name it.
  explicit GLFramebuffer(bool checkStatus = true);
  ~GLFramebuffer() override = default;

  void onBind(gl::SharedContext* group) override;
  // Releases the framebuffer object from the context that owns it; the next
  // bind makes and attaches it again.
  void unbind(gl::SharedContext* group) override;

  std::size_t attachmentCount() const override;
  std::uint64_t samples(gl::RenderSurface* surface) const override;
  Size2 size() const override;
  void setColorAttachment(const std::shared_ptr<IFramebufferTarget>& target, std::size_t index,
                          std::int32_t key) override;
  std::shared_ptr<IFramebufferTarget> colorAttachment(std::size_t index) const override;
  std::int32_t attachmentKey(std::size_t index) const override;
  std::size_t findAttachment(std::int32_t key) const override;
  void drawAllBuffers() override;
  void defaultDrawBuffers() override;
  bool hasDeferredTargets() const override;
  void setDepthAttachment(const std::shared_ptr<IFramebufferTarget>& target) override;
  std::shared_ptr<IFramebufferTarget> depthAttachment() const override { return depth_; }
  void setStencilAttachment(const std::shared_ptr<IFramebufferTarget>& target) override;
  std::shared_ptr<IFramebufferTarget> stencilAttachment() const override { return stencil_; }
  bool isComplete() const override { return complete_; }
  std::uint32_t name() const override { return resource_.name(); }
  std::uint32_t drawBufferEnum(std::size_t index) const override;
  std::pair<std::uint32_t, std::uint32_t> size(gl::RenderSurface* surface, int mask,
                                               std::size_t index) const override;

  // A change of an attachment: the next bind attaches and checks again.
  void modified(std::uint32_t flags) override;
  using Modifiable::modified;

  const GLFramebufferRes& resource() const { return resource_; }

 private:
  struct Entry {
    std::shared_ptr<IFramebufferTarget> target;
    std::int32_t key = 0;
  };

  // The attachment whose size and samples stand for the framebuffer's.
  std::shared_ptr<IFramebufferTarget> representative() const;
  // Attaches (or detaches) one point of the framebuffer object bound now.
  void attachPoint(gl::SharedContext* group, const std::shared_ptr<IFramebufferTarget>& target,
                   int kind, std::size_t index);
  // When this is the current framebuffer of its bound surface: attaches the
  // point at once and asks GL whether the framebuffer is complete; else
  // marks it for the next bind.
  void attachmentChanged(const std::shared_ptr<IFramebufferTarget>& target, int kind,
                         std::size_t index);
  bool checkComplete(gl::SharedContext* group) const;

  bool attachDirty_ = true;
  bool complete_ = false;
  GLFramebufferRes resource_;
  std::shared_ptr<IFramebufferTarget> depth_;
  std::shared_ptr<IFramebufferTarget> stencil_;
  std::vector<Entry> entries_;
  std::int32_t maxColorAttachments_ = -1;
};

// The default framebuffer of a surface with a context of its own.
class GLDefFramebuffer : public GLIFramebuffer {
 public:
  // Draws into the front buffer of a single-buffered surface, else into the
  // back buffer.
  explicit GLDefFramebuffer(ConcreteRenderSurface* surface);

  std::size_t attachmentCount() const override { return 9; }
  std::uint64_t samples(gl::RenderSurface* surface) const override;
  Size2 size() const override;
  void setColorAttachment(const std::shared_ptr<IFramebufferTarget>& /*target*/,
                          std::size_t /*index*/, std::int32_t /*key*/) override {}
  std::shared_ptr<IFramebufferTarget> colorAttachment(std::size_t /*index*/) const override {
    return nullptr;
  }
  std::int32_t attachmentKey(std::size_t /*index*/) const override { return kNoKey; }
  std::size_t findAttachment(std::int32_t /*key*/) const override { return kNone; }
  void drawAllBuffers() override;
  void defaultDrawBuffers() override { drawAllBuffers(); }
  bool isComplete() const override { return true; }
  std::uint32_t name() const override { return 0; }
  // 0 front, 1 back, 2 left, 3 right, 5 to 8 front left, front right, back
  // left, back right; any other index none.
  std::uint32_t drawBufferEnum(std::size_t index) const override;
  std::pair<std::uint32_t, std::uint32_t> size(gl::RenderSurface* surface, int mask,
                                               std::size_t index) const override;

 private:
  ConcreteRenderSurface* surface_;
};

// An attachment of a fixed size.
class GLFramebufferTarget : public IFramebufferTarget {
 public:
  explicit GLFramebufferTarget(Size2 size) : size_(size) {}
  Size2 size() const override { return size_; }

 private:
  Size2 size_;
};

// A texture attachment, usable as a texture afterwards. Its storage is made
// on the first attach in a group and never changes.
class GLTextureTarget : public GLFramebufferTarget {
 public:
  // `format` is a texture format code of imaging/TexFormats.h.
  GLTextureTarget(Size2 size, std::int32_t format, std::uint64_t samples = 0,
                  bool fixedSampleLocations = true);

  bool attach(gl::SharedContext* group, GLIFramebuffer* framebuffer, int kind,
              std::size_t index) override;
  std::uint64_t samples() const override { return samplesInUse_; }

  const GLTextureRes& resource() const { return resource_; }
  std::int32_t format() const { return format_; }
  // The size GL reports for the storage; (0, 0) before it exists.
  Size2 actualSize() const { return actualSize_; }
  std::uint32_t textureTarget() const { return target_; }

  // Binds the texture (nothing before it has storage) and makes its mipmaps
  // when they are asked for and stale.
  bool bind(gl::RenderSurface* surface);
  void unbind();
  void setAutoMipmap(bool on) { autoMipmap_ = on; }
  bool autoMipmap() const { return autoMipmap_; }
  void markContentChanged() { mipmapsStale_ = true; }

 private:
  GLTextureRes resource_;
  std::int32_t format_;
  Size2 actualSize_{0, 0};
  bool autoMipmap_ = false;
  bool mipmapsStale_ = true;
  std::uint64_t requestedSamples_;
  bool fixedSampleLocations_;
  std::uint64_t samplesInUse_ = 0;
  std::uint32_t target_;
};

// A renderbuffer attachment.
class GLRenderbuffer : public GLFramebufferTarget {
 public:
  // `internalFormat` is a GL internal format.
  GLRenderbuffer(Size2 size, std::uint32_t internalFormat, std::uint64_t samples = 0)
      : GLFramebufferTarget(size), internalFormat_(internalFormat), samples_(samples) {}

  bool attach(gl::SharedContext* group, GLIFramebuffer* framebuffer, int kind,
              std::size_t index) override;
  std::uint64_t samples() const override { return samples_; }

  const GLRenderbufferRes& resource() const { return resource_; }
  Size2 actualSize() const { return actualSize_; }

 private:
  GLRenderbufferRes resource_;
  std::uint32_t internalFormat_;
  std::uint64_t samples_;
  Size2 actualSize_{0, 0};
};

}  // namespace surface
