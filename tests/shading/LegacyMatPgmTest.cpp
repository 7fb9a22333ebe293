/*
 * Checks a fixed-function material program in two ways: by the state it computes for a material,
 * and by the GL state and pixels it leaves behind. The table test needs no drawing surface; the
 * fixture tests draw or query on a 64 × 64 surface. A typical path is begin, materialState,
 * applyMaterial with that state, a draw through bindTarget, endMaterial, then end. The order
 * matters, because the state decides how the material is applied and GL queries about the material
 * must come before endMaterial. The quad tests compare single pixels with values worked out by
 * hand, within a few 8-bit steps.
 */
#include "shading/LegacyMatPgm.h"

#include "ShadingTestSupport.h"
#include "render/Material.h"
#include "shading/LightModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace legacy_program_cases {

using render::Material;
using render::MaterialState;
using shading::LegacyMatPgm;
using shadingtest::TestTexture;
namespace mp = render::materialprops;
using Texels = std::array<std::array<uint8_t, 4>, 4>;

// The four texels run bottom row first, left to right within a row, so indices 0 and 2 are the
// left column.
std::shared_ptr<TestTexture> texture(const Texels& texels, bool intensity = false) {
  return std::make_shared<TestTexture>(texels, intensity);
}
// The rows differ in colour but not in alpha, so a class other than opaque could come only from
// the colour channels being misread as alpha.
const Texels kOpaque = {
    {{255, 255, 255, 255}, {255, 255, 255, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}}};
// Bottom row opaque, top row half transparent.
const Texels kMixed = {
    {{200, 100, 50, 255}, {200, 100, 50, 255}, {20, 40, 60, 128}, {20, 40, 60, 128}}};
const Texels kWhite = {
    {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}};
// Alpha is 10 in each texel, well below 1. The first channel is 0 as well, so the texture counts
// as translucent whether it is read as a diffuse or as an opacity texture.
const Texels kClear = {{{0, 0, 0, 10}, {0, 0, 0, 10}, {0, 0, 0, 10}, {0, 0, 0, 10}}};
// Red 255 on the left, 64 on the right (alpha 255 everywhere).
const Texels kOpacityLeftRight = {
    {{255, 0, 0, 255}, {64, 0, 0, 255}, {255, 0, 0, 255}, {64, 0, 0, 255}}};

