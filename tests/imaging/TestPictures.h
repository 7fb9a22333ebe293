#pragma once

// The pictures the imaging tests draw: a smooth RGBA pattern (so JPEG keeps
// it well) with every channel varying, and helpers around FreeImage bitmaps.

#include <FreeImage.h>

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/ImageBuffer.h"

namespace imagingtest {

using namespace imaging;

inline constexpr unsigned kWidth = 37;
inline constexpr unsigned kHeight = 23;

// The expected colour of (x, y) as R, G, B, A.
inline std::array<std::uint8_t, 4> patternAt(unsigned x, unsigned y) {
  return {static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 10),
          static_cast<std::uint8_t>(120 + (x + y) * 2), static_cast<std::uint8_t>(255 - y * 5)};
}

// A 32-bit bitmap of the pattern (the caller owns it).
inline FIBITMAP* patternBitmap(unsigned width = kWidth, unsigned height = kHeight) {
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) {
      const auto c = patternAt(x, y);
      line[4 * x + FI_RGBA_RED] = c[0];
      line[4 * x + FI_RGBA_GREEN] = c[1];
      line[4 * x + FI_RGBA_BLUE] = c[2];
      line[4 * x + FI_RGBA_ALPHA] = c[3];
    }
  }
  return dib;
}

inline std::shared_ptr<ImageBuffer> patternBuffer() {
  return std::make_shared<ImageBuffer>(patternBitmap());
}

inline std::array<std::uint8_t, 4> pixelOf(const IImageBuffer& buffer, unsigned x, unsigned y) {
  ImgPixel p{};
  buffer.getPixel({x, y}, p);
  return {p.u8[0], p.u8[1], p.u8[2], p.u8[3]};
}

}  // namespace imagingtest
