// The per-pixel lighting pipeline: the generated texts of every variant and
// piece against glslangValidator, the program's names, the material
// program's state rules, drawings compared with the fixed-function program
// (a lit quad, a user clip plane), the fall-back of a program that does not
// compile and the draw buffers of a bind that fails, the bind target, the
// split-sum BRDF table against a direct integration, image-based lighting's
// pixels and the pixels of the deferred outputs.

#include "shading/PPLMatPgm.h"

#include "ShadingTestSupport.h"
#include "gl/GLStateScopes.h"
#include "gl/GPUBuffer.h"
#include "io/StreamSrc.h"
#include "render/Material.h"
#include "shading/LegacyMatPgm.h"
#include "shading/LightModel.h"
#include "shading/PPLPieces.h"
#include "shading/ReadBackPrograms.h"
#include "shading/ShaderSources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "surface/Framebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

namespace perpixel_cases {

using render::Material;
using render::MaterialState;
using shading::ChannelMasks;
using shading::GLSL140PPLProgram;
using shading::PPLMatPgm;
namespace mp = render::materialprops;
namespace fs = std::filesystem;

const mp::Channel kSeven[] = {mp::Ambient,  mp::Diffuse,   mp::Emission, mp::Opacity,
                              mp::Specular, mp::Shininess, mp::Normal};

// A folder of its own under the system's temporary folder, removed at the end: a fixed name
// would be shared with the same test of another build tree running at the same time.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) : path_(fs::path(dir_.str()) / name) {
    fs::create_directories(path_);
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::string path() const { return path_.string(); }

 private:
  TempDir dir_;
  fs::path path_;
};

struct OverridesOff {
  ~OverridesOff() { shading::setShaderOverrides(false); }
};

// The per-pixel program of a classification as the selection makes it.
std::shared_ptr<PPLMatPgm> makeProgram(const ChannelMasks& masks, int clipPlanes = 0,
                                       int lightMode = 1,
                                       const shading::LibraryAllocators& libraries = {}) {
  return std::static_pointer_cast<PPLMatPgm>(
      shading::makePerPixelProgram(masks, uint64_t(clipPlanes), uint64_t(lightMode), libraries));
}

std::string textOf(const shading::GLSLShader& shader) {
  return shading::readStreamText(*shader.source());
}

std::string fragmentHeaderOf(const GLSL140PPLProgram& program) {
  for (const auto& shader : program.shaders()) {
    if (shader->name() == L"GLSL140PPLProgramFS.glsl") return textOf(*shader);
  }
  return {};
}

// A masks value per feeding of every channel at once, and mixtures.
std::vector<ChannelMasks> maskTable() {
  std::vector<ChannelMasks> table;
  table.push_back({});
  uint64_t all = 0;
  for (mp::Channel c : kSeven) all |= c;
  table.push_back({all, 0, 0, 0});
  table.push_back({0, all, 0, 0});
  table.push_back({0, 0, all, 0});
  table.push_back({0, 0, 0, uint64_t(mp::Ambient | mp::Diffuse | mp::Specular)});
  table.push_back({mp::Diffuse, 0, 0, uint64_t(mp::Ambient | mp::Diffuse)});
  table.push_back({mp::Normal | mp::Shininess, mp::Diffuse, mp::Emission, mp::Diffuse});
  table.push_back({mp::Opacity, mp::Specular, mp::Ambient, 0});
  return table;
}

