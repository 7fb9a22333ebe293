/*
 * Draws materials with fixed-function OpenGL. A bind target feeds vertex data to the client arrays
 * and immediate-mode calls, while the program turns a material into color, lighting, texture and
 * alpha-test state. The calls run from begin, which fixes the surface, through applyMaterial and
 * endMaterial to end. The blend class found by computeState decides which pass a material is drawn
 * in. The opacity texture lives on unit 1, so binding it also tells the target to send texture
 * coordinates to that unit.
 */
#include "shading/LegacyMatPgm.h"

#include "gl/GLExtensions.h"
#include "gl/GLInfo.h"
#include "gl/RenderSurface.h"
#include "shading/TextureBinding.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace shading {

using render::Material;
using render::MaterialState;
namespace mp = render::materialprops;

// Maps the component type codes 0 to 6 by position, so 6 gives GL_FLOAT. A code outside that range
// gives 0xFFFFFFFF, which is no GL enum, so GL rejects the call that receives it.
uint32_t glComponentType(int32_t type) {
  static constexpr uint32_t kTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                        GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};
  if (type < 0 || type > 6) return 0xFFFFFFFFu;
  return kTypes[type];
}

// --- the generic attributes ---------------------------------------------

GLBindTargetBase::GLBindTargetBase(gl::RenderSurface* surface)
    : surface_(surface), extensions_(surface ? surface->glExtensions() : nullptr) {}

// Answers null without ARB_vertex_program, which turns the generic attribute calls below into
// no-ops instead of calls through missing entry points.
const gl::GLExtensions* GLBindTargetBase::attribs() const {
  return extensions_ && extensions_->ARB_vertex_program.available ? extensions_.get() : nullptr;
}

void GLBindTargetBase::attribArray(uint32_t index, const render::VertexArrayDesc& desc,
                                   const void* data) {
  const gl::GLExtensions* e = attribs();
  if (e == nullptr) return;
  e->ARB_vertex_program.glEnableVertexAttribArrayARB(index);
  e->ARB_vertex_program.glVertexAttribPointerARB(
      index, desc.count, glComponentType(desc.componentType), desc.normalized, desc.stride, data);
}

// Each use defines one setter that forwards to the entry point of the same shape. The parameter v
// is a number for the one-component forms and a pointer for the others; GL reads the pointed-to
// values during the call.
#define VANDRILE_ATTRIB(method, type, entry)                                          \
  void GLBindTargetBase::method(uint32_t index, type v) {                             \
    if (const gl::GLExtensions* e = attribs()) e->ARB_vertex_program.entry(index, v); \
  }
VANDRILE_ATTRIB(vertexAttrib1d, double, glVertexAttrib1dARB)
VANDRILE_ATTRIB(vertexAttrib1f, float, glVertexAttrib1fARB)
VANDRILE_ATTRIB(vertexAttrib1s, int16_t, glVertexAttrib1sARB)
VANDRILE_ATTRIB(vertexAttrib2dv, const double*, glVertexAttrib2dvARB)
VANDRILE_ATTRIB(vertexAttrib2fv, const float*, glVertexAttrib2fvARB)
VANDRILE_ATTRIB(vertexAttrib2sv, const int16_t*, glVertexAttrib2svARB)
VANDRILE_ATTRIB(vertexAttrib3dv, const double*, glVertexAttrib3dvARB)
VANDRILE_ATTRIB(vertexAttrib3fv, const float*, glVertexAttrib3fvARB)
VANDRILE_ATTRIB(vertexAttrib3sv, const int16_t*, glVertexAttrib3svARB)
VANDRILE_ATTRIB(vertexAttrib4dv, const double*, glVertexAttrib4dvARB)
VANDRILE_ATTRIB(vertexAttrib4fv, const float*, glVertexAttrib4fvARB)
VANDRILE_ATTRIB(vertexAttrib4sv, const int16_t*, glVertexAttrib4svARB)
VANDRILE_ATTRIB(vertexAttrib4ubv, const uint8_t*, glVertexAttrib4ubvARB)
VANDRILE_ATTRIB(vertexAttrib4bv, const int8_t*, glVertexAttrib4bvARB)
#undef VANDRILE_ATTRIB

