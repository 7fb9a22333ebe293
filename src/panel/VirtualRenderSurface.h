#pragma once

// Surfaces of any size without a GL context of their own, drawn through a
// parent surface (a window or pbuffer) whose context group they join. A
// frame larger than the parent is drawn tile by tile: the virtual area is
// cut into tiles of the parent's size and each tile is drawn into the
// parent's framebuffer with the viewport shifted so that its part of the
// picture lands at the parent's origin, then read out. RenderBuffer reads
// the tiles into pixel memory (its own or the caller's); RenderFile renders
// into a 24-bit image and saves it to a file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gl/RenderSurface.h"
#include "gl/TileSizing.h"
#include "imaging/TexFormats.h"

namespace panel {

class VirtualRenderSurface : public gl::RenderSurface {
 public:
  explicit VirtualRenderSurface(std::shared_ptr<gl::RenderSurface> parent);
  ~VirtualRenderSurface() override;

  // Leaves the current group for a private one, then joins the parent's.
  void setParent(std::shared_ptr<gl::RenderSurface> parent);
  const std::shared_ptr<gl::RenderSurface>& parent() const { return parent_; }

  bool makeCurrent() override { return parent_ && parent_->makeCurrent(); }
  std::shared_ptr<gl::GLExtensions> glExtensions() const override;
  std::shared_ptr<gl::GLXExtensions> glxExtensions() const override;
  gl::RenderContext* renderContext() const override;
  gl::ResourcePool* resources() override { return parent_ ? parent_->resources() : nullptr; }
  bool swapBuffers() override { return parent_ && parent_->swapBuffers(); }
  void setSwapInterval(int interval) override;
  int swapInterval() override { return parent_ ? parent_->swapInterval() : 1; }
  // Parent coordinates; −1.0 without a parent.
  float readDepth(unsigned x, unsigned y) override;
  gl::PixelFormatSpec pixelFormat() const override;
  void setFramebuffer(const std::shared_ptr<surface::GLIFramebuffer>& framebuffer) override;
  std::shared_ptr<surface::GLIFramebuffer> framebuffer() const override;
  // Selector 0: the virtual size; any other the parent's.
  Size size(int selector) const override;
  bool setSize(int selector, const Size& size) override;
  // Kind 1: relative to the tile being drawn; 2: its scissor box; any other:
  // in virtual coordinates.
  IntRect viewport(int kind) const override;
  std::shared_ptr<gl::rendersurface::Properties> properties() const override;
  // The parent is smaller than the virtual size in either direction.
  bool needsTiling() const override;
  std::shared_ptr<surface::PBuffer> createPBuffer(
      const Size& size, bool largest, const gl::PixelFormatSpec& request,
      const std::optional<gl::PBufferTextureBinding>& binding, bool share) override;
  // Inside the tile being drawn: viewport and scissor shifted into the tile.
  bool setViewport(const IntRect& rect, const std::pair<double, double>& scale) override;
  bool render(const IntRect& rect) override { return renderTiled(rect); }

  // The parent's largest viewport; (0, 0) without a parent.
  Size maxViewportSize() const;

  // The tile loop. False without a parent, when the parent cannot be made
  // current, or when the virtual or the parent's size is empty.
  bool renderTiled(const IntRect& rect);
  // The tiles of the last frame.
  const gl::Tiling2D* tilePlan() const { return plan_.get(); }

 protected:
  // After a tile: `tile` is the part of the tile's pixels in the parent's
  // framebuffer, `region` the same pixels in virtual coordinates; `drawn`
  // tells whether the root panel drew into the tile.
  virtual void readTile(const gl::Tile2D& tile, const IntRect& tileRect, const IntRect& region,
                        bool drawn) = 0;

 private:
  std::shared_ptr<gl::RenderSurface> parent_;
  Size size_{0, 0};
  IntRect viewport_{};
  IntRect tileViewport_{};
  IntRect scissor_{};
  std::optional<IntRect> region_;
  const gl::Tile2D* tile_ = nullptr;
  std::unique_ptr<gl::Tiling2D> plan_;
  Size planParentSize_{0, 0};
};

// Keeps a caller's pixel memory alive while a RenderBuffer renders into it.
class PixelMemoryHolder {
 public:
  virtual ~PixelMemoryHolder() = default;
};

class RenderBuffer : public VirtualRenderSurface {
 public:
  // With a component, the root panel shows it over its whole area; with a
  // size, the virtual size is set. A component the root panel's
  // setComponent refuses (the root would hear through a chain deeper than
  // links may go) raises std::invalid_argument, as a RenderPanel made with
  // such a layout does, and the component is left as it was.
  RenderBuffer(std::shared_ptr<gl::RenderSurface> parent,
               std::shared_ptr<gl::IRenderComponent> component = nullptr,
               std::optional<Size> size = std::nullopt);
  ~RenderBuffer() override;

