/*
 * Copies a rectangle of an image into the texture already bound to the target, either whole or
 * just a changed region. uploadTexture drives the work: it locks the pixels, clamps the source
 * rectangle, plans the stored size, and then either cuts the change down to that rectangle or
 * makes a rescaled copy. uploadTextureLevels then walks the mipmap levels, asking levelUpdateRect
 * for the part of each level that a change touches. The caller's StoredLevels record carries over
 * between calls what GL storage exists, so a later whole upload of equal size, format and
 * mipmapping can refill it.
 */
#include "imaging/TextureUpload.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text/Log.h"
#include "gl/GLErrors.h"
#include "gl/GLStateScopes.h"
#include "gl/GLVersion.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "imaging/Image.h"
#include "imaging/TextureFormatChoice.h"

namespace imaging {

namespace {

std::uint32_t roundUpToFour(std::uint32_t v) {
  return v % 4 == 0 ? v : v + (4 - v % 4);
}

// Locks the image's pixels for the scope; unlocks without a changed region.
class BufferLock {
 public:
  // The buffer may be null when the lock fails; the destructor then has nothing to unlock, and the
  // user must test get().
  explicit BufferLock(IImage& image) : image_(image), buffer_(image.lockBuffer()) {}
  ~BufferLock() {
    if (buffer_ != nullptr) image_.unlockBuffer(buffer_);
  }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  IImageBuffer* get() const { return buffer_; }

 private:
  IImage& image_;
  IImageBuffer* buffer_;
};

// Holds the buffer's level cache on while it lives.
class LevelCacheOn {
 public:
  explicit LevelCacheOn(IImageBuffer& buffer) : buffer_(buffer) { buffer_.holdLevelCache(); }
  ~LevelCacheOn() { buffer_.letGoLevelCache(); }
  LevelCacheOn(const LevelCacheOn&) = delete;
  LevelCacheOn& operator=(const LevelCacheOn&) = delete;