// --- the fixed-function target --------------------------------------------

void LegacyVBBindTarget::normalArray(const render::VertexArrayDesc& desc, const void* data) {
  glEnableClientState(GL_NORMAL_ARRAY);
  // No component count is passed, because GL normals have three components by definition.
  glNormalPointer(glComponentType(desc.componentType), desc.stride, data);
}

void LegacyVBBindTarget::colorArray(const render::VertexArrayDesc& desc, const void* data) {
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(desc.count, glComponentType(desc.componentType), desc.stride, data);
}

void LegacyVBBindTarget::texCoordArray(const render::VertexArrayDesc& desc, const void* data) {
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(desc.count, glComponentType(desc.componentType), desc.stride, data);
  if (!secondUnit_) return;
  const auto e = surface() ? surface()->glExtensions() : nullptr;
  if (!e || !e->ARB_multitexture.available) return;
  // Texture coordinate arrays belong to the client-active unit, so the same array must be enabled
  // and set once more for unit 1. Unit 0 is selected again afterwards, because the first half of
  // this method and other client array code address whichever unit is active.
  e->ARB_multitexture.glClientActiveTextureARB(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(desc.count, glComponentType(desc.componentType), desc.stride, data);
  e->ARB_multitexture.glClientActiveTextureARB(GL_TEXTURE0);
}

void LegacyVBBindTarget::vertexArray(const render::VertexArrayDesc& desc, const void* data) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(desc.count, glComponentType(desc.componentType), desc.stride, data);
}

void LegacyVBBindTarget::edgeFlagArray(uint8_t stride, const void* data) {
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  glEdgeFlagPointer(stride, data);
}

void LegacyVBBindTarget::normal3fv(const float* n) {
  glNormal3fv(n);
}

void LegacyVBBindTarget::texCoord1f(float s) {
  glTexCoord1f(s);
  if (secondUnit_) {
    // Fills in the components as GL does for a short coordinate: s = 0.5 becomes (0.5, 0, 0, 1).
    // The four-component call writes unit 0 again with the same value and then unit 1.
    const float v[4] = {s, 0, 0, 1};
    texCoord4fv(v);
  }
}

void LegacyVBBindTarget::texCoord2fv(const float* st) {
  glTexCoord2fv(st);
  if (!secondUnit_) return;
  if (const auto e = surface() ? surface()->glExtensions() : nullptr;
      e && e->ARB_multitexture.available) {
    e->ARB_multitexture.glMultiTexCoord2fv(GL_TEXTURE1, st);
  }
}

void LegacyVBBindTarget::texCoord3fv(const float* str) {
  glTexCoord3fv(str);
  if (secondUnit_) {
    // A q of 1 leaves the three given components unchanged by the projective divide.
    const float v[4] = {str[0], str[1], str[2], 1};
    texCoord4fv(v);
  }
}

void LegacyVBBindTarget::texCoord4fv(const float* strq) {
  glTexCoord4fv(strq);
  if (!secondUnit_) return;
  if (const auto e = surface() ? surface()->glExtensions() : nullptr;
      e && e->ARB_multitexture.available) {
    e->ARB_multitexture.glMultiTexCoord4fv(GL_TEXTURE1, strq);
  }
}

