#pragma once

// The choice of a configuration by its attributes, shared by the window and
// pbuffer surfaces.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gl/platform/GLXExtensions.h"
#include "surface/GLRenderContext.h"

namespace surface::detail {

// A size of the pixel format (bits of a colour, depth, stencil) as the one
// byte PixelFormatSpec keeps: negative counts are 0, counts above 255 are 255.
inline std::uint8_t formatBits(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The attribute list that asks GLX for the request, with the whole pairs of
// `extra` after it and the terminating 0. `known` tells whether the pixel
// type is one GLX can serve.
std::vector<int> pixelFormatAttributes(const gl::PixelFormatSpec& request, const int* extra,
                                       int extraCount, bool* known);

// The colour, depth, stencil and sample sizes of the request as GLX asks for
// them; the caller sets what is particular to its surface.
gl::glx::ConfigRequest configRequestFor(const gl::PixelFormatSpec& request);

// The id of the configuration closest to the request among those `choose`
// lists for the attribute list; 0 when none. When `extra` asks for pbuffer
// drawables, configurations whose pictures the server would refuse come
// last (glx::ConfigRequest::pbuffer).
int chooseConfigId(const GLRenderContext& record, gl::GLXExtensions::ChooseFBConfigFn choose,
                   const gl::PixelFormatSpec& request, const int* extra, int extraCount);

}  // namespace surface::detail
