#pragma once

// Decoded pixels. IImageBuffer is what images, textures and raster images use:
// size and pixel format, reduced copies for mipmap levels (with an optional
// per-buffer cache of them), upload of a rectangle into the bound GL texture,
// single pixels and visits of every pixel of a rectangle. ImageBuffer holds a
// FreeImage bitmap. Coordinates are scanline coordinates: x from the left, row
// 0 at the bottom, as in GL textures.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/TexFormats.h"
#include "themath/Scalar.h"

class WriteStream;
struct FIBITMAP;

namespace imaging {

using ImageSize = themath::Scalar2<unsigned int>;

// x, y, width, height in pixels.
struct ImageRect {
  unsigned int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

// What is known of a picture without (or after) decoding it.
struct ImageInfo {
  bool valid = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // 1, 3 or 4; 0 when unknown.
  std::uint32_t channels = 0;
};

// One pixel as red, green, blue and alpha of the buffer's component type; the
// reader knows the type from the buffer's imageType and componentType.
union ImgPixel {
  std::uint8_t u8[4];
  std::int16_t i16[4];
  std::uint16_t u16[4];
  std::int32_t i32[4];
  std::uint32_t u32[4];
  float f32[4];
  double f64[4];
};

// Resampling filters: 0 box, 1 bicubic, 2 bilinear, 3 B-spline, 4 Catmull-Rom,
// 5 Lanczos-3; any other value means box.
using ImageFilter = int;

// Formats of the stream form of ImageBuffer::save, alphabetical.
enum ImageFileFormat : std::int32_t {
  kImageBMP,
  kImageCUT,
  kImageDDS,
  kImageEXR,
  kImageFAXG3,
  kImageGIF,
  kImageHDR,
  kImageICO,
  kImageIFF,
  kImageJNG,
  kImageJPEG,
  kImageKOALA,
  kImageMNG,
  kImagePBM,
  kImagePBMRAW,
  kImagePCD,
  kImagePCX,
  kImagePGM,
  kImagePGMRAW,
  kImagePNG,
  kImagePPM,
  kImagePPMRAW,
  kImagePSD,
  kImageRAS,
  kImageSGI,
  kImageTARGA,
  kImageTIFF,
  kImageWBMP,
  kImageXBM,
  kImageXPM,
  kImageFormatCount
};

// A bit set whose meaning depends on the format (imageSaveFlags).
using ImageSaveOptions = std::uint32_t;

// The FreeImage format code a format is written with; -1 for any other value.
int freeImageFormatOf(std::int32_t format);
// The FreeImage save flags of the options for a format: the flag of every
// table row whose option bits are all set; for JPEG with a quality other than
// -1 also the quality (clamped to [0, 1]) in percent, halves rounded up.
int imageSaveFlags(std::int32_t format, ImageSaveOptions options, float quality);

// Where uploadSubImage reads in a level: the column and row of the source
// position scaled from the base size to the level size (clamped into the
// level), and the width and height that stay inside the level. Empty when the
// base or level has no pixels.
struct SubImageRegion {
  unsigned int column = 0, row = 0, width = 0, height = 0;
  friend bool operator==(const SubImageRegion&, const SubImageRegion&) = default;
};
std::optional<SubImageRegion> subImageRegion(ImageSize base, ImageSize level, ImageSize source,
                                             ImageSize size);

class IImageBuffer {
 public:
  using PixelVisitor = std::function<void(ImageSize position, const ImgPixel& pixel)>;

  virtual ~IImageBuffer() = default;

  // Uploads the rectangle at source (level-0 pixels) of the given mipmap level
  // into the bound texture of target at destination; false when the level
  // cannot be made.
  virtual bool uploadSubImage(std::uint32_t target, ImageSize source, ImageSize destination,
                              ImageSize size, ImageFilter filter, int level) = 0;
  virtual ImageSize size() const = 0;
  // Empty on failure.
  virtual std::shared_ptr<IImageBuffer> resizedCopy(ImageSize size, ImageFilter filter) const = 0;
  std::shared_ptr<IImageBuffer> copy() const { return resizedCopy(size(), 0); }
  // A copy of the rectangle (clamped to the buffer); empty when the buffer
  // cannot make one or nothing of it is left.
  virtual std::shared_ptr<IImageBuffer> regionCopy(ImageRect /*rect*/) const { return nullptr; }
  virtual unsigned int bitsPerPixel() const = 0;
  virtual unsigned int pitch() const = 0;
  virtual unsigned int rowAlignment() const = 0;
  virtual PixelLayout pixelLayout() const = 0;
  virtual ComponentType componentType() const = 0;
  virtual unsigned int channelCount() const = 0;
  // FreeImage's image type number; by default derived from layout and type.
  virtual int imageType() const;
  virtual void setLevelCache(bool enable) = 0;
  virtual bool levelCacheEnabled() const = 0;
  // Keep the level cache on from the first hold to the last let-go (uploads
  // of several threads at once), then back to what setLevelCache asked for.
  virtual void holdLevelCache() = 0;
  virtual void letGoLevelCache() = 0;
  virtual bool hasAlpha() const;

