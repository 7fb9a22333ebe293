/*
 * Renders a picture of a chosen size through a parent surface and gathers it tile by tile in
 * memory or in an image file. Context matters are forwarded to the parent, while the virtual size
 * and the viewports are held here. A frame passes through renderTiled, which sets region_ and
 * tile_ for the current tile so that setViewport can shift into it, binds the root panel and hands
 * the result to readTile. RenderBuffer::readTile copies the pixels and reports a misfit through
 * overflow_, which renderInto turns into the return value. Pixel memory has to pass refusal before
 * setBuffer takes it.
 */
#include "panel/VirtualRenderSurface.h"

#include "gl/GLStateScopes.h"
#include "imaging/ImageBuffer.h"
#include "panel/RenderPanel.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace panel {

namespace {

// The part of a inside b; empty when they do not overlap.
std::optional<IntRect> intersect(const IntRect& a, const IntRect& b) {
  // Edges are computed in 64 bits, so x + width near the 32-bit limit cannot wrap.
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t bottom = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t right = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t top = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  // Rectangles that merely touch count as disjoint, so a result is at least 1 x 1. For example,
  // {0, 0, 100, 100} and {64, 0, 64, 64} give left 64, right 100, bottom 0 and top 64, which is
  // {64, 0, 36, 64}.
  if (left >= right || bottom >= top) return std::nullopt;
  return IntRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(bottom),
                 static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(top - bottom)};
}

}  // namespace

// ---- VirtualRenderSurface --------------------------------------------------------

VirtualRenderSurface::VirtualRenderSurface(std::shared_ptr<gl::RenderSurface> parent) {
  if (!panel()) setPanel(std::make_shared<RenderPanel>());
  setParent(std::move(parent));
}

VirtualRenderSurface::~VirtualRenderSurface() {
  plan_.reset();
  // The shared group is left while parent_ is still held, because members are destroyed only after
  // this body.
  makePrivateGroup();
}

void VirtualRenderSurface::setParent(std::shared_ptr<gl::RenderSurface> parent) {
  // The old group is left first, since the assignment below may drop the last reference to the old
  // parent. With a null parent the surface stays in its private group.
  makePrivateGroup();
  parent_ = std::move(parent);
  if (parent_) shareGroupWith(*parent_);
}

std::shared_ptr<gl::GLExtensions> VirtualRenderSurface::glExtensions() const {
  return parent_ ? parent_->glExtensions() : nullptr;
}

std::shared_ptr<gl::GLXExtensions> VirtualRenderSurface::glxExtensions() const {
  return parent_ ? parent_->glxExtensions() : nullptr;
}

gl::RenderContext* VirtualRenderSurface::renderContext() const {
  return parent_ ? parent_->renderContext() : nullptr;
}

void VirtualRenderSurface::setSwapInterval(int interval) {
  if (parent_) parent_->setSwapInterval(interval);
}

float VirtualRenderSurface::readDepth(unsigned x, unsigned y) {
  return parent_ ? parent_->readDepth(x, y) : -1.0f;
}

gl::PixelFormatSpec VirtualRenderSurface::pixelFormat() const {
  return parent_ ? parent_->pixelFormat() : gl::PixelFormatSpec{};
}

void VirtualRenderSurface::setFramebuffer(
    const std::shared_ptr<surface::GLIFramebuffer>& framebuffer) {
  if (parent_) parent_->setFramebuffer(framebuffer);
}

std::shared_ptr<surface::GLIFramebuffer> VirtualRenderSurface::framebuffer() const {
  return parent_ ? parent_->framebuffer() : nullptr;
}

gl::RenderSurface::Size VirtualRenderSurface::size(int selector) const {
  if (selector == 0) return size_;
  return parent_ ? parent_->size(selector) : Size{0, 0};
}

bool VirtualRenderSurface::setSize(int selector, const Size& size) {
  if (selector == 0) {
    // Neither the tile plan nor the pixel memory is touched here. Both are compared with the new
    // size at the next render.
    size_ = size;
    return true;
  }
  return parent_ && parent_->setSize(selector, size);
}

// These are the rectangles of the last setViewport that succeeded, so they keep their values after
// the frame ends.
IntRect VirtualRenderSurface::viewport(int kind) const {
  if (kind == 1) return tileViewport_;
  if (kind == 2) return scissor_;
  return viewport_;
}

std::shared_ptr<gl::rendersurface::Properties> VirtualRenderSurface::properties() const {
  if (parent_) return parent_->properties();
  // Surfaces without a parent share this one object, so a change made through one of them shows in
  // the others.
  static const auto empty = std::make_shared<gl::rendersurface::Properties>();
  return empty;
}

