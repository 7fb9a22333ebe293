// Render panels on a 64 × 64 pbuffer: what lands in the pixels when children
// are laid out and drawn directly or through an off-screen framebuffer, and
// the request and framebuffer bookkeeping behind it.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestComponents.h"
#include "gl/GLExtensions.h"
#include "gl/platform/Glx.h"
#include "panel/BoxLayout.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "surface/PbufferTestSurface.h"

namespace paneltestcases {

using namespace panel;
using paneltest::CallbackComponent;
using paneltest::FillComponent;
using Rgba = FillComponent::Rgba;
using Pixels = std::vector<unsigned char>;

constexpr int kSize = 64;
constexpr Rgba kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Rgba kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr Rgba kBlue{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Rgba kGrey{0.5f, 0.5f, 0.5f, 1.0f};

std::array<int, 4> bytes(const Rgba& c) {
  auto b = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  return {b(c[0]), b(c[1]), b(c[2]), b(c[3])};
}

class PanelDraw : public testing::Test {
 protected:
  void SetUp() override {
    installRootPanelFactory();
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    surface_->setSwapAfterRender(false);
    ASSERT_TRUE(surface_->makeCurrent());
    root_ = std::dynamic_pointer_cast<RenderPanel>(surface_->panel());
    ASSERT_NE(root_, nullptr);
    fillBack({0.0f, 0.0f, 0.0f, 1.0f});
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    root_.reset();
    surface_.reset();
    gl::glx::restoreBinding({});
  }
  bool hasFbo() const { return surface_->glExtensions()->ARB_framebuffer_object.available; }
  bool hasMultisampleTextures() const {
    return surface_->glExtensions()->ARB_texture_multisample.available;
  }
  void fillBack(const Rgba& c) {
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_BACK);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  bool render() { return surface_->render({0, 0, kSize, kSize}); }
  // The back buffer of the default framebuffer, row by row from the bottom.
  Pixels backPixels() {
    glReadBuffer(GL_BACK);
    Pixels p(kSize * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  std::array<int, 4> back(int x, int y) {
    glReadBuffer(GL_BACK);
    return readRgba(x, y);
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<RenderPanel> root_;
};

// A fixed red column 16 wide, then green and blue sharing the remaining 48
// by weights 1 and 3: 12 and 36 wide.
std::shared_ptr<BoxLayout> threeColumns() {
  auto box = std::make_shared<BoxLayout>(1);
  const std::uint64_t fill = BoxLayoutConstraint::kFillWidth | BoxLayoutConstraint::kFillHeight;
  box->add(std::make_shared<FillComponent>(kRed, gl::IRenderComponent::SizePair{16, kSize}), 0, 0);
  box->add(std::make_shared<FillComponent>(kGreen), 1, fill);
  box->add(std::make_shared<FillComponent>(kBlue), 3, fill);
  return box;
}

TEST_F(PanelDraw, BoxLayoutCellsInPixels) {
  root_->setLayout(threeColumns());
  ASSERT_TRUE(render());
  struct Column {
    int x;
    Rgba color;
  };
  const int green = 16 + 48 * 1 / 4;
  const Column columns[] = {{0, kRed},           {15, kRed},     {16, kGreen},
                            {green - 1, kGreen}, {green, kBlue}, {kSize - 1, kBlue}};
  for (const Column& c : columns) {
    for (int y : {0, kSize / 2, kSize - 1}) {
      EXPECT_EQ(back(c.x, y), bytes(c.color)) << "x " << c.x << " y " << y;
    }
  }
  // Nothing needed a framebuffer of its own.
  EXPECT_EQ(root_->offscreenFramebuffer(), nullptr);
  EXPECT_EQ(root_->frameCount(), 1u);
}

TEST_F(PanelDraw, OverlayLayoutPlacementInPixels) {
  auto overlay = std::make_shared<OverlayLayout>();
  overlay->add(std::make_shared<FillComponent>(kGrey), 0, 1.0f, 1.0f);
  // Half of the smaller side, in the top-right corner: (32, 32) to (63, 63).
  overlay->add(std::make_shared<FillComponent>(kRed),
               OverlayLayoutConstraints::kSquare | OverlayLayoutConstraints::kRight |
                   OverlayLayoutConstraints::kTop,
               0.5f, 0.5f);
  // A quarter by a quarter at the bottom, centred: (24, 0) to (39, 15).
  overlay->add(std::make_shared<FillComponent>(kBlue), OverlayLayoutConstraints::kBottom, 0.25f,
               0.25f);
  root_->setLayout(overlay);
  ASSERT_TRUE(render());
  struct Probe {
    int x, y;
    Rgba color;
  };
  const Probe probes[] = {{31, 31, kGrey}, {32, 32, kRed},  {63, 63, kRed}, {32, 31, kGrey},
                          {24, 0, kBlue},  {39, 15, kBlue}, {23, 0, kGrey}, {24, 16, kGrey}};
  for (const Probe& p : probes) {
    EXPECT_EQ(back(p.x, p.y), bytes(p.color)) << p.x << ", " << p.y;
  }
}

struct OffscreenCase {
  const char* name;
  int compositeMode;
  std::uint64_t samples;
  bool multisampleTextures;  // the case needs them
};

// Forced off screen, with and without samples, composited by blit and by a
// blended quad (the multisampled quad is resolved first): the pixels are
// those of drawing directly, and the framebuffer holds the picture.
TEST_F(PanelDraw, OffscreenEqualsDirect) {
  if (!hasFbo()) GTEST_SKIP() << "no framebuffer objects";
  root_->setLayout(threeColumns());
  ASSERT_TRUE(render());
  const Pixels direct = backPixels();

  const OffscreenCase cases[] = {{"blit", RenderPanel::kBlit, 0, false},
                                 {"blit multisampled", RenderPanel::kBlit, 4, false},
                                 {"quad", RenderPanel::kBlendedQuad, 0, false},
                                 {"quad multisampled", RenderPanel::kBlendedQuad, 4, true}};
  for (const OffscreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.multisampleTextures && !hasMultisampleTextures()) continue;
    fillBack({0.0f, 0.0f, 0.0f, 1.0f});
    gl::FramebufferRequest request;
    request.forceOffscreen = true;
    request.samples = c.samples;
    root_->setBaseRequest(request);
    root_->setCompositeMode(c.compositeMode);
    ASSERT_TRUE(render());
    const auto framebuffer = root_->offscreenFramebuffer();
    ASSERT_NE(framebuffer, nullptr);
    EXPECT_EQ(framebuffer->samples(surface_.get()), c.samples);
    EXPECT_EQ(backPixels(), direct);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Without samples the off-screen colour itself holds the picture.
  gl::FramebufferRequest request;
  request.forceOffscreen = true;
  root_->setBaseRequest(request);
  root_->setCompositeMode(RenderPanel::kBlit);
  ASSERT_TRUE(render());
  const auto framebuffer = root_->offscreenFramebuffer();
  ASSERT_NE(framebuffer, nullptr);
  ASSERT_TRUE(framebuffer->bind(surface_.get()));
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(readRgba(40, 10), bytes(kBlue));
  EXPECT_EQ(readRgba(2, 60), bytes(kRed));
  framebuffer->unbindFrom(surface_.get());
}

// The composite of the root panel goes into the buffer the next swap shows:
// the back buffer of a double-buffered surface, not the front.
TEST_F(PanelDraw, CompositeGoesToTheBackBuffer) {
  if (!hasFbo()) GTEST_SKIP() << "no framebuffer objects";
  if (surface_->pixelFormat().buffers < 2) GTEST_SKIP() << "no double-buffered pbuffer";
  glDisable(GL_SCISSOR_TEST);
  glDrawBuffer(GL_FRONT);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawBuffer(GL_BACK);
  root_->setComponent(std::make_shared<FillComponent>(kGreen));
  gl::FramebufferRequest request;
  request.forceOffscreen = true;
  root_->setBaseRequest(request);
  ASSERT_TRUE(render());
  ASSERT_NE(root_->offscreenFramebuffer(), nullptr);
  EXPECT_EQ(back(10, 10), bytes(kGreen));
  glReadBuffer(GL_FRONT);
  EXPECT_EQ(readRgba(10, 10), (std::array<int, 4>{0, 0, 0, 255}));
}

// A child asking for a framebuffer of its own in a nested panel beside a
// fixed column: the nested panel lays it out at its framebuffer's origin and
// blits the result to its own place.
TEST_F(PanelDraw, NestedPanelDrawsOffscreenInPlace) {
  if (!hasFbo()) GTEST_SKIP() << "no framebuffer objects";
  auto nested = std::make_shared<RenderPanel>();
  auto child = std::make_shared<FillComponent>(kGreen);
  child->onRequest = [](gl::FramebufferRequest& r) { r.forceOffscreen = true; };
  nested->setComponent(child);
  auto box = std::make_shared<BoxLayout>(1);
  box->add(std::make_shared<FillComponent>(kRed, gl::IRenderComponent::SizePair{16, kSize}), 0, 0);
  box->add(nested, 1, BoxLayoutConstraint::kFillWidth | BoxLayoutConstraint::kFillHeight);
  root_->setLayout(box);
  ASSERT_TRUE(render());
  EXPECT_TRUE(nested->currentRequest().forceOffscreen);
  EXPECT_EQ(nested->bounds(), (IntRect{16, 0, 48, kSize}));
  EXPECT_EQ(child->bounds(), (IntRect{0, 0, 48, kSize}));
  ASSERT_NE(nested->offscreenFramebuffer(), nullptr);
  EXPECT_EQ(root_->offscreenFramebuffer(), nullptr);
  for (int x : {0, 15}) EXPECT_EQ(back(x, 30), bytes(kRed)) << x;
  for (int x : {16, 40, 63}) EXPECT_EQ(back(x, 30), bytes(kGreen)) << x;
}

// A panel, and a panel nested in its layout, outlive the surface that laid
// them out: a later update (Java's, after the surface was deleted) lays them
// out without it instead of reading the freed surface.
TEST_F(PanelDraw, PanelsOutliveTheSurfaceThatLaidThemOut) {
  auto nested = std::make_shared<RenderPanel>();
  nested->setComponent(std::make_shared<FillComponent>(kGreen));
  std::shared_ptr<RenderPanel> root;
  {
    auto other = std::make_unique<PbufferTestSurface>(16, 16, true);
    other->setSwapAfterRender(false);
    ASSERT_TRUE(other->makeCurrent());
    root = std::dynamic_pointer_cast<RenderPanel>(other->panel());
    ASSERT_NE(root, nullptr);
    auto box = std::make_shared<BoxLayout>(1);
    box->add(nested, 1, BoxLayoutConstraint::kFillWidth | BoxLayoutConstraint::kFillHeight);
    root->setLayout(box);
    ASSERT_TRUE(other->render({0, 0, 16, 16}));
    EXPECT_EQ(nested->bounds(), (IntRect{0, 0, 16, 16}));
  }
  ASSERT_TRUE(surface_->makeCurrent());
  root->update();
  nested->update();
  EXPECT_EQ(nested->bounds(), (IntRect{0, 0, 16, 16}));
  // Laid out by a live surface again, the panel draws there.
  root_->setComponent(nested);
  ASSERT_TRUE(render());
  EXPECT_EQ(back(30, 30), bytes(kGreen));
}

TEST_F(PanelDraw, NoVisibleChildChangesNothing) {
  fillBack(kGrey);
  auto child = std::make_shared<FillComponent>(kRed);
  child->setVisible(false);
  root_->setComponent(child);
  gl::FramebufferRequest request;
  request.forceOffscreen = true;
  root_->setBaseRequest(request);
  EXPECT_FALSE(root_->isVisible());
  ASSERT_TRUE(render());
  EXPECT_EQ(child->draws, 0);
  EXPECT_EQ(root_->frameCount(), 0u);
  EXPECT_EQ(root_->offscreenFramebuffer(), nullptr);
  EXPECT_EQ(back(10, 10), bytes(kGrey));
  // A panel without children at all draws nothing either.
  root_->setLayout(std::make_shared<OverlayLayout>());
  EXPECT_TRUE(root_->bind(surface_.get()));
}

// When the off-screen framebuffer cannot be bound, the children draw into
// the surface and nothing undrawn is composited over them.
TEST_F(PanelDraw, UnbindableFramebufferDrawsDirectly) {
  if (!hasFbo()) GTEST_SKIP() << "no framebuffer objects";
  root_->setLayout(threeColumns());
  ASSERT_TRUE(render());
  const Pixels direct = backPixels();
  gl::FramebufferRequest request;
  request.forceOffscreen = true;
  root_->setBaseRequest(request);
  ASSERT_TRUE(render());
  const auto framebuffer = root_->offscreenFramebuffer();
  ASSERT_NE(framebuffer, nullptr);
  // A depth format cannot be a colour attachment: the framebuffer is
  // incomplete from now on.
  framebuffer->setColorAttachment(
      std::make_shared<surface::GLTextureTarget>(surface::Size2{kSize, kSize}, 10), 0,
      surface::GLIFramebuffer::kNoKey);
  fillBack(kGrey);
  ASSERT_TRUE(render());
  EXPECT_EQ(root_->offscreenFramebuffer(), framebuffer);
  EXPECT_FALSE(framebuffer->isComplete());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(backPixels(), direct);
}

TEST_F(PanelDraw, BoundsChangesKeepOrDropTheFramebuffer) {
  if (!hasFbo()) GTEST_SKIP() << "no framebuffer objects";
  root_->setComponent(std::make_shared<FillComponent>(kGreen));
  gl::FramebufferRequest request;
  request.forceOffscreen = true;
  root_->setBaseRequest(request);
  ASSERT_TRUE(render());
  ASSERT_NE(root_->offscreenFramebuffer(), nullptr);
  struct Change {
    const char* name;
    IntRect rect;
    bool otherSurface;
    bool keeps;
  };
  const Change changes[] = {{"same rectangle, other surface", {0, 0, kSize, kSize}, true, true},
                            {"x and y only", {5, 7, kSize, kSize}, false, true},
                            {"width", {5, 7, kSize - 1, kSize}, false, false}};
  struct Counter : IModifiedListener {
    int count = 0;
    void modified(Modifiable*, uint32_t) override { ++count; }
  } notices;
  root_->addListener(&notices);
  PbufferTestSurface other(8, 8, false);
  ASSERT_TRUE(surface_->makeCurrent());
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const auto before = root_->offscreenFramebuffer();
    const int noticed = notices.count;
    root_->setBounds(c.otherSurface ? &other : surface_.get(), c.rect);
    EXPECT_EQ(notices.count, noticed + 1);
    EXPECT_EQ(root_->offscreenFramebuffer() == before, c.keeps);
  }
  const int noticed = notices.count;
  root_->setBounds(surface_.get(), {5, 7, kSize - 1, kSize});
  EXPECT_EQ(notices.count, noticed);
  // Limits: the stored pair sends no notice, another one does.
  root_->setMaxSize({INT_MAX, INT_MAX});
  root_->setMinSize({INT_MIN, INT_MIN});
  EXPECT_EQ(notices.count, noticed);
  root_->setMaxSize({100, 100});
  root_->setMinSize({1, 1});
  EXPECT_EQ(notices.count, noticed + 2);
  EXPECT_EQ(root_->maxSize(), (gl::IRenderComponent::SizePair{100, 100}));
  root_->removeListener(&notices);
}

TEST_F(PanelDraw, RequestFlagNeverOffscreen) {
  root_->setComponent(std::make_shared<FillComponent>(kRed));
  gl::FramebufferRequest request;
  request.forceOffscreen = true;
  root_->setBaseRequest(request);
  root_->setRequestFlags(RenderPanel::kNeverOffscreen);
  ASSERT_TRUE(render());
  EXPECT_EQ(root_->offscreenFramebuffer(), nullptr);
  EXPECT_FALSE(root_->currentRequest().forceOffscreen);
  EXPECT_EQ(back(1, 1), bytes(kRed));
}

TEST(FramebufferRequestRules, Equality) {
  gl::FramebufferRequest a;
  gl::FramebufferRequest b;
  b.scale = 1.0f;
  EXPECT_TRUE(a.equals(b));
  a.clearColors[7] = {0.0f, 0.5f, 1.0f, 1.0f};
  EXPECT_TRUE(a.differs(b));
  b.clearColors[7] = {0.0f, 0.5f, 1.0f, 1.0f};
  EXPECT_TRUE(a.equals(b));
  b.clearColors[7][3] = std::numeric_limits<float>::quiet_NaN();
  gl::FramebufferRequest c = b;
  EXPECT_FALSE(c.equals(b));
  b.clearColors.clear();
  b.samples = 2;
  a.clearColors.clear();
  EXPECT_TRUE(a.differs(b));
}

TEST(FramebufferRequestRules, ColorNeedsTexture) {
  struct Case {
    const char* name;
    int mode;
    bool colorTexture;
    std::uint64_t samples;
    float scale;
    std::uint64_t current;
    bool expected;
  };
  const Case cases[] = {
      {"quad composite", RenderPanel::kBlendedQuad, false, 0, 0.0f, 0, true},
      {"colour texture asked", RenderPanel::kBlit, true, 0, 0.0f, 0, true},
      {"no samples anywhere, scaled", RenderPanel::kBlit, false, 0, 2.0f, 0, false},
      {"samples, scaled", RenderPanel::kBlit, false, 4, 2.0f, 0, true},
      {"samples differ", RenderPanel::kBlit, false, 4, 0.0f, 8, true},
      {"samples equal", RenderPanel::kBlit, false, 4, 0.0f, 4, false},
      {"samples on a single-sampled surface", RenderPanel::kBlit, false, 4, 0.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gl::FramebufferRequest request;
    request.colorTexture = c.colorTexture;
    request.samples = c.samples;
    request.scale = c.scale;
    EXPECT_EQ(colorNeedsTexture(request, c.mode, c.current), c.expected);
  }
}

// Panels still alive when the process ends (held by static objects made
// before the dirty table was first used) end without a crash.
TEST(PanelExit, PanelsAliveAtExit) {
  // A fresh process: the statics below must come before the table's first
  // use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::shared_ptr<RenderPanel> kept;
        static std::shared_ptr<RenderPanel> second;
        kept = std::make_shared<RenderPanel>();
        second = std::make_shared<RenderPanel>();
        second->setComponent(std::make_shared<FillComponent>(kRed));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace paneltestcases
