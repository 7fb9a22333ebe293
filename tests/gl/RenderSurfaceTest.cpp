// The arithmetic and capability answers of a render surface, on a surface
// without a context (its driver record set by hand).

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "render/MaterialPrograms.h"

using namespace gl;

namespace {

// No context: its extension table, when it has one, is empty, so it lacks
// non-power-of-two textures.
class ContextlessSurface : public RenderSurface {
 public:
  // The table is built from this surface while the constructor body runs, so properties_ is still
  // null if it is asked for then. Without a table, glExtensions() answers null for the surface's
  // whole life.
  explicit ContextlessSurface(bool withTable) {
    if (withTable) extensions_ = std::make_shared<GLExtensions>(*this);
    properties_ = std::make_shared<rendersurface::Properties>();
  }
  bool makeCurrent() override { return false; }
  RenderContext* renderContext() const override { return nullptr; }
  std::shared_ptr<GLExtensions> glExtensions() const override { return extensions_; }
  std::shared_ptr<rendersurface::Properties> properties() const override { return properties_; }

  // The record goes to the group rather than the surface, so surfaces sharing the group read the
  // same one. Fields not set here keep the defaults of a fresh GLInfo.
  void setDriver(std::int32_t vendor, std::int32_t intelBuild, std::int32_t maxTexture) {
    GLInfo info;
    info.vendorCode = vendor;
    info.intelBuild = intelBuild;
    info.maxTextureSize = maxTexture;
    group()->setGLInfo(info);
  }

 private:
  std::shared_ptr<GLExtensions> extensions_;
  std::shared_ptr<rendersurface::Properties> properties_;
};

// The next number is one more, except that -1 goes to 1 and INT32_MAX wraps to INT32_MIN, where a
// plain signed addition would be undefined.
TEST(RenderSurfaceArithmetic, FrameNumbersSkipZeroWithoutOverflow) {
  struct Case {
    std::int32_t frame, next;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{-2, -1}, Case{-1, 1},
                        Case{INT32_MAX, INT32_MIN}, Case{INT32_MIN, INT32_MIN + 1}}) {
    EXPECT_EQ(nextFrameNumber(c.frame), c.next) << c.frame;
  }
}

// The answer is the smallest power not below x: 3 becomes 4, 1024 stays 1024, and 0 counts as 1.
TEST(RenderSurfaceArithmetic, NextPowerOfTwo) {
  struct Case {
    unsigned x, power;
  };
  for (const Case& c :
       {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{1024, 1024},
        Case{1025, 2048}, Case{(1u << 30) + 1, 1u << 31}, Case{1u << 31, 1u << 31},
        // No 32-bit power is large enough: the largest, never 1.
        Case{(1u << 31) + 1, 1u << 31}, Case{UINT_MAX, 1u << 31}}) {
    EXPECT_EQ(nextPowerOfTwo(c.x), c.power) << c.x;
  }
}

TEST(RenderSurfaceArithmetic, ScaleRectRoundsHalvesUp) {
  EXPECT_EQ(scaleRect({1, 1, 3, 3}, {2.0, 2.0}), (IntRect{2, 2, 6, 6}));
  EXPECT_EQ(scaleRect({1, 1, 1, 1}, {1.5, 1.5}), (IntRect{2, 2, 2, 2}));
  EXPECT_EQ(scaleRect({1, 3, 5, 7}, {1.0, 1.0}), (IntRect{1, 3, 5, 7}));
  // Halves go towards positive infinity, not away from zero: -3 * 0.5 = -1.5 becomes -1, where
  // std::round would give -2, and 3 * 0.5 = 1.5 becomes 2.
  EXPECT_EQ(scaleRect({-3, 0, 3, 1}, {0.5, 1.25}), (IntRect{-1, 0, 2, 1}));
}