void LegacyVBBindTarget::vertex2fv(const float* p) {
  glVertex2fv(p);
}
void LegacyVBBindTarget::vertex2f(float x, float y) {
  glVertex2f(x, y);
}
void LegacyVBBindTarget::vertex2dv(const double* p) {
  glVertex2dv(p);
}
void LegacyVBBindTarget::vertex2d(double x, double y) {
  glVertex2d(x, y);
}
void LegacyVBBindTarget::vertex3fv(const float* p) {
  glVertex3fv(p);
}
void LegacyVBBindTarget::vertex3f(float x, float y, float z) {
  glVertex3f(x, y, z);
}
void LegacyVBBindTarget::vertex3dv(const double* p) {
  glVertex3dv(p);
}
void LegacyVBBindTarget::vertex3d(double x, double y, double z) {
  glVertex3d(x, y, z);
}
void LegacyVBBindTarget::vertex4fv(const float* p) {
  glVertex4fv(p);
}
void LegacyVBBindTarget::vertex4dv(const double* p) {
  glVertex4dv(p);
}
void LegacyVBBindTarget::color3ubv(const uint8_t* rgb) {
  glColor3ubv(rgb);
}
void LegacyVBBindTarget::color3fv(const float* rgb) {
  glColor3fv(rgb);
}
void LegacyVBBindTarget::color4ubv(const uint8_t* rgba) {
  glColor4ubv(rgba);
}
void LegacyVBBindTarget::color4fv(const float* rgba) {
  glColor4fv(rgba);
}
void LegacyVBBindTarget::edgeFlag(bool flag) {
  glEdgeFlag(flag ? GL_TRUE : GL_FALSE);
}