  // Bytes of one pixel in a layout; 0 for layouts that cannot be read back
  // from an RGBA context (colour index, intensity, unknown codes).
  static std::uint32_t pixelSize(imaging::PixelLayout layout);

  // Tiles are read into the caller's memory of `capacity` bytes, rows
  // `stride` bytes apart, bottom row first. False for null memory or memory
  // refusal() refuses, and then the memory used before stays. The capacity
  // is also checked against every tile before it is read (the virtual size
  // may grow after). The holder, when given, is kept as long as the memory
  // is used.
  bool setBuffer(void* memory, std::size_t capacity, std::uint32_t stride, std::uint32_t alignment,
                 imaging::PixelLayout layout, std::shared_ptr<PixelMemoryHolder> holder = nullptr);
  // Why setBuffer would refuse such memory; empty when it would take it.
  // Refused: a layout that cannot be read, an alignment GL does not take, a
  // stride that is not a whole number of pixels padded to the alignment (GL
  // would not place rows that far apart), and, at the virtual size, a stride
  // shorter than a row or a capacity that cannot hold every row.
  std::string refusal(std::size_t capacity, std::uint32_t stride, std::uint32_t alignment,
                      imaging::PixelLayout layout) const;
  // Forgets the caller's memory and its holder (or frees the surface's own).
  void releaseBuffer();
  const std::uint8_t* buffer() const { return pixels_; }
  std::uint32_t stride() const { return stride_; }
  imaging::PixelLayout layout() const { return layout_; }
  // Virtual height × stride.
  std::uint64_t bufferBytes() const;
  // The bytes of the memory: its capacity, which bufferBytes may exceed after
  // the virtual size grew.
  std::size_t capacity() const { return capacity_; }
  // Whether the memory is the surface's own, made by a render without memory
  // and freed by the next setBuffer, releaseBuffer or the surface's end.
  bool ownsMemory() const { return own_ != nullptr; }
  const std::shared_ptr<PixelMemoryHolder>& memoryHolder() const { return holder_; }

  // Why a render would be refused: the memory given cannot hold the picture
  // at the virtual size, which grew after the memory was given. Empty when
  // it can, and without memory.
  std::string renderRefusal() const;
  // Without memory, the surface's own RGB rows (stride 3 × width, alignment
  // 1), made again when the virtual size outgrew them; then the tile loop.
  // False when the buffer cannot hold the picture: refused before anything
  // is drawn or written when renderRefusal tells why. Off the render thread
  // it throws gl::WrongThreadError before all that, as renderToFile does.
  // Own memory of more than kMaxOwnBytes (the most a Java buffer of the
  // pixels can hold) is refused with std::invalid_argument, before anything
  // is made or drawn; so is a file's picture of more.
  bool render(const IntRect& rect) override;
  static constexpr std::uint64_t kMaxOwnBytes = 0x7FFFFFFF;
  // Renders into a 24-bit image of the virtual size and saves it; the file
  // format follows from the path's extension. False for an empty path, a
  // failed allocation, render or save.
  bool renderToFile(const std::string& path, const IntRect& rect);

 protected:
  // Reads the tile's pixels to their place in the buffer, or clears that
  // place when nothing was drawn into the tile. The GL state is put back.
  void readTile(const gl::Tile2D& tile, const IntRect& tileRect, const IntRect& region,
                bool drawn) override;

 private:
  bool renderInto(const IntRect& rect);
  // The bytes of RGB rows of that size; over kMaxOwnBytes, std::invalid_argument.
  static std::uint64_t requireOwnBytes(const Size& size);

  std::uint8_t* pixels_ = nullptr;
  std::unique_ptr<std::uint8_t[]> own_;
  std::shared_ptr<PixelMemoryHolder> holder_;
  std::size_t capacity_ = 0;
  std::uint32_t stride_ = 0;
  std::uint32_t alignment_ = 1;
  imaging::PixelLayout layout_ = imaging::pixellayout::kRGB;
  // A tile did not fit the buffer: the render fails.
  bool overflow_ = false;
};

class RenderFile : public RenderBuffer {
 public:
  using RenderBuffer::RenderBuffer;

  void setPath(std::string path) { path_ = std::move(path); }
  const std::string& path() const { return path_; }
  // Renders into the file at the path; false without a path.
  bool render(const IntRect& rect) override { return renderToFile(path_, rect); }

 private:
  std::string path_;
};

}  // namespace panel
