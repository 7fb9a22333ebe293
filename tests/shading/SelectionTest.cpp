/*
 * Checks how a material leads to the program it is drawn with. A material is classified, the
 * classification yields a pair of allocators, per-pixel first and fixed-function second, and
 * ShadingPrograms turns a pair and two further keys into a cached program. The first tests cover
 * classification and the caches, which must follow changes and let go of dead materials. The later
 * ones install a fake per-pixel maker, which is global state, to check the choice between both
 * kinds, the fallback after a failed build and the separation of groups.
 */
#include "shading/MatPgmAllocators.h"

#include "ShadingTestSupport.h"
#include "gl/SharedContext.h"
#include "shading/LegacyMatPgm.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace selection_cases {

using render::Material;
using shading::ChannelMasks;
using shading::LegacyMatPgm;
using shading::MatPgmAllocators;
using shading::ShadingPrograms;
using shadingtest::TestTexture;
namespace mp = render::materialprops;

// A new texture on each call, made of four equal texels of four bytes.
std::shared_ptr<TestTexture> someTexture() {
  return std::make_shared<TestTexture>(std::array<std::array<uint8_t, 4>, 4>{
      {{1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}}});
}

// The fixed-function program a material is drawn with when shader programs
// are off or fail.
unsigned fixedFunctionFlags(MatPgmAllocators& allocators, const std::shared_ptr<Material>& m) {
  const auto pair = allocators.allocatorsFor(m);
  auto program = (*pair.second)(0, 0);
  // The cast is to a reference, so an allocator that makes another kind of program throws
  // std::bad_cast instead of yielding a meaningless number.
  return unsigned(dynamic_cast<LegacyMatPgm&>(*program).flags());
}

TEST(MaterialSelection, FixedFunctionEntryOfEachClassification) {
  MatPgmAllocators allocators;
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Material>()> make;
    unsigned entry;
  };
  // The entries add up like bits: vertex diffuse gives 1, ambient following diffuse 2 and a
  // diffuse texture 4, so a texture with following ambient gives 4 + 2 = 6. The default material's
  // 3 is the sum of the first two.
  const Case cases[] = {
      {"plain", [] { return std::make_shared<Material>(); }, 0},
      {"default material", [] { return render::makeDefaultMaterial(); }, 3},
      {"vertex diffuse",
       [] {
         auto m = std::make_shared<Material>();
         m->setFadeSrc(mp::Diffuse, mp::Vertex);
         return m;
       },
       1},
      {"ambient follows diffuse",
       [] {
         auto m = std::make_shared<Material>();
         m->setSourceChannel(mp::Ambient, mp::Diffuse);
         return m;
       },
       2},
      {"diffuse texture",
       [] {
         auto m = std::make_shared<Material>();
         m->setTexture(mp::Diffuse, someTexture());
         return m;
       },
       4},
      {"diffuse texture, ambient follows",
       [] {
         auto m = std::make_shared<Material>();
         m->setTexture(mp::Diffuse, someTexture());
         m->setSourceChannel(mp::Ambient, mp::Diffuse);
         return m;
       },
       6},
  };
  for (const Case& c : cases) {
    // All cases share one allocators object, and each material dies at the end of its check. A
    // later one may get the same address, so an answer remembered by address alone could show up
    // as a wrong entry.
    EXPECT_EQ(fixedFunctionFlags(allocators, c.make()), c.entry) << c.name;
  }
}

TEST(MaterialSelection, EqualClassificationsShareOnePair) {
  MatPgmAllocators allocators;
  auto a = std::make_shared<Material>();
  auto b = std::make_shared<Material>();
  // The two materials differ in color alone, which must not count towards the classification.
  a->setColor(mp::Diffuse, {1, 0, 0, 1});
  b->setColor(mp::Diffuse, {0, 1, 0, 1});
  const auto pa = allocators.allocatorsFor(a);
  EXPECT_TRUE(pa.first && pa.second);
  // Compares the pointers in the pair, so the second material must get the very same allocators
  // and not merely equivalent ones.
  EXPECT_EQ(pa, allocators.allocatorsFor(b));
  b->setFadeSrc(mp::Diffuse, mp::Vertex);
  EXPECT_NE(pa.first, allocators.allocatorsFor(b).first);
}

