/*
 * Copies a surface's depth/stencil and colour planes out of GL and writes them back on request.
 * Depth goes through client memory with glReadPixels and glDrawPixels, colour through textures
 * redrawn as quads. Each transfer first makes the surface's context current, then opens an
 * attribute scope, drains old GL errors and judges success by glGetError. A save has to succeed
 * before a restore does anything: the recorded size, and for depth a saved flag, gate it.
 */
#include "panel/SavedPlanes.h"

#include "gl/GLErrors.h"
#include "gl/GLExtensions.h"
#include "gl/GLStateScopes.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "panel/Overlay2D.h"
#include "surface/ConcreteRenderSurface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace panel {

namespace {

// The colour buffer the surface draws into now: colour attachment 0 of a
// framebuffer object, else the front buffer of a single-buffered surface
// and the back buffer of a double-buffered one.
GLenum colorReadBuffer(const surface::ConcreteRenderSurface& surface) {
  const auto framebuffer = surface.framebuffer();
  // A framebuffer object has no front or back buffer, so naming one of those while it is bound
  // would be a GL error.
  if (framebuffer && framebuffer->name() != 0) return GL_COLOR_ATTACHMENT0;
  return surface.pixelFormat().buffers == 1 ? GL_FRONT : GL_BACK;
}

}  // namespace

// Cuts each dimension separately: a plane saved at 1024x768 on a surface now 800x900 gives a block
// of 800x768. Negative surface sizes count as 0 before the unsigned cast, which would otherwise
// turn them into huge values.
bool IRestorableBuffer::restoreAll() {
  if (!surface_) return false;
  const auto [width, height] = surface_->size(0);
  const Size saved = savedSize();
  const std::uint32_t w = std::min(saved.first, static_cast<std::uint32_t>(std::max(width, 0)));
  const std::uint32_t h = std::min(saved.second, static_cast<std::uint32_t>(std::max(height, 0)));
  return restore(0, 0, static_cast<int>(w), static_cast<int>(h));
}

bool supportsPackedDepthStencil(const surface::ConcreteRenderSurface& surface) {
  const auto extensions = surface.glExtensions();
  const gl::PixelFormatSpec format = surface.pixelFormat();
  // The packed type stores one 32-bit value per pixel, 24 bits of depth and 8 of stencil, so a
  // format with exactly these depths goes through without conversion.
  return extensions && extensions->NV_packed_depth_stencil.available && format.depthBits == 24 &&
         format.stencilBits == 8;
}

std::unique_ptr<IDepthBuffer> makeDepthBuffer(surface::ConcreteRenderSurface* surface) {
  if (surface && supportsPackedDepthStencil(*surface)) {
    return std::make_unique<PackedDepthStencilBuffer>(surface);
  }
  // The result is never null: without a surface or the packed transfer the caller gets a buffer
  // whose save and restore just answer false.
  return std::make_unique<IDepthBuffer>();
}

bool PackedDepthStencilBuffer::save() {
  surface::ConcreteRenderSurface* s = surface();
  // Asked again at each save, because the constructor is public and does not go through
  // makeDepthBuffer's check.
  if (!s || !supportsPackedDepthStencil(*s)) return false;
  gl::MakeCurrentScope current(*s);
  if (!current.made) return false;
  const auto [width, height] = s->size(0);
  if (width <= 0 || height <= 0) return false;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Only the pixel count matters for reuse: going from 800x600 to 600x800 keeps the array and
  // changes just size_. Discarding first frees the old block before the new one is allocated and
  // clears saved_.
  if (count != pixels_.size()) {
    discard();
    pixels_.resize(count);
  }
  size_ = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  // Opened after the context is made current, so the push lands on this surface's attribute stack;
  // destruction in reverse order pops it before the context scope ends.
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_PIXEL_MODE_BIT,
                               GL_CLIENT_PIXEL_STORE_BIT);
  gl::drainErrors();
  glDisable(GL_SCISSOR_TEST);
  // The array holds exactly width * height values, so rows must be packed without gaps. A row
  // length or skip left over from other code would make GL write past its end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, width, height, GL_DEPTH_STENCIL_NV, GL_UNSIGNED_INT_24_8_NV, pixels_.data());
  // A refused read leaves saved_ false, so restore will not write back whatever the array holds.
  saved_ = glGetError() == GL_NO_ERROR;
  return saved_;
}

