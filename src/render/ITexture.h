#pragma once

// What materials and material programs need of a texture, without GL: bind it
// on a surface, its sampling parameters, whether and how its picture has
// alpha, and read access to its pixels as four floats each. Image textures
// (imaging/Texture.h) and framebuffer textures implement it.

#include <cstdint>
#include <functional>

#include "core/notify/Modifiable.h"
#include "themath/Scalar.h"

namespace gl {
class RenderSurface;
class SharedContext;
}  // namespace gl

namespace render {

// How one channel of a texture covers its pixels: every pixel at 1.0 or
// above (or no pixel at all), every pixel below 1.0, or both kinds. Material
// programs choose their passes and alpha tests from it.
enum AlphaCoverage : std::int32_t {
  Opaque = 0,
  Translucent = 1,
  Mixed = 2,
};

// Sampling parameters of one texture.
struct TexParams {
  // Texture environment: 0 modulate, 1 replace, 2 decal, 3 blend.
  std::int32_t envMode = 0;
  // Bit 1: linear texel filtering; bit 0 (with mipmaps): linear blending
  // between levels.
  std::int32_t minFilter = 3;
  // 0 nearest, 1 linear.
  std::int32_t magFilter = 1;
  // 0 clamp to border, 1 clamp to edge, 2 repeat.
  std::int32_t wrapS = 2;
  std::int32_t wrapT = 2;
  float borderColor[4] = {0, 0, 0, 0};
  float maxAnisotropy = 16.0f;

  // Integers exactly, floats by ordered comparison: a NaN never equals.
  bool sameAs(const TexParams& other) const;
  // A record no real one equals: every parameter is sent at the next bind.
  static const TexParams& invalid();
};

// Component i (0 x … 3 w) of a pixel; w for anything above 3.
inline float pixelComponent(const themath::Scalar4<float>& p, std::uint64_t i) {
  return i == 0 ? p.x : i == 1 ? p.y : i == 2 ? p.z : p.w;
}

class ITexture : public Modifiable {
 public:
  using PixelVisitor = std::function<void(const themath::Scalar4<float>& pixel)>;

  virtual bool hasAlpha() const = 0;
  // Makes the texture current on the active texture unit with its
  // parameters applied; false when its pixels could not be sent (it is then
  // bound all the same, with what the GL object holds).
  virtual bool bind(gl::RenderSurface* surface) = 0;
  virtual void unbind() = 0;
  // Of the source picture; 0 without one.
  virtual int channelCount() const = 0;
  // The texture format code it is stored with in the group (the requested
  // one for a null group).
  virtual std::int32_t internalFormat(gl::SharedContext* group) const = 0;
  // The GL texture target.
  virtual std::uint32_t target() const = 0;
  // Of the stored level 0.
  virtual themath::Scalar2<unsigned int> size() const = 0;
  virtual void setParams(const TexParams& params) = 0;
  virtual TexParams getParams() const = 0;
  // Calls visitor for every pixel shown, from several threads at once with
  // parallel.
  virtual void forEachPixel(const PixelVisitor& visitor, bool parallel) = 0;
  // The coverage of component `channel` (0 red … 3 alpha) over the pixels
  // shown: Opaque for a channel the picture does not have. This version
  // scans through forEachPixel each time; implementations may cache.
  virtual AlphaCoverage getAlphaCoverage(gl::RenderSurface* surface, std::uint64_t channel,
                                         bool flag);
};

}  // namespace render