TEST(RenderSurfaceArithmetic, CapabilityAnswers) {
  ContextlessSurface plain(false);
  ContextlessSurface limited(true);
  plain.setDriver(GLInfo::kVendorOther, -1, 4096);
  limited.setDriver(GLInfo::kVendorOther, -1, 4096);
  // A null table does not restrict the surface; a table that lacks the extension does.
  EXPECT_FALSE(plain.needsPowerOfTwoTextures());
  EXPECT_TRUE(limited.needsPowerOfTwoTextures());
  EXPECT_EQ(plain.clampTextureSize(300), 300u);
  // 300 is raised to 512, but the driver's limit wins: 5000 would need 8192 and gets 4096. With
  // the limit lowered to 256, the same 300 comes back as 256.
  EXPECT_EQ(limited.clampTextureSize(300), 512u);
  EXPECT_EQ(limited.clampTextureSize(5000), 4096u);
  EXPECT_EQ(limited.clampTextureSize(UINT_MAX), 4096u);
  limited.setDriver(GLInfo::kVendorOther, -1, 256);
  EXPECT_EQ(limited.clampTextureSize(300), 256u);

  // The option: auto means on for AMD only.
  EXPECT_FALSE(plain.yesNoAutoOption());
  plain.setDriver(GLInfo::kVendorAMD, -1, 4096);
  EXPECT_TRUE(plain.yesNoAutoOption());
  // An explicit setting beats the vendor: No turns the option off on AMD, and Yes turns it on for
  // the other surface, whose vendor is still kVendorOther.
  plain.properties()->set(rendersurface::kYesNoAutoOption, rendersurface::No);
  EXPECT_FALSE(plain.yesNoAutoOption());
  limited.properties()->set(rendersurface::kYesNoAutoOption, rendersurface::Yes);
  EXPECT_TRUE(limited.yesNoAutoOption());

  EXPECT_EQ(plain.clampAnisotropy(8.0f), 8.0f);
  plain.properties()->set(rendersurface::kMaxAnisotropy, 4.0f);
  EXPECT_EQ(plain.clampAnisotropy(8.0f), 4.0f);
  // NaN passes through even with the limit of 4 in place. It needs isnan, since NaN never compares
  // equal to itself.
  EXPECT_TRUE(std::isnan(plain.clampAnisotropy(std::nanf(""))));

  // Builds 4459 and 4460 sit on either side of the point where switchA turns on.
  plain.setDriver(GLInfo::kVendorIntel, 4459, 4096);
  EXPECT_FALSE(plain.driverWorkarounds().switchA);
  EXPECT_EQ(plain.driverWorkarounds().floatLimit, 1.0f);
  plain.setDriver(GLInfo::kVendorIntel, 4460, 4096);
  EXPECT_TRUE(plain.driverWorkarounds().switchA);
}

TEST(RenderSurfaceArithmetic, GroupMembership) {
  ContextlessSurface a(false);
  ContextlessSurface b(false);
  EXPECT_NE(a.group(), b.group());
  EXPECT_EQ(a.frameNumber(), 0);
  EXPECT_FALSE(a.renderAll());  // no context: the count stays
  EXPECT_EQ(a.frameNumber(), 0);
  b.shareGroupWith(a);
  EXPECT_EQ(a.group(), b.group());
  // Comparing addresses shows that both surfaces read one record, not two equal copies.
  EXPECT_EQ(&a.glInfo(), &b.glInfo());
  a.setMaterialProgramMode(false, true);
  EXPECT_FALSE(b.materialProgramState());
  b.makePrivateGroup();
  EXPECT_NE(a.group(), b.group());
  // The new private group starts with its own state, true, instead of carrying over the false set
  // through the group that b left.
  EXPECT_TRUE(b.materialProgramState());
  // Leaving also takes b off the old group's list, so each group now holds one surface.
  EXPECT_EQ(b.group()->surfaces().size(), 1u);
  EXPECT_EQ(a.group()->surfaces().size(), 1u);
}

}  // namespace