// A changed material (new stamp) is classified again.
TEST(MaterialSelection, ChangedMaterialIsClassifiedAgain) {
  MatPgmAllocators allocators;
  auto m = std::make_shared<Material>();
  m->setTexture(mp::Diffuse, someTexture());
  EXPECT_EQ(allocators.classify(*m).textured, uint64_t(mp::Diffuse));
  EXPECT_EQ(fixedFunctionFlags(allocators, m), 4u);
  // The texture stays set, yet with this factor diffuse leaves the textured mask, and the
  // fixed-function entry drops from 4 to 0. The same object is asked before and after, so a cached
  // answer that ignores the change would still say 4.
  m->setFactor(mp::Diffuse, 0.5f);
  EXPECT_EQ(allocators.classify(*m).textured, 0u);
  EXPECT_EQ(fixedFunctionFlags(allocators, m), 0u);
  m->setFadeSrc(mp::Diffuse, mp::Vertex);
  // Normal always comes from the vertices.
  EXPECT_EQ(allocators.classify(*m).vertex, uint64_t(mp::Diffuse | mp::Normal));
  EXPECT_EQ(fixedFunctionFlags(allocators, m), 1u);
}

// Many short-lived materials leave no entries behind: the caches keep what
// lives, not what was ever seen.
TEST(MaterialSelection, CachesDropDeadMaterials) {
  MatPgmAllocators allocators;
  // Has a cache of its own for material states, separate from the allocators' cache, so both are
  // filled and checked side by side.
  LegacyMatPgm program(0);
  auto kept = std::make_shared<Material>();
  allocators.allocatorsFor(kept);
  program.materialState(kept, true, false, true);
  for (int i = 0; i < 10000; ++i) {
    // Each material dies at the end of its turn. The colors repeat every seven turns, from 0 to
    // 6/7, but each turn still brings a new material to both caches.
    auto transient = std::make_shared<Material>();
    transient->setColor(mp::Diffuse, {float(i % 7) / 7, 0, 0, 1});
    allocators.allocatorsFor(transient);
    program.materialState(transient, true, false, true);
  }
  // The limit is loose: of 10001 materials only one is alive, and dead entries may linger for a
  // while as long as their number stays bounded.
  EXPECT_LT(allocators.cachedMaterials(), 200u);
  EXPECT_LT(program.stateCacheSize(), 200u);
  // The living material is still served.
  EXPECT_EQ(allocators.allocatorsFor(kept), allocators.allocatorsFor(kept));
}

// A material state is served while the material and its stamp stay, and
// computed again after a change or for another material at the same address.
TEST(MaterialSelection, StateCacheFollowsStampAndIdentity) {
  // Overrides computeState but leaves materialState to the base class, so computed goes up only
  // when the base has no state to serve.
  struct Counting final : shading::AMaterialProgram {
    int computed = 0;
    void build(gl::RenderSurface*, std::string&) override {}
    IMaterialProgram* begin(gl::RenderSurface*) override { return this; }
    void setOpacityFactor(float) override {}
    float getOpacityFactor() const override { return 1; }
    IMaterialProgram* applyMaterial(const render::irenderable::RInfo&, bool,
                                    const std::shared_ptr<Material>&,
                                    const render::MaterialState&) override {
      return this;
    }
    const std::shared_ptr<render::IVBBindTarget>& bindTarget() const override { return target; }
    void end() override {}
    void endMaterial() override {}
    render::MaterialState computeState(const std::shared_ptr<Material>&, bool, bool,
                                       bool) override {
      ++computed;
      return {};
    }
    std::shared_ptr<render::IVBBindTarget> target;
  } program;
  auto m = std::make_shared<Material>();
  program.materialState(m, true, false, true);
  program.materialState(m, true, false, true);
  EXPECT_EQ(program.computed, 1);
  // Same material and stamp, but other flags: these are part of what identifies a state, so a
  // second one is computed.
  program.materialState(m, false, true, true);
  EXPECT_EQ(program.computed, 2);
  m->setColor(mp::Diffuse, {1, 1, 1, 0.5f});
  // Uses the flags of the first call again, so only the changed color can be the reason for a
  // third computation.
  program.materialState(m, true, false, true);
  EXPECT_EQ(program.computed, 3);
  // Another material made where the first one was.
  const void* address = m.get();
  m.reset();
  auto again = std::make_shared<Material>();
  // Whether the address is used again is up to the memory allocator, so the check runs only when
  // it happens. A state found by address alone would belong to the dead material, and computed
  // would stay at 3.
  if (again.get() == address) {
    program.materialState(again, true, false, true);
    EXPECT_EQ(program.computed, 4);
  }
}