namespace {

// Pops the texture matrix pushed for the transform and selects the
// model-view matrix again.
class TextureMatrixScope final : public render::TexCoordTransformScope {
 public:
  // Must run with the same texture unit active as when the matrix was pushed, since each unit has
  // its own texture matrix stack.
  ~TextureMatrixScope() override {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
};

}  // namespace

// Replaces the texture matrix of the active unit until the returned scope is destroyed. The caller
// has to keep that object for as long as the transform should hold; dropping the result pops the
// matrix at once.
std::unique_ptr<render::TexCoordTransformScope> LegacyVBBindTarget::setTexCoordTransform(
    const float* rowMajor) {
  float columns[16];
  for (int r = 0; r < 4; ++r) {
    // GL expects columns first, so the matrix is transposed: the element in row 0, column 3 moves
    // from index 3 to index 12, where GL looks for the translation in s.
    for (int c = 0; c < 4; ++c) columns[4 * c + r] = rowMajor[4 * r + c];
  }
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadMatrixf(columns);
  glMatrixMode(GL_MODELVIEW);
  return std::make_unique<TextureMatrixScope>();
}

// --- the program ------------------------------------------------------------

namespace {

ITextureBinding::Coverage coverageOf(const std::shared_ptr<ITexture>& texture, int channel) {
  ITextureBinding* binding = textureBinding();
  // Without a binding service or a texture there is no alpha to inspect, so the texture does not
  // make the material translucent.
  if (binding == nullptr || !texture) return ITextureBinding::Opaque;
  return binding->alphaCoverage(*texture, channel);
}

// Two textures that both decide alpha: mixed when either is, or when they
// disagree.
int combineCoverage(int a, int b) {
  // Opaque against Translucent gives Mixed, the class that applyMaterial lets into both passes and
  // splits by fragment alpha.
  return a == b ? a : MaterialState::Mixed;
}

}  // namespace

LegacyMatPgm::LegacyMatPgm(uint64_t flags)
    : flags_(flags), attribs_(std::make_unique<gl::GLAttribScope>(0, 0)) {}

LegacyMatPgm::~LegacyMatPgm() = default;

// A texture with a factor of 0 or less counts as absent here, as it does when Textured is not
// among the flags.
bool LegacyMatPgm::textureApplies(const Material& material) const {
  return (flags_ & Textured) && material.getTexture(mp::Diffuse, false) &&
         material.getFactor(mp::Diffuse, false) > 0.0f;
}

bool LegacyMatPgm::opacityTextureApplies(const Material& material) const {
  return (flags_ & Textured) && material.getTexture(mp::Opacity, false) &&
         material.getFactor(mp::Opacity, false) > 0.0f;
}

// The fixed-function pipeline has no shaders to compile or link.
void LegacyMatPgm::build(gl::RenderSurface* /*surface*/, std::string& /*log*/) {}

render::IMaterialProgram* LegacyMatPgm::begin(gl::RenderSurface* surface) {
  surface_ = surface;
  // The target is kept from one begin to the next while the surface stays the same. For another
  // surface a new one is made, since a target holds the extension table of the surface it was
  // built with.
  auto* target = static_cast<LegacyVBBindTarget*>(target_.get());
  if (target == nullptr || target->surface() != surface) {
    target_ = std::make_shared<LegacyVBBindTarget>(surface);
  }
  return this;
}

// Decides in a fixed order, and the first answer wins: overall opacity, then vertex alpha or the
// material's constant alpha, then the alpha found in the textures. A null material gives the
// default state. The texture coordinate and vertex channel fields are filled before the first
// early return, so they hold for every blend class.
MaterialState LegacyMatPgm::computeState(const std::shared_ptr<Material>& material,
                                         bool vertexOpaque, bool vertexTranslucent,
                                         bool opacityIsOne) {
  MaterialState state;
  if (!material) return state;
  const Material& m = *material;
  const bool diffuseTex = textureApplies(m);
  const bool opacityTex = opacityTextureApplies(m);
  state.usesTexCoords = diffuseTex || opacityTex;
  state.vertexChannels = m.isVertexDriven(mp::Diffuse, true) ? uint64_t(mp::Diffuse) : 0;

  if (!opacityIsOne) {
    state.blendClass = MaterialState::Translucent;
    return state;
  }
  if (flags_ & VertexColors) {
    if (vertexTranslucent) {
      // Vertices of both kinds make the material Mixed. When no vertex is translucent, the
      // decision falls through to the textures.
      state.blendClass = vertexOpaque ? MaterialState::Mixed : MaterialState::Translucent;
      return state;
    }
  } else {
    // Forms the same product as applyColor, without the opacity factor; the two must stay in step,
    // or a material would be sorted into a pass that does not match its drawn alpha. A diffuse
    // alpha of 0.5 and an opacity of 0.8 give 0.4, hence Translucent.
    float x = diffuseTex ? 1.0f : m.getColor(mp::Diffuse, false).w;
    if (!((flags_ & Textured) && m.getTexture(mp::Opacity, false))) {
      x *= m.getColor(mp::Opacity, false).x;
    }
    if (x < 1.0f) {
      state.blendClass = MaterialState::Translucent;
      return state;
    }
  }
  // The textures that apply decide: the diffuse texture's alpha, the
  // opacity texture's first channel.
  if (diffuseTex && opacityTex) {
    state.blendClass = combineCoverage(coverageOf(m.getTexture(mp::Diffuse, false), 3),
                                       coverageOf(m.getTexture(mp::Opacity, false), 0));
  } else if (diffuseTex) {
    state.blendClass = coverageOf(m.getTexture(mp::Diffuse, false), 3);
  } else if (opacityTex) {
    state.blendClass = coverageOf(m.getTexture(mp::Opacity, false), 0);
  }
  return state;
}

// Sets the diffuse color and alpha, and answers whether the diffuse texture applies. It serves
// both applyMaterial and later changes of the opacity factor, so it sets color state only and
// binds no texture.
bool LegacyMatPgm::applyColor(const Material& m) {
  const bool texApplies = textureApplies(m);
  const GLenum mode = (flags_ & AmbientFollowsDiffuse) ? GL_AMBIENT_AND_DIFFUSE : GL_DIFFUSE;
  if ((flags_ & VertexColors) && opacityFactor_ < 1.0f) {
    // While color tracking is on, the vertex color would overwrite the material's alpha. It is
    // switched off here so that a white material carrying the opacity factor takes effect under
    // lighting.
    glDisable(GL_COLOR_MATERIAL);
    const float c[4] = {1, 1, 1, opacityFactor_};
    glMaterialfv(GL_FRONT_AND_BACK, mode, c);
    return texApplies;
  }
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, mode);
  // With vertex colors the geometry supplies the current color, so none is set here.
  if ((flags_ & VertexColors) == 0) {
    const auto& d = m.getColor(mp::Diffuse, false);
    // The texture brings its own alpha, so the diffuse color's alpha drops out. With diffuse alpha
    // 0.5, opacity 0.8 and factor 0.5 the result is 0.2 untextured and 0.4 with a diffuse texture.
    float a = texApplies ? 1.0f : d.w;
    if (!((flags_ & Textured) && m.getTexture(mp::Opacity, false))) {
      a *= m.getColor(mp::Opacity, false).x;
    }
    a *= opacityFactor_;
    float r = d.x, g = d.y, b = d.z;
    // At full factor a color texture replaces the diffuse color, so white is used to let it
    // through unchanged when modulated. An intensity texture carries no color of its own and keeps
    // the diffuse color as its tint, as does a texture with a factor below 1.
    if (texApplies && m.getFactor(mp::Diffuse, false) >= 1.0f) {
      ITextureBinding* binding = textureBinding();
      const auto& tex = m.getTexture(mp::Diffuse, false);
      if (binding == nullptr || !binding->isIntensity(*tex)) r = g = b = 1.0f;
    }
    glColor4f(r, g, b, a);
  }
  return texApplies;
}

