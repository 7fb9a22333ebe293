#pragma once

// Sending the pixels of an image into the bound GL texture object: the
// stored size (the source rectangle as it is, or rescaled to a power of two,
// to a multiple of four for compressed storage, or down to the context's
// largest texture), the internal format, level 0 and, with mipmaps, every
// level down to 1 × 1, with an uncompressed retry when a compressed upload
// fails. A region update re-sends the changed pixels of each level without
// reallocating the storage.

#include <cstdint>
#include <optional>

#include "imaging/ImageBuffer.h"
#include "imaging/TexSource.h"

namespace gl {
class RenderSurface;
}  // namespace gl

namespace imaging {

// Changed image pixels: columns x0 to x1 and rows y0 to y1, the ends
// excluded.
struct PixelBox {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The source rectangle clamped to an image of `imageSize`: its origin into
// the image, its size to what remains of it (negative extents reach the
// edge).
ImageRect clampSourceRect(ImageSize imageSize, const TexSource& source);

// How a rectangle is stored.
struct UploadPlan {
  ImageRect rect;      // in the image's pixels
  ImageSize stored{};  // level-0 size of the texture
  bool rescaled() const { return stored.x != rect.width || stored.y != rect.height; }
};
// Stored size of a non-empty rectangle: with powerOfTwo each side raised to
// a power of two, else with multipleOfFour raised to a multiple of 4; then
// at most maxSize (0: no limit known). Empty for an empty rectangle.
std::optional<UploadPlan> planTextureUpload(ImageRect rect, bool powerOfTwo, bool multipleOfFour,
                                            std::uint32_t maxSize);

// The part of level `level` (of a texture of level-0 size `stored`) that a
// changed rectangle of level-0 texels covers: every texel any changed pixel
// falls in, widened to whole 4 × 4 blocks with `blocks` (compressed storage
// takes sub-images only at block boundaries). Empty when nothing is left.
std::optional<ImageRect> levelUpdateRect(ImageSize stored, ImageRect changed, int level,
                                         bool blocks);

// What the levels of a GL texture object hold: level-0 size, format (0:
// nothing known) and whether the chain goes down to 1 x 1.
struct StoredLevels {
  ImageSize size{};
  TexFormat format = 0;
  bool mipmapped = false;
};

enum class UploadStatus {
  Sent,     // the pixels are in the texture
  Nothing,  // nothing to send: no image, an empty rectangle, a region outside it
  Failed,   // the pixels could not be decoded or rescaled, or GL refused them
};

// Uploads the source into the texture bound to target on the surface's
// current context. With `changed` only the pixels of that box are sent,
// unless the texture is stored rescaled, which is then sent whole. The
// stored level-0 size goes to sizeOut after a full upload. `storage` (when
// given) tells what the bound object holds: a full upload into levels of
// the same size and format sends the pixels into them rather than making
// new ones (the driver clears new storage, which costs more than the copy);
// it is updated after a full upload.
UploadStatus uploadTexture(gl::RenderSurface& surface, const TexSource& source,
                           std::uint32_t target, std::uint32_t maxTextureSize,
                           const std::optional<PixelBox>& changed, ImageSize* sizeOut,
                           StoredLevels* storage = nullptr);

// The level loop: level 0 of rect's size and, with mipmapped, every level
// down to 1 × 1, each allocated with the format (a full upload; with
// `allocate` false into the levels the object has) or, with `changed`
// (level-0 texels of the texture), only that part re-sent. False when the
// buffer refused a level or GL reported an error.
bool uploadTextureLevels(IImageBuffer& buffer, std::uint32_t target, bool mipmapped, ImageRect rect,
                         TexFormat format, const std::optional<ImageRect>& changed, bool blocks,
                         bool allocate = true);

}  // namespace imaging