// A per-pixel program that counts its builds and may fail them.
struct FakePerPixel final : render::IMaterialProgram {
  // Static because the programs are made inside ShadingPrograms through makeFake, before a test
  // could set anything on an instance. The values outlive a test, so the fixture resets them.
  static inline int builds = 0;
  static inline bool fail = false;
  void build(gl::RenderSurface*, std::string& log) override {
    ++builds;
    if (fail) {
      log += "0:1(1): error: no such thing";
      // A failed build is reported by an exception; the log is filled before it, since nothing
      // after the throw would run.
      throw std::runtime_error("link failed");
    }
  }
  IMaterialProgram* begin(gl::RenderSurface*) override { return this; }
  void setOpacityFactor(float) override {}
  float getOpacityFactor() const override { return 1; }
  render::MaterialState materialState(const std::shared_ptr<Material>&, bool, bool, bool) override {
    return {};
  }
  IMaterialProgram* applyMaterial(const render::irenderable::RInfo&, bool,
                                  const std::shared_ptr<Material>&,
                                  const render::MaterialState&) override {
    return this;
  }
  const std::shared_ptr<render::IVBBindTarget>& bindTarget() const override { return target; }
  void end() override {}
  void endMaterial() override {}
  std::shared_ptr<render::IVBBindTarget> target;
};

// Has the signature that setPerPixelProgramMaker takes. Making a program does not count as a
// build; only a call of build() does.
std::shared_ptr<render::IMaterialProgram> makeFake(const ChannelMasks&, uint64_t, uint64_t,
                                                   const shading::LibraryAllocators&) {
  return std::make_shared<FakePerPixel>();
}

class ProgramSelection : public testing::Test {
 protected:
  void SetUp() override {
    FakePerPixel::builds = 0;
    FakePerPixel::fail = false;
  }
  // The maker is global, so one left behind would reach later tests, such as the one that expects
  // the fixed-function program when there is no per-pixel maker.
  void TearDown() override { shading::setPerPixelProgramMaker(nullptr); }

  // What the program a request answers draws with.
  static render::IMaterialProgram* used(const std::shared_ptr<render::IMaterialProgram>& p) {
    // The object a request answers need not be the one that draws, so the tests look at what
    // begin() returns. A null answer stays null, which makes the casts on it null as well.
    return p ? p->begin(nullptr) : nullptr;
  }
};

TEST_F(ProgramSelection, WithoutPerPixelProgramsTheFixedFunctionOneServes) {
  ShadingPrograms programs;
  const auto pair = shading::allocatorsForMaterial(render::makeDefaultMaterial());
  auto p = programs.getMaterialProgram(nullptr, pair.first, pair.second, 0, 1);
  auto* legacy = dynamic_cast<LegacyMatPgm*>(used(p));
  ASSERT_NE(legacy, nullptr);
  // The default material's entry, the same 3 as in the classification table, so the allocator's
  // choice reaches the program unchanged.
  EXPECT_EQ(legacy->flags(), 3u);
  // The same pointer again shows that the answer comes from the cache.
  EXPECT_EQ(programs.getMaterialProgram(nullptr, pair.first, pair.second, 0, 1), p);
}

