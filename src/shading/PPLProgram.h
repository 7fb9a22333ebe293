#pragma once

// The GLSL program of per-pixel lighting. One program serves one channel
// configuration (where each channel's value comes from, and which channels
// follow another), one clip-plane count, one lighting mode, one alpha test
// and one deferred-output setting. Its vertex and fragment texts are
// generated per configuration around the sources GLSL140PPLProgramVS.glsl
// and GLSL140PPLProgramFS.glsl; the pieces of PPLPieces.h and a vertex-info
// library complete it. Vertex data reaches it through generic attributes
// (ProgramVBBindTarget).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "render/IVBBindTarget.h"
#include "render/Material.h"
#include "shading/GLSLProgram.h"
#include "shading/LegacyMatPgm.h"
#include "themath/Scalar.h"

namespace camera {
class Camera;
}  // namespace camera

namespace gl {
class IGPUBuffer;
class RenderSurface;
}  // namespace gl

namespace surface {
class GLIFramebuffer;
}  // namespace surface

namespace shading {

class ClipProgram;
class GLSL140LightProgram;
class AlphaTestProgram;
class WriteDeferredProgram;
class LightModel;

// A render::ITexture as a program binds it: bound through the installed
// texture binding (else its own bind) on the unit being filled, and known
// to GL by the name bound there.
std::shared_ptr<IProgramTexture> programTexture(const std::shared_ptr<render::ITexture>& texture);

// The vertex-information library: position ("iloc", at location 0, so that
// writing it emits a vertex in immediate mode), normal and texture
// coordinate from generic attributes; with option bit 1 the texture
// coordinate goes through the matrix "TexCoordMatrix".
class GLSL140PPLDefaultVertInfoProgram final : public GLSLLibrary {
 public:
  enum Options : int { TexCoordTransform = 1 };

  GLSL140PPLDefaultVertInfoProgram(GLSLProgram& program, int options);

  void declareNames(NameTable& names) override;
  int options() const { return options_; }
  // The linked locations of "iloc", "inormal", "itexCoord" and
  // "TexCoordMatrix" (-1 where missing).
  std::array<int, 4> locations();

 private:
  int options_;
};

// Vertex data of a shader program to the generic attribute locations its
// link found; a location of -1 (no such input) is handed on, which GL
// ignores.
class ProgramVBBindTarget final : public GLBindTargetBase {
 public:
  ProgramVBBindTarget(gl::RenderSurface* surface, int position, int normal, int texCoord, int color,
                      int edgeFlag, int texCoordMatrix);

  int positionLocation() const { return position_; }
  int normalLocation() const { return normal_; }
  int texCoordLocation() const { return texCoord_; }
  int colorLocation() const { return color_; }
  int texCoordMatrixLocation() const { return texCoordMatrix_; }

  void normalArray(const render::VertexArrayDesc& desc, const void* data) override;
  void colorArray(const render::VertexArrayDesc& desc, const void* data) override;
  void texCoordArray(const render::VertexArrayDesc& desc, const void* data) override;
  void vertexArray(const render::VertexArrayDesc& desc, const void* data) override;
  void edgeFlagArray(uint8_t stride, const void* data) override;
  void normal3fv(const float* n) override;
  void texCoord1f(float s) override;
  void texCoord2fv(const float* st) override;
  void texCoord3fv(const float* str) override;
  void texCoord4fv(const float* strq) override;
  void vertex2fv(const float* p) override;
  void vertex2f(float x, float y) override;
  void vertex2dv(const double* p) override;
  void vertex2d(double x, double y) override;
  void vertex3fv(const float* p) override;
  void vertex3f(float x, float y, float z) override;
  void vertex3dv(const double* p) override;
  void vertex3d(double x, double y, double z) override;
  void vertex4fv(const float* p) override;
  void vertex4dv(const double* p) override;
  void color3ubv(const uint8_t* rgb) override;
  void color3fv(const float* rgb) override;
  void color4ubv(const uint8_t* rgba) override;
  void color4fv(const float* rgba) override;
  void edgeFlag(bool flag) override;
  // The projective part of the row-major 4×4 matrix (rows and columns 0, 1
  // and 3) to "TexCoordMatrix"; the scope sets the identity again.
  std::unique_ptr<render::TexCoordTransformScope> setTexCoordTransform(
      const float* rowMajor) override;

 private:
  const gl::GLExtensions* ext() const;

