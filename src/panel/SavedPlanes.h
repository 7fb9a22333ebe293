#pragma once

// Saved copies of a surface's colour and depth planes, put back later
// instead of drawing an unchanged scene again. The colour plane is copied
// into textures (tiles no larger than the largest texture) and drawn back as
// textured quads; the depth plane is read into client memory as packed
// 24-bit depth and 8-bit stencil values and written back with the colour
// channels masked. Every transfer leaves the GL state as it found it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "surface/Framebuffer.h"

namespace surface {
class ConcreteRenderSurface;
}  // namespace surface

namespace panel {

class IRestorableBuffer {
 public:
  using Size = std::pair<std::uint32_t, std::uint32_t>;

  virtual ~IRestorableBuffer() = default;
  IRestorableBuffer(const IRestorableBuffer&) = delete;
  IRestorableBuffer& operator=(const IRestorableBuffer&) = delete;

  // Copies the surface's current plane.
  virtual bool save() = 0;
  // Writes the saved plane back; see each kind for the block written.
  virtual bool restore(int x, int y, int width, int height) = 0;
  virtual void discard() = 0;
  virtual Size savedSize() const = 0;

  // restore(0, 0, w, h) with the saved size cut to the surface's size;
  // false without a surface.
  bool restoreAll();

  surface::ConcreteRenderSurface* surface() const { return surface_; }

 protected:
  explicit IRestorableBuffer(surface::ConcreteRenderSurface* surface) : surface_(surface) {}

 private:
  surface::ConcreteRenderSurface* surface_;
};

// A depth plane; this kind saves and restores nothing, for contexts that
// cannot transfer packed depth and stencil.
class IDepthBuffer : public IRestorableBuffer {
 public:
  IDepthBuffer() : IRestorableBuffer(nullptr) {}

  bool save() override { return false; }
  bool restore(int /*x*/, int /*y*/, int /*width*/, int /*height*/) override { return false; }
  void discard() override {}
  Size savedSize() const override { return {0, 0}; }

 protected:
  explicit IDepthBuffer(surface::ConcreteRenderSurface* surface) : IRestorableBuffer(surface) {}
};

// Whether the surface can save its depth plane as packed depth and stencil:
// the context offers the transfer and its pixel format has exactly 24 depth
// and 8 stencil bits.
bool supportsPackedDepthStencil(const surface::ConcreteRenderSurface& surface);

// The depth buffer a surface's context allows: packed, or the plain kind.
std::unique_ptr<IDepthBuffer> makeDepthBuffer(surface::ConcreteRenderSurface* surface);

class PackedDepthStencilBuffer : public IDepthBuffer {
 public:
  explicit PackedDepthStencilBuffer(surface::ConcreteRenderSurface* surface)
      : IDepthBuffer(surface) {}
  ~PackedDepthStencilBuffer() override = default;

  // Reads the whole surface; the array is reused while the pixel count
  // stays. False when the surface cannot do it or GL refuses the read.
  bool save() override;
  // Writes the block of the saved rows (starting at the saved plane's
  // bottom-left pixel) whose lower-left pixel goes to (x, y); the block must
  // lie within the saved size. Answers whether GL took the transfer.
  bool restore(int x, int y, int width, int height) override;
  void discard() override;
  Size savedSize() const override { return size_; }

 private:
  std::vector<std::uint32_t> pixels_;
  bool saved_ = false;
  Size size_{0, 0};
};

class IColorBuffer : public IRestorableBuffer {
 protected:
  using IRestorableBuffer::IRestorableBuffer;
};

class TiledTextureColorBuffer : public IColorBuffer {
 public:
  explicit TiledTextureColorBuffer(surface::ConcreteRenderSurface* surface)
      : IColorBuffer(surface) {}
  ~TiledTextureColorBuffer() override = default;

  // Copies the surface's colour plane (the buffer it draws into) into the
  // tiles, made again when the size changed. False when GL raised an error.
  bool save() override;
  // Draws the whole saved picture back one pixel per pixel; the arguments
  // are not used.
  bool restore(int x, int y, int width, int height) override;
  void discard() override;
  Size savedSize() const override { return size_; }

 private:
  struct Tile {
    surface::GLTextureRes texture;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int textureWidth = 0;
    int textureHeight = 0;
  };

  // Makes the tiles of the size (keeps them when the plan is unchanged).
  bool plan(int width, int height);

  std::vector<std::unique_ptr<Tile>> tiles_;
  Size size_{0, 0};
};

}  // namespace panel
