/*
 * Checks what a RenderStateScope sends to a material program, by letting it draw through a fake
 * that counts its calls. The scope gets its programs from a source that answers the same fake each
 * time, so the counts show which steps were repeated and which were skipped. The fixture turns
 * running totals into differences, so each check sees just the calls made since the one before it.
 * The light model and the GL lighting switch are checked on the real properties and a real
 * context.
 */
#include "shading/RenderStateScope.h"

#include "ShadingTestSupport.h"
#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace render_state_cases {

using render::Material;
using shading::RenderStateScope;
namespace mp = render::materialprops;

// A program that counts what it is sent.
struct CountingProgram final : render::IMaterialProgram {
  // Keyed by method name. The totals only grow, and a method that was not called has no entry at
  // all.
  std::map<std::string, int> calls;
  float factor = 1;

  void build(gl::RenderSurface*, std::string&) override { ++calls["build"]; }
  IMaterialProgram* begin(gl::RenderSurface*) override {
    ++calls["begin"];
    // The program names itself as the one that draws, so the calls that follow land in the same
    // counters.
    return this;
  }
  void setOpacityFactor(float f) override {
    ++calls["setOpacityFactor"];
    factor = f;
  }
  float getOpacityFactor() const override { return factor; }
  render::MaterialState materialState(const std::shared_ptr<Material>&, bool, bool, bool) override {
    ++calls["materialState"];
    return {};
  }
  IMaterialProgram* applyMaterial(const render::irenderable::RInfo&, bool,
                                  const std::shared_ptr<Material>&,
                                  const render::MaterialState&) override {
    ++calls["applyMaterial"];
    return this;
  }
  const std::shared_ptr<render::IVBBindTarget>& bindTarget() const override { return target; }
  void end() override { ++calls["end"]; }
  void endMaterial() override { ++calls["endMaterial"]; }
  std::shared_ptr<render::IVBBindTarget> target;
};

// Answers the one counting program for every request, and counts requests.
struct OneProgram final : render::MaterialPrograms {
  std::shared_ptr<CountingProgram> program = std::make_shared<CountingProgram>();
  int requests = 0;
  std::shared_ptr<render::IMaterialProgram> getMaterialProgram(
      gl::RenderSurface*, const std::shared_ptr<render::MatPgmAllocator>&,
      const std::shared_ptr<render::MatPgmAllocator>&, uint64_t, uint64_t) override {
    // Counts questions to the source, not programs made: both arguments and keys are ignored, and
    // the answer is the same object for any material.
    ++requests;
    return program;
  }
};

class RenderStateScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(16, 16, false);
    // The lighting test calls glEnable and glIsEnabled directly, which need a current context.
    ASSERT_TRUE(surface_->makeCurrent());
    info_.surface = surface_.get();
  }

  using Counts = std::map<std::string, int>;
  // The calls since the last look.
  Counts sent() {
    Counts now = source_->program->calls;
    Counts diff;
    for (const auto& [name, n] : now) {
      // Unchanged names are left out, so a comparison with the result also fails on an unexpected
      // extra call. A name seen for the first time starts at 0 in seen_: with begin at 1, the
      // first look gives 1 and the next look has no begin.
      if (n != seen_[name]) diff[name] = n - seen_[name];
    }
    seen_ = now;
    return diff;
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  render::irenderable::RInfo info_;
  std::shared_ptr<OneProgram> source_ = std::make_shared<OneProgram>();
  Counts seen_;
};