// The state the program computes for a table of materials and flags.
TEST(LegacyMatPgmState, TableOfMaterials) {
  shadingtest::TestTextureBinding binding;
  struct Case {
    const char* name;
    uint64_t flags;
    std::function<void(Material&)> setUp;
    bool vertexOpaque, vertexTranslucent, opacityIsOne;
    MaterialState want;
  };
  const uint64_t D = mp::Diffuse;
  // The wanted triple is blend class, use of texture coordinates and channels taken from the
  // vertices. Class 0 draws as opaque, 1 as translucent and 2 is mixed, needing both passes.
  const Case cases[] = {
      {"plain", 0, [](Material&) {}, true, false, true, {0, false, 0}},
      {"opacity factor below one", 0, [](Material&) {}, true, false, false, {1, false, 0}},
      {"diffuse alpha",
       0,
       [](Material& m) {
         // The vertices are reported opaque, so the material's own alpha of 0.5 is enough to give
         // class 1.
         m.setColor(mp::Diffuse, {1, 1, 1, 0.5f});
       },
       true,
       false,
       true,
       {1, false, 0}},
      {"opacity colour",
       0,
       [](Material& m) {
         // Opacity is carried by the colour's first component: 0.5 there gives class 1 although
         // the fourth component is 1.
         m.setColor(mp::Opacity, {0.5f, 1, 1, 1});
       },
       true,
       false,
       true,
       {1, false, 0}},
      {"vertex colours, shaded pass",
       3,
       [](Material& m) { m.setFadeSrc(mp::Diffuse, mp::Vertex); },
       true,
       false,
       true,
       {0, false, D}},
      {"vertex colours, both",
       1,
       [](Material& m) { m.setFadeSrc(mp::Diffuse, mp::Vertex); },
       true,
       true,
       true,
       {2, false, D}},
      {"vertex colours, translucent pass",
       1,
       [](Material& m) { m.setFadeSrc(mp::Diffuse, mp::Vertex); },
       false,
       true,
       true,
       {1, false, D}},
      {"opaque texture",
       4,
       [](Material& m) { m.setTexture(mp::Diffuse, texture(kOpaque)); },
       true,
       false,
       true,
       {0, true, 0}},
      {"mixed texture",
       4,
       [](Material& m) { m.setTexture(mp::Diffuse, texture(kMixed)); },
       true,
       false,
       true,
       {2, true, 0}},
      {"translucent texture",
       4,
       [](Material& m) { m.setTexture(mp::Diffuse, texture(kClear)); },
       true,
       false,
       true,
       {1, true, 0}},
      {"texture at factor 0",
       4,
       [](Material& m) {
         // The texels are mixed, but at factor 0 the texture has no say: the class falls back to 0
         // and no texture coordinates are asked for.
         m.setTexture(mp::Diffuse, texture(kMixed));
         m.setFactor(mp::Diffuse, 0);
       },
       true,
       false,
       true,
       {0, false, 0}},
      {"texture, untextured program",
       0,
       [](Material& m) { m.setTexture(mp::Diffuse, texture(kMixed)); },
       true,
       false,
       true,
       {0, false, 0}},
      // The opacity texture's first channel decides alpha too.
      {"opacity texture",
       4,
       [](Material& m) { m.setTexture(mp::Opacity, texture(kOpacityLeftRight)); },
       true,
       false,
       true,
       {2, true, 0}},
      {"opacity texture beside an opaque diffuse texture",
       4,
       [](Material& m) {
         // One texture is opaque and the other translucent throughout; together they are expected
         // as mixed, 2, not as translucent, 1.
         m.setTexture(mp::Diffuse, texture(kOpaque));
         m.setTexture(mp::Opacity, texture(kClear));
       },
       true,
       false,
       true,
       {2, true, 0}},
      {"opacity texture, opacity colour ignored",
       4,
       [](Material& m) {
         // The colour's 0.5 gave class 1 in the row without a texture. Here the white texture
         // replaces it, so the class is 0.
         m.setTexture(mp::Opacity, texture(kWhite));
         m.setColor(mp::Opacity, {0.5f, 1, 1, 1});
       },
       true,
       false,
       true,
       {0, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own material and program, so no setting reaches the next row.
    auto material = std::make_shared<Material>();
    c.setUp(*material);
    LegacyMatPgm program(c.flags);
    const MaterialState got =
        program.materialState(material, c.vertexOpaque, c.vertexTranslucent, c.opacityIsOne);
    EXPECT_EQ(got.blendClass, c.want.blendClass);
    EXPECT_EQ(got.usesTexCoords, c.want.usesTexCoords);
    EXPECT_EQ(got.vertexChannels, c.want.vertexChannels);
  }
}

// Gives each test a current GL context, a cleared surface and a loaded camera. An undrawn pixel
// reads as zeros in all four components, which the pass tests use to tell that a texel was
// rejected.
class LegacyMatPgmGL : public testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    // The GL calls below need a current context. As a fatal assertion in SetUp, a failure here
    // also keeps the test body from running.
    ASSERT_TRUE(surface_->makeCurrent());
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera_ = shadingtest::makeCamera(kSize);
    shadingtest::loadCamera(*camera_);
    // A plain pointer: surface_ keeps the ownership and must outlive the use of info_.
    info_.surface = surface_.get();
    info_.camera = camera_;
  }

  std::array<int, 4> pixel(int x, int y) { return readRgba(x, y); }

  // Declared before info_, so it is destroyed after it, and the pointer held there does not
  // dangle.
  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<OrthoTestCamera> camera_;
  render::irenderable::RInfo info_;
};

// The tolerance is in 8-bit steps and absorbs rounding differences between drawing paths. A
// mismatch does not stop the loop, so one run reports each wrong component.
void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance,
                const char* what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " component " << k;
}

// GL's lighting equation for one point light without attenuation or
// specular: emission + ambient·model ambient + max(N·L, 0)·diffuse·light
// diffuse, per colour component, the alpha that of the diffuse colour.
std::array<int, 4> litColor(const float diffuse[4], const float ambient[4], float modelAmbient,
                            const float normal[3], const float toLight[3]) {
  // toLight may have any length, since the dot product is divided by it; normal must already have
  // length 1.
  const float len =
      std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
  const float nDotL = std::max(
      0.0f, (normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]) / len);
  std::array<int, 4> out{};
  for (int k = 0; k < 3; ++k) {
    const float c = ambient[k] * modelAmbient + nDotL * diffuse[k];
    // The sum is clamped to 1 before scaling, as GL clamps colours. For example 0.2 · 0.2 + 0.8 =
    // 0.84 gives 214.2, stored as 214.
    out[k] = int(std::lround(std::min(1.0f, c) * 255));
  }
  out[3] = int(std::lround(diffuse[3] * 255));
  return out;
}