  // Writes the pixels in a format (quality -1: the format's default, else
  // clamped to [0, 1]; JPEG only); throws std::runtime_error on failure.
  virtual void save(WriteStream& stream, std::int32_t format, ImageSaveOptions options,
                    float quality) = 0;
  // Writes a file in the format its extension names; false on failure.
  virtual bool save(const std::string& path) = 0;
  // Throws std::out_of_range for a position outside the buffer; pixels of
  // types that are not visited are left unchanged.
  virtual void getPixel(ImageSize position, ImgPixel& pixel) const = 0;
  // Calls visitor for each pixel of the rectangle (clamped to the buffer),
  // row by row from the bottom or, with parallel, on every processor in no
  // set order (the visitor must then be safe for concurrent calls). An
  // exception from the visitor ends the visit and propagates.
  virtual void forEachPixel(const PixelVisitor& visitor, ImageRect rect, bool parallel) const = 0;
  ImageRect clampRect(ImageRect rect) const;
};

class ImageBuffer : public IImageBuffer, public std::enable_shared_from_this<ImageBuffer> {
 public:
  // Takes ownership of bitmap (may be null) and converts palette, 16-bit and
  // low-depth pictures to 24 or 32 bits.
  explicit ImageBuffer(FIBITMAP* bitmap = nullptr);
  // Takes ownership of bitmap, whose pixels live in pixelStore (a header
  // over memory FreeImage did not allocate); the store is let go after the
  // bitmap.
  ImageBuffer(FIBITMAP* bitmap, std::shared_ptr<void> pixelStore);
  ~ImageBuffer() override;
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;

  bool uploadSubImage(std::uint32_t target, ImageSize source, ImageSize destination, ImageSize size,
                      ImageFilter filter, int level) override;
  ImageSize size() const override;
  std::shared_ptr<IImageBuffer> resizedCopy(ImageSize size, ImageFilter filter) const override;
  std::shared_ptr<IImageBuffer> regionCopy(ImageRect rect) const override;
  unsigned int bitsPerPixel() const override;
  unsigned int pitch() const override;
  unsigned int rowAlignment() const override { return 4; }
  PixelLayout pixelLayout() const override;
  ComponentType componentType() const override;
  unsigned int channelCount() const override;
  int imageType() const override;
  void setLevelCache(bool enable) override;
  bool levelCacheEnabled() const override;
  void holdLevelCache() override;
  void letGoLevelCache() override;
  void save(WriteStream& stream, std::int32_t format, ImageSaveOptions options,
            float quality) override;
  bool save(const std::string& path) override;
  void getPixel(ImageSize position, ImgPixel& pixel) const override;
  void forEachPixel(const PixelVisitor& visitor, ImageRect rect, bool parallel) const override;

  // The first (bottom) scanline; null without a bitmap.
  std::uint8_t* bits() const;
  std::uint64_t byteSize() const { return std::uint64_t{pitch()} * size().y; }
  ImageInfo info() const;
  FIBITMAP* bitmap() const { return bitmap_; }
  // Rescales in place; false without a bitmap or when rescaling fails.
  bool resize(ImageSize size, ImageFilter filter);
  // Throws std::out_of_range outside the buffer; types that are not visited
  // are not written.
  void setPixel(ImageSize position, const ImgPixel& pixel);
  // A standard bitmap of the size and depth; keeps the pixels when the buffer
  // already is one. False when the allocation fails.
  bool allocate(ImageSize size, unsigned int bitsPerPixel);
  // Mipmap level (0 is this buffer), from the nearest cached lower level when
  // the level cache is on; empty when it cannot be made.
  std::shared_ptr<ImageBuffer> levelBuffer(int level, ImageFilter filter);

 private:
  void replaceBitmap(FIBITMAP* bitmap);
  void normalize();

  FIBITMAP* bitmap_ = nullptr;
  // Where the pixels of bitmap_ live when FreeImage did not allocate them.
  std::shared_ptr<void> pixelStore_;
  // Under its lock: the render threads of several context groups may upload
  // one picture's levels at once, each holding the cache on meanwhile.
  mutable std::mutex levelMutex_;
  std::unique_ptr<std::vector<std::shared_ptr<ImageBuffer>>> levelCache_;
  bool levelCacheAsked_ = false;
  int levelCacheHolds_ = 0;
};

}  // namespace imaging