bool PackedDepthStencilBuffer::restore(int x, int y, int width, int height) {
  surface::ConcreteRenderSurface* s = surface();
  if (!s || !saved_ || width <= 0 || height <= 0) return false;
  // The block is read from the saved rows: it cannot be larger than them.
  if (static_cast<std::uint32_t>(width) > size_.first ||
      static_cast<std::uint32_t>(height) > size_.second) {
    return false;
  }
  gl::MakeCurrentScope current(*s);
  if (!current.made) return false;
  const auto [surfaceWidth, surfaceHeight] = s->size(0);
  if (surfaceWidth <= 0 || surfaceHeight <= 0) return false;
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                   GL_SCISSOR_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT |
                                   GL_VIEWPORT_BIT | GL_STENCIL_BUFFER_BIT,
                               GL_CLIENT_PIXEL_STORE_BIT);
  gl::drainErrors();
  // The raster position in the whole surface's pixels.
  glViewport(0, 0, surfaceWidth, surfaceHeight);
  Overlay2DScope overlay;
  beginOverlay2D(overlay, nullptr, s);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // With both matrices identity the position is given directly in clip coordinates from -1 to 1: x
  // = 200 on a surface 800 wide gives 200 * 2 / 800 - 1 = -0.5. A point outside that range makes
  // the raster position invalid, and glDrawPixels then draws nothing without raising an error.
  glRasterPos2f(static_cast<float>(x) * 2.0f / static_cast<float>(surfaceWidth) - 1.0f,
                static_cast<float>(y) * 2.0f / static_cast<float>(surfaceHeight) - 1.0f);
  endOverlay2D(overlay);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_TEXTURE_2D);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // With the depth test on, glDrawPixels writes only where it passes; the
  // plane is written whole with the test off. Writes must be on.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // glDrawPixels obeys the stencil mask, so all 8 bits are opened; a narrower mask would leave old
  // stencil bits in place.
  glStencilMask(0xFF);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows in the array keep the saved width even when the block is narrower. Writing 800 columns of
  // a plane saved 1024 wide, GL must skip 224 values after each row, or the picture would shear.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(size_.first));
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glDrawPixels(width, height, GL_DEPTH_STENCIL_NV, GL_UNSIGNED_INT_24_8_NV, pixels_.data());
  glFlush();
  return glGetError() == GL_NO_ERROR;
}

void PackedDepthStencilBuffer::discard() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<std::uint32_t>().swap(pixels_);
  saved_ = false;
  size_ = {0, 0};
}

