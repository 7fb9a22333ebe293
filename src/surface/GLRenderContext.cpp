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

namespace {

std::uint8_t bits(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

GLRenderContext::GLRenderContext(ConcreteRenderSurface* owner, glx::Drawable window)
    : GlxContext(Empty{}), owner_(owner), window_(window) {}

GLRenderContext::~GLRenderContext() = default;

bool GLRenderContext::deleteContext() {
  if (!context()) return true;
  // GLX forgets the context even when the server reports an error: a second
  // destruction of the handle would raise an error no trap sees, and Xlib's
  // default handler ends the process.
  const bool destroyed = destroyContext(context(), &lastError_);
  setContext(nullptr);
  return destroyed;
}

PixelFormatSpec GLRenderContext::describePixelFormat() const {
  PixelFormatSpec pixel;
  auto get = [&](int attribute) { return glx::configAttribute(display(), fbConfig(), attribute); };
  pixel.redBits = bits(get(glx::attr::RedSize));
  pixel.greenBits = bits(get(glx::attr::GreenSize));
  pixel.blueBits = bits(get(glx::attr::BlueSize));
  pixel.alphaBits = bits(get(glx::attr::AlphaSize));
  pixel.depthBits = bits(get(glx::attr::DepthSize));
  pixel.stencilBits = bits(get(glx::attr::StencilSize));
  pixel.accumRedBits = bits(get(glx::attr::AccumRedSize));
  pixel.accumGreenBits = bits(get(glx::attr::AccumGreenSize));
  pixel.accumBlueBits = bits(get(glx::attr::AccumBlueSize));
  pixel.accumAlphaBits = bits(get(glx::attr::AccumAlphaSize));
  pixel.accumBits =
      bits(pixel.accumRedBits + pixel.accumGreenBits + pixel.accumBlueBits + pixel.accumAlphaBits);
  const int renderType = get(glx::attr::RenderType);
  if (renderType & glx::attr::RgbaFloatBit) {
    pixel.pixelType = PixelFormatSpec::RGBAFloat;
  } else if (renderType == glx::attr::ColorIndexBit) {
    pixel.pixelType = PixelFormatSpec::ColorIndex;
  } else {
    pixel.pixelType = PixelFormatSpec::RGBA;
  }
  pixel.buffers = static_cast<std::uint8_t>(1 + (get(glx::attr::DoubleBuffer) != 0) +
                                            (get(glx::attr::Stereo) != 0));
  pixel.debug = false;
  pixel.samples = 0;
  if (owner_) {
    MakeCurrentScope scope(*owner_);
    if (scope.made) {
      GLint samples = 0;
      glGetIntegerv(GL_SAMPLES, &samples);
      pixel.samples = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(samples));
    }
  }
  return pixel;
}

namespace surface::detail {

std::vector<int> pixelFormatAttributes(const PixelFormatSpec& request, const int* extra,
                                       int extraCount, bool* known) {
  using namespace glx::attr;
  int renderType = 0;
  switch (request.pixelType) {
    case PixelFormatSpec::ColorIndex:
      renderType = ColorIndexBit;
      break;
    case PixelFormatSpec::RGBA:
      renderType = RgbaBit;
      break;
    case PixelFormatSpec::RGBAFloat:
      renderType = RgbaFloatBit;
      break;
    default:
      break;
  }
  *known = renderType != 0;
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
  list.insert(list.end(), extra, extra + 2 * pairs);
  list.push_back(End);
  return list;
}

glx::ConfigRequest configRequestFor(const PixelFormatSpec& request) {
  glx::ConfigRequest out;
  out.redBits = request.redBits;
  out.greenBits = request.greenBits;
  out.blueBits = request.blueBits;
  out.alphaBits = request.alphaBits;
  out.depthBits = request.depthBits;
  out.stencilBits = request.stencilBits;
  out.samples = static_cast<int>(std::min<std::size_t>(request.samples, 1024));
  return out;
}

int chooseConfigId(const GLRenderContext& record, GLXExtensions::ChooseFBConfigFn choose,
                   const PixelFormatSpec& request, const int* extra, int extraCount) {
  bool known = false;
  const std::vector<int> list = pixelFormatAttributes(request, extra, extraCount, &known);
  if (!known || !choose || !record.display()) return 0;
  int count = 0;
  glx::FBConfig* configs = choose(record.display(), record.screen(), list.data(), &count);
  if (!configs) return 0;
  // GLX lists the deepest colour first, not the closest: take the closest,
  // for a pbuffer one whose pictures the server takes.
  glx::ConfigRequest closest = configRequestFor(request);
  for (int i = 0; extra && i + 1 < extraCount; i += 2) {
    if (extra[i] == glx::attr::DrawableType && (extra[i + 1] & glx::attr::PbufferBit) != 0) {
      closest.pbuffer = true;
    }
  }
  const glx::FBConfig best = glx::closestConfig(record.display(), configs, count, closest);
  const int id = best ? glx::configAttribute(record.display(), best, glx::attr::FBConfigId) : 0;
  glx::freeConfigs(configs);
  return id;
}

}  // namespace surface::detail

int chooseARBPixelFormat(const GLRenderContext& record, const GLXExtensions* table,
                         const PixelFormatSpec& request, const int* extra, int extraCount) {
  if (!table || !table->pixelFormat.available) return 0;
  std::optional<MakeCurrentScope> scope;
  if (table->owner()) scope.emplace(*table->owner());
  return surface::detail::chooseConfigId(record, table->pixelFormat.glXChooseFBConfig, request,
                                         extra, extraCount);
}