TEST_F(RenderStateScopeTest, SendsOnlyWhatChanged) {
  auto material = std::make_shared<Material>();
  {
    // The scope lives in an inner block so that its destructor runs before the last check, which
    // expects the material and the program to be ended there.
    RenderStateScope scope = RenderStateScope::fromPrograms(nullptr, source_);
    EXPECT_TRUE(scope.apply(info_, material, 1, 0, 0.5f, false));
    EXPECT_EQ(
        sent(),
        (Counts{
            {"begin", 1}, {"materialState", 1}, {"setOpacityFactor", 1}, {"applyMaterial", 1}}));
    struct Step {
      const char* what;
      std::function<bool(RenderStateScope&)> apply;
      Counts want;
    };
    // What applying a material again costs while the program stays: no begin and no endMaterial.
    const Counts reapplied = {{"materialState", 1}, {"setOpacityFactor", 1}, {"applyMaterial", 1}};
    auto other = std::make_shared<Material>();
    other->setFadeSrc(mp::Diffuse, mp::Vertex);
    // The order matters, since each step starts from the state the former one left. Opacity 0.5 to
    // 0.7 stays translucent and sends just the factor, while 0.7 to 1.0 crosses to opaque and
    // needs a new material state.
    const Step steps[] = {
        {"the same again, another translucent opacity",
         [&](RenderStateScope& s) { return s.apply(info_, material, 1, 0, 0.7f, false); },
         {{"setOpacityFactor", 1}}},
        {"opacity becomes opaque",
         [&](RenderStateScope& s) { return s.apply(info_, material, 1, 0, 1.0f, false); },
         reapplied},
        {"the material changes",
         [&](RenderStateScope& s) {
           // The pointer handed to the scope stays the same, so the change has to be noticed in
           // the material itself.
           material->setColor(mp::Diffuse, {1, 0, 0, 1});
           return s.apply(info_, material, 1, 0, 1.0f, false);
         },
         reapplied},
        {"other flags",
         [&](RenderStateScope& s) { return s.apply(info_, material, 0, 1, 1.0f, false); },
         reapplied},
        {"a material of another classification",
         [&](RenderStateScope& s) { return s.apply(info_, other, 0, 1, 1.0f, false); },
         {{"endMaterial", 1}, {"materialState", 1}, {"setOpacityFactor", 1}, {"applyMaterial", 1}}},
    };
    for (const Step& step : steps) {
      EXPECT_TRUE(step.apply(scope)) << step.what;
      EXPECT_EQ(sent(), step.want) << step.what;
    }
    // Six applies make two requests, so at least four of them went on with the program already
    // chosen.
    EXPECT_EQ(source_->requests, 2);
  }
  EXPECT_EQ(sent(), (Counts{{"endMaterial", 1}, {"end", 1}}));
}

// Unlit drawing takes the light model out of the drawing's properties and
// puts it back as it was: an inherited model is inherited again, an own
// model is stored again.
TEST_F(RenderStateScopeTest, UnlitDrawingTakesTheLightModelAway) {
  const auto& key = shading::lightModelKey();
  auto model = std::make_shared<shading::LightModel>();
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own model" : "inherited model");
    auto parent = std::make_shared<render::SceneRenderProps>();
    parent->setLightModelProperty(key, model);
    auto props = std::make_shared<render::SceneRenderProps>(parent);
    // Held by the set itself although the parent shows the same model.
    if (own) props->set(key, model);
    // Shows that containsKey looks at the set alone: it is false in the inherited case although
    // the parent holds a model.
    ASSERT_EQ(props->containsKey(key), own);
    info_.properties = props;
    auto material = std::make_shared<Material>();
    glEnable(GL_LIGHTING);

    RenderStateScope scope = RenderStateScope::fromPrograms(nullptr, source_);
    EXPECT_TRUE(scope.apply(info_, material, 1, 0, 1, true));
    // In both cases the set now has an entry of its own that reads as no light model. For the
    // inherited case this is what hides the parent's model.
    EXPECT_TRUE(props->containsKey(key));
    EXPECT_EQ(shading::lightModelOf(info_), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // Drops the counts of the first apply and, in the second turn of the loop, whatever the first
    // turn's reset sent.
    sent();
    // Unlit again: nothing changes.
    EXPECT_TRUE(scope.apply(info_, material, 1, 0, 1, true));
    EXPECT_EQ(sent(), (Counts{{"setOpacityFactor", 1}}));

    EXPECT_TRUE(scope.apply(info_, material, 1, 0, 1, false));
    // The inherited case must lose the entry again; storing the parent's model in the set would
    // read the same through lightModelOf but fail here.
    EXPECT_EQ(props->containsKey(key), own);
    EXPECT_EQ(shading::lightModelOf(info_), model);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // A lighting change chooses the program and applies the material again.
    EXPECT_EQ(sent(), (Counts{{"endMaterial", 1},
                              {"materialState", 1},
                              {"setOpacityFactor", 1},
                              {"applyMaterial", 1}}));

    scope.apply(info_, material, 1, 0, 1, true);
    // Resetting straight from the unlit state has to restore the model too, without a lit apply in
    // between.
    scope.reset();
    EXPECT_EQ(props->containsKey(key), own);
    EXPECT_EQ(shading::lightModelOf(info_), model);
  }
}

}  // namespace render_state_cases