bool VirtualRenderSurface::needsTiling() const {
  if (!parent_) return false;
  const Size p = parent_->size(1);
  // A parent of exactly the virtual size needs no tiling. A 1024 x 768 parent with a 1024 x 800
  // picture does, for the height alone.
  return p.first < size_.first || p.second < size_.second;
}

std::shared_ptr<surface::PBuffer> VirtualRenderSurface::createPBuffer(
    const Size& size, bool largest, const gl::PixelFormatSpec& request,
    const std::optional<gl::PBufferTextureBinding>& binding, bool share) {
  return parent_ ? parent_->createPBuffer(size, largest, request, binding, share) : nullptr;
}

gl::RenderSurface::Size VirtualRenderSurface::maxViewportSize() const {
  return parent_ ? parent_->maxViewportDims() : Size{0, 0};
}

bool VirtualRenderSurface::setViewport(const IntRect& rect,
                                       const std::pair<double, double>& scale) {
  // Both are set only while renderTiled works on a tile, so a call outside the tile loop is
  // refused.
  if (!tile_ || !region_) return false;
  // A rectangle that misses the current region is refused before GL state or the stored viewports
  // change.
  const std::optional<IntRect> clip = intersect(rect, *region_);
  if (!clip) return false;
  const auto x0 = static_cast<std::int32_t>(tile_->x0);
  const auto y0 = static_cast<std::int32_t>(tile_->y0);
  // The viewport keeps its full size and may start at negative coordinates, so the projection is
  // the same in every tile and only the scissor box cuts it. With a tile at x0 512, y0 0, a region
  // {512, 0, 512, 512}, scale 1 and rect {500, 0, 100, 100}, the tile viewport is {-12, 0, 100,
  // 100} and the scissor box {0, 0, 88, 100}.
  viewport_ = gl::scaleRect(rect, scale);
  tileViewport_ = gl::scaleRect({rect.x - x0, rect.y - y0, rect.width, rect.height}, scale);
  scissor_ = gl::scaleRect({clip->x - x0, clip->y - y0, clip->width, clip->height}, scale);
  // The viewport alone does not confine glClear; the scissor box does.
  glEnable(GL_SCISSOR_TEST);
  glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
  glViewport(tileViewport_.x, tileViewport_.y, tileViewport_.width, tileViewport_.height);
  return true;
}

bool VirtualRenderSurface::renderTiled(const IntRect& rect) {
  if (!parent_) return false;
  const Size parentSize = parent_->size(1);
  // An empty parent or picture has no tiles: refused rather than cut into
  // tiles that never advance.
  if (parentSize.first <= 0 || parentSize.second <= 0 || size_.first <= 0 || size_.second <= 0) {
    return false;
  }
  // The parent leaves its group when its context is made again (for a
  // private one, or for that of the surface it shares with): what this
  // surface draws belongs in the group of the context it draws with.
  if (group() != parent_->group()) shareGroupWith(*parent_);
  if (!gl::RenderSurface::render(rect)) return false;
  const gl::UPair total{static_cast<std::uint32_t>(size_.first),
                        static_cast<std::uint32_t>(size_.second)};
  // The plan is kept between frames and made again only when the virtual or the parent's size has
  // changed. tile_ points into it during the loop, so it must not be replaced there.
  if (!plan_ || plan_->width != total.first || plan_->height != total.second ||
      planParentSize_ != parentSize) {
    const gl::UPair parentTile{static_cast<std::uint32_t>(parentSize.first),
                               static_cast<std::uint32_t>(parentSize.second)};
    plan_ = gl::tile2DFixed(total, {1, 1}, parentTile, parentTile, 0);
    planParentSize_ = parentSize;
  }
  if (!plan_) return false;
  // setViewport changes the viewport, the scissor box and the scissor test for each tile; these
  // two bits cover all three.
  gl::GLAttribScope attributes(GL_VIEWPORT_BIT | GL_SCISSOR_BIT, 0);
  // Runs on exceptions too, so that no pointer into the plan is left behind and setViewport
  // refuses again once the frame is over.
  struct TileEnd {
    VirtualRenderSurface& surface;
    ~TileEnd() {
      surface.region_.reset();
      surface.tile_ = nullptr;
    }
  } end{*this};
  const std::shared_ptr<gl::IRenderPanel> root = panel();
  for (const gl::Tile2D& tile : plan_->tiles) {
    // x1 and y1 are the last pixels inside the tile, hence the + 1: x0 512 and x1 1023 make a
    // width of 512.
    const IntRect tileRect{static_cast<std::int32_t>(tile.x0), static_cast<std::int32_t>(tile.y0),
                           static_cast<std::int32_t>(tile.x1 - tile.x0 + 1),
                           static_cast<std::int32_t>(tile.y1 - tile.y0 + 1)};
    const std::optional<IntRect> region = intersect(rect, tileRect);
    // A tile outside the requested rectangle is neither drawn nor read, so a buffer keeps its
    // earlier contents there.
    if (!region) continue;
    region_ = region;
    tile_ = &tile;
    bool drawn = false;
    if (root && setViewport(root->bounds(), {1.0, 1.0})) {
      renderStack().push_back(root);
      // Declared after the push, so the root leaves the stack even when bind throws.
      struct Pop {
        RenderStack& stack;
        ~Pop() { stack.pop_back(); }
      } pop{renderStack()};
      // A root panel with nothing visible answers true without drawing.
      drawn = root->isVisible() && root->bind(this);
    }
    // Called even when nothing was drawn, so that the subclass can clear the place. Subtracting
    // the tile's origin turns virtual coordinates into those of the parent's framebuffer: region x
    // 600 in a tile starting at 512 is read from x 88.
    readTile(tile, {region->x - tileRect.x, region->y - tileRect.y, region->width, region->height},
             *region, drawn);
    region_.reset();
  }
  return true;
}