// Every generated text of the programs (every variant of every mask, the
// clip, light and deferred settings) and the read-back sources compile for
// their stage.
TEST(PerPixelTexts, PassTheReferenceCompiler) {
  ASSERT_EQ(std::system("command -v glslangValidator > /dev/null"), 0)
      << "glslangValidator (glslang-tools) is missing";
  std::set<std::pair<std::string, bool>> texts;
  const auto collect = [&texts](const shading::GLSLProgram& program) {
    for (const auto& shader : program.shaders()) {
      texts.emplace(textOf(*shader), shader->kind() == int(shading::ShaderKind::Vertex));
    }
  };
  const shading::LibraryAllocators withLibraries{
      [](const std::shared_ptr<shading::GLSLProgram>& p) -> std::shared_ptr<shading::GLSLLibrary> {
        return std::make_shared<shading::GLSL140PPLDefaultVertInfoProgram>(*p, 1);
      },
      {},
      {}};
  // The channel masks change the generated texts only; the clip planes,
  // light modes, alpha tests and deferred outputs change the pieces, so
  // those are varied on one classification.
  for (const ChannelMasks& masks : maskTable()) {
    collect(*makeProgram(masks)->variant(0, false));
  }
  for (int light : {0, 1, 3}) {
    for (int planes : {0, 3}) {
      auto program = makeProgram({}, planes, light);
      for (int alpha = 0; alpha < 3; ++alpha) {
        for (bool deferred : {false, true}) collect(*program->variant(alpha, deferred));
      }
    }
  }
  collect(*makeProgram({}, 0, 1, withLibraries)->variant(0, false));
  for (bool ms : {false, true}) collect(shading::LinearizeDepthProgram(ms));
  {
    shading::LinearizeDepthProgram host(false);
    shading::GetValueProgram constant(host, "vec4", "Color", "rgba", 0, false, false, "vec4(1.0)");
    shading::GetValueProgram constantFloat(host, "float", "Level", "r", 0, false, false, "0.5");
    for (int method : {0, 1, 2}) {
      shading::GetValueProgram ms(host, "vec4", "Color" + std::to_string(method), "rgba", method,
                                  true, false, std::nullopt);
      shading::GetValueProgram msFloat(host, "float", "Value" + std::to_string(method), "r", method,
                                       true, false, std::nullopt);
    }
    shading::GetValueProgram ss(host, "vec2", "Velocity", "rg", 0, false, false, std::nullopt);
    collect(host);
  }
  const TempFolder folder("validate");
  int index = 0;
  std::vector<std::string> files;
  for (const auto& [text, vertex] : texts) {
    files.push_back(folder.path() + "/s" + std::to_string(index++) + (vertex ? ".vert" : ".frag"));
    std::ofstream(files.back(), std::ios::binary) << text;
  }
  EXPECT_GT(index, 30);
  // One run for all: each file is its own compilation unit; the output
  // names every file and follows a failing one with its errors.
  std::string command = "glslangValidator";
  for (const auto& file : files) command += " " + file;
  const std::string out = folder.path() + "/out.txt";
  const int status = std::system((command + " > " + out + " 2>&1").c_str());
  std::ifstream in(out);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << output;
  if (status != 0) {
    for (const auto& file : files) {
      std::ifstream text(file);
      ADD_FAILURE() << file << ":\n" << std::string(std::istreambuf_iterator<char>(text), {});
    }
  }
}

// A textured diffuse with ambient following it: the class-0 bits in the
// name, the sampler read by getMatDiffuse and getMatAmbient taken from it.
TEST(PerPixelTexts, NamesAndChannelLines) {
  const ChannelMasks masks{mp::Diffuse, 0, 0, uint64_t(mp::Ambient | mp::Diffuse)};
  auto program = makeProgram(masks);
  const GLSL140PPLProgram& variant = *program->variant(0, false);
  EXPECT_EQ(variant.name(), L"GLSL Per-pixel Lighting (3,0) Program");
  const std::string text = fragmentHeaderOf(variant);
  EXPECT_NE(text.find("in vec2 ftexCoord;\n"), std::string::npos);
  EXPECT_NE(text.find("uniform sampler2D frontMaterialDiffuse;\nvec4 getMatDiffuse(){return "
                      "texture(frontMaterialDiffuse, ftexCoord)*1;}\n"),
            std::string::npos);
  EXPECT_NE(text.find("vec4 getMatAmbient(){return getMatDiffuse()*1;}\n"), std::string::npos);
  EXPECT_EQ(text.find("frontMaterialAmbient"), std::string::npos);

  // Shininess from a texture is scaled by 128; without textures there is no
  // texture coordinate input.
  auto shiny = makeProgram({mp::Shininess, 0, 0, 0});
  EXPECT_NE(fragmentHeaderOf(*shiny->variant(0, false))
                .find("return texture(frontMaterialShininess, ftexCoord)*128;}"),
            std::string::npos);
  EXPECT_EQ(fragmentHeaderOf(*makeProgram({})->variant(0, false)).find("ftexCoord"),
            std::string::npos);
}

