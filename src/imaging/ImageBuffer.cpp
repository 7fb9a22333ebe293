/*
 * Keeps one picture as a FreeImage bitmap and answers for its size and format, scales and crops
 * it, uploads it to GL, visits its pixels and saves it. Constructors pass the bitmap through
 * normalize, so palette and 16-bit pictures become 24- or 32-bit ones before use. An upload goes
 * from levelBuffer, which may reuse cached mipmap levels, through subImageRegion to
 * glTexSubImage2D. Pixel access looks up a reader and writer in a table, and saving turns format
 * and options into FreeImage codes or uses the writer for 1-bit pictures here. The level cache is
 * shared between threads under levelMutex_, and replacing the bitmap empties it. The library must
 * be loaded with ensureFreeImage before freeImage() is used.
 */
#include "imaging/ImageBuffer.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/sync/MTProcessor.h"
#include "core/sync/Thread.h"
#include "core/text/StringConv.h"
#include "core/text/StringMap.h"
#include "gl/GLStateScopes.h"
#include "imaging/detail/FreeImageApi.h"
#include "imaging/detail/FreeImageSupport.h"
#include "io/FileWriteStream.h"
#include "io/WriteStream.h"

namespace imaging {

using imaging::detail::ensureFreeImage;
using imaging::detail::freeImage;

namespace {

// The FreeImage code each ImageFileFormat is written with.
constexpr std::array<FREE_IMAGE_FORMAT, kImageFormatCount> kFreeImageFormats = {
    FIF_BMP, FIF_CUT,   FIF_DDS,    FIF_EXR,   FIF_FAXG3, FIF_GIF,    FIF_HDR,    FIF_ICO,
    FIF_IFF, FIF_JNG,   FIF_JPEG,   FIF_KOALA, FIF_MNG,   FIF_PBM,    FIF_PBMRAW, FIF_PCD,
    FIF_PCX, FIF_PGM,   FIF_PGMRAW, FIF_PNG,   FIF_PPM,   FIF_PPMRAW, FIF_PSD,    FIF_RAS,
    FIF_SGI, FIF_TARGA, FIF_TIFF,   FIF_WBMP,  FIF_XBM,   FIF_XPM};

// A row's flag is added when all bits of its option are set.
struct SaveOptionRow {
  std::int32_t format;
  ImageSaveOptions option;
  // May be 0, as for the raw PNM rows; such a row documents a choice but adds no bit.
  int flag;
};

// The same option bit means different things per format: 1 is progressive for JPEG but no
// compression for PNG. Flags are merged with OR, so choosing two PNG levels blends their bits:
// options 2 and 4 together give 1 | 6 = 7.
constexpr SaveOptionRow kSaveOptionRows[] = {
    {kImageBMP, 1, BMP_DEFAULT},
    {kImageBMP, 2, BMP_SAVE_RLE},
    {kImageEXR, 1, EXR_DEFAULT},
    {kImageEXR, 2, EXR_FLOAT},
    {kImageEXR, 4, EXR_NONE},
    {kImageEXR, 8, EXR_ZIP},
    {kImageEXR, 16, EXR_PIZ},
    {kImageEXR, 32, EXR_PXR24},
    {kImageEXR, 64, EXR_B44},
    {kImageEXR, 128, EXR_LC},
    {kImageJPEG, 1, JPEG_PROGRESSIVE},
    {kImagePBM, 1, PNM_SAVE_RAW},
    {kImagePBM, 2, PNM_SAVE_ASCII},
    {kImagePGM, 1, PNM_SAVE_RAW},
    {kImagePGM, 2, PNM_SAVE_ASCII},
    {kImagePPM, 1, PNM_SAVE_RAW},
    {kImagePPM, 2, PNM_SAVE_ASCII},
    {kImagePNG, 1, PNG_Z_NO_COMPRESSION},
    {kImagePNG, 2, PNG_Z_BEST_SPEED},
    {kImagePNG, 4, 0x0006},  // zlib level 6, the default
    {kImagePNG, 8, PNG_Z_BEST_COMPRESSION},
    {kImagePNG, 16, PNG_INTERLACED},
    {kImageTIFF, 1, TIFF_CMYK},
    {kImageTIFF, 2, TIFF_PACKBITS},
    {kImageTIFF, 4, TIFF_DEFLATE},
    {kImageTIFF, 8, TIFF_ADOBE_DEFLATE},
    {kImageTIFF, 16, TIFF_NONE},
    {kImageTIFF, 32, TIFF_CCITTFAX3},
    {kImageTIFF, 64, TIFF_CCITTFAX4},
    {kImageTIFF, 128, TIFF_LZW},
    {kImageTIFF, 256, TIFF_JPEG},
    {kImageTIFF, 512, TIFF_LOGLUV},
};

// Single precision, halves rounded up.
unsigned int roundHalfUp(float value) {
  const float down = std::floor(value);
  // 72.5 gives 73 and 72.4 gives 72. The value must be non-negative and fit an unsigned int, which
  // holds for the 0 to 100 that imageSaveFlags passes.
  return static_cast<unsigned int>(value - down < 0.5f ? down : std::ceil(value));
}

// Translates the message first, then narrows it, because std::runtime_error takes only narrow
// text. Being noreturn, it lets callers go on without a return after it.
[[noreturn]] void throwTranslated(const wchar_t* text) {
  throw std::runtime_error(toNarrowString(translate(text), kEncodingCLocale));
}

// Decides whether 24- and 32-bit pixels are reported to GL as blue first or red first.
bool isLittleEndian() {
  return freeImage().IsLittleEndian() != FALSE;
}

// Per-pixel access of one pixel type, straight over a scanline.
using PixelReader = void (*)(const std::uint8_t* line, unsigned int x, ImgPixel& pixel);
using PixelWriter = void (*)(std::uint8_t* line, unsigned int x, const ImgPixel& pixel);

// Selects the union array for T at compile time, so the templates below can reach red, green, blue
// and alpha as indices 0 to 3 whatever the component type.
template <class T>
T* members(ImgPixel& p) {
  if constexpr (std::is_same_v<T, std::uint8_t>) return p.u8;
  if constexpr (std::is_same_v<T, std::int16_t>) return p.i16;
  if constexpr (std::is_same_v<T, std::uint16_t>) return p.u16;
  if constexpr (std::is_same_v<T, std::int32_t>) return p.i32;
  if constexpr (std::is_same_v<T, std::uint32_t>) return p.u32;
  if constexpr (std::is_same_v<T, float>) return p.f32;
  if constexpr (std::is_same_v<T, double>) return p.f64;
}

template <class T>
const T* members(const ImgPixel& p) {
  // The cast only reuses the overload above; the result is const again, so a const pixel is never
  // written through it.
  return members<T>(const_cast<ImgPixel&>(p));
}

// The index counts components, not pixels or bytes. Copying with memcpy avoids reading a byte
// buffer through a T pointer, which would break the aliasing rules and could be misaligned.
template <class T>
T loadAt(const std::uint8_t* line, std::size_t index) {
  T value;
  std::memcpy(&value, line + index * sizeof(T), sizeof(T));
  return value;
}

// Counterpart of loadAt, with the same component index and the same reason for memcpy.
template <class T>
void storeAt(std::uint8_t* line, std::size_t index, T value) {
  std::memcpy(line + index * sizeof(T), &value, sizeof(T));
}

// Bytes of a standard bitmap pixel are blue, green, red (alpha) here.
template <unsigned Bytes>
void readBGR(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  // Pixels are packed without gaps inside a row: with 3 bytes each, pixel 5 starts at byte 15.
  const std::uint8_t* s = line + std::size_t{x} * Bytes;
  p.u8[0] = s[FI_RGBA_RED];
  p.u8[1] = s[FI_RGBA_GREEN];
  p.u8[2] = s[FI_RGBA_BLUE];
  // A 24-bit pixel has no fourth byte, so it reads as opaque and the next pixel's first byte is
  // left alone.
  p.u8[3] = Bytes == 4 ? s[FI_RGBA_ALPHA] : 255;
}

template <unsigned Bytes>
void writeBGR(std::uint8_t* line, unsigned int x, const ImgPixel& p) {
  std::uint8_t* d = line + std::size_t{x} * Bytes;
  d[FI_RGBA_RED] = p.u8[0];
  d[FI_RGBA_GREEN] = p.u8[1];
  d[FI_RGBA_BLUE] = p.u8[2];
  // Skipped for 24 bits, where a fourth byte would overwrite the start of the next pixel; the
  // alpha given is dropped there.
  if constexpr (Bytes == 4) d[FI_RGBA_ALPHA] = p.u8[3];
}

// One channel read as grey with the type's opaque alpha.
template <class T, T Opaque>
void readLuminance(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  T* c = members<T>(p);
  // One component per pixel, so the pixel's x is directly the component index.
  c[0] = c[1] = c[2] = loadAt<T>(line, x);
  c[3] = Opaque;
}

// Stores only the red member; green, blue and alpha are ignored. A grey pixel read by the
// functions above therefore writes back unchanged.
template <class T>
void writeFirst(std::uint8_t* line, unsigned int x, const ImgPixel& p) {
  storeAt<T>(line, x, members<T>(p)[0]);
}

// Three or four components in memory order.
template <class T, unsigned N, T Opaque>
void readComponents(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  T* c = members<T>(p);
  // Pixel x begins at component x * N: for three 16-bit components, pixel 2 takes components 6 to
  // 8, which are bytes 12 to 17.
  for (unsigned i = 0; i < N; ++i) c[i] = loadAt<T>(line, std::size_t{x} * N + i);
  // With four components the alpha was just read from the line, and Opaque plays no part.
  if constexpr (N == 3) c[3] = Opaque;
}

// Mirror of readComponents; with N == 3 the alpha member is not stored.
template <class T, unsigned N>
void writeComponents(std::uint8_t* line, unsigned int x, const ImgPixel& p) {
  const T* c = members<T>(p);
  for (unsigned i = 0; i < N; ++i) storeAt<T>(line, std::size_t{x} * N + i, c[i]);
}

// Float "opaque" values cannot be template arguments of type float in every
// compiler mode we build with: the float readers are spelled out.
void readLuminanceFloat(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  p.f32[0] = p.f32[1] = p.f32[2] = loadAt<float>(line, x);
  // Floating-point pictures use 1.0 as full opacity, where the integer types use their largest
  // value.
  p.f32[3] = 1.0f;
}
void readLuminanceDouble(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  p.f64[0] = p.f64[1] = p.f64[2] = loadAt<double>(line, x);
  p.f64[3] = 1.0;
}
void readRGBF(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  for (unsigned i = 0; i < 3; ++i) p.f32[i] = loadAt<float>(line, std::size_t{x} * 3 + i);
  p.f32[3] = 1.0f;
}
void readRGBAF(const std::uint8_t* line, unsigned int x, ImgPixel& p) {
  for (unsigned i = 0; i < 4; ++i) p.f32[i] = loadAt<float>(line, std::size_t{x} * 4 + i);
}

// Pixel types that are visited: FreeImage type, bit depth (standard bitmaps
// only, 0 otherwise), reader and writer.
struct PixelAccess {
  FREE_IMAGE_TYPE type;
  // Needed because FIT_BITMAP alone covers several depths with different pixel sizes.
  unsigned int bpp;
  PixelReader read;
  PixelWriter write;
};

// Palette and 16-bit bitmaps and complex pictures have no row, so getPixel and setPixel leave them
// untouched and forEachPixel visits nothing. A new pixel type needs only a row here with both
// functions set, since callers use them without a null check.
constexpr PixelAccess kPixelAccess[] = {
    {FIT_BITMAP, 24, readBGR<3>, writeBGR<3>},
    {FIT_BITMAP, 32, readBGR<4>, writeBGR<4>},
    {FIT_UINT16, 0, readLuminance<std::uint16_t, 0xFFFF>, writeFirst<std::uint16_t>},
    {FIT_INT16, 0, readLuminance<std::int16_t, 0x7FFF>, writeFirst<std::int16_t>},
    {FIT_UINT32, 0, readLuminance<std::uint32_t, 0xFFFFFFFFu>, writeFirst<std::uint32_t>},
    {FIT_INT32, 0, readLuminance<std::int32_t, 0x7FFFFFFF>, writeFirst<std::int32_t>},
    {FIT_FLOAT, 0, readLuminanceFloat, writeFirst<float>},
    {FIT_DOUBLE, 0, readLuminanceDouble, writeFirst<double>},
    {FIT_RGB16, 0, readComponents<std::uint16_t, 3, 0xFFFF>, writeComponents<std::uint16_t, 3>},
    {FIT_RGBA16, 0, readComponents<std::uint16_t, 4, 0xFFFF>, writeComponents<std::uint16_t, 4>},
    {FIT_RGBF, 0, readRGBF, writeComponents<float, 3>},
    {FIT_RGBAF, 0, readRGBAF, writeComponents<float, 4>},
};

const PixelAccess* pixelAccessOf(FIBITMAP* bitmap) {
  if (bitmap == nullptr) return nullptr;
  const FREE_IMAGE_TYPE type = freeImage().GetImageType(bitmap);
  // The depth is forced to 0 for other types to match their rows; a FIT_UINT16 picture really has
  // 16 bits and would otherwise find nothing.
  const unsigned int bpp = type == FIT_BITMAP ? freeImage().GetBPP(bitmap) : 0;
  for (const PixelAccess& access : kPixelAccess) {
    if (access.type == type && access.bpp == bpp) return &access;
  }
  return nullptr;
}

// The numbers 0 to 5 coincide with FreeImage's own filter codes, so a cast is enough once the
// range is checked.
FREE_IMAGE_FILTER filterOf(ImageFilter filter) {
  return filter >= 0 && filter <= 5 ? static_cast<FREE_IMAGE_FILTER>(filter) : FILTER_BOX;
}

// Coordinates are unsigned, so only the upper bounds need a test. An empty buffer has size 0 by 0,
// which makes every position throw before a null bitmap is touched.
void checkPosition(ImageSize size, ImageSize position) {
  if (position.x >= size.x || position.y >= size.y) {
    throw std::out_of_range("Pixel position outside the image");
  }
}

// FreeImage's portable-anymap writer (the same for all six of its format
// codes) writes a 1-bit picture as a bitmap, P1 as text or P4 as bytes. It
// copies the picture's bits into the file whatever its palette says, so the
// usual palette of black then white comes out inverted, and its text form
// also writes the padding bits of each row's last byte, so every reader
// sees shifted rows. Those two forms are written here instead.
bool isPortableAnymap(FREE_IMAGE_FORMAT fif) {
  return fif == FIF_PBM || fif == FIF_PBMRAW || fif == FIF_PGM || fif == FIF_PGMRAW ||
         fif == FIF_PPM || fif == FIF_PPMRAW;
}

// The type is checked too, because the bit depth alone does not say that the picture is a standard
// bitmap with a palette.
bool isBitmap1(FIBITMAP* bitmap) {
  return bitmap != nullptr && freeImage().GetImageType(bitmap) == FIT_BITMAP &&
         freeImage().GetBPP(bitmap) == 1;
}

// A 1-bit picture as a portable bitmap: rows from the top, 1 (black) for a
// pixel whose palette colour is darker than mid-grey. As text ("P1"), one
// value per pixel, each row starting a line, lines of at most 70
// characters; as bytes ("P4"), each row in whole bytes, first pixel in the
// high bit, padding bits 0.
void writePortableBitmap(FIBITMAP* bitmap, WriteStream& stream, bool text) {
  const unsigned width = freeImage().GetWidth(bitmap);
  const unsigned height = freeImage().GetHeight(bitmap);
  const RGBQUAD* palette = freeImage().GetPalette(bitmap);
  std::array<bool, 2> black{};
  // The weights add up to 10000, so the test stays in integers: grey 127 gives 1270000, below
  // 1280000 and thus black, while grey 128 gives exactly 1280000 and is white.
  for (std::size_t i = 0; i < black.size(); ++i) {
    const RGBQUAD c = palette != nullptr ? palette[i] : RGBQUAD{};
    // Rec. 709 luminance, as FreeImage's greyscale conversion weighs it.
    black[i] = 2126 * c.rgbRed + 7152 * c.rgbGreen + 722 * c.rgbBlue < 128 * 10000;
  }
  std::string out = std::string(text ? "P1\n" : "P4\n") + std::to_string(width) + " " +
                    std::to_string(height) + "\n";
  constexpr unsigned kValuesPerLine = 35;  // "0 " each: 69 characters
  // Scanline 0 is the bottom row but the file starts at the top, hence the countdown. The test
  // comes before the decrement, so the unsigned counter runs from height - 1 to 0 and a height of
  // 0 writes no rows.
  for (unsigned row = height; row-- > 0;) {
    const std::uint8_t* bits = freeImage().GetScanLine(bitmap, static_cast<int>(row));
    std::uint8_t byte = 0;
    for (unsigned x = 0; x < width; ++x) {
      // The first pixel sits in the high bit: x = 10 is bit 5 of byte 1. The extracted bit is the
      // palette index.
      const bool isBlack = black[(bits[x >> 3] >> (7 - (x & 7))) & 1];
      if (text) {
        out += isBlack ? '1' : '0';
        // A row 40 pixels wide breaks after value 35 and again after value 40, so a new row never
        // continues an old line.
        out += (x + 1) % kValuesPerLine == 0 || x + 1 == width ? '\n' : ' ';
      } else {
        if (isBlack) byte |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        // The second condition flushes a partly filled last byte. For width 10 bytes go out at x =
        // 7 and x = 9, and the low six bits of the second stay 0.
        if ((x & 7) == 7 || x + 1 == width) {
          out += static_cast<char>(byte);
          byte = 0;
        }
      }
    }
    // Sends the text on in pieces of about 64 KiB so that a large picture is not built up whole in
    // memory. The check runs once per row, so a piece can exceed the limit by up to one row.
    if (out.size() >= 65536) {
      stream.write(out.data(), out.size());
      out.clear();
    }
  }
  // Writes what is left since the last piece, including the header when the picture is small.
  stream.write(out.data(), out.size());
}

}  // namespace

int freeImageFormatOf(std::int32_t format) {
  // Tested while the value is still signed; a negative format cast to size_t would become a huge
  // index.
  if (format < 0 || format >= kImageFormatCount) return FIF_UNKNOWN;
  return kFreeImageFormats[static_cast<std::size_t>(format)];
}

int imageSaveFlags(std::int32_t format, ImageSaveOptions options, float quality) {
  int flags = 0;
  for (const SaveOptionRow& row : kSaveOptionRows) {
    // Comparing with row.option, rather than with 0, requires all bits of a row that names
    // several. Option bits without a row for the format are ignored.
    if (row.format == format && (options & row.option) == row.option) flags |= row.flag;
  }
  // Exactly -1 means no quality was given. Any other value is clamped first: 0.8 adds 80, 5 adds
  // 100 and -0.5 adds 0. The percentage shares the flag word with JPEG_PROGRESSIVE, which lies
  // above it.
  if (format == kImageJPEG && quality != -1.0f) {
    flags |= static_cast<int>(roundHalfUp(std::clamp(quality, 0.0f, 1.0f) * 100.0f));
  }
  return flags;
}

std::optional<SubImageRegion> subImageRegion(ImageSize base, ImageSize level, ImageSize source,
                                             ImageSize size) {
  // Guards the divisions by the base size below and the limit - 1 in the lambda, which would wrap
  // around for a level of size 0.
  if (base.x == 0 || base.y == 0 || level.x == 0 || level.y == 0) return std::nullopt;
  // A source position at or past the right or top edge reads the last column
  // or row, never outside the level (the comparison is made before the
  // conversion, which could not hold the value).
  auto scaled = [](float value, unsigned int limit) {
    const float down = std::floor(value);
    const float rounded = value - down < 0.5f ? down : std::ceil(value);
    // Rounding up can reach the limit even for a position inside the base: column 255 of 256
    // scaled to a level 64 wide is 63.75, rounds to 64 and is pulled back to 63.
    return rounded < static_cast<float>(limit) ? static_cast<unsigned int>(rounded) : limit - 1;
  };
  SubImageRegion region;
  // Source column 100 of a 256-wide base becomes 25 in a 64-wide level; column 130 gives 32.5 and
  // rounds to 33.
  region.column = scaled(
      static_cast<float>(source.x) / static_cast<float>(base.x) * static_cast<float>(level.x),
      level.x);
  region.row = scaled(
      static_cast<float>(level.y) * (static_cast<float>(source.y) / static_cast<float>(base.y)),
      level.y);
  // The column is at most level.x - 1, so the difference is at least 1 and cannot wrap. The
  // requested size counts level pixels and is only cut, not scaled: from column 25 of 64, at most
  // 39 remain.
  region.width = std::min(level.x - region.column, size.x);
  region.height = std::min(level.y - region.row, size.y);
  return region;
}

// ---------------------------------------------------------------------------
// IImageBuffer defaults

int IImageBuffer::imageType() const {
  using namespace pixellayout;
  using namespace componenttype;
  const PixelLayout layout = pixelLayout();
  const ComponentType type = componentType();
  // Only palette indices count as a standard bitmap here; an index layout with another component
  // type has no FreeImage equivalent.
  if (layout == kColorIndex) return type == kPaletteIndex ? FIT_BITMAP : FIT_UNKNOWN;
  if (layout == kRed || layout == kLuminance || layout == kIntensity) {
    switch (type) {
      case kShort:
        return FIT_INT16;
      case kUnsignedShort:
        return FIT_UINT16;
      case kInt:
        return FIT_INT32;
      case kUnsignedInt:
        return FIT_UINT32;
      case kFloat:
        return FIT_FLOAT;
      case kDouble:
        return FIT_DOUBLE;
      // Byte-sized grey ends here too, as FreeImage has no separate type for it.
      default:
        return FIT_UNKNOWN;
    }
  }
  if (layout == kRGB || layout == kBGR) {
    switch (type) {
      case kUnsignedByte:
        // FIT_BITMAP stands for 24 bits here and for 32 bits in the four-channel case below, so
        // the type must be read together with the bit depth.
        return FIT_BITMAP;
      case kUnsignedShort:
        return FIT_RGB16;
      case kFloat:
        return FIT_RGBF;
      default:
        return FIT_UNKNOWN;
    }
  }
  if (layout == kRGBA || layout == kBGRA) {
    switch (type) {
      case kUnsignedByte:
        return FIT_BITMAP;
      case kUnsignedShort:
        return FIT_RGBA16;
      case kFloat:
        return FIT_RGBAF;
      default:
        return FIT_UNKNOWN;
    }
  }
  return FIT_UNKNOWN;
}

bool IImageBuffer::hasAlpha() const {
  switch (pixelLayout()) {
    // Counts as having alpha whether or not the palette holds transparent entries, since only the
    // layout is looked at.
    case pixellayout::kColorIndex:
    case pixellayout::kAlpha:
    case pixellayout::kRGBA:
    case pixellayout::kBGRA:
    case pixellayout::kLuminanceAlpha:
    case pixellayout::kIntensity:
      return true;
    default:
      return false;
  }
}

// Clamps the corner first and then the extent to what remains, so nothing wraps and x + width is
// never computed from unchecked input. In a buffer 100 wide, x = 90 with width 20 gives width 10,
// and x = 120 gives x = 100 with width 0.
ImageRect IImageBuffer::clampRect(ImageRect rect) const {
  const ImageSize s = size();
  ImageRect r;
  r.x = std::min(rect.x, s.x);
  r.y = std::min(rect.y, s.y);
  r.width = std::min(s.x - r.x, rect.width);
  r.height = std::min(s.y - r.y, rect.height);
  return r;
}

// ---------------------------------------------------------------------------
// ImageBuffer

// An empty buffer loads no FreeImage: the first picture does.
ImageBuffer::ImageBuffer(FIBITMAP* bitmap) : bitmap_(bitmap) {
  // Must come before normalize, which already calls the library.
  if (bitmap_ != nullptr) ensureFreeImage();
  normalize();
}

ImageBuffer::ImageBuffer(FIBITMAP* bitmap, std::shared_ptr<void> pixelStore)
    : bitmap_(bitmap), pixelStore_(std::move(pixelStore)) {
  if (bitmap_ != nullptr) ensureFreeImage();
  normalize();
}

// The destructor body runs before the members are destroyed, so the bitmap header is unloaded
// while pixelStore_ still holds its pixels.
ImageBuffer::~ImageBuffer() {
  if (bitmap_ != nullptr) freeImage().Unload(bitmap_);
}

// Takes ownership of the new bitmap, which must not be the current one. The old header goes before
// the store it may point into. Cached levels were made from the old picture and are dropped, but
// the vector itself stays, so the cache remains switched on.
void ImageBuffer::replaceBitmap(FIBITMAP* bitmap) {
  if (bitmap_ != nullptr) freeImage().Unload(bitmap_);
  pixelStore_.reset();
  bitmap_ = bitmap;
  const std::lock_guard lock(levelMutex_);
  if (levelCache_) levelCache_->clear();
}

// Leaves the cached levels alone: it runs only in the constructors, where there are none, and in
// resize after replaceBitmap has cleared them.
void ImageBuffer::normalize() {
  if (bitmap_ == nullptr || freeImage().GetImageType(bitmap_) != FIT_BITMAP) return;
  const unsigned int bpp = freeImage().GetBPP(bitmap_);
  FIBITMAP* converted = nullptr;
  if (pixelLayout() == pixellayout::kColorIndex) {
    // For palette pictures channelCount reports what the colours need, so an 8-bit picture with
    // transparent entries goes to 32 bits and other palette pictures go to 24. At most one of the
    // two conditions holds.
    if (channelCount() == 3) converted = freeImage().ConvertTo24Bits(bitmap_);
    if (channelCount() == 4) converted = freeImage().ConvertTo32Bits(bitmap_);
  } else if (bpp == 16) {
    // RGB555 and RGB565 have no GL upload of their own here.
    converted = freeImage().ConvertTo24Bits(bitmap_);
  }
  // A failed conversion keeps the picture as it was. A successful one owns its pixels, so the
  // external store can go once the old header is unloaded.
  if (converted != nullptr) {
    freeImage().Unload(bitmap_);
    pixelStore_.reset();
    bitmap_ = converted;
  }
}

ImageSize ImageBuffer::size() const {
  // The 0 by 0 answer lets clampRect and checkPosition handle an empty buffer without a case of
  // their own.
  if (bitmap_ == nullptr) return {};
  return {freeImage().GetWidth(bitmap_), freeImage().GetHeight(bitmap_)};
}

unsigned int ImageBuffer::bitsPerPixel() const {
  return bitmap_ != nullptr ? freeImage().GetBPP(bitmap_) : 0;
}

// Bytes from one row to the next, padding included: FreeImage rounds the rows it allocates up to 4
// bytes, so 5 pixels of 24 bits take 16 bytes, not 15. Step rows with this, never with width times
// pixel size.
unsigned int ImageBuffer::pitch() const {
  return bitmap_ != nullptr ? freeImage().GetPitch(bitmap_) : 0;
}

std::uint8_t* ImageBuffer::bits() const {
  return bitmap_ != nullptr ? freeImage().GetBits(bitmap_) : nullptr;
}

// Asks the bitmap directly instead of deriving the type from layout and component type as the base
// class does.
int ImageBuffer::imageType() const {
  return bitmap_ != nullptr ? freeImage().GetImageType(bitmap_) : FIT_UNKNOWN;
}

PixelLayout ImageBuffer::pixelLayout() const {
  using namespace pixellayout;
  if (bitmap_ == nullptr) return kNone;
  switch (freeImage().GetImageType(bitmap_)) {
    case FIT_BITMAP:
      switch (freeImage().GetBPP(bitmap_)) {
        case 1:
        case 4:
        case 8:
          // Still seen before normalize has run, after allocate with a low depth, or when a
          // conversion failed.
          return kColorIndex;
        case 24:
          return isLittleEndian() ? kBGR : kRGB;
        case 32:
          return isLittleEndian() ? kBGRA : kRGBA;
        default:
          return kNone;
      }
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
    case FIT_COMPLEX:
      return kLuminance;
    case FIT_RGB16:
    case FIT_RGBF:
      return kRGB;
    case FIT_RGBA16:
    case FIT_RGBAF:
      return kRGBA;
    default:
      return kNone;
  }
}

// Goes together with pixelLayout: uploadSubImage passes the pair to GL as format and type, so a
// change to one switch must be matched in the other.
ComponentType ImageBuffer::componentType() const {
  using namespace componenttype;
  if (bitmap_ == nullptr) return kNone;
  switch (freeImage().GetImageType(bitmap_)) {
    case FIT_BITMAP:
      switch (freeImage().GetBPP(bitmap_)) {
        case 1:
        case 4:
        case 8:
          return kPaletteIndex;
        case 24:
        case 32:
          return kUnsignedByte;
        default:
          return kNone;
      }
    case FIT_UINT16:
    case FIT_RGB16:
    case FIT_RGBA16:
      return kUnsignedShort;
    case FIT_INT16:
      return kShort;
    case FIT_UINT32:
      return kUnsignedInt;
    case FIT_INT32:
      return kInt;
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return kFloat;
    case FIT_DOUBLE:
      return kDouble;
    default:
      return kNone;
  }
}

// For palette pictures this is the number of channels of their colours, not of the stored index;
// normalize picks its target depth from it.
unsigned int ImageBuffer::channelCount() const {
  if (bitmap_ == nullptr) return 0;
  switch (freeImage().GetImageType(bitmap_)) {
    case FIT_BITMAP:
      switch (freeImage().GetBPP(bitmap_)) {
        case 1:
        case 4:
        case 24:
          return 3;
        case 8:
          // Only the 8-bit case looks at the transparency table; 1- and 4-bit pictures are always
          // taken as three channels.
          return freeImage().GetTransparencyCount(bitmap_) > 0 ? 4 : 3;
        case 32:
          return 4;
        default:
          return 0;
      }
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
      return 1;
    case FIT_RGB16:
    case FIT_RGBF:
      return 3;
    case FIT_RGBA16:
    case FIT_RGBAF:
      return 4;
    default:
      return 0;
  }
}

ImageInfo ImageBuffer::info() const {
  const ImageSize s = size();
  return ImageInfo{true, s.x, s.y, channelCount()};
}

std::shared_ptr<IImageBuffer> ImageBuffer::resizedCopy(ImageSize newSize,
                                                       ImageFilter filter) const {
  // No picture yields an empty buffer, while a failed copy yields null, so callers can tell the
  // two apart.
  if (bitmap_ == nullptr) return std::make_shared<ImageBuffer>();
  const ImageSize s = size();
  // An unchanged size is cloned exactly and ignores the filter, which is what copy() relies on.
  FIBITMAP* copy = newSize.x == s.x && newSize.y == s.y
                       ? freeImage().Clone(bitmap_)
                       : freeImage().Rescale(bitmap_, static_cast<int>(newSize.x),
                                             static_cast<int>(newSize.y), filterOf(filter));
  if (copy == nullptr) return nullptr;
  return std::make_shared<ImageBuffer>(copy);
}

std::shared_ptr<IImageBuffer> ImageBuffer::regionCopy(ImageRect rect) const {
  const ImageRect r = clampRect(rect);
  // Clamping an empty buffer's rectangle gives width and height 0, and a rectangle wholly outside
  // ends here as well.
  if (bitmap_ == nullptr || r.width == 0 || r.height == 0) return nullptr;
  // FreeImage counts rows from the top here, scanlines from the bottom.
  const int height = static_cast<int>(size().y);
  // The right and bottom edges are exclusive. With height 100, r.y = 10 and r.height = 20 the call
  // asks for rows 70 to 90 from the top, which are scanlines 10 to 29.
  FIBITMAP* part =
      freeImage().Copy(bitmap_, static_cast<int>(r.x), height - static_cast<int>(r.y + r.height),
                       static_cast<int>(r.x + r.width), height - static_cast<int>(r.y));
  if (part == nullptr) return nullptr;
  return std::make_shared<ImageBuffer>(part);
}

bool ImageBuffer::resize(ImageSize newSize, ImageFilter filter) {
  if (bitmap_ == nullptr) return false;
  const ImageSize s = size();
  if (newSize.x == s.x && newSize.y == s.y) return true;
  FIBITMAP* scaled = freeImage().Rescale(bitmap_, static_cast<int>(newSize.x),
                                         static_cast<int>(newSize.y), filterOf(filter));
  // The old bitmap is given up only after the new one exists, so a failure leaves the buffer as it
  // was.
  if (scaled == nullptr) return false;
  replaceBitmap(scaled);
  normalize();
  return true;
}

bool ImageBuffer::allocate(ImageSize newSize, unsigned int bitsPerPixel) {
  // A buffer created empty has not loaded the library yet.
  ensureFreeImage();
  const ImageSize s = size();
  if (bitmap_ != nullptr && s.x == newSize.x && s.y == newSize.y &&
      freeImage().GetBPP(bitmap_) == bitsPerPixel &&
      freeImage().GetImageType(bitmap_) == FIT_BITMAP) {
    return true;
  }
  FIBITMAP* fresh =
      freeImage().AllocateT(FIT_BITMAP, static_cast<int>(newSize.x), static_cast<int>(newSize.y),
                            static_cast<int>(bitsPerPixel), 0, 0, 0);
  if (fresh == nullptr) return false;
  // Does not call normalize, so the depth asked for is kept even when it is a palette or 16-bit
  // one.
  replaceBitmap(fresh);
  return true;
}

bool ImageBuffer::levelCacheEnabled() const {
  const std::lock_guard lock(levelMutex_);
  return levelCache_ != nullptr;
}

// Records the wish even while holds are active. Switching off during a hold leaves the cache in
// place, and the last letGoLevelCache then drops it.
void ImageBuffer::setLevelCache(bool enable) {
  const std::lock_guard lock(levelMutex_);
  levelCacheAsked_ = enable;
  if (enable && !levelCache_) {
    levelCache_ = std::make_unique<std::vector<std::shared_ptr<ImageBuffer>>>();
  } else if (!enable && levelCacheHolds_ == 0) {
    levelCache_.reset();
  }
}

// Holds are counted, so several uploads can overlap; each needs its own letGoLevelCache.
void ImageBuffer::holdLevelCache() {
  const std::lock_guard lock(levelMutex_);
  ++levelCacheHolds_;
  if (!levelCache_) levelCache_ = std::make_unique<std::vector<std::shared_ptr<ImageBuffer>>>();
}

void ImageBuffer::letGoLevelCache() {
  const std::lock_guard lock(levelMutex_);
  // After two holds and setLevelCache(false), the first let-go leaves the count at 1 and keeps the
  // cache, and the second reaches 0 and frees it. A let-go without a hold changes nothing.
  if (levelCacheHolds_ > 0 && --levelCacheHolds_ == 0 && !levelCacheAsked_) levelCache_.reset();
}

std::shared_ptr<ImageBuffer> ImageBuffer::levelBuffer(int level, ImageFilter filter) {
  // shared_from_this needs a buffer already owned by a shared_ptr and throws std::bad_weak_ptr
  // otherwise.
  if (level <= 0 || bitmap_ == nullptr) return shared_from_this();
  const ImageSize s = size();
  // Shifting a 32-bit value by 32 or more is undefined, so the level is capped; 31 already reduces
  // nearly any size to the minimum.
  const unsigned int shift = static_cast<unsigned int>(std::min(level, 31));
  // Each side halves per level but stays at least 1: level 3 of a 300 by 5 picture is 37 by 1.
  const ImageSize levelSize{std::max(1u, s.x >> shift), std::max(1u, s.y >> shift)};
  auto asBuffer = [](std::shared_ptr<IImageBuffer> b) {
    return std::dynamic_pointer_cast<ImageBuffer>(std::move(b));
  };
  std::unique_lock lock(levelMutex_);
  if (!levelCache_) {
    // Without a cache there is nothing to share, so the slow rescaling runs outside the lock.
    lock.unlock();
    return asBuffer(resizedCopy(levelSize, filter));
  }
  // Made under the lock: a thread that needs the same level waits for it.
  auto& cache = *levelCache_;
  const auto index = static_cast<std::size_t>(level);
  // Level n lives in slot n - 1, as level 0 is the buffer itself. Slots skipped on the way are
  // null until someone asks for them.
  if (cache.size() < index) cache.resize(index);
  // The filter is not part of the key: a level made once is returned as it is, whatever filter is
  // asked for now.
  if (cache[index - 1]) return cache[index - 1];
  const ImageBuffer* from = this;
  // Searches downwards from the level just below. For level 3 it tries slots 1 and 0, that is
  // levels 2 and 1, and falls back to the full picture; a smaller source means less to resample.
  for (std::size_t k = index - 1; k-- > 0;) {
    if (cache[k]) {
      from = cache[k].get();
      break;
    }
  }
  // resizedCopy does not take levelMutex_, so calling it with the lock held cannot deadlock; keep
  // it that way.
  std::shared_ptr<ImageBuffer> made = asBuffer(from->resizedCopy(levelSize, filter));
  // A failure is not stored, so the next request tries again.
  if (made) cache[index - 1] = made;
  return made;
}

bool ImageBuffer::uploadSubImage(std::uint32_t target, ImageSize source, ImageSize destination,
                                 ImageSize rectSize, ImageFilter filter, int level) {
  if (bitmap_ == nullptr) return false;
  // Level 0 is this buffer itself, which need not be held by a shared_ptr.
  std::shared_ptr<ImageBuffer> held;
  const ImageBuffer* levelBuf = this;
  if (level > 0) {
    // The shared_ptr keeps the level alive until the upload is done, even if another thread drops
    // the cache meanwhile.
    held = levelBuffer(level, filter);
    if (!held) return false;
    levelBuf = held.get();
  }
  const std::optional<SubImageRegion> region =
      subImageRegion(size(), levelBuf->size(), source, rectSize);
  if (!region) return false;
  // Opened before the row length is changed, because that setting belongs to the client
  // pixel-store state.
  gl::GLAttribScope clientState(0, GL_CLIENT_PIXEL_STORE_BIT);
  // The region may be narrower than the level, so GL must be told the full row width in pixels to
  // find the next row. Padding is governed by GL_UNPACK_ALIGNMENT, which is left as it is found.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(levelBuf->size().x));
  // Scanlines and GL texture rows both start at the bottom, so no flip is needed. Column 25 at 24
  // bits adds 75 bytes; the division assumes pixels of whole bytes.
  const std::uint8_t* pixels =
      freeImage().GetScanLine(levelBuf->bitmap_, static_cast<int>(region->row)) +
      std::size_t{region->column} * (levelBuf->bitsPerPixel() / 8);
  // Needs a current GL context with the texture bound to target. Format and type come from the
  // level buffer, not from this one, because the pixels do.
  glTexSubImage2D(target, level, static_cast<GLint>(destination.x),
                  static_cast<GLint>(destination.y), static_cast<GLsizei>(region->width),
                  static_cast<GLsizei>(region->height), toGLPixelFormat(levelBuf->pixelLayout()),
                  toGLType(levelBuf->componentType()), pixels);
  return true;
}

void ImageBuffer::getPixel(ImageSize position, ImgPixel& pixel) const {
  // Must precede the scanline lookup, which is not reached for an empty buffer or a row outside
  // it.
  checkPosition(size(), position);
  if (const PixelAccess* access = pixelAccessOf(bitmap_)) {
    access->read(freeImage().GetScanLine(bitmap_, static_cast<int>(position.y)), position.x, pixel);
  }
}

void ImageBuffer::setPixel(ImageSize position, const ImgPixel& pixel) {
  checkPosition(size(), position);
  if (const PixelAccess* access = pixelAccessOf(bitmap_)) {
    // The pixel's values must be in the union member of the buffer's component type, since the
    // writer reads no other.
    access->write(freeImage().GetScanLine(bitmap_, static_cast<int>(position.y)), position.x,
                  pixel);
  }
}

void ImageBuffer::forEachPixel(const PixelVisitor& visitor, ImageRect rect, bool parallel) const {
  const ImageRect r = clampRect(rect);
  const PixelAccess* access = pixelAccessOf(bitmap_);
  if (access == nullptr || r.width == 0 || r.height == 0) return;
  // Base and pitch are fetched once, so each row address is plain arithmetic rather than a library
  // call.
  const std::uint8_t* base = freeImage().GetBits(bitmap_);
  const std::size_t rowPitch = freeImage().GetPitch(bitmap_);
  const PixelReader read = access->read;
  if (!parallel) {
    // One pixel is reused for all calls, so a visitor that wants to keep a value must copy it.
    ImgPixel pixel{};
    for (unsigned int y = r.y; y < r.y + r.height; ++y) {
      const std::uint8_t* line = base + y * rowPitch;
      for (unsigned int x = r.x; x < r.x + r.width; ++x) {
        read(line, x, pixel);
        visitor(ImageSize{x, y}, pixel);
      }
    }
    return;
  }
  // Computed in 64 bits: 70000 by 70000 pixels are 4.9 billion, more than 32 bits hold.
  const std::int64_t count = std::int64_t{r.width} * r.height;
  parallelFor(
      0, count,
      [&](std::int64_t, std::int64_t i) {
        // Turns the running number back into a position: in a rectangle 10 wide at x = 4, i = 23
        // is x = 7 in the third row.
        const auto x = static_cast<unsigned int>(r.x + i % r.width);
        const auto y = static_cast<unsigned int>(r.y + i / r.width);
        // Local to each call, because several threads read pixels at once.
        ImgPixel pixel{};
        read(base + y * rowPitch, x, pixel);
        visitor(ImageSize{x, y}, pixel);
      },
      kScheduleGuided, processorCount());
}

void ImageBuffer::save(WriteStream& stream, std::int32_t format, ImageSaveOptions options,
                       float quality) {
  ensureFreeImage();
  const auto fif = static_cast<FREE_IMAGE_FORMAT>(freeImageFormatOf(format));
  const int flags = imageSaveFlags(format, options, quality);
  if (isPortableAnymap(fif) && isBitmap1(bitmap_)) {
    try {
      // PNM_SAVE_RAW is 0, so bytes are the default and text is written only when an option set
      // the ASCII flag.
      writePortableBitmap(bitmap_, stream, flags != PNM_SAVE_RAW);
    } catch (const std::exception&) {
      throwTranslated(L"Could not save image");
    }
    return;
  }
  imaging::detail::WriteTarget target;
  target.stream = &stream;
  // Null for a stream that cannot seek; the bitmap is still attempted.
  target.seekable = dynamic_cast<ISeekable*>(&stream);
  // The order matters: the library is called only with a bitmap and a known format, and an unknown
  // format ends in the general error below.
  const bool saved = bitmap_ != nullptr && fif != FIF_UNKNOWN &&
                     freeImage().SaveToHandle(fif, bitmap_, &imaging::detail::writeProcs(), &target,
                                              flags) != FALSE;
  // Tested first so that a refused seek gets its own message instead of the general one.
  if (target.seekRefused) throwTranslated(L"Seek is not unsupported on specified output stream");
  // A failure noted in target counts even when the library reports success.
  if (!saved || target.failed) throwTranslated(L"Could not save image");
}

bool ImageBuffer::save(const std::string& path) {
  if (bitmap_ == nullptr) return false;
  ensureFreeImage();
  const FREE_IMAGE_FORMAT fif = freeImage().GetFIFFromFilename(path.c_str());
  // Catches both unknown extensions and formats that FreeImage can read but not write.
  if (fif == FIF_UNKNOWN || !freeImage().FIFSupportsWriting(fif)) return false;
  if (isPortableAnymap(fif) && isBitmap1(bitmap_)) {
    try {
      FileWriteStream file(path, false);
      writePortableBitmap(bitmap_, file, false);
      // Closed inside the try block, so an exception from closing the file also turns into false.
      file.close();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // JPEG gets the superb quality setting explicitly; the other formats use their default flags,
  // which are 0.
  return freeImage().Save(fif, bitmap_, path.c_str(), fif == FIF_JPEG ? JPEG_QUALITYSUPERB : 0) !=
         FALSE;
}

}  // namespace imaging