// ---- RenderBuffer -------------------------------------------------------------

RenderBuffer::RenderBuffer(std::shared_ptr<gl::RenderSurface> parent,
                           std::shared_ptr<gl::IRenderComponent> component,
                           std::optional<Size> size)
    : VirtualRenderSurface(std::move(parent)) {
  if (component) {
    // setComponent checks the root's link through its overlay before the
    // overlay hears the component, so a refusal leaves no overlay that a
    // notice of the component on another thread may call once freed.
    if (auto root = std::dynamic_pointer_cast<IRenderContainer>(panel());
        root && !root->setComponent(component)) {
      throw std::invalid_argument(
          "RenderBuffer: the component hears through too deep a chain of links");
    }
  }
  if (size) setSize(0, *size);
}

RenderBuffer::~RenderBuffer() = default;

// One byte per component. The 0 has to be caught before use, because refusal and readTile divide
// the stride by this value; both test for it first.
std::uint32_t RenderBuffer::pixelSize(imaging::PixelLayout layout) {
  switch (layout) {
    case imaging::pixellayout::kRed:
    case imaging::pixellayout::kGreen:
    case imaging::pixellayout::kBlue:
    case imaging::pixellayout::kAlpha:
    case imaging::pixellayout::kLuminance:
      return 1;
    case imaging::pixellayout::kRG:
    case imaging::pixellayout::kLuminanceAlpha:
      return 2;
    case imaging::pixellayout::kRGB:
    case imaging::pixellayout::kBGR:
      return 3;
    case imaging::pixellayout::kRGBA:
    case imaging::pixellayout::kBGRA:
      return 4;
    default:
      return 0;
  }
}

std::string RenderBuffer::refusal(std::size_t capacity, std::uint32_t stride,
                                  std::uint32_t alignment, imaging::PixelLayout layout) const {
  const std::uint32_t p = pixelSize(layout);
  if (p == 0) return "The pixel layout cannot be read from the surface";
  // This comes before the padding test below, which divides by the alignment.
  if (imaging::toGLAlignment(alignment) == 0) {
    return "A row alignment of " + std::to_string(alignment) + " bytes is not 1, 2, 4 or 8";
  }
  // Made only for a refusal: a render asks before every frame.
  const auto strideText = [stride] {
    return "A row stride of " + std::to_string(stride) + " bytes";
  };
  if (stride == 0) return strideText() + " holds no pixel";
  // GL places rows (stride / p) pixels long, padded to the alignment.
  const std::uint64_t rowBytes = stride / p * p;
  // RGB with a stride of 32 and alignment 4 passes: 32 / 3 is 10 pixels or 30 bytes, padded to 32.
  // A stride of 34 fails: 11 pixels are 33 bytes, which pad to 36.
  if ((rowBytes + alignment - 1) / alignment * alignment != stride) {
    return strideText() + " is not a whole number of " + std::to_string(p) + "-byte pixels" +
           (alignment > 1 ? " padded to a multiple of " + std::to_string(alignment) + " bytes"
                          : "");
  }
  const Size s = size(0);
  // With an empty size there are no rows to measure the memory against. render asks again with the
  // size of that moment.
  if (s.first <= 0 || s.second <= 0) return {};
  const std::uint64_t row = std::uint64_t{static_cast<std::uint32_t>(s.first)} * p;
  if (stride < row) {
    return strideText() + " is shorter than the buffer's rows of " + std::to_string(row) + " bytes";
  }
  // The last row needs only its pixels, not its padding: 10 x 4 RGB pixels with a stride of 32
  // need 3 * 32 + 30 = 126 bytes, not 128.
  const std::uint64_t needed =
      std::uint64_t{static_cast<std::uint32_t>(s.second) - 1u} * stride + row;
  if (capacity < needed) {
    return "Memory of " + std::to_string(capacity) + " bytes cannot hold the buffer's " +
           std::to_string(s.second) + " rows of " + std::to_string(row) + " bytes, " +
           std::to_string(stride) + " bytes apart, which need " + std::to_string(needed) + " bytes";
  }
  return {};
}