// The blend class of a table of materials.
TEST(PerPixelState, BlendClassRules) {
  shadingtest::TestTextureBinding binding;
  using Texels = std::array<std::array<uint8_t, 4>, 4>;
  const Texels opaque = {{{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}}};
  const Texels mixed = {{{9, 9, 9, 255}, {9, 9, 9, 128}, {9, 9, 9, 255}, {9, 9, 9, 255}}};
  struct Case {
    const char* name;
    ChannelMasks masks;
    std::function<void(Material&)> setUp;
    bool vertexOpaque, vertexTranslucent, opacityIsOne;
    int want;
  };
  const Case cases[] = {
      {"uniform colours", {}, [](Material&) {}, false, false, true, 0},
      {"opacity factor below one", {}, [](Material&) {}, false, false, false, 1},
      {"diffuse alpha below one",
       {},
       [](Material& m) {
         m.setColor(mp::Diffuse, {1, 1, 1, 0.5f});
       },
       false,
       false,
       true,
       1},
      {"vertex diffuse, both vertex alphas",
       {0, mp::Diffuse, 0, 0},
       [](Material&) {},
       true,
       true,
       true,
       2},
      {"vertex diffuse, opaque vertices",
       {0, mp::Diffuse, 0, 0},
       [](Material&) {},
       true,
       false,
       true,
       0},
      {"opaque diffuse texture",
       {mp::Diffuse, 0, 0, 0},
       [&](Material& m) {
         m.setTexture(mp::Diffuse, std::make_shared<shadingtest::TestTexture>(opaque));
       },
       false,
       false,
       true,
       0},
      {"one texel at alpha 0.5",
       {mp::Diffuse, 0, 0, 0},
       [&](Material& m) {
         m.setTexture(mp::Diffuse, std::make_shared<shadingtest::TestTexture>(mixed));
       },
       false,
       false,
       true,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto material = std::make_shared<Material>();
    c.setUp(*material);
    auto program = makeProgram(c.masks);
    const MaterialState state =
        program->materialState(material, c.vertexOpaque, c.vertexTranslucent, c.opacityIsOne);
    EXPECT_EQ(state.blendClass, c.want);
    EXPECT_EQ(state.usesTexCoords, c.masks.textured != 0);
    EXPECT_EQ(state.vertexChannels, c.masks.vertex);
  }
}

// The split-sum table against a direct integration over the hemisphere of
// light directions: scale = ∫ D·G·(1 − Fc)/(4 N·V) dω, bias the same with
// Fc, Fc = (1 − V·H)^5.
TEST(BrdfTable, MatchesADirectIntegration) {
  constexpr int kSize = 8;
  const std::vector<float> table = shading::brdfTable(kSize, 1024);
  ASSERT_EQ(table.size(), std::size_t(kSize * kSize * 2));
  const double pi = 3.14159265358979323846;
  const auto reference = [pi](double nv, double roughness) {
    const double a = roughness * roughness;
    const double k = a / 2;
    const auto g1 = [k](double x) { return x / (x * (1 - k) + k); };
    const double v[3] = {std::sqrt(1 - nv * nv), 0, nv};
    constexpr int kTheta = 600;
    constexpr int kPhi = 600;
    double scale = 0, bias = 0;
    for (int i = 0; i < kTheta; ++i) {
      const double theta = (i + 0.5) * (pi / 2) / kTheta;
      for (int j = 0; j < kPhi; ++j) {
        const double phi = (j + 0.5) * pi / kPhi;  // symmetric in y: twice half the circle
        const double l[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                             std::cos(theta)};
        double h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
        const double len = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        for (double& x : h) x /= len;
        const double nh = h[2];
        const double vh = std::max(0.0, v[0] * h[0] + v[1] * h[1] + v[2] * h[2]);
        const double denom = nh * nh * (a * a - 1) + 1;
        const double d = a * a / (pi * denom * denom);
        const double g = g1(nv) * g1(l[2]);
        const double fc = std::pow(1 - vh, 5);
        const double dOmega = std::sin(theta) * (pi / 2 / kTheta) * (pi / kPhi) * 2;
        const double f = d * g / (4 * nv) * dOmega;
        scale += f * (1 - fc);
        bias += f * fc;
      }
    }
    return std::pair{scale, bias};
  };
  for (const auto& [s, t] : {std::pair{1, 4}, std::pair{4, 4}, std::pair{7, 7}, std::pair{3, 6}}) {
    const double nv = (s + 0.5) / kSize;
    const double roughness = (t + 0.5) / kSize;
    const auto [scale, bias] = reference(nv, roughness);
    const std::size_t at = std::size_t(t * kSize + s) * 2;
    EXPECT_NEAR(table[at], scale, 0.02) << "N·V " << nv << " roughness " << roughness;
    EXPECT_NEAR(table[at + 1], bias, 0.02) << "N·V " << nv << " roughness " << roughness;
  }
}

// The read-back texts take names only as identifiers: anything that could
// end a line or start a directive is refused before it reaches a shader.
TEST(ReadBackPrograms, NamesAreTokensNotFormats) {
  shading::LinearizeDepthProgram host(false);
  const std::size_t before = host.shaders().size();
  const struct {
    const char* type;
    const char* name;
    const char* component;
    std::optional<std::string> constant;
  } refused[] = {
      {"float", "Depth\n#define x", "r", std::nullopt},
      {"float", "%s%n", "r", std::nullopt},
      {"vec4;", "Color", "rgba", std::nullopt},
      {"float", "Depth", "r)", std::nullopt},
      {"float", "Level", "r", std::string("1.0\n#extension all : enable")},
      {"float", "", "r", std::nullopt},
  };
  for (const auto& r : refused) {
    EXPECT_THROW(
        shading::GetValueProgram(host, r.type, r.name, r.component, 0, false, false, r.constant),
        std::invalid_argument)
        << r.name;
  }
  EXPECT_EQ(host.shaders().size(), before);
  // An accepted name fills every token of the source.
  shading::GetValueProgram value(host, "vec4", "Color", "rgba", 0, true, false, std::nullopt);
  const std::string text = textOf(*host.shaders().back());
  EXPECT_NE(text.find("uniform sampler2DMS ColorBufferMS;"), std::string::npos);
  EXPECT_NE(text.find("#define MSRESOLVEMETHOD 0\n"), std::string::npos);
  EXPECT_EQ(text.find("${"), std::string::npos);
}

// The texture rectangle of a single-sampled 100 × 50 target read through
// its whole viewport is the unit square; a multisampled one is read by
// pixel.
TEST(ReadBackPrograms, TexCoordRect) {
  shading::ReadBackTexture target;
  target.width = 100;
  target.height = 50;
  target.framebufferTarget = true;
  EXPECT_EQ(shading::texCoordRect(target, {0, 0, 100, 50}), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(shading::texCoordRect(target, {10, 5, 50, 25}),
            (std::array<float, 4>{0.1f, 0.1f, 0.5f, 0.5f}));
  target.samples = 4;
  EXPECT_EQ(shading::texCoordRect(target, {0, 0, 100, 50}), (std::array<float, 4>{0, 0, 100, 50}));
  target.samples = 0;
  target.framebufferTarget = false;
  EXPECT_EQ(shading::texCoordRect(target, {0, 0, 100, 50}), (std::array<float, 4>{0, 0, 100, 50}));
}

class PerPixelGL : public testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    ASSERT_TRUE(surface_->makeCurrent());
    glViewport(0, 0, kSize, kSize);
    clear();
    camera_ = shadingtest::makeCamera(kSize);
    info_.surface = surface_.get();
    info_.camera = camera_;
  }
  void TearDown() override {
    shading::setPerPixelProgramMaker(nullptr);
    shading::setShaderOverrides(false);
  }

  static void clear() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The quad drawn with the material through a program in the first opaque
  // pass, the camera and the default light model bound.
  void drawWith(render::IMaterialProgram& program, const std::shared_ptr<Material>& material,
                const std::shared_ptr<shading::LightModel>& model = shading::defaultLightModel()) {
    auto frame = camera_->begin(*surface_);
    render::PrepareInfo prepare;
    prepare.surface = surface_.get();
    prepare.camera = camera_;
    if (model != shading::defaultLightModel()) {
      info_.properties->set(shading::lightModelKey(), model);
    }
    model->updateUniformBuffer(prepare);
    glPushAttrib(shading::LightModel::attribBits() | GL_ENABLE_BIT);
    model->applyFixedFunction(info_);
    render::IMaterialProgram* used = program.begin(surface_.get());
    ASSERT_NE(used, nullptr);
    const MaterialState state = used->materialState(material, true, false, true);
    ASSERT_EQ(used->applyMaterial(info_, true, material, state), used);
    ASSERT_TRUE(used->bindTarget());
    shadingtest::drawQuad(*used->bindTarget());
    used->endMaterial();
    used->end();
    glPopAttrib();
  }

  std::vector<std::array<int, 4>> frame() {
    std::vector<std::array<int, 4>> pixels;
    for (int y = 0; y < kSize; y += 4) {
      for (int x = 0; x < kSize; x += 4) pixels.push_back(readRgba(x, y));
    }
    return pixels;
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<OrthoTestCamera> camera_;
  render::irenderable::RInfo info_;
};

void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance,
                const std::string& what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " component " << k;
}

