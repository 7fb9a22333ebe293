#include "imaging/TextureFormatChoice.h"

#include <algorithm>
#include <array>

#include "gl/SharedContext.h"

namespace imaging {

namespace {

constexpr TexFormat kFirstCompressed = 81;
constexpr TexFormat kLastCompressed = 102;

// Index = compressed format − 81.
constexpr std::array<TexFormat, 22> kUncompressed = {1,  2,  3,  4,  16, 17, 18, 19, 45, 46, 16,
                                                     21, 17, 25, 18, 19, 19, 19, 19, 46, 53, 53};

// The formats with an alpha channel: the legacy alpha, intensity and
// luminance-alpha formats, RGBA and every sized, integer or compressed form
// of it (RGB10_A2 and its integer form, the sRGB alpha formats and the two
// BPTC alpha formats included).
constexpr TexFormat kAlphaFormats[] = {1,  2,  4,  19, 36, 37, 38, 39, 40, 41, 42,
                                       43, 44, 46, 50, 54, 75, 76, 77, 78, 79, 80,
                                       81, 84, 88, 90, 96, 97, 98, 99, 100};

}  // namespace

TexFormat chooseTextureFormat(bool compressionSupported, TexFormat requested, unsigned int channels,
                              bool compress) {
  const bool compressed = compress && compressionSupported;
  if (requested >= 1 && requested <= 4) return compressed ? requested + 80 : requested;
  if (requested != 0) return requested;
  switch (channels) {
    case 1:
      return 16;
    case 2:
      return 17;
    case 3:
      return compressed ? 95 : 18;
    case 4:
      return compressed ? 98 : 19;
    default:
      return 19;
  }
}

TexFormat chooseTextureFormat(const gl::SharedContext* group, TexFormat requested,
                              unsigned int channels, bool compress) {
  if (group == nullptr) return requested;
  return chooseTextureFormat(compress && group->supportsTextureCompression(), requested, channels,
                             compress);
}

TexFormat uncompressedTextureFormat(TexFormat format) {
  return isCompressedFormat(format) ? kUncompressed[format - kFirstCompressed] : format;
}

bool isCompressedFormat(TexFormat format) {
  return format >= kFirstCompressed && format <= kLastCompressed;
}

bool textureFormatHasAlpha(TexFormat format, unsigned int channels) {
  if (format == 0) return channels == 4;
  return std::find(std::begin(kAlphaFormats), std::end(kAlphaFormats), format) !=
         std::end(kAlphaFormats);
}

}  // namespace imaging
