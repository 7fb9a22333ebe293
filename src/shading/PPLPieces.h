#pragma once

// The library pieces that complete a per-pixel lighting program: user clip
// planes (clipVert), lighting from the light model (calcColor), the alpha
// test of a pass (testAlpha) and the extra outputs of deferred shading
// (writeNormal, writeAlbedo, writeVelocity). Each piece adds its shader to
// its program when it is made; its names, units and block bindings follow
// the program's own at every link. Also here: the table of the split-sum
// BRDF that image-based lighting reads, and its texture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shading/GLSLProgram.h"

namespace gl {
class IGPUBuffer;
class RenderSurface;
}  // namespace gl

namespace surface {
class GLIFramebuffer;
}  // namespace surface

namespace shading {

// Adds a shader of the catalogue to the program: the header, then the file
// of the shader folder (when overrides are on) or the built-in text. The
// shader is named by the file name.
void addCatalogueShader(GLSLProgram& program, int kind, const std::string& header,
                        const char* fileName);

// User clip planes: with planes, the block "ClipPlanes" of that many vec4
// and gl_ClipDistance written for each; without, a clipVert that does
// nothing. A program with more planes than the context's clip distances is
// refused by the program's build (see checkPlanes).
class ClipProgram final : public GLSLLibrary {
 public:
  ClipProgram(GLSLProgram& program, int planes, int kind);

  void declareNames(NameTable& names) override;
  // Binds the first `planes` elements of the buffer to the block.
  void setClipPlanes(const std::shared_ptr<gl::IGPUBuffer>& buffer);
  int planes() const { return planes_; }
  // Throws ShaderError when the surface's context has fewer clip distances
  // than the piece writes.
  void checkPlanes(gl::RenderSurface* surface) const;

 private:
  int planes_;
};

// Lighting: option bit 1 lights from the light model's block, bit 2 (with
// bit 1) adds image-based lighting with the process's BRDF table; without
// bit 1 the diffuse colour is the result.
class GLSL140LightProgram final : public GLSLLibrary {
 public:
  enum Options : int { Lighting = 1, ImageBased = 2 };

  GLSL140LightProgram(GLSLProgram& program, int options);

  void declareNames(NameTable& names) override;
  int options() const { return options_; }
  // The light model's uniform buffer to the "LightModel" block.
  void setLightModelBuffer(const std::shared_ptr<gl::IGPUBuffer>& buffer);
  // The environment maps, the prefilter map's level count and the
  // row-major view-to-environment matrix; with image-based lighting only.
  void setImageBasedLighting(const std::shared_ptr<IProgramTexture>& irradiance,
                             const std::shared_ptr<IProgramTexture>& prefilter, int levels,
                             const float* viewToIbl);

 private:
  bool ibl() const { return (options_ & (Lighting | ImageBased)) == (Lighting | ImageBased); }

  int options_;
  std::shared_ptr<IProgramTexture> brdfLut_;
};

// The alpha test of a pass: mode 0 keeps everything, 1 keeps alpha >= 1,
// 2 keeps alpha < 1. Another mode adds no shader, so the program does not
// link.
class AlphaTestProgram final : public GLSLLibrary {
 public:
  AlphaTestProgram(GLSLProgram& program, int mode, int kind);
  void declareNames(NameTable& /*names*/) override {}
  int mode() const { return mode_; }

 private:
  int mode_;
};

// The deferred outputs "outAlbedo", "outNormal" and "outVelocity", placed
// on the framebuffer's attachments of those keys; switched off, the same
// functions write nothing.
class WriteDeferredProgram final : public GLSLLibrary {
 public:
  WriteDeferredProgram(GLSLProgram& program, bool enabled);

  void declareNames(NameTable& names) override;
  bool enabled() const { return enabled_; }
  // Before the program binds: fixes the outputs' locations for the
  // framebuffer, keeps its draw buffers and makes it draw into all its
  // attachments. Nothing when switched off or without a framebuffer.
  void prepareFramebuffer(surface::GLIFramebuffer* framebuffer);
  // Puts back the draw buffers prepareFramebuffer kept.
  void restoreFramebuffer(surface::GLIFramebuffer* framebuffer);
  bool holdsDrawBuffers() const { return saved_; }
  void setUnjitter(const float* xy);

 private:
  bool enabled_;
  bool saved_ = false;
  std::vector<std::size_t> savedDrawBuffers_;
};

// The split-sum BRDF of image-based lighting: for each texel (s, t) of a
// size × size table, s = N·V and t = the roughness at the texel's centre,
// the scale (first) and the bias (second) applied to F0, integrated over
// `samples` GGX-distributed half vectors (Hammersley points). Rows run in t.
std::vector<float> brdfTable(int size, int samples);
inline constexpr int kBrdfTableSize = 512;
inline constexpr int kBrdfTableSamples = 64;
// The process's table as a two-channel float texture of kBrdfTableSize²
// texels, computed at its first use and kept until the process ends.
const std::shared_ptr<IProgramTexture>& brdfLutTexture();

}  // namespace shading