// The lit quad: the per-pixel program's centre pixel is the fixed-function
// program's, and no GL error is left behind.
TEST_F(PerPixelGL, LitQuadMatchesFixedFunction) {
  auto material = std::make_shared<Material>();
  material->setColor(mp::Diffuse, {0.8f, 0.4f, 0.2f, 1});
  // The first frame of a new context group: the camera's transforms and the
  // light block are written into new buffers before the program reads them.
  auto program = makeProgram({});
  drawWith(*program, material);
  const auto ours = readRgba(kSize / 2, kSize / 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(program->boundProgram(), nullptr);

  clear();
  shading::LegacyMatPgm legacy(0);
  drawWith(legacy, material);
  const auto fixed = readRgba(kSize / 2, kSize / 2);
  expectNear(ours, fixed, 3, "per-pixel against fixed function");
  expectNear(ours, {214, 112, 61, 255}, 3, "the expected colour");
}

// One user clip plane keeping x ≤ 0 cuts the quad alike in both paths: the
// planes reach the shader through the clip-plane buffer (as GL's equation),
// the caller enables them as for fixed function.
TEST_F(PerPixelGL, ClipPlaneCutsAsFixedFunctionDoes) {
  auto material = std::make_shared<Material>();
  material->setColor(mp::Diffuse, {0.8f, 0.4f, 0.2f, 1});
  auto buffer =
      std::make_shared<render::irenderable::ClipPlaneBuffer>(gl::DynamicDraw, gl::UniformTarget);
  buffer->setSurface(surface_.get());
  const themath::Scalar4<float> glPlane{-1, 0, 0, 0};
  buffer->bind();  // answers whether the contents were valid before
  ASSERT_TRUE(buffer->allocate(1, &glPlane));
  buffer->unbind();
  info_.clipPlaneBuffer = buffer;
  const std::vector<gl::ClipPlaneScope::Plane> planes = {{1, 0, 0, 0}};

  auto program = makeProgram({}, 1);
  {
    shadingtest::loadCamera(*camera_);
    gl::ClipPlaneScope enabled(planes);
    drawWith(*program, material);
  }
  const auto ours = frame();
  clear();
  shading::LegacyMatPgm legacy(0);
  {
    shadingtest::loadCamera(*camera_);
    gl::ClipPlaneScope enabled(planes);
    drawWith(legacy, material);
  }
  const auto fixed = frame();
  ASSERT_EQ(ours.size(), fixed.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    expectNear(ours[i], fixed[i], 3, "sample " + std::to_string(i));
  }
  EXPECT_EQ(readRgba(kSize / 4, kSize / 2)[3], 255);
  EXPECT_EQ(readRgba(3 * kSize / 4, kSize / 2), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// More clip planes than the context has clip distances: the program is
// refused at its build, so nothing is enabled for it.
TEST_F(PerPixelGL, TooManyClipPlanesAreRefused) {
  const int planes = surface_->glInfo().maxClipDistances + 1;
  auto program = makeProgram({}, planes);
  std::string log;
  EXPECT_THROW(program->build(surface_.get(), log), shading::ShaderError);
}

// A program whose fragment text does not compile: the selection falls back
// to the fixed-function program with one error record, and later frames
// neither build it again nor log.
TEST_F(PerPixelGL, CompileErrorFallsBackOnce) {
  const TempFolder folder("broken");
  folder.write("GLSL140PPLProgramFS.glsl", "void main() { this is not GLSL }\n");
  const OverridesOff off;
  shading::setShaderOverrides(true, folder.path());
  shading::setPerPixelProgramMaker(&shading::makePerPixelProgram);
  shading::ShadingPrograms programs;
  ChannelMasks masks;
  masks.vertex = mp::Emission;  // a classification of this test alone
  const auto pair = shading::allocatorsForKey(masks);
  std::vector<std::string> logs;
  for (int frame = 0; frame < 3; ++frame) {
    LogCapture capture;
    auto program = programs.getMaterialProgram(surface_.get(), pair.first, pair.second, 0, 1);
    logs.push_back(capture.text());
    ASSERT_TRUE(program);
    EXPECT_NE(dynamic_cast<shading::LegacyMatPgm*>(program->begin(surface_.get())), nullptr);
    program->end();
  }
  const auto errors = [](const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("[error]"); at != std::string::npos;
         at = text.find("[error]", at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(errors(logs[0]), 1) << logs[0];
  EXPECT_EQ(logs[1], "");
  EXPECT_EQ(logs[2], "");
}

// A deferred-output program that cannot be bound leaves the framebuffer's
// draw buffers as they were.
TEST_F(PerPixelGL, FailedBindPutsTheDrawBuffersBack) {
  namespace keys = surface::framebufferkeys;
  auto framebuffer = std::make_shared<surface::GLFramebuffer>();
  const std::int32_t colorKeys[] = {0, keys::kOutAlbedo, keys::kOutNormal};
  for (std::size_t i = 0; i < 3; ++i) {
    framebuffer->setColorAttachment(
        std::make_shared<surface::GLTextureTarget>(surface::Size2{kSize, kSize}, 0), i,
        colorKeys[i]);
  }
  ASSERT_TRUE(framebuffer->bind(surface_.get()));
  surface_->setFramebuffer(framebuffer);
  framebuffer->setDrawBuffers(std::vector<std::size_t>{0});

  const TempFolder folder("unbindable");
  folder.write("GLSL140PPLProgramFS.glsl", "void main() { broken }\n");
  const OverridesOff off;
  shading::setShaderOverrides(true, folder.path());
  GLSL140PPLProgram broken([](mp::Channel c) { return c; },
                           [](mp::Channel) { return shading::pplprogram::Uniform; }, 0, 1, true, 0,
                           true, true);
  LogCapture capture;
  EXPECT_FALSE(broken.bind(surface_.get()));
  capture.messages();
  EXPECT_EQ(framebuffer->drawBuffers(), std::vector<std::size_t>{0});

  // A program that binds draws into every attachment while bound and puts
  // the list back when unbound.
  shading::setShaderOverrides(false);
  GLSL140PPLProgram good([](mp::Channel c) { return c; },
                         [](mp::Channel) { return shading::pplprogram::Uniform; }, 0, 1, true, 0,
                         true, true);
  ASSERT_TRUE(good.bind(surface_.get()));
  EXPECT_EQ(framebuffer->drawBuffers(), (std::vector<std::size_t>{0, 1, 2}));
  good.unbind();
  EXPECT_EQ(framebuffer->drawBuffers(), std::vector<std::size_t>{0});
  framebuffer->unbindFrom(surface_.get());
  surface_->setFramebuffer(nullptr);
}

// The bind target of a program with a per-vertex diffuse colour: colour
// bytes become normalized floats with alpha 1; without textured channels
// there is no texture-coordinate location.
TEST_F(PerPixelGL, BindTargetLocations) {
  auto program = makeProgram({0, mp::Diffuse, 0, 0});
  std::string log;
  program->build(surface_.get(), log);
  const auto& variant = *program->variant(0, false);
  auto* target = dynamic_cast<shading::ProgramVBBindTarget*>(variant.bindTarget().get());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->positionLocation(), 0);
  EXPECT_GE(target->normalLocation(), 0);
  EXPECT_EQ(target->texCoordLocation(), -1);
  ASSERT_GE(target->colorLocation(), 0);
  const uint8_t rgb[3] = {10, 20, 30};
  target->color3ubv(rgb);
  float current[4] = {};
  surface_->glExtensions()->ARB_vertex_program.glGetVertexAttribfvARB(
      GLuint(target->colorLocation()), GL_CURRENT_VERTEX_ATTRIB, current);
  EXPECT_NEAR(current[0], 10 / 255.0f, 1e-6);
  EXPECT_NEAR(current[1], 20 / 255.0f, 1e-6);
  EXPECT_NEAR(current[2], 30 / 255.0f, 1e-6);
  EXPECT_EQ(current[3], 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A cube map of one colour on every face, one texel each, one level.
class ConstantCubeMap final : public render::ITexture {
 public:
  explicit ConstantCubeMap(std::array<float, 4> rgba) : rgba_(rgba) {}
  ~ConstantCubeMap() override {
    if (name_ != 0) glDeleteTextures(1, &name_);
  }
  bool hasAlpha() const override { return false; }
  bool bind(gl::RenderSurface*) override {
    if (name_ != 0) {
      glBindTexture(GL_TEXTURE_CUBE_MAP, name_);
      return true;
    }
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name_);
    for (GLenum face = 0; face < 6; ++face) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA16F, 1, 1, 0, GL_RGBA, GL_FLOAT,
                   rgba_.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    return true;
  }
  void unbind() override { glBindTexture(GL_TEXTURE_CUBE_MAP, 0); }
  int channelCount() const override { return 4; }
  std::int32_t internalFormat(gl::SharedContext*) const override { return 0; }
  std::uint32_t target() const override { return GL_TEXTURE_CUBE_MAP; }
  themath::Scalar2<unsigned int> size() const override { return {1, 1}; }
  void setParams(const render::TexParams&) override {}
  render::TexParams getParams() const override { return {}; }
  void forEachPixel(const PixelVisitor&, bool) override {}

 private:
  std::array<float, 4> rgba_;
  GLuint name_ = 0;
};

class ConstantIbl final : public shading::IBLSource {
 public:
  ConstantIbl(std::array<float, 4> irradiance, std::array<float, 4> prefilter)
      : irradiance_(std::make_shared<ConstantCubeMap>(irradiance)),
        prefilter_(std::make_shared<ConstantCubeMap>(prefilter)) {}
  void prepare(gl::RenderSurface*, float) override {}
  std::shared_ptr<render::ITexture> irradianceMap() override { return irradiance_; }
  std::shared_ptr<render::ITexture> prefilterMap() override { return prefilter_; }
  std::array<float, 9> transform() override { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

 private:
  std::shared_ptr<render::ITexture> irradiance_;
  std::shared_ptr<render::ITexture> prefilter_;
};

// Image-based lighting without lights: the quad's colour is the emission,
// plus the irradiance map's colour times the diffuse colour, plus the
// prefiltered map's colour times the specular colour; the light model's
// ambient colour no longer counts. Different maps catch swapped samplers.
TEST_F(PerPixelGL, ImageBasedLightingLightsFromTheMaps) {
  auto material = std::make_shared<Material>();
  material->setColor(mp::Diffuse, {0.8f, 0.4f, 0.2f, 1});
  material->setColor(mp::Specular, {0.5f, 0.5f, 0.5f, 1});
  material->setColor(mp::Emission, {0.1f, 0, 0, 1});
  auto model = std::make_shared<shading::LightModel>();
  model->setAmbient({1, 1, 1, 1});
  model->setIblSource(std::make_shared<ConstantIbl>(std::array<float, 4>{0.25f, 0.5f, 1.0f, 1},
                                                    std::array<float, 4>{0.2f, 0.4f, 0.2f, 1}));
  ASSERT_TRUE(model->hasImageBasedLighting());
  ASSERT_EQ(shading::lightModeOf(model), 3u);
  auto program = makeProgram({}, 0, int(shading::lightModeOf(model)));
  drawWith(*program, material, model);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // (0.1 + 0.2 + 0.1, 0.2 + 0.2, 0.2 + 0.1): 102, 102, 77.
  expectNear(readRgba(kSize / 2, kSize / 2), {102, 102, 77, 255}, 2, "lit by the maps");
}

// The split-sum table is one texture of the group, made and filled once
// there, and made and filled again once the group released it (its last
// context left).
TEST_F(PerPixelGL, TheSplitSumTableIsOneTextureOfTheGroupUntilItsRelease) {
  const std::shared_ptr<shading::IProgramTexture>& table = shading::brdfLutTexture();
  const auto filled = [](std::uint32_t name) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glIsTexture(name) && width == shading::kBrdfTableSize;
  };
  const std::uint32_t name = table->glName(surface_.get());
  ASSERT_NE(name, 0u);
  EXPECT_EQ(table->glName(surface_.get()), name);
  EXPECT_TRUE(filled(name));
  EXPECT_EQ(surface_->sharedContext()->size(), 1u);

  surface_->makePrivateGroup();
  ASSERT_TRUE(surface_->makeCurrent());
  EXPECT_FALSE(glIsTexture(name));
  const std::uint32_t again = table->glName(surface_.get());
  ASSERT_NE(again, 0u);
  EXPECT_EQ(table->glName(surface_.get()), again);
  EXPECT_TRUE(filled(again));
  EXPECT_EQ(surface_->sharedContext()->size(), 1u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With keyed albedo and normal attachments the deferred variant draws the
// lit colour into attachment 0, the diffuse colour with alpha 0 into the
// albedo attachment and the eye-space normal mapped to 0..1 with alpha 0
// into the normal attachment; outside the scissor box drawn through, every
// attachment keeps its clear values.
TEST_F(PerPixelGL, DeferredOutputsLandOnTheirAttachments) {
  namespace keys = surface::framebufferkeys;
  constexpr std::int32_t kRgba8 = 39;
  auto framebuffer = std::make_shared<surface::GLFramebuffer>();
  const std::int32_t colorKeys[] = {surface::GLIFramebuffer::kNoKey, keys::kOutAlbedo,
                                    keys::kOutNormal};
  for (std::size_t i = 0; i < 3; ++i) {
    framebuffer->setColorAttachment(
        std::make_shared<surface::GLTextureTarget>(surface::Size2{kSize, kSize}, kRgba8), i,
        colorKeys[i]);
  }
  framebuffer->setDepthAttachment(
      std::make_shared<surface::GLRenderbuffer>(surface::Size2{kSize, kSize}, GL_DEPTH24_STENCIL8));
  ASSERT_TRUE(framebuffer->bind(surface_.get()));
  surface_->setFramebuffer(framebuffer);
  ASSERT_TRUE(framebuffer->hasDeferredTargets());
  framebuffer->setDrawBuffers(std::vector<std::size_t>{0, 1, 2});
  clear();
  framebuffer->setDrawBuffers(std::vector<std::size_t>{0});

  auto material = std::make_shared<Material>();
  material->setColor(mp::Diffuse, {0.8f, 0.4f, 0.2f, 1});
  auto program = makeProgram({});
  glScissor(kSize / 4, kSize / 4, kSize / 2, kSize / 2);
  glEnable(GL_SCISSOR_TEST);
  drawWith(*program, material);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(framebuffer->drawBuffers(), std::vector<std::size_t>{0});
  const auto attachment = [&](std::size_t index, int x, int y) {
    glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + index));
    return readRgba(x, y);
  };
  expectNear(attachment(0, kSize / 2, kSize / 2), {214, 112, 61, 255}, 3, "colour");
  expectNear(attachment(1, kSize / 2, kSize / 2), {204, 102, 51, 0}, 1, "albedo");
  expectNear(attachment(2, kSize / 2, kSize / 2), {128, 128, 255, 0}, 1, "normal");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(attachment(i, 1, 1), (std::array<int, 4>{0, 0, 0, 0})) << "attachment " << i;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  framebuffer->unbindFrom(surface_.get());
  surface_->setFramebuffer(nullptr);
}

}  // namespace perpixel_cases
