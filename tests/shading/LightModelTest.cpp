#include "shading/LightModel.h"

#include "ShadingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace light_model_cases {

using shading::LightModel;
using shading::LightSource;
using shading::lightprogram::LightModelParameters;
using Vec3 = LightSource::Vec3;
using Vec4 = LightSource::Vec4;

// Records the change codes a Modifiable announces.
struct Codes : IModifiedListener {
  std::vector<uint32_t> seen;
  void modified(Modifiable*, uint32_t flags) override { seen.push_back(flags); }
};

void expectVec4(const float* got, Vec4 want, const char* what) {
  EXPECT_FLOAT_EQ(got[0], want.x) << what;
  EXPECT_FLOAT_EQ(got[1], want.y) << what;
  EXPECT_FLOAT_EQ(got[2], want.z) << what;
  EXPECT_FLOAT_EQ(got[3], want.w) << what;
}

TEST(LightModel, NewAndDefaultModels) {
  LightModel fresh;
  expectVec4(&fresh.ambient().x, {0, 0, 0, 0}, "new ambient");
  EXPECT_TRUE(fresh.sources().empty());

  const auto& model = shading::defaultLightModel();
  expectVec4(&model->ambient().x, {0.2f, 0.2f, 0.2f, 1}, "default ambient");
  ASSERT_EQ(model->sources().size(), 1u);
  const LightSource& headlight = *model->sources()[0];
  EXPECT_EQ(headlight.get(LightSource::flags), 5u);
  expectVec4(&headlight.get(LightSource::diffuse).x, {1, 1, 1, 1}, "headlight diffuse");
  EXPECT_EQ(shading::lightModelKey().id, 14u);
  EXPECT_EQ(shading::lightModelKey().defaultValue, model);
  EXPECT_EQ(shading::lightModeOf(nullptr), 0u);
  EXPECT_EQ(shading::lightModeOf(model), 1u);
}