// Puts the texture on unit 1 and combines its alpha with the result of unit 0. False means that
// nothing was bound; on each path unit 0 is the active unit again when this returns, which the
// calls for the diffuse texture rely on.
bool LegacyMatPgm::bindOpacityTexture(ITexture& texture) {
  ITextureBinding* binding = textureBinding();
  const auto e = surface_ ? surface_->glExtensions() : nullptr;
  if (binding == nullptr || !e || !e->ARB_multitexture.available) return false;
  e->ARB_multitexture.glActiveTextureARB(GL_TEXTURE1);
  if (!binding->bind2D(texture, *surface_)) {
    e->ARB_multitexture.glActiveTextureARB(GL_TEXTURE0);
    return false;
  }
  glEnable(GL_TEXTURE_2D);
  // The colour passes through; the alpha is multiplied by the texture's
  // first channel, which the alpha swizzle brings into its alpha.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  const gl::GLVersion v = surface_->glInfo().glVersion;
  // Swizzling is core from GL 3.3 and otherwise needs one of the two extensions. Without it the
  // alpha that the texture itself delivers is used.
  swizzled_ = v >= gl::GLVersion{3, 3, 0} || e->isListed("GL_ARB_texture_swizzle") ||
              e->isListed("GL_EXT_texture_swizzle");
  if (swizzled_) {
    // The swizzle is a property of the texture object and not of the unit, so it would show
    // wherever else the texture is used. The old value is kept for unbindOpacityTexture; GL_ALPHA
    // is the GL default.
    GLint old = GL_ALPHA;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &old);
    swizzleA_ = old;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  }
  e->ARB_multitexture.glActiveTextureARB(GL_TEXTURE0);
  return true;
}

void LegacyMatPgm::unbindOpacityTexture() {
  const auto e = surface_ ? surface_->glExtensions() : nullptr;
  if (!e || !e->ARB_multitexture.available) return;
  e->ARB_multitexture.glActiveTextureARB(GL_TEXTURE1);
  // Has to come before the unbinding below, because the parameter goes to whatever texture is
  // bound on the active unit.
  if (swizzled_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzleA_);
  glBindTexture(GL_TEXTURE_2D, 0);
  e->ARB_multitexture.glActiveTextureARB(GL_TEXTURE0);
  swizzled_ = false;
}