TEST_F(ProgramSelection, PerPixelSwitchAndAProgramOfItsOwnInEachGroup) {
  shading::setPerPixelProgramMaker(&makeFake);
  // Two objects stand for two groups; they share the global maker and the allocator pair but no
  // cached programs.
  ShadingPrograms a, b;
  const auto pair = shading::allocatorsForMaterial(std::make_shared<Material>());
  auto pa = a.getMaterialProgram(nullptr, pair.first, pair.second, 2, 1);
  EXPECT_NE(dynamic_cast<FakePerPixel*>(used(pa)), nullptr);
  // The same group asks again: the same program.
  EXPECT_EQ(a.getMaterialProgram(nullptr, pair.first, pair.second, 2, 1), pa);
  // Another group asks for the same key: a program of its own, which another render thread may
  // build and draw with while this group's draws.
  auto pb = b.getMaterialProgram(nullptr, pair.first, pair.second, 2, 1);
  EXPECT_NE(dynamic_cast<FakePerPixel*>(used(pb)), nullptr);
  EXPECT_NE(used(pb), used(pa));
  EXPECT_EQ(FakePerPixel::builds, 3);
  // Another clip-plane count is another program.
  EXPECT_NE(used(a.getMaterialProgram(nullptr, pair.first, pair.second, 3, 1)), used(pa));

  // The first argument switches per-pixel programs, the second asks for a flush. Without the flush
  // the cached programs stay, but the request that got a per-pixel program above must now get the
  // fixed-function one.
  a.setMode(false, false);
  EXPECT_NE(dynamic_cast<LegacyMatPgm*>(
                used(a.getMaterialProgram(nullptr, pair.first, pair.second, 2, 1))),
            nullptr);
  // Without a fixed-function allocator the per-pixel program still serves.
  EXPECT_NE(
      dynamic_cast<FakePerPixel*>(used(a.getMaterialProgram(nullptr, pair.first, nullptr, 2, 1))),
      nullptr);
  // Turning it off again with a flush empties the cache.
  EXPECT_GT(a.size(), 0u);
  a.setMode(false, true);
  EXPECT_EQ(a.size(), 0u);
}

TEST_F(ProgramSelection, FailedBuildFallsBackOnceAndForAll) {
  shading::setPerPixelProgramMaker(&makeFake);
  // Set before the first request, since the build runs as part of it.
  FakePerPixel::fail = true;
  ShadingPrograms programs;
  const auto pair = shading::allocatorsForMaterial(std::make_shared<Material>());
  auto p = programs.getMaterialProgram(nullptr, pair.first, pair.second, 0, 1);
  EXPECT_NE(dynamic_cast<LegacyMatPgm*>(used(p)), nullptr);
  EXPECT_EQ(FakePerPixel::builds, 1);
  auto again = programs.getMaterialProgram(nullptr, pair.first, pair.second, 0, 1);
  EXPECT_EQ(used(again), used(p));
  // The count stays at 1: the failure is remembered with the key, and the second request gets the
  // fallback without another attempt to build.
  EXPECT_EQ(FakePerPixel::builds, 1);
  // Without a fixed-function allocator nothing is left to draw with.
  EXPECT_EQ(programs.getMaterialProgram(nullptr, pair.first, nullptr, 5, 1), nullptr);
  // With neither allocator the request throws, unlike the failed build above, so callers have to
  // tell the two cases apart.
  EXPECT_THROW(programs.getMaterialProgram(nullptr, nullptr, nullptr, 0, 0),
               std::bad_function_call);
}

TEST(MaterialProgramsInstall, NewGroupsHoldShadingPrograms) {
  // Has to come before the group is made, as the check is about groups created after the
  // installation.
  shading::installMaterialPrograms();
  gl::SharedContext group;
  // The cast gives null both for another kind of source and for none at all, so either one fails
  // the check.
  EXPECT_NE(dynamic_cast<ShadingPrograms*>(group.materialPrograms().get()), nullptr);
}

}  // namespace selection_cases
