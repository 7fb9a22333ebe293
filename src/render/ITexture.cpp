#include "render/ITexture.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Ordered equality: false whenever either side is a NaN.
bool orderedEqual(float a, float b) {
  return !(a < b) && !(b < a) && !std::isnan(a) && !std::isnan(b);
}

// Ends a coverage scan at the first pixel that makes it mixed.
struct CoverageMixed {};

}  // namespace

bool TexParams::sameAs(const TexParams& o) const {
  if (envMode != o.envMode || minFilter != o.minFilter || magFilter != o.magFilter ||
      wrapS != o.wrapS || wrapT != o.wrapT)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (!orderedEqual(borderColor[i], o.borderColor[i])) return false;
  }
  return orderedEqual(maxAnisotropy, o.maxAnisotropy);
}

const TexParams& TexParams::invalid() {
  static const TexParams params{-1, -1, -1, -1, -1, {-1, -1, -1, -1}, -1};
  return params;
}

AlphaCoverage ITexture::getAlphaCoverage(gl::RenderSurface* /*surface*/, std::uint64_t channel,
                                         bool /*flag*/) {
  if (channel >= static_cast<std::uint64_t>(std::max(channelCount(), 0))) return Opaque;
  bool full = false;
  bool partial = false;
  try {
    forEachPixel(
        [&](const themath::Scalar4<float>& pixel) {
          // A NaN counts as partial.
          if (pixelComponent(pixel, channel) >= 1.0f) {
            full = true;
          } else {
            partial = true;
          }
          if (full && partial) throw CoverageMixed{};
        },
        false);
  } catch (const CoverageMixed&) {
    return Mixed;
  }
  return partial ? Translucent : Opaque;
}

}  // namespace render