render::IMaterialProgram* LegacyMatPgm::applyMaterial(const render::irenderable::RInfo& /*info*/,
                                                      bool opaquePass,
                                                      const std::shared_ptr<Material>& material,
                                                      const MaterialState& state) {
  // Opaque materials are drawn in the opaque pass only and translucent ones in the other, while
  // Mixed goes on in both. A null answer tells the caller to skip the draw; it comes before any GL
  // call, so the state of a material applied earlier is still in place.
  if ((state.blendClass == MaterialState::Opaque && !opaquePass) ||
      (state.blendClass == MaterialState::Translucent && opaquePass) || !material) {
    return nullptr;
  }
  const Material& m = *material;
  const bool diffuseTex = textureApplies(m);
  const bool opacityTex = opacityTextureApplies(m);
  // One attribute level is pushed from applyMaterial to endMaterial. A
  // material applied over another first pops the level of the one before,
  // so that nothing of it (an alpha test, a texture) carries over, and
  // endMaterial returns to the state before the first. Texture state is
  // pushed only when a texture applies.
  int32_t mask = GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT;
  if (diffuseTex || opacityTex) mask |= GL_ENABLE_BIT | GL_TEXTURE_BIT;
  // Must precede the reset below: popping the attributes restores the texture bindings, after
  // which the old opacity texture could no longer be reached through unit 1 to restore its
  // swizzle.
  if (opacityBound_) {
    unbindOpacityTexture();
    opacityBound_ = false;
  }
  attribs_->reset(mask, 0);

  if (state.blendClass == MaterialState::Mixed) {
    // The two comparisons complement each other, so a fragment passes in exactly one pass: alpha
    // 1.0 in the opaque one, alpha 0.9 in the other.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(opaquePass ? GL_GEQUAL : GL_LESS, 1.0f);
  }
  // Kept so that setOpacityFactor can set the color again while this material is in use.
  applied_ = material;
  const bool texApplies = applyColor(m);
  // When ambient follows diffuse, color tracking already drives it. A material with an ambient
  // texture leaves the GL ambient value alone; emission and specular below follow the same rule
  // for their textures.
  if ((flags_ & AmbientFollowsDiffuse) == 0 && !m.getTexture(mp::Ambient, false)) {
    const auto& c = m.getColor(mp::Ambient, false);
    const float v[4] = {c.x, c.y, c.z, c.w};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v);
  }
  if (!m.getTexture(mp::Emission, false)) {
    const auto& c = m.getColor(mp::Emission, false);
    const float v[4] = {c.x, c.y, c.z, c.w};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, v);
  }
  if (!m.getTexture(mp::Specular, false)) {
    const auto& c = m.getColor(mp::Specular, false);
    const float v[4] = {c.x, c.y, c.z, c.w};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
  }
  // Only the first component is used. GL accepts 0 to 128 here and keeps the former value when
  // given anything else.
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.getColor(mp::Shininess, false).x);
  ITextureBinding* binding = textureBinding();
  if (texApplies && binding != nullptr && surface_ != nullptr) {
    glEnable(GL_TEXTURE_2D);
    if (!binding->bind2D(*m.getTexture(mp::Diffuse, false), *surface_)) {
      // A texture that cannot be bound does not stop the draw, which goes on untextured.
      glDisable(GL_TEXTURE_2D);
    }
  }
  if (opacityTex && surface_ != nullptr) {
    opacityBound_ = bindOpacityTexture(*m.getTexture(mp::Opacity, false));
  }
  if (auto* target = static_cast<LegacyVBBindTarget*>(target_.get())) {
    // Set on each apply, to false as well, so that the target stops sending coordinates to unit 1
    // when the new material has no opacity texture bound.
    target->setSecondUnit(opacityBound_);
  }
  return this;
}

// Takes effect at once on the material in use, or at the next applyMaterial when there is none.
// The blend class is not recomputed here: computeState learns about opacity through its
// opacityIsOne argument, not from this value.
void LegacyMatPgm::setOpacityFactor(float factor) {
  if (factor == opacityFactor_) return;
  opacityFactor_ = factor;
  if (applied_) applyColor(*applied_);
}

// Undoes applyMaterial and must run before end, because unbinding the opacity texture finds the GL
// entry points through surface_. The unbinding comes first so that the swizzle is restored while
// the texture is still on unit 1.
void LegacyMatPgm::endMaterial() {
  if (opacityBound_) {
    unbindOpacityTexture();
    opacityBound_ = false;
  }
  if (auto* target = static_cast<LegacyVBBindTarget*>(target_.get())) {
    target->setSecondUnit(false);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  attribs_->reset(0, 0);
  // From here on a change of the opacity factor is only stored, with no GL call.
  applied_.reset();
}

// The target stays, so a following begin on the same surface can use it again.
void LegacyMatPgm::end() {
  surface_ = nullptr;
}

}  // namespace shading
