/*
 * Turns a requested pixel format into the id of a GLX framebuffer configuration, and reads the
 * format of a chosen configuration back. A request becomes an attribute list, the list goes to the
 * choose function, and the closest of the configurations it returns yields the id. An id of 0
 * means that nothing serves, so callers test for it before they set a configuration. The record
 * holds its owner by plain pointer and does not keep the surface alive.
 */
#include "surface/GLRenderContext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/platform/GLXExtensions.h"
#include "surface/ConcreteRenderSurface.h"
#include "surface/detail/PixelFormatChoice.h"

namespace surface {

namespace {

using surface::detail::formatBits;

}  // namespace

GLRenderContext::GLRenderContext(ConcreteRenderSurface* owner, gl::glx::Drawable window)
    : GlxContext(Empty{}), owner_(owner), window_(window) {
  setSurface(owner);
}

GLRenderContext::~GLRenderContext() = default;

bool GLRenderContext::deleteContext() {
  // Nothing to destroy counts as success, so a repeated call returns true.
  if (!context()) return true;
  // GLX forgets the context even when the server reports an error: a second
  // destruction of the handle would raise an error no trap sees, and Xlib's
  // default handler ends the process.
  const bool destroyed = destroyContext(context(), &lastError_);
  setContext(nullptr);
  return destroyed;
}

gl::PixelFormatSpec GLRenderContext::describePixelFormat() const {
  gl::PixelFormatSpec pixel;
  auto get = [&](int attribute) {
    return gl::glx::configAttribute(display(), fbConfig(), attribute);
  };
  pixel.redBits = formatBits(get(gl::glx::attr::RedSize));
  pixel.greenBits = formatBits(get(gl::glx::attr::GreenSize));
  pixel.blueBits = formatBits(get(gl::glx::attr::BlueSize));
  pixel.alphaBits = formatBits(get(gl::glx::attr::AlphaSize));
  pixel.depthBits = formatBits(get(gl::glx::attr::DepthSize));
  pixel.stencilBits = formatBits(get(gl::glx::attr::StencilSize));
  pixel.accumRedBits = formatBits(get(gl::glx::attr::AccumRedSize));
  pixel.accumGreenBits = formatBits(get(gl::glx::attr::AccumGreenSize));
  pixel.accumBlueBits = formatBits(get(gl::glx::attr::AccumBlueSize));
  pixel.accumAlphaBits = formatBits(get(gl::glx::attr::AccumAlphaSize));
  // The total of the four channels: 16 bits in each add up to 64.
  pixel.accumBits = formatBits(pixel.accumRedBits + pixel.accumGreenBits + pixel.accumBlueBits +
                               pixel.accumAlphaBits);
  const int renderType = get(gl::glx::attr::RenderType);
  // The render type is a bit mask. The float bit wins whatever else is set, while colour index is
  // reported only when it is the sole bit: a configuration with both the RGBA and the index bit
  // counts as RGBA.
  if (renderType & gl::glx::attr::RgbaFloatBit) {
    pixel.pixelType = gl::PixelFormatSpec::RGBAFloat;
  } else if (renderType == gl::glx::attr::ColorIndexBit) {
    pixel.pixelType = gl::PixelFormatSpec::ColorIndex;
  } else {
    pixel.pixelType = gl::PixelFormatSpec::RGBA;
  }
  // One buffer, plus one for double buffering and one for stereo: a double-buffered stereo
  // configuration gives 1 + 1 + 1 = 3, which pixelFormatAttributes reads as a request for both.
  pixel.buffers = static_cast<std::uint8_t>(1 + (get(gl::glx::attr::DoubleBuffer) != 0) +
                                            (get(gl::glx::attr::Stereo) != 0));
  pixel.debug = false;
  pixel.samples = 0;
  // The sample count is asked of GL, which answers for the current context; without an owner that
  // can be made current it stays 0.
  if (owner_) {
    gl::MakeCurrentScope scope(*owner_);
    if (scope.made) {
      GLint samples = 0;
      glGetIntegerv(GL_SAMPLES, &samples);
      pixel.samples = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(samples));
    }
  }
  return pixel;
}