// Needs a surface and its context current; save sees to both. With a largest texture of 2048, a
// 2500x1000 plane becomes two tiles, 2048 and 452 wide. Where power-of-two sizes are needed, the
// second gets a 512x1024 texture and fills only its lower-left part. On failure tiles_ may be left
// partly created, and save clears it.
bool TiledTextureColorBuffer::plan(int width, int height) {
  surface::ConcreteRenderSurface& s = *surface();
  // The floor of 64 also keeps the loop step positive, without which the loops below would not
  // end.
  const int largest = std::max(s.glInfo().maxTextureSize, 64);
  const bool powerOfTwo = s.needsPowerOfTwoTextures();
  std::vector<std::unique_ptr<Tile>> tiles;
  for (int y = 0; y < height; y += largest) {
    for (int x = 0; x < width; x += largest) {
      auto tile = std::make_unique<Tile>();
      tile->x = x;
      tile->y = y;
      tile->width = std::min(largest, width - x);
      tile->height = std::min(largest, height - y);
      tile->textureWidth =
          powerOfTwo ? static_cast<int>(gl::nextPowerOfTwo(tile->width)) : tile->width;
      tile->textureHeight =
          powerOfTwo ? static_cast<int>(gl::nextPowerOfTwo(tile->height)) : tile->height;
      tiles.push_back(std::move(tile));
    }
  }
  tiles_ = std::move(tiles);
  for (const auto& tile : tiles_) {
    if (!tile->texture.ensureCreated(s.sharedContext(), false)) return false;
    glBindTexture(GL_TEXTURE_2D, tile->texture.name());
    // Allocates storage with undefined contents. An error here is not tested on the spot but stays
    // pending until save's glGetError.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tile->textureWidth, tile->textureHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return true;
}

bool TiledTextureColorBuffer::save() {
  surface::ConcreteRenderSurface* s = surface();
  if (!s) return false;
  gl::MakeCurrentScope current(*s);
  if (!current.made) return false;
  const auto [width, height] = s->size(0);
  if (width <= 0 || height <= 0) return false;
  gl::GLAttribScope attributes(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_PIXEL_MODE_BIT | GL_SCISSOR_BIT,
                               0);
  gl::drainErrors();
  const Size wanted{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  if (wanted != size_ || tiles_.empty()) {
    // The size stays zero until the copy has succeeded, so restore refuses new tiles whose
    // contents are still undefined.
    size_ = {0, 0};
    if (!plan(width, height)) {
      tiles_.clear();
      return false;
    }
  }
  // The read buffer belongs to the pixel mode group, so the attribute scope above puts the earlier
  // choice back.
  glReadBuffer(colorReadBuffer(*s));
  glDisable(GL_SCISSOR_TEST);
  for (const auto& tile : tiles_) {
    glBindTexture(GL_TEXTURE_2D, tile->texture.name());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tile->x, tile->y, tile->width, tile->height);
  }
  if (glGetError() != GL_NO_ERROR) return false;
  size_ = wanted;
  return true;
}

bool TiledTextureColorBuffer::restore(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  surface::ConcreteRenderSurface* s = surface();
  if (!s || tiles_.empty() || size_ == Size{0, 0}) return false;
  gl::MakeCurrentScope current(*s);
  if (!current.made) return false;
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_DEPTH_BUFFER_BIT |
                                   GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT |
                                   GL_POLYGON_BIT,
                               0);
  gl::drainErrors();
  glDisable(GL_SCISSOR_TEST);
  // The quads must change colour only, leaving the depth plane as it is.
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  // Replace mode takes the texel as the fragment's colour, so the saved pixels are not modulated
  // by the current colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor3f(1.0f, 1.0f, 1.0f);
  // One unit per pixel over the current viewport, in surface pixels.
  const IntRect viewport = s->viewport(0);
  Camera2D camera(viewport.x, viewport.y, viewport.width, viewport.height, -1.0, 1.0);
  Overlay2DScope overlay;
  beginOverlay2D(overlay, &camera, s);
  for (const auto& tile : tiles_) {
    glBindTexture(GL_TEXTURE_2D, tile->texture.name());
    // Texture coordinates stop where the copied pixels end: 452 columns in a 512-wide texture give
    // 452 / 512 = 0.8828125. Going to 1.0 would stretch the undefined padding into the picture.
    const double s1 = static_cast<double>(tile->width) / tile->textureWidth;
    const double t1 = static_cast<double>(tile->height) / tile->textureHeight;
    const double x0 = tile->x;
    const double y0 = tile->y;
    const double x1 = tile->x + tile->width;
    const double y1 = tile->y + tile->height;
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex2d(x0, y0);
    glTexCoord2d(s1, 0.0);
    glVertex2d(x1, y0);
    glTexCoord2d(s1, t1);
    glVertex2d(x1, y1);
    glTexCoord2d(0.0, t1);
    glVertex2d(x0, y1);
    glEnd();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  endOverlay2D(overlay);
  return glGetError() == GL_NO_ERROR;
}

void TiledTextureColorBuffer::discard() {
  // With no tiles left, restore refuses and the next save plans afresh even at the same size.
  tiles_.clear();
  size_ = {0, 0};
}

}  // namespace panel