TEST(LightModel, StampsChangeOnlyWithEffectiveChanges) {
  LightModel model;
  Codes codes;
  model.addListener(&codes);
  auto source = std::make_shared<LightSource>();
  EXPECT_TRUE(model.addSource(source));
  const auto afterAdd = model.modTime();
  EXPECT_FALSE(model.addSource(source));
  model.setAmbient({0, 0, 0, 0});
  EXPECT_EQ(model.modTime(), afterAdd);

  // A source's change reaches the model as a general change.
  EXPECT_TRUE(source->set(LightSource::diffuse, Vec4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_FALSE(source->set(LightSource::diffuse, Vec4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_GT(model.modTime(), afterAdd);
  EXPECT_EQ(codes.seen, (std::vector<uint32_t>{0, 0}));
  model.removeListener(&codes);
}

// Camera-attached sources follow the camera when the block is written; each
// move is announced as a general change (code 0, never the key's id) and only
// when the light actually moved, so a still camera leaves the stamps alone.
TEST(LightModel, AttachedSourcesFollowTheCamera) {
  struct Case {
    uint64_t flags;
    bool spot;
    std::array<double, 3> eye;
    Vec4 position;
    Vec3 spotDirection;
  };
  const Case cases[] = {
      {1, false, {0, 0, 5}, {0, 0, 5, 1}, {0, 0, -1}},
      {3, false, {0, 0, 5}, {0, 0, 5, 0}, {0, 0, -1}},
      {1, true, {4, 0, 0}, {4, 0, 0, 1}, {-1, 0, 0}},
      {0, false, {4, 0, 0}, {0, 0, 1, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " spot " << c.spot);
    LightModel model;
    auto source = std::make_shared<LightSource>();
    source->set(LightSource::flags, c.flags);
    source->set(LightSource::spot, c.spot);
    model.addSource(source);
    Codes codes;
    source->addListener(&codes);

    auto camera = shadingtest::makeCamera(64);
    camera->setEye(c.eye);
    render::PrepareInfo info;
    info.camera = camera;
    model.updateUniformBuffer(info);
    // An attached positional source sits at the camera's eye: for the
    // orthographic camera, its virtual eye behind the view box.
    Vec4 position = c.position;
    if ((c.flags & 3) == 1) {
      const auto eye = camera->eyePosition();
      position = {float(eye[0]), float(eye[1]), float(eye[2]), 1};
    }
    expectVec4(&source->get(LightSource::position).x, position, "position");
    const Vec3& d = source->get(LightSource::spotDirection);
    EXPECT_FLOAT_EQ(d.x, c.spotDirection.x);
    EXPECT_FLOAT_EQ(d.y, c.spotDirection.y);
    EXPECT_FLOAT_EQ(d.z, c.spotDirection.z);
    for (uint32_t code : codes.seen) EXPECT_EQ(code, 0u);

    const auto sourceStamp = source->modTime();
    const auto modelStamp = model.modTime();
    const std::size_t notices = codes.seen.size();
    model.updateUniformBuffer(info);
    EXPECT_EQ(source->modTime(), sourceStamp);
    EXPECT_EQ(model.modTime(), modelStamp);
    EXPECT_EQ(codes.seen.size(), notices);
    source->removeListener(&codes);
  }
}

// The block of a table of sources, against the layout: eye-space positions
// and spot directions, the spot parameters, the cap of a hundred lights and
// the sources left out under image-based lighting.
TEST(LightBlock, LayoutOfATableOfSources) {
  auto camera = shadingtest::makeCamera(64);
  camera->setEye({5, 0, 0});  // looking down −x: model +z is eye −x
  camera->validate();
  const auto modelToEye = camera->getMatrix(camera::ModelSpace, camera::EyeSpace);

  LightModel model;
  model.setAmbient({0.1f, 0.2f, 0.3f, 1});
  auto spot = std::make_shared<LightSource>();
  spot->set(LightSource::spot, true);
  spot->set(LightSource::spotCutoff, 0.7853982f);
  spot->set(LightSource::spotExponent, 2.0f);
  spot->set(LightSource::position, Vec4{0, 0, 1, 1});
  spot->set(LightSource::spotDirection, Vec3{1, 0, 0});
  spot->set(LightSource::attenuation, Vec3{1, 0.5f, 0.25f});
  spot->set(LightSource::ambient, Vec4{0.1f, 0, 0, 1});
  auto plain = std::make_shared<LightSource>();
  plain->set(LightSource::specular, Vec4{0, 1, 0, 1});
  model.addSource(spot);
  model.addSource(plain);

  auto block = std::make_unique<LightModelParameters>();
  ASSERT_EQ(model.writeBlock(*block, modelToEye, 100), 2);
  expectVec4(block->ambient, {0.1f, 0.2f, 0.3f, 1}, "ambient");
  EXPECT_EQ(block->numLights, 2);
  const auto& s = block->lights[0];
  expectVec4(s.position, {-1, 0, -5, 1}, "spot position");
  EXPECT_NEAR(s.spotDirection[0], 0, 1e-6);
  EXPECT_NEAR(s.spotDirection[1], 0, 1e-6);
  EXPECT_NEAR(s.spotDirection[2], 1, 1e-6);
  EXPECT_FLOAT_EQ(s.spotParams[0], 2);
  EXPECT_FLOAT_EQ(s.spotParams[1], 0.785398f);
  EXPECT_NEAR(s.spotParams[2], 0.707107f, 1e-6);
  EXPECT_FLOAT_EQ(s.spotParams[3], 0);
  EXPECT_FLOAT_EQ(s.atten[1], 0.5f);
  EXPECT_FLOAT_EQ(s.atten[2], 0.25f);
  expectVec4(s.ambient, {0.1f, 0, 0, 1}, "spot ambient");
  const auto& p = block->lights[1];
  EXPECT_FLOAT_EQ(p.spotParams[2], -1.0f);
  EXPECT_FLOAT_EQ(p.spotParams[1], 1.0471976f);
  expectVec4(p.specular, {0, 1, 0, 1}, "plain specular");
  // A direction (w = 0) keeps w = 0: (0, 0, 1) from the eye's right.
  expectVec4(p.position, {-1, 0, 0, 0}, "plain position");

  // Past a hundred sources the block holds a hundred.
  LightModel many;
  for (int i = 0; i < 101; ++i) many.addSource(std::make_shared<LightSource>());
  EXPECT_EQ(many.writeBlock(*block, modelToEye, 101), 100);
  EXPECT_EQ(block->numLights, 100);
  EXPECT_EQ(shading::lightprogram::blockBytes(100), sizeof(LightModelParameters));
}

class TestIbl final : public shading::IBLSource {
 public:
  void prepare(gl::RenderSurface*, float) override { ++prepared; }
  std::shared_ptr<render::ITexture> irradianceMap() override { return map; }
  std::shared_ptr<render::ITexture> prefilterMap() override { return map; }
  std::array<float, 9> transform() override { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

  std::shared_ptr<render::ITexture> map =
      std::make_shared<shadingtest::TestTexture>(std::array<std::array<uint8_t, 4>, 4>{});
  int prepared = 0;
};

TEST(LightBlock, ImageBasedLightingLeavesTheHeadlightOut) {
  LightModel model;
  auto headlight = std::make_shared<LightSource>();
  headlight->set(LightSource::flags, uint64_t(5));
  model.addSource(headlight);
  auto ibl = std::make_shared<TestIbl>();
  model.setIblSource(ibl);
  EXPECT_TRUE(model.hasImageBasedLighting());
  EXPECT_EQ(shading::lightModeOf(std::shared_ptr<LightModel>(&model, [](LightModel*) {})), 3u);

  auto block = std::make_unique<LightModelParameters>();
  EXPECT_EQ(model.writeBlock(*block, themath::identity4x4<double>(), 100), 0);
  EXPECT_EQ(block->numLights, 0);
  model.addSource(std::make_shared<LightSource>());
  EXPECT_EQ(model.writeBlock(*block, themath::identity4x4<double>(), 100), 1);

  // Without a prefiltered map there is no image-based lighting.
  ibl->map.reset();
  EXPECT_FALSE(model.hasImageBasedLighting());
  EXPECT_EQ(model.writeBlock(*block, themath::identity4x4<double>(), 100), 2);
}

// The block as the GL buffer holds it after updateUniformBuffer, read back,
// against the layout; each context group gets a buffer of its own, made once.
class LightBlockGL : public testing::Test {
 protected:
  static std::shared_ptr<shading::ILightBlockBuffer> make(gl::RenderSurface& surface) {
    auto buffer = std::make_shared<shadingtest::RawBlockBuffer>(surface);
    made.push_back(buffer);
    return buffer;
  }
  void SetUp() override {
    made.clear();
    shading::setLightBlockBufferMaker(&make);
  }
  void TearDown() override {
    shading::setLightBlockBufferMaker(nullptr);
    made.clear();
  }

  static inline std::vector<std::shared_ptr<shadingtest::RawBlockBuffer>> made;
};

// Compares the written fields of two blocks (the padding is not written).
void expectSameBlock(const uint8_t* got, const LightModelParameters& want) {
  const auto* w = reinterpret_cast<const uint8_t*>(&want);
  EXPECT_EQ(std::memcmp(got, w, 20), 0) << "header";
  for (int i = 0; i < want.numLights; ++i) {
    const std::size_t at = shading::lightprogram::blockBytes(i);
    EXPECT_EQ(std::memcmp(got + at, w + at, 76), 0) << "light " << i;
    EXPECT_EQ(std::memcmp(got + at + 80, w + at + 80, 28), 0) << "light " << i;
  }
}

TEST_F(LightBlockGL, ReadBackMatchesTheLayoutPerGroup) {
  PbufferTestSurface a(32, 32, false);
  PbufferTestSurface b(32, 32, false);
  ASSERT_NE(a.group(), b.group());
  ASSERT_TRUE(a.makeCurrent());
  ASSERT_TRUE(a.glExtensions()->ARB_map_buffer_range.available);

  LightModel model;
  model.setAmbient({0.25f, 0.5f, 0.75f, 1});
  auto headlight = std::make_shared<LightSource>();
  headlight->set(LightSource::flags, uint64_t(1));
  auto spot = std::make_shared<LightSource>();
  spot->set(LightSource::spot, true);
  spot->set(LightSource::position, Vec4{1, 2, 3, 1});
  model.addSource(headlight);
  model.addSource(spot);
  auto camera = shadingtest::makeCamera(32);
  render::PrepareInfo info;
  info.camera = camera;

  // Two windows drawn in turn: each group keeps its one buffer.
  for (int frame = 0; frame < 3; ++frame) {
    for (PbufferTestSurface* s : {&a, &b}) {
      ASSERT_TRUE(s->makeCurrent());
      info.surface = s;
      model.updateUniformBuffer(info);
    }
  }
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->maps, 3);
  EXPECT_EQ(made[1]->maps, 3);
  EXPECT_EQ(model.uniformBuffer(a.group().get()), made[0]);
  EXPECT_EQ(model.uniformBuffer(b.group().get()), made[1]);

  auto want = std::make_unique<LightModelParameters>();
  ASSERT_EQ(model.writeBlock(*want, camera->getMatrix(camera::ModelSpace, camera::EyeSpace), 100),
            2);
  // The headlight sits at the camera's eye: for the orthographic camera its
  // virtual eye, straight behind the view box on the eye-space z axis.
  const auto eye = camera->eyePosition();
  const auto m = camera->getMatrix(camera::ModelSpace, camera::EyeSpace);
  const float eyeZ = float(m[8] * eye[0] + m[9] * eye[1] + m[10] * eye[2] + m[11]);
  EXPECT_GT(eyeZ, 0.0f);
  expectVec4(want->lights[0].position, {0, 0, eyeZ, 1}, "headlight");
  ASSERT_TRUE(a.makeCurrent());
  const std::vector<uint8_t> got = made[0]->readBack();
  expectSameBlock(got.data(), *want);
  ASSERT_TRUE(b.makeCurrent());
  expectSameBlock(made[1]->readBack().data(), *want);
  made.clear();
  a.makeCurrent();
}

// A drawing writes the group's block only when it holds what another view or
// an older model needs: drawings with the camera it was prepared for, or with
// another camera of the same view, take it as it is.
TEST_F(LightBlockGL, DrawingsRewriteTheBlockOnlyForAnotherViewOrAChange) {
  PbufferTestSurface surface(32, 32, false);
  ASSERT_TRUE(surface.makeCurrent());
  LightModel model;
  auto fixed = std::make_shared<LightSource>();
  fixed->set(LightSource::position, Vec4{0, 0, 1, 0});
  model.addSource(fixed);
  auto front = shadingtest::makeCamera(32);
  auto sameView = shadingtest::makeCamera(32);
  auto side = shadingtest::makeCamera(32);
  side->setEye({5, 0, 0});
  render::PrepareInfo info;
  info.surface = &surface;
  info.camera = front;
  model.updateUniformBuffer(info);
  ASSERT_EQ(made.size(), 1u);
  struct Step {
    const char* what;
    std::function<void()> change;
    const camera::Camera* camera;
    int maps;
  };
  const Step steps[] = {
      {"the prepared camera", nullptr, front.get(), 1},
      {"again", nullptr, front.get(), 1},
      {"another camera of the same view", nullptr, sameView.get(), 1},
      {"a camera of another view", nullptr, side.get(), 2},
      {"that camera again", nullptr, side.get(), 2},
      {"the first view again", nullptr, front.get(), 3},
      {"after the model changed",
       [&] {
         model.setAmbient({0.5f, 0.5f, 0.5f, 1});
       },
       front.get(), 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.change) step.change();
    EXPECT_EQ(model.blockForDrawing(surface, step.camera), made[0]);
    EXPECT_EQ(made[0]->maps, step.maps);
  }
  // What the block holds after the last drawing: the first view's light.
  auto want = std::make_unique<LightModelParameters>();
  model.writeBlock(*want, front->getMatrix(camera::ModelSpace, camera::EyeSpace), 100);
  expectSameBlock(made[0]->readBack().data(), *want);
  made.clear();
}

}  // namespace light_model_cases