namespace detail {

// The list is complete even for a pixel type the switch does not know, but its render type is then
// 0; `known` tells the caller not to use it.
std::vector<int> pixelFormatAttributes(const gl::PixelFormatSpec& request, const int* extra,
                                       int extraCount, bool* known) {
  using namespace gl::glx::attr;
  int renderType = 0;
  switch (request.pixelType) {
    case gl::PixelFormatSpec::ColorIndex:
      renderType = ColorIndexBit;
      break;
    case gl::PixelFormatSpec::RGBA:
      renderType = RgbaBit;
      break;
    case gl::PixelFormatSpec::RGBAFloat:
      renderType = RgbaFloatBit;
      break;
    default:
      break;
  }
  *known = renderType != 0;
  // GLX takes the colour and depth sizes as minimums, so a match may be deeper than asked. A
  // buffer count of 2 asks for double buffering only, 3 for stereo as well.
  std::vector<int> list = {
      XRenderable,    1,
      DrawableType,   WindowBit,
      ConfigCaveat,   NoCaveat,
      DoubleBuffer,   request.buffers > 1 ? 1 : 0,
      Stereo,         request.buffers > 2 ? 1 : 0,
      RenderType,     renderType,
      RedSize,        request.redBits,
      GreenSize,      request.greenBits,
      BlueSize,       request.blueBits,
      AlphaSize,      request.alphaBits,
      AccumRedSize,   request.accumRedBits,
      AccumGreenSize, request.accumGreenBits,
      AccumBlueSize,  request.accumBlueBits,
      AccumAlphaSize, request.accumAlphaBits,
      DepthSize,      request.depthBits,
      StencilSize,    request.stencilBits,
      SampleBuffers,  request.samples > 0 ? 1 : 0,
      Samples,        static_cast<int>(static_cast<std::uint32_t>(request.samples))};
  // Whole pairs only: an odd last int has no value to go with it.
  const int pairs = extra ? std::max(extraCount, 0) / 2 : 0;
  // An `extraCount` of 5 gives 2 pairs, so 4 ints are copied; a null `extra` gives an empty range.
  // These pairs follow the fixed ones, so an attribute may occur twice, as DrawableType does for a
  // pbuffer.
  list.insert(list.end(), extra, extra + 2 * pairs);
  list.push_back(End);
  return list;
}

// Carries over neither the pixel type nor the buffer count; the callers set the further fields
// they need, such as `pbuffer` or `visualId`.
gl::glx::ConfigRequest configRequestFor(const gl::PixelFormatSpec& request) {
  gl::glx::ConfigRequest out;
  out.redBits = request.redBits;
  out.greenBits = request.greenBits;
  out.blueBits = request.blueBits;
  out.alphaBits = request.alphaBits;
  out.depthBits = request.depthBits;
  out.stencilBits = request.stencilBits;
  // Limited before the cast, so a huge count cannot overflow the int: 5000 becomes 1024.
  out.samples = static_cast<int>(std::min<std::size_t>(request.samples, 1024));
  return out;
}

int chooseConfigId(const GLRenderContext& record, gl::GLXExtensions::ChooseFBConfigFn choose,
                   const gl::PixelFormatSpec& request, const int* extra, int extraCount) {
  bool known = false;
  const std::vector<int> list = pixelFormatAttributes(request, extra, extraCount, &known);
  if (!known || !choose || !record.display()) return 0;
  int count = 0;
  gl::glx::FBConfig* configs = choose(record.display(), record.screen(), list.data(), &count);
  if (!configs) return 0;
  // GLX lists the deepest colour first, not the closest: take the closest,
  // for a pbuffer one whose pictures the server takes.
  gl::glx::ConfigRequest closest = configRequestFor(request);
  for (int i = 0; extra && i + 1 < extraCount; i += 2) {
    if (extra[i] == gl::glx::attr::DrawableType &&
        (extra[i + 1] & gl::glx::attr::PbufferBit) != 0) {
      closest.pbuffer = true;
    }
  }
  const gl::glx::FBConfig best = gl::glx::closestConfig(record.display(), configs, count, closest);
  // The id is read while the array is still held; the caller gets a plain number and has nothing
  // to free.
  const int id =
      best ? gl::glx::configAttribute(record.display(), best, gl::glx::attr::FBConfigId) : 0;
  gl::glx::freeConfigs(configs);
  return id;
}

}  // namespace detail

int chooseARBPixelFormat(const GLRenderContext& record, const gl::GLXExtensions* table,
                         const gl::PixelFormatSpec& request, const int* extra, int extraCount) {
  if (!table || !table->pixelFormat.available) return 0;
  // The optional keeps the scope alive until the return, so the table's surface stays current
  // while the configurations are listed.
  std::optional<gl::MakeCurrentScope> scope;
  if (table->owner()) scope.emplace(*table->owner());
  return surface::detail::chooseConfigId(record, table->pixelFormat.glXChooseFBConfig, request,
                                         extra, extraCount);
}

}  // namespace surface