// A lit quad under the default light model: the program's pixel, Mesa's
// own fixed-function pixel for the same lights and material, and the
// equation agree.
TEST_F(LegacyMatPgmGL, LitQuadMatchesTheLightingEquation) {
  // Just the diffuse colour is handed to the Material. The ambient array feeds Mesa and the
  // equation, so agreement also pins the ambient colour the program uses when none is set.
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1};
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  const auto& model = shading::defaultLightModel();
  render::PrepareInfo prepare;
  prepare.surface = surface_.get();
  prepare.camera = camera_;
  // Moves the camera-attached headlight to this camera's eye, so it has to run before the model is
  // applied to GL's lights.
  model->updateUniformBuffer(prepare);

  auto material = std::make_shared<Material>();
  material->setColor(mp::Diffuse, {diffuse[0], diffuse[1], diffuse[2], diffuse[3]});
  LegacyMatPgm program(0);
  // Saves what the light model and the program change; the matching pop lets Mesa's drawing below
  // start without the model's lights.
  glPushAttrib(shading::LightModel::attribBits() | GL_ENABLE_BIT);
  model->applyFixedFunction(info_);
  ASSERT_EQ(program.begin(surface_.get()), &program);
  const MaterialState state = program.materialState(material, true, false, true);
  ASSERT_EQ(state.blendClass, 0);
  ASSERT_EQ(program.applyMaterial(info_, true, material, state), &program);
  shadingtest::drawQuad(*program.bindTarget());
  program.endMaterial();
  program.end();
  glPopAttrib();
  // Read now, because the second drawing covers the same pixels.
  const auto ours = pixel(kSize / 2, kSize / 2);

  glClear(GL_COLOR_BUFFER_BIT);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // GL's defaults supply the rest: light 0 has a white diffuse colour, and the material's specular
  // colour is black, so there is no highlight to account for.
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
  // The headlight at the camera's eye: for the orthographic camera its
  // virtual eye on the view axis behind the view box.
  const auto eyePosition = camera_->eyePosition();
  const float eyeZ = float(eyePosition[2]);
  // With w = 1 this is a positional light. GL transforms it by the modelview matrix current at the
  // call, so the camera must already be loaded.
  const float eye[4] = {0, 0, eyeZ, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, eye);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(1, 1, 0);
  glVertex3f(-1, 1, 0);
  glEnd();
  glPopAttrib();
  const auto mesa = pixel(kSize / 2, kSize / 2);

  // GL lights the vertices and interpolates: every corner (±1, ±1, 0) sees
  // the headlight at (0, 0, eyeZ) under the same angle.
  const float normal[3] = {0, 0, 1};
  // From corner (−1, −1, 0) to (0, 0, eyeZ) is (1, 1, eyeZ). The other corners differ just in the
  // signs of x and y, so N·L is eyeZ / √(2 + eyeZ²) at each of them.
  const float toLight[3] = {1, 1, eyeZ};
  const auto equation = litColor(diffuse, ambient, 0.2f, normal, toLight);
  expectNear(ours, mesa, 2, "against Mesa");
  expectNear(ours, equation, 2, "against the equation");
  // Literal values catch an error shared by the other two comparisons: 0.04 + 0.8, 0.4 and 0.2
  // scale to about 214, 112 and 61.
  expectNear(ours, {214, 112, 61, 255}, 2, "the expected colour");
}

