#pragma once

// The fixed-function material program: material colours through
// glMaterial, the diffuse colour through colour tracking, one 2D texture and
// an alpha test for mixed materials. It serves when shader programs are off
// for a context group and as the fallback of a shader program that fails to
// build. Its bind target hands vertex data to client arrays and
// immediate-mode calls.

#include "gl/GLStateScopes.h"
#include "render/IVBBindTarget.h"
#include "shading/AMaterialProgram.h"

#include <cstdint>
#include <memory>

namespace render {
class ITexture;
}  // namespace render

namespace gl {
class GLExtensions;
class RenderSurface;
}  // namespace gl

namespace shading {

using render::ITexture;

// GL type of a component type code (0 byte … 6 float); any other code gives
// all bits set.
uint32_t glComponentType(int32_t type);

// The part of a bind target every kind shares: the surface it was made for,
// its extension table, and the generic attributes through that table.
class GLBindTargetBase : public render::IVBBindTarget {
 public:
  explicit GLBindTargetBase(gl::RenderSurface* surface);

  gl::RenderSurface* surface() const { return surface_; }

  void attribArray(uint32_t index, const render::VertexArrayDesc& desc, const void* data) override;
  void vertexAttrib1d(uint32_t index, double v) override;
  void vertexAttrib1f(uint32_t index, float v) override;
  void vertexAttrib1s(uint32_t index, int16_t v) override;
  void vertexAttrib2dv(uint32_t index, const double* v) override;
  void vertexAttrib2fv(uint32_t index, const float* v) override;
  void vertexAttrib2sv(uint32_t index, const int16_t* v) override;
  void vertexAttrib3dv(uint32_t index, const double* v) override;
  void vertexAttrib3fv(uint32_t index, const float* v) override;
  void vertexAttrib3sv(uint32_t index, const int16_t* v) override;
  void vertexAttrib4dv(uint32_t index, const double* v) override;
  void vertexAttrib4fv(uint32_t index, const float* v) override;
  void vertexAttrib4sv(uint32_t index, const int16_t* v) override;
  void vertexAttrib4ubv(uint32_t index, const uint8_t* v) override;
  void vertexAttrib4bv(uint32_t index, const int8_t* v) override;

 private:
  // Null, or the table when it offers the generic attributes.
  const gl::GLExtensions* attribs() const;

  gl::RenderSurface* surface_;
  std::shared_ptr<gl::GLExtensions> extensions_;
};

class LegacyVBBindTarget final : public GLBindTargetBase {
 public:
  using GLBindTargetBase::GLBindTargetBase;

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
  // Pushes the texture matrix and loads the row-major matrix into it; the
  // scope pops it and selects the model-view matrix again, so the stack
  // does not grow from draw to draw.
  std::unique_ptr<render::TexCoordTransformScope> setTexCoordTransform(
      const float* rowMajor) override;

  // Texture coordinates also go to texture unit 1 (which holds an opacity
  // texture) while set.
  void setSecondUnit(bool on) { secondUnit_ = on; }
  bool secondUnit() const { return secondUnit_; }

 private:
  bool secondUnit_ = false;
};

class LegacyMatPgm final : public AMaterialProgram {
 public:
  enum Flags : uint64_t {
    VertexColors = 1,           // the diffuse colour comes from the vertex colours
    AmbientFollowsDiffuse = 2,  // colour tracking sets ambient and diffuse together
    Textured = 4,               // the diffuse texture may be applied
  };

  explicit LegacyMatPgm(uint64_t flags);
  ~LegacyMatPgm() override;

  uint64_t flags() const { return flags_; }

  void build(gl::RenderSurface* surface, std::string& log) override;
  render::IMaterialProgram* begin(gl::RenderSurface* surface) override;
  void setOpacityFactor(float factor) override;
  float getOpacityFactor() const override { return opacityFactor_; }
  render::IMaterialProgram* applyMaterial(const render::irenderable::RInfo& info, bool opaquePass,
                                          const std::shared_ptr<render::Material>& material,
                                          const render::MaterialState& state) override;
  const std::shared_ptr<render::IVBBindTarget>& bindTarget() const override { return target_; }
  void end() override;
  void endMaterial() override;
  render::MaterialState computeState(const std::shared_ptr<render::Material>& material,
                                     bool vertexOpaque, bool vertexTranslucent,
                                     bool opacityIsOne) override;

 private:
  // The diffuse texture applies: a textured program, a diffuse texture and a
  // diffuse factor above 0.
  bool textureApplies(const render::Material& material) const;
  // The opacity texture applies: a textured program, an opacity texture
  // and an opacity factor above 0.
  bool opacityTextureApplies(const render::Material& material) const;
  // The colour (and opacity) part of applyMaterial; answers textureApplies.
  bool applyColor(const render::Material& material);
  // Binds the opacity texture to unit 1, its first channel multiplying the
  // fragment's alpha; false when it cannot be bound.
  bool bindOpacityTexture(ITexture& texture);
  void unbindOpacityTexture();

  gl::RenderSurface* surface_ = nullptr;
  std::shared_ptr<render::IVBBindTarget> target_;
  const uint64_t flags_;
  // Holds the pushed level of the applied material (none outside one); made
  // once, so applying a material allocates nothing.
  std::unique_ptr<gl::GLAttribScope> attribs_;
  float opacityFactor_ = 1.0f;
  std::shared_ptr<render::Material> applied_;
  // Unit 1 holds the opacity texture; its alpha swizzle was changed from
  // swizzleA_.
  bool opacityBound_ = false;
  bool swizzled_ = false;
  int32_t swizzleA_ = 0;
};

}  // namespace shading