  int position_;
  int normal_;
  int texCoord_;
  int color_;
  int edgeFlag_;
  int texCoordMatrix_;
  std::shared_ptr<gl::GLExtensions> holder_;
};

namespace pplprogram {

using Channel = render::materialprops::Channel;
// Where a channel's value comes from in the shader.
enum ChannelSrc : int { Texture = 0, Vertex = 1, Uniform = 2, Library = 3 };
using ChannelClassMap = std::function<ChannelSrc(Channel)>;
using ChannelSourceMap = std::function<Channel(Channel)>;

// The generated headers of the two stages.
std::string vertexHeader(const ChannelClassMap& classes, const ChannelSourceMap& sources);
std::string fragmentHeader(const ChannelClassMap& classes, const ChannelSourceMap& sources);

}  // namespace pplprogram

class AGLSL140PPLProgram : public GLSLProgram {
 public:
  // The program "GLSL <name> Program", released on unbind.
  AGLSL140PPLProgram(const std::wstring& name, int textureBase, std::size_t nameCount);

  // The model's block for the drawing's camera (written first when the
  // group's block holds another view's lights) and its image-based lighting.
  virtual void setLightModel(LightModel& model, gl::RenderSurface* surface,
                             const camera::Camera* camera) = 0;
  virtual void setTransforms(const std::shared_ptr<gl::IGPUBuffer>& buffer,
                             const std::array<float, 16>& modelViewProjPrev,
                             const std::array<float, 2>& unjitter) = 0;
  virtual const std::shared_ptr<render::IVBBindTarget>& bindTarget() const = 0;
};

class GLSL140PPLProgram final : public AGLSL140PPLProgram {
 public:
  using Channel = pplprogram::Channel;
  using ChannelSrc = pplprogram::ChannelSrc;
  using Color = themath::Scalar4<float>;
  // Emission, ambient, diffuse, specular, opacity, shininess, normal.
  using MaterialColors = std::array<Color, 7>;

  GLSL140PPLProgram(pplprogram::ChannelSourceMap sources, pplprogram::ChannelClassMap classes,
                    int clipPlanes, int lightOptions, bool writeDeferred, int alphaTest,
                    bool defaultVertexInfo, bool defaultPreProcessing);
  ~GLSL140PPLProgram() override;

  void declareNames(NameTable& names) override;
  void addLibrary(const std::shared_ptr<GLSLLibrary>& library) override;
  // The base build; after a build that did work, a new bind target at the
  // locations of the vertex-info library. Refuses more clip planes than the
  // surface's context has clip distances.
  bool build(gl::RenderSurface* surface, std::string* log) override;
  // Fixes the deferred outputs for the surface's framebuffer, then binds;
  // a bind that fails puts the framebuffer's draw buffers back.
  bool bind(gl::RenderSurface* surface) override;
  void unbind() override;

  void setLightModel(LightModel& model, gl::RenderSurface* surface,
                     const camera::Camera* camera) override;
  void setTransforms(const std::shared_ptr<gl::IGPUBuffer>& buffer,
                     const std::array<float, 16>& modelViewProjPrev,
                     const std::array<float, 2>& unjitter) override;
  const std::shared_ptr<render::IVBBindTarget>& bindTarget() const override { return vbTarget_; }

  void setOpacityFactor(float value);
  void setClipPlanes(const std::shared_ptr<gl::IGPUBuffer>& buffer);
  // The uniform channels' colours (own source, uniform class).
  void setMaterialColors(const MaterialColors& colors);
  // A textured channel's texture; ignored for a channel without a sampler.
  void setChannelTexture(Channel channel, const std::shared_ptr<IProgramTexture>& texture);

  const std::shared_ptr<ClipProgram>& clip() const { return clip_; }
  const std::shared_ptr<GLSL140LightProgram>& light() const { return light_; }
  const std::shared_ptr<AlphaTestProgram>& alphaTest() const { return alphaTest_; }
  const std::shared_ptr<WriteDeferredProgram>& writeDeferred() const { return writeDeferred_; }
  void setVertexInfo(const std::shared_ptr<GLSL140PPLDefaultVertInfoProgram>& library) {
    vertexInfo_ = library;
  }

  // The name-table entry of a channel (4 to 10); -1 for other channels.
  static int channelEntry(Channel channel);

 private:
  bool ownSource(Channel channel) const { return channelSource_(channel) == channel; }
  GLSL140PPLDefaultVertInfoProgram* findVertexInfo() const;

  pplprogram::ChannelClassMap channelClass_;
  pplprogram::ChannelSourceMap channelSource_;
  std::shared_ptr<GLSL140PPLDefaultVertInfoProgram> vertexInfo_;
  std::shared_ptr<ClipProgram> clip_;
  std::shared_ptr<GLSL140LightProgram> light_;
  std::shared_ptr<AlphaTestProgram> alphaTest_;
  std::shared_ptr<WriteDeferredProgram> writeDeferred_;
  std::vector<std::shared_ptr<GLSLLibrary>> added_;
  std::shared_ptr<render::IVBBindTarget> vbTarget_;
  // The framebuffer whose draw buffers the deferred outputs changed.
  std::weak_ptr<surface::GLIFramebuffer> preparedFramebuffer_;
};

}  // namespace shading