// A texture with opaque and half-transparent texels is mixed: the opaque
// pass keeps alpha ≥ 1, the translucent pass alpha < 1; ending the material
// puts the alpha test and texturing back.
TEST_F(LegacyMatPgmGL, MixedTextureDrawsInBothPassesWithAlphaTests) {
  shadingtest::TestTextureBinding binding;
  auto material = std::make_shared<Material>();
  auto tex = texture(kMixed);
  material->setTexture(mp::Diffuse, tex);
  LegacyMatPgm program(LegacyMatPgm::Textured);
  program.begin(surface_.get());
  const MaterialState state = program.materialState(material, true, false, true);
  ASSERT_EQ(state.blendClass, MaterialState::Mixed);
  ASSERT_TRUE(state.usesTexCoords);

  struct Pass {
    bool opaque;
    GLint func;
    std::array<int, 4> bottom, top;
  };
  // Alpha 255 is exactly 1 and passes GEQUAL; 128/255 ≈ 0.5 passes LESS. Blending is not turned on
  // here, so the translucent texels arrive with their colour unscaled.
  const Pass passes[] = {
      {true, GL_GEQUAL, {200, 100, 50, 255}, {0, 0, 0, 0}},
      {false, GL_LESS, {0, 0, 0, 0}, {20, 40, 60, 128}},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.opaque ? "opaque pass" : "translucent pass");
    // Without this the bottom half from the opaque pass would still be there in the translucent
    // one.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(program.applyMaterial(info_, p.opaque, material, state), &program);
    // The alpha test is queried while the material is applied; endMaterial turns it off again.
    GLint func = 0;
    GLfloat ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(func, p.func);
    EXPECT_FLOAT_EQ(ref, 1.0f);
    shadingtest::drawQuad(*program.bindTarget());
    program.endMaterial();
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Row 16 lies in the middle of the lower half and row 48 in the middle of the upper, away from
    // the border between texels.
    expectNear(pixel(16, 16), p.bottom, 2, "bottom");
    expectNear(pixel(16, 48), p.top, 2, "top");
  }
  program.end();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A material applied over another starts from the state before the first:
// the first one's alpha test and texture do not carry over, and one
// attribute level is pushed until endMaterial.
TEST_F(LegacyMatPgmGL, NothingCarriesOverFromTheMaterialBefore) {
  shadingtest::TestTextureBinding binding;
  auto mixed = std::make_shared<Material>();
  mixed->setTexture(mp::Diffuse, texture(kMixed));
  auto plain = std::make_shared<Material>();
  LegacyMatPgm program(LegacyMatPgm::Textured);
  program.begin(surface_.get());
  GLint depth = 0, during = 0, after = 0;
  // Taken after begin, so whatever begin itself pushes is not counted.
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  program.applyMaterial(info_, true, mixed, program.materialState(mixed, true, false, true));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // Deliberately no endMaterial in between: the second call has to undo the first. If each call
  // just pushed, the depth read below would be two levels up instead of one.
  program.applyMaterial(info_, true, plain, program.materialState(plain, true, false, true));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &during);
  EXPECT_EQ(during, depth + 1);
  program.endMaterial();
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
  program.end();
}

// An opacity texture takes part in fixed-function drawing: its first
// channel multiplies the alpha, and the texels below 1 draw, blended, in the
// translucent pass.
TEST_F(LegacyMatPgmGL, OpacityTextureSetsAlpha) {
  shadingtest::TestTextureBinding binding;
  auto material = std::make_shared<Material>();
  material->setColor(mp::Diffuse, {1, 0.5f, 0, 1});
  material->setTexture(mp::Opacity, texture(kOpacityLeftRight));
  LegacyMatPgm program(LegacyMatPgm::Textured);
  program.begin(surface_.get());
  const MaterialState translucent = program.materialState(material, false, true, true);
  ASSERT_EQ(translucent.blendClass, MaterialState::Mixed);

  // The test enables blending itself and disables it after the draw.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ASSERT_EQ(program.applyMaterial(info_, false, material, translucent), &program);
  shadingtest::drawQuad(*program.bindTarget());
  program.endMaterial();
  program.end();
  glDisable(GL_BLEND);
  // Left: alpha 1, kept out of the translucent pass; right: alpha 64/255.
  expectNear(pixel(16, 32), {0, 0, 0, 0}, 2, "left");
  // Over a zero background, blending multiplies each component by 64/255: red 255 becomes 64,
  // green 128 becomes 32 and alpha 64 becomes 16, since the same factors apply to alpha.
  const int a = 64;
  expectNear(pixel(48, 32), {a, (a * 128 + 127) / 255, 0, (a * a + 127) / 255}, 3, "right");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// An opacity factor of 0.5 must reach the alpha of both the diffuse and the ambient material
// colour. The vertex colour flag alone does not switch on GL_COLOR_MATERIAL for this material.
TEST_F(LegacyMatPgmGL, OpacityFactorWithVertexColors) {
  auto material = render::makeDefaultMaterial();
  LegacyMatPgm program(LegacyMatPgm::VertexColors | LegacyMatPgm::AmbientFollowsDiffuse);
  program.begin(surface_.get());
  // Set before the material is applied, so that the colours sent include it; the last argument of
  // materialState reports that the factor is not 1.
  program.setOpacityFactor(0.5f);
  const MaterialState state = program.materialState(material, false, true, false);
  ASSERT_EQ(state.blendClass, MaterialState::Translucent);
  ASSERT_NE(program.applyMaterial(info_, false, material, state), nullptr);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  float d[4] = {}, am[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, d);
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, am);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(d[k], 1);
    EXPECT_FLOAT_EQ(am[k], 1);
  }
  EXPECT_FLOAT_EQ(d[3], 0.5f);
  EXPECT_FLOAT_EQ(am[3], 0.5f);

  // The same factor again sends nothing: the current colour stays as set.
  glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
  program.setOpacityFactor(0.5f);
  float c[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], 0.25f);
  program.endMaterial();
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL) == GL_FALSE);
  program.end();
}