bool RenderBuffer::setBuffer(void* memory, std::size_t capacity, std::uint32_t stride,
                             std::uint32_t alignment, imaging::PixelLayout layout,
                             std::shared_ptr<PixelMemoryHolder> holder) {
  // Memory refused leaves the memory used before in place.
  if (!memory || !refusal(capacity, stride, alignment, layout).empty()) return false;
  // The holder arrived by value, so passing the same one again keeps it alive through this
  // release.
  releaseBuffer();
  pixels_ = static_cast<std::uint8_t*>(memory);
  capacity_ = capacity;
  stride_ = stride;
  alignment_ = alignment;
  layout_ = layout;
  holder_ = std::move(holder);
  return true;
}

void RenderBuffer::releaseBuffer() {
  // A null pixels_ is what marks the buffer as having no memory. Stride, alignment and layout keep
  // their last values.
  pixels_ = nullptr;
  own_.reset();
  holder_.reset();
  capacity_ = 0;
}

std::uint64_t RenderBuffer::bufferBytes() const {
  // Counts the padding of the last row as well, so it can exceed what refusal asks for. A negative
  // height counts as 0.
  return static_cast<std::uint64_t>(std::max(size(0).second, 0)) * stride_;
}

std::string RenderBuffer::renderRefusal() const {
  if (!pixels_) return {};
  std::string why = refusal(capacity_, stride_, alignment_, layout_);
  // Layout, alignment and padding already passed in setBuffer, so only the checks that depend on
  // the size can fail here.
  if (why.empty()) return why;
  // The refusals that a change of size brings about start with a capital
  // letter of ASCII text; here they follow a colon.
  why.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(why.front())));
  const Size s = size(0);
  return "The memory given is too small for the buffer's size of " + std::to_string(s.first) +
         " x " + std::to_string(s.second) + " pixels: " + why;
}

bool RenderBuffer::render(const IntRect& rect) {
  requireRenderThread();
  if (pixels_ && !renderRefusal().empty()) {
    // Memory given that cannot hold the picture at the size now is refused
    // before anything is drawn or written: the tiles that fit it would be
    // written and the others not.
    if (!own_) return false;
    // The surface's own memory follows the virtual size: made again below.
    releaseBuffer();
  }
  if (!pixels_) {
    const Size s = size(0);
    if (s.first <= 0 || s.second <= 0) return false;
    const auto bytes = static_cast<std::size_t>(requireOwnBytes(s));
    const auto stride = 3u * static_cast<std::uint32_t>(s.first);
    // make_unique zeroes the array, so pixels outside the rectangle read as 0 until a later render
    // covers them.
    auto memory = std::make_unique<std::uint8_t[]>(bytes);
    if (!setBuffer(memory.get(), bytes, stride, 1, imaging::pixellayout::kRGB)) return false;
    // Ownership is taken only now because setBuffer calls releaseBuffer, which resets own_. Stored
    // earlier, the new memory would be freed just as it was being installed.
    own_ = std::move(memory);
  }
  return renderInto(rect);
}

std::uint64_t RenderBuffer::requireOwnBytes(const Size& size) {
  // Any size reaches here from Java: memory for more than Java could be
  // shown of it is refused, not allocated (and a stride never wraps).
  const std::uint64_t wanted = 3u * std::uint64_t{static_cast<std::uint32_t>(size.first)} *
                               std::uint64_t{static_cast<std::uint32_t>(size.second)};
  // Both callers have ruled out sizes of 0 or less, and the product of two 31-bit sizes and 3 fits
  // in 64 bits. 30000 x 20000 needs 1,800,000,000 bytes and passes; 30000 x 30000 needs
  // 2,700,000,000 and is refused.
  if (wanted > kMaxOwnBytes) {
    throw std::invalid_argument("A picture of " + std::to_string(size.first) + " x " +
                                std::to_string(size.second) + " pixels needs " +
                                std::to_string(wanted) + " bytes, more than the " +
                                std::to_string(kMaxOwnBytes) + " a buffer makes for itself");
  }
  return wanted;
}