 private:
  IImageBuffer& buffer_;
};

// The rectangle's pixels at the plan's stored size: a copy of just that
// part, rescaled with Catmull-Rom. Empty when the buffer cannot do it.
std::shared_ptr<IImageBuffer> rescaledPart(const IImageBuffer& buffer, const UploadPlan& plan) {
  const ImageSize whole = buffer.size();
  // A rectangle covering the whole buffer is resized directly, which saves the intermediate region
  // copy.
  if (plan.rect.x == 0 && plan.rect.y == 0 && plan.rect.width == whole.x &&
      plan.rect.height == whole.y) {
    return buffer.resizedCopy(plan.stored, 4);
  }
  if (std::shared_ptr<IImageBuffer> part = buffer.regionCopy(plan.rect)) {
    return part->resizedCopy(plan.stored, 4);
  }
  return nullptr;
}

}  // namespace

ImageRect clampSourceRect(ImageSize imageSize, const TexSource& source) {
  // Negative origins and extents read as large unsigned values: an origin
  // before the image lies past it (nothing shown), an extent reaches the
  // edge.
  ImageRect r;
  r.x = std::min(static_cast<std::uint32_t>(source.x), imageSize.x);
  r.y = std::min(static_cast<std::uint32_t>(source.y), imageSize.y);
  // The origin is clamped first, so these subtractions cannot wrap. In an image 100 wide, x 30
  // with width -1 gives min(70, 4294967295) = 70, while x -5 clamps to 100 and leaves width 0.
  r.width = std::min(imageSize.x - r.x, static_cast<std::uint32_t>(source.width));
  r.height = std::min(imageSize.y - r.y, static_cast<std::uint32_t>(source.height));
  return r;
}

// Chooses the stored size for a rectangle, or none when it is empty. The limit is applied last and
// to each axis alone, so proportions may change: 301 x 5000 with multipleOfFour and a limit of
// 4096 is stored as 304 x 4096. A maxSize of 0 means no limit.
std::optional<UploadPlan> planTextureUpload(ImageRect rect, bool powerOfTwo, bool multipleOfFour,
                                            std::uint32_t maxSize) {
  if (rect.width == 0 || rect.height == 0) return std::nullopt;
  UploadPlan plan;
  plan.rect = rect;
  std::uint32_t w = rect.width;
  std::uint32_t h = rect.height;
  if (powerOfTwo) {
    w = gl::nextPowerOfTwo(w);
    h = gl::nextPowerOfTwo(h);
  } else if (multipleOfFour) {
    w = roundUpToFour(w);
    h = roundUpToFour(h);
  }
  if (maxSize != 0) {
    w = std::min(w, maxSize);
    h = std::min(h, maxSize);
  }
  plan.stored = {w, h};
  return plan;
}

// Maps a changed region of level 0 to the texels of a level. With stored width 100, x 10, width 5
// and level 2, the level is 25 wide, the start is 250 / 100 = 2 and the end (375 + 99) / 100 = 4,
// so texels 2 and 3 are sent.
std::optional<ImageRect> levelUpdateRect(ImageSize stored, ImageRect changed, int level,
                                         bool blocks) {
  if (stored.x == 0 || stored.y == 0) return std::nullopt;
  // Kept in 64 bits so that the products below cannot overflow.
  const std::uint64_t lw = std::max(1u, stored.x >> level);
  const std::uint64_t lh = std::max(1u, stored.y >> level);
  // Every level texel a changed pixel falls in, at the level's own scale:
  // the start rounded down, the end rounded up.
  std::uint64_t x0 = changed.x * lw / stored.x;
  std::uint64_t y0 = changed.y * lh / stored.y;
  std::uint64_t x1 =
      std::min(lw, ((changed.x + std::uint64_t{changed.width}) * lw + stored.x - 1) / stored.x);
  std::uint64_t y1 =
      std::min(lh, ((changed.y + std::uint64_t{changed.height}) * lh + stored.y - 1) / stored.y);
  // Block-compressed formats take partial updates only on 4 x 4 block borders, so the part grows
  // outwards: texels 2 to 4 become 0 to 4. The end may stop short of a multiple of four only at
  // the level's own edge.
  if (blocks) {
    x0 &= ~std::uint64_t{3};
    y0 &= ~std::uint64_t{3};
    x1 = std::min<std::uint64_t>(lw, roundUpToFour(static_cast<std::uint32_t>(x1)));
    y1 = std::min<std::uint64_t>(lh, roundUpToFour(static_cast<std::uint32_t>(y1)));
  }
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  return ImageRect{static_cast<unsigned int>(x0), static_cast<unsigned int>(y0),
                   static_cast<unsigned int>(x1 - x0), static_cast<unsigned int>(y1 - y0)};
}

// Without `changed`, every level is sent whole; with it, `allocate` is ignored and the storage
// must exist already. Failure returns at once, leaving the levels sent before it in place.
bool uploadTextureLevels(IImageBuffer& buffer, std::uint32_t target, bool mipmapped, ImageRect rect,
                         TexFormat format, const std::optional<ImageRect>& changed, bool blocks,
                         bool allocate) {
  // Clears errors left by earlier calls, so that the check after each level reports on this upload
  // alone.
  gl::drainErrors();
  glHint(GL_TEXTURE_COMPRESSION_HINT, GL_FASTEST);
  LevelCacheOn cache(buffer);
  const ImageSize stored{rect.width, rect.height};
  // Each side halves down to 1 separately: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
  for (int level = 0;; ++level) {
    const std::uint32_t lw = std::max(1u, rect.width >> level);
    const std::uint32_t lh = std::max(1u, rect.height >> level);
    if (!changed) {
      if (allocate) {
        // The null pointer only reserves the level; its pixels follow through uploadSubImage, as
        // they do when the storage is reused.
        glTexImage2D(target, level, toGLInternalFormat(format), static_cast<GLsizei>(lw),
                     static_cast<GLsizei>(lh), 0, toGLPixelFormat(buffer.pixelLayout()),
                     toGLType(buffer.componentType()), nullptr);
      }
      if (!buffer.uploadSubImage(target, {rect.x, rect.y}, {0, 0}, {lw, lh}, 0, level))
        return false;
    } else if (const auto part = levelUpdateRect(stored, *changed, level, blocks)) {
      // The level-0 pixel that the part's first texel is made from: the
      // buffer scales it to its level and rounds to the nearest texel.
      const ImageSize from{
          rect.x + static_cast<unsigned int>(std::uint64_t{part->x} * rect.width / lw),
          rect.y + static_cast<unsigned int>(std::uint64_t{part->y} * rect.height / lh)};
      if (!buffer.uploadSubImage(target, from, {part->x, part->y}, {part->width, part->height}, 0,
                                 level))
        return false;
    }
    if (glGetError() != GL_NO_ERROR) return false;
    if (!mipmapped || (lw == 1 && lh == 1)) return true;
  }
}

// Nothing means there was no image or no pixel to send, Failed that the pixels could not be had or
// GL refused them. `sizeOut` and `storage` change only on a whole upload.
UploadStatus uploadTexture(gl::RenderSurface& surface, const TexSource& source,
                           std::uint32_t target, std::uint32_t maxTextureSize,
                           const std::optional<PixelBox>& changed, ImageSize* sizeOut,
                           StoredLevels* storage) {
  if (!source.image) return UploadStatus::Nothing;
  gl::SharedContext* group = surface.sharedContext();
  const bool compressing = source.compress && group && group->supportsTextureCompression();
  BufferLock lock(*source.image);
  IImageBuffer* buffer = lock.get();
  if (buffer == nullptr) return UploadStatus::Failed;
  const gl::GLVersion& version = surface.glInfo().glVersion;
  const bool mipmapped =
      source.mipmaps && (version.major > 1 || (version.major == 1 && version.minor > 1));

  const bool sizeOption = surface.yesNoAutoOption();
  // With compression and the size option on, mipmapped textures get powers of two rather than
  // multiples of four, since 12 halves to 6, which is no longer a multiple of four.
  const std::optional<UploadPlan> plan = planTextureUpload(
      clampSourceRect(buffer->size(), source),
      surface.needsPowerOfTwoTextures() || (compressing && mipmapped && sizeOption),
      compressing && sizeOption, maxTextureSize);
  if (!plan) return UploadStatus::Nothing;

  // A changed region of a texture stored at another scale than its picture
  // is sent whole: the region's pixels cannot be placed texel for texel.
  std::optional<ImageRect> update;
  if (changed && !plan->rescaled()) {
    // The box's ends are exclusive, and the result is relative to the source rectangle: a
    // rectangle at x 10, width 50, and a change from 5 to 20 give x 0, width 10. A change wholly
    // outside sends nothing.
    const ImageRect r = plan->rect;
    const std::uint32_t x0 = std::max(r.x, changed->x0);
    const std::uint32_t y0 = std::max(r.y, changed->y0);
    const std::uint32_t x1 = std::min(r.x + r.width, changed->x1);
    const std::uint32_t y1 = std::min(r.y + r.height, changed->y1);
    if (x1 <= x0 || y1 <= y0) return UploadStatus::Nothing;
    update = ImageRect{x0 - r.x, y0 - r.y, x1 - x0, y1 - y0};
  }

  std::shared_ptr<IImageBuffer> rescaled;
  IImageBuffer* pixels = buffer;
  ImageRect rect = plan->rect;
  if (plan->rescaled()) {
    rescaled = rescaledPart(*buffer, *plan);
    if (!rescaled) return UploadStatus::Failed;
    pixels = rescaled.get();
    // The copy holds just the source part, so its origin is 0, 0 whatever the rectangle's was.
    rect = {0, 0, plan->stored.x, plan->stored.y};
  }

  gl::GLAttribScope pixelStore(0, GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, toGLAlignment(pixels->rowAlignment()));
  const TexFormat chosen =
      chooseTextureFormat(group, source.format, source.image->channelCount(), source.compress);
  // Levels of this size and format are there already: fill them.
  auto holds = [&](TexFormat format) {
    // Without a record, or with a cleared one (format 0), the levels are allocated anew.
    return storage != nullptr && storage->format != 0 && storage->format == format &&
           storage->size.x == plan->stored.x && storage->size.y == plan->stored.y &&
           storage->mipmapped == mipmapped;
  };
  // chooseTextureFormat keeps an explicitly requested compressed format even when compression is
  // off, so it is replaced here: 81 becomes 1.
  TexFormat used = compressing ? chosen : uncompressedTextureFormat(chosen);
  bool sent = uploadTextureLevels(*pixels, target, mipmapped, rect, used, update, compressing,
                                  !holds(used));
  // Only a whole upload can switch format, since a region must match the levels already stored. A
  // format that was uncompressed anyway, such as 16 for one channel, is not tried twice.
  if (!sent && compressing && !update && isCompressedFormat(chosen)) {
    logMessage(LogSeverity::warning, "Texture compression failed.  Using no compression.");
    used = uncompressedTextureFormat(chosen);
    sent = uploadTextureLevels(*pixels, target, mipmapped, rect, used, update, false);
  }
  // A failed whole upload clears the record, so the next one allocates every level again instead
  // of trusting half-filled storage.
  if (storage != nullptr && !update) {
    *storage = sent ? StoredLevels{plan->stored, used, mipmapped} : StoredLevels{};
  }
  if (sent && !update && sizeOut != nullptr) *sizeOut = plan->stored;
  return sent ? UploadStatus::Sent : UploadStatus::Failed;
}

}  // namespace imaging