// With a diffuse texture at factor 1 the colour sent is white unless the
// texture is an intensity texture, whose texels scale the diffuse colour.
TEST_F(LegacyMatPgmGL, TexturedColorFollowsTheTextureFormat) {
  shadingtest::TestTextureBinding binding;
  for (bool intensity : {false, true}) {
    SCOPED_TRACE(intensity ? "intensity" : "colour");
    auto material = std::make_shared<Material>();
    material->setColor(mp::Diffuse, {0.5f, 0.25f, 0.125f, 1});
    // The first component and the opacity factor multiply into the alpha checked below: 0.75 · 0.5
    // = 0.375, for both texture formats.
    material->setColor(mp::Opacity, {0.75f, 1, 1, 1});
    material->setTexture(mp::Diffuse, texture(kOpaque, intensity));
    LegacyMatPgm program(LegacyMatPgm::Textured);
    program.begin(surface_.get());
    program.setOpacityFactor(0.5f);
    const MaterialState state = program.materialState(material, false, true, true);
    ASSERT_NE(program.applyMaterial(info_, false, material, state), nullptr);
    // The current colour shows what was sent, so nothing has to be drawn.
    float c[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], intensity ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(c[1], intensity ? 0.25f : 1.0f);
    EXPECT_FLOAT_EQ(c[3], 0.375f);
    program.endMaterial();
    program.end();
  }
}

// Repeats the transform three times, so a level left on the texture stack by each round would add
// up and show in the final depth.
TEST_F(LegacyMatPgmGL, TexCoordTransformLeavesTheStackAsFound) {
  LegacyMatPgm program(0);
  program.begin(surface_.get());
  GLint depth = 0;
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  for (int draw = 0; draw < 3; ++draw) {
    // Written row by row: x is doubled and then shifted by 0.5, the entry at index 3, which GL
    // reports at index 12.
    const float m[16] = {2, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The returned object must be kept in a variable: the transform lasts as long as it lives and
    // is taken back at the end of each round.
    auto scope = program.bindTarget()->setTexCoordTransform(m);
    float t[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    EXPECT_FLOAT_EQ(t[0], 2);
    EXPECT_FLOAT_EQ(t[12], 0.5f);  // GL's column order
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The matrix mode is back to modelview even while the transform is active, so later matrix
    // calls do not land on the texture matrix.
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
  GLint after = 0;
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
  program.end();
}

TEST(BindTargetTypes, ComponentTypeCodes) {
  // Codes 0 to 6 map to GL types. The neighbours on both sides, −1 and 7, give 0xFFFFFFFF, which
  // marks an unknown code.
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, GL_BYTE},           {1, GL_UNSIGNED_BYTE}, {2, GL_SHORT},
      {3, GL_UNSIGNED_SHORT}, {4, GL_INT},           {5, GL_UNSIGNED_INT},
      {6, GL_FLOAT},          {7, 0xFFFFFFFFu},      {-1, 0xFFFFFFFFu}};
  for (const auto& [code, type] : cases) EXPECT_EQ(shading::glComponentType(code), type) << code;
}

}  // namespace legacy_program_cases
