#pragma once

// The key of a texture's shown data: which image, which rectangle of it, the
// internal format asked for and whether mipmaps and compression are wanted.
// Textures with equal keys share one GL texture object (imaging/Texture.h);
// raster images with equal keys share their tiles.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/ResourceManager.h"
#include "imaging/TexFormats.h"

namespace imaging {

class IImage;

// What a texture shows: a rectangle of an image, whether it has mipmaps and
// asks for compression, and the internal format asked for (0: the image
// decides). A negative width or height reaches the image's edge. Equal when
// every field is, the image by identity.
struct TexSource {
  std::shared_ptr<IImage> image;
  bool mipmaps = true;
  bool compress = true;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = -1;
  std::int32_t height = -1;
  TexFormat format = 0;

  friend bool operator==(const TexSource&, const TexSource&) = default;
};

}  // namespace imaging

namespace s3d {

// 64-bit FNV-1a over the image pointer's bytes, each integer's and each
// flag's, in field order.
template <>
struct RMReferencer<imaging::TexSource> {
  static std::uint64_t hash(const imaging::TexSource& key) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const void* data, std::size_t size) {
      const auto* bytes = static_cast<const unsigned char*>(data);
      for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
      }
    };
    const void* image = key.image.get();
    mix(&image, sizeof image);
    const unsigned char flags[2] = {key.mipmaps, key.compress};
    mix(flags, sizeof flags);
    const std::int32_t ints[5] = {key.x, key.y, key.width, key.height, key.format};
    mix(ints, sizeof ints);
    return h;
  }
  static bool equal(const imaging::TexSource& stored, const imaging::TexSource& key) {
    return stored == key;
  }
};

}  // namespace s3d