bool RenderBuffer::renderInto(const IntRect& rect) {
  // readTile returns nothing, so this flag carries its failure out. The loop goes on after a
  // misfit, so a false result can leave other tiles written.
  overflow_ = false;
  const bool rendered = renderTiled(rect);
  return rendered && !overflow_;
}

void RenderBuffer::readTile(const gl::Tile2D& /*tile*/, const IntRect& tileRect,
                            const IntRect& region, bool drawn) {
  const std::uint32_t p = pixelSize(layout_);
  // A negative coordinate would turn into a huge offset in the unsigned casts below.
  if (!pixels_ || p == 0 || region.x < 0 || region.y < 0) {
    overflow_ = true;
    return;
  }
  // The last byte this tile writes must lie inside the buffer.
  const std::uint64_t first = std::uint64_t{static_cast<std::uint32_t>(region.y)} * stride_ +
                              std::uint64_t{static_cast<std::uint32_t>(region.x)} * p;
  const std::uint64_t rowBytes = std::uint64_t{static_cast<std::uint32_t>(region.width)} * p;
  const std::uint64_t end =
      first + std::uint64_t{static_cast<std::uint32_t>(region.height) - 1u} * stride_ + rowBytes;
  // With 3-byte pixels, stride 1536 and region {100, 10, 50, 20}, first is 15660 and end is 15660
  // + 19 * 1536 + 150 = 44994. The last test keeps a row from running into the next one: 300 + 150
  // is within 1536. An empty region makes end meaningless, but is refused here before end is used.
  if (region.width <= 0 || region.height <= 0 || end > capacity_ ||
      std::uint64_t{static_cast<std::uint32_t>(region.x)} * p + rowBytes > stride_) {
    overflow_ = true;
    return;
  }
  std::uint8_t* destination = pixels_ + first;
  if (!drawn) {
    // Nothing was drawn: the parent's buffer holds another picture.
    for (std::int32_t row = 0; row < region.height; ++row) {
      // Only rowBytes of each row are cleared, which leaves neighbouring tiles and row padding
      // alone.
      std::memset(destination + std::size_t{static_cast<std::uint32_t>(row)} * stride_, 0,
                  rowBytes);
    }
    return;
  }
  // The pixel mode bit covers the read buffer, and the client bit the pack settings below.
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_PIXEL_MODE_BIT,
                               GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(pixelFormat().buffers == 1 ? GL_FRONT_LEFT : GL_BACK_LEFT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_SCISSOR_TEST);
  // The row length is in pixels and spans the whole buffer, so a narrow tile's rows land stride_
  // bytes apart. A stride of 32 with 3-byte pixels gives 10 pixels, and alignment 4 pads their 30
  // bytes back to 32; refusal admits only strides for which this works out.
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride_ / p));
  glPixelStorei(GL_PACK_ALIGNMENT, imaging::toGLAlignment(alignment_));
  // The skips stay 0 because destination already includes the region's offset.
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(tileRect.x, tileRect.y, tileRect.width, tileRect.height,
               imaging::toGLPixelFormat(layout_), GL_UNSIGNED_BYTE, destination);
  glFlush();
}

bool RenderBuffer::renderToFile(const std::string& path, const IntRect& rect) {
  requireRenderThread();
  if (path.empty()) return false;
  const Size s = size(0);
  if (s.first <= 0 || s.second <= 0) return false;
  // Called only for its exception, so that an oversized picture is refused before the image is
  // allocated.
  requireOwnBytes(s);
  auto image = std::make_shared<imaging::ImageBuffer>();
  if (!image->allocate({static_cast<unsigned>(s.first), static_cast<unsigned>(s.second)}, 24)) {
    return false;
  }
  // The image's memory is only borrowed. Declared after image, this guard runs first on every way
  // out, so pixels_ never outlives the image. It also means that memory given earlier is forgotten
  // once this point is reached, even if setBuffer refuses.
  struct Detach {
    RenderBuffer& buffer;
    ~Detach() { buffer.releaseBuffer(); }
  } detach{*this};
  if (!setBuffer(image->bits(), static_cast<std::size_t>(image->byteSize()), image->pitch(),
                 image->rowAlignment(), image->pixelLayout())) {
    return false;
  }
  if (!renderInto(rect)) return false;
  return image->save(path);
}

}  // namespace panel
