// The scene's panel components in the pixels of a 64 × 64 pbuffer drawn
// through its root panel: the clearable background (opaque, blended over
// black, left alone), the gradient's columns and rows, a scene renderer's
// passes over a background, and the axes inset. Every expected pixel is
// computed here from the colours and geometry the components are given.

#include "scene/AxesScene.h"
#include "scene/Backgrounds.h"
#include "scene/SceneRenderer.h"

#include "camera/AxesCamera.h"
#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "primitives/TextRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <GL/gl.h>

#include "surface/PbufferTestSurface.h"

namespace backgroundstest {

using scene::Rgba;
using Bytes = std::array<int, 4>;

constexpr int kSize = 64;
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kGrey{0.5f, 0.5f, 0.5f, 1};

int byteOf(float v) {
  return static_cast<int>(std::lround(v * 255.0f));
}

// The RGB bytes of a colour; alpha is left out, the pictures are compared
// by what they show.
Bytes rgb(const Rgba& c) {
  return {byteOf(c[0]), byteOf(c[1]), byteOf(c[2]), 0};
}

Rgba mix(const Rgba& a, const Rgba& b, float t) {
  Rgba m{};
  for (int i = 0; i < 4; ++i) m[i] = a[i] + (b[i] - a[i]) * t;
  return m;
}

// Source over destination with the source's alpha.
Rgba over(const Rgba& src, const Rgba& dst) {
  const float a = src[3];
  return {src[0] * a + dst[0] * (1 - a), src[1] * a + dst[1] * (1 - a),
          src[2] * a + dst[2] * (1 - a), 1};
}

class ComponentsGL : public testing::Test {
 protected:
  void SetUp() override {
    panel::installRootPanelFactory();
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    surface_->setSwapAfterRender(false);
    ASSERT_TRUE(surface_->makeCurrent());
    root_ = std::dynamic_pointer_cast<panel::RenderPanel>(surface_->panel());
    ASSERT_NE(root_, nullptr);
    fill(kBlack);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    surface_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    root_.reset();
    surface_.reset();
    gl::glx::restoreBinding({});
  }
  void fill(const Rgba& c) {
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_BACK);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  bool render() { return surface_->render({0, 0, kSize, kSize}); }
  Bytes at(int x, int y) {
    glReadBuffer(GL_BACK);
    Bytes b = readRgba(x, y);
    b[3] = 0;
    return b;
  }
  // Each channel within `tolerance` of the expected byte.
  void expectNear(int x, int y, const Rgba& expected, int tolerance) {
    const Bytes got = at(x, y);
    const Bytes want = rgb(expected);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(std::abs(got[i] - want[i]), tolerance)
          << "pixel (" << x << ", " << y << ") channel " << i << ": " << got[i] << " against "
          << want[i];
    }
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<panel::RenderPanel> root_;
};

// The background in the bottom-left quarter: its rectangle is cleared or
// blended, the rest of the surface keeps what it had.
TEST_F(ComponentsGL, ClearableBackgroundInPixels) {
  struct Case {
    const char* name;
    Rgba color;
    bool clearColor;
    Rgba before;
    Rgba expected;
  };
  const Rgba translucent{1.0f, 0.5f, 0.0f, 0.5f};
  const Case cases[] = {
      {"opaque", {0.2f, 0.4f, 0.6f, 1}, true, kGrey, {0.2f, 0.4f, 0.6f, 1}},
      {"half alpha over black", translucent, true, kBlack, over(translucent, kBlack)},
      {"half alpha over grey", translucent, true, kGrey, over(translucent, kGrey)},
      {"alpha 0 (the default)", {0.9f, 0.9f, 0.9f, 0}, true, kGrey, kGrey},
      {"colour not cleared", {0.2f, 0.4f, 0.6f, 1}, false, kGrey, kGrey},
  };
  auto background = std::make_shared<scene::ClearableBackground>();
  background->setDepth(0.25);
  auto layout = std::make_shared<panel::OverlayLayout>();
  layout->add(background,
              panel::OverlayLayoutConstraints::kLeft | panel::OverlayLayoutConstraints::kBottom,
              0.5f, 0.5f);
  root_->setLayout(layout);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(c.before);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    background->setColor(c.color);
    background->setClearColor(c.clearColor);
    ASSERT_TRUE(render());
    EXPECT_EQ(background->bounds(), (IntRect{0, 0, 32, 32}));
    for (int xy : {0, 16, 31}) expectNear(xy, xy, c.expected, 1);
    expectNear(40, 40, c.before, 0);
    expectNear(10, 40, c.before, 0);
    // Depth is cleared to the background's value in its rectangle only.
    float depth[2] = {};
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[0]);
    glReadPixels(40, 40, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[1]);
    EXPECT_NEAR(depth[0], 0.25f, 1e-6f);
    EXPECT_NEAR(depth[1], 1.0f, 1e-6f);
  }
}

// The gradient over the whole surface: pixel centre c of 64 lies at
// (c + 0.5) / 64 of the unit square; linear runs from the first colour at 0
// to the second at 1, mirrored from the first at both edges to the second at
// the middle.
TEST_F(ComponentsGL, GradientColumnsAndRows) {
  const Rgba first{1.0f, 0.0f, 0.0f, 1.0f};
  const Rgba second{0.0f, 0.2f, 1.0f, 1.0f};
  auto gradient = std::make_shared<scene::GradientBG>(first, second, 0, 0);
  root_->setComponent(gradient);
  auto expected = [&](int c, int style) {
    const float u = (static_cast<float>(c) + 0.5f) / kSize;
    const float t = style == scene::GradientBG::kLinear ? u : (u < 0.5f ? 2 * u : 2 * (1 - u));
    return mix(first, second, t);
  };
  for (int direction : {0, 1}) {
    for (int style : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "direction " << direction << " style " << style);
      gradient->setDirection(direction);
      gradient->setMode(style);
      fill(kGrey);
      ASSERT_TRUE(render());
      // Left, middle and right columns (bottom, middle, top rows), read on
      // the other axis at two places: the gradient does not vary along it.
      for (int c : {0, 31, 32, 63}) {
        for (int across : {5, 50}) {
          const int x = direction == 0 ? c : across;
          const int y = direction == 0 ? across : c;
          expectNear(x, y, expected(c, style), 2);
        }
      }
    }
  }
  // Another direction or style draws nothing.
  for (auto [direction, style] : {std::pair{2, 0}, std::pair{0, 2}}) {
    gradient->setDirection(direction);
    gradient->setMode(style);
    fill(kGrey);
    ASSERT_TRUE(render());
    expectNear(10, 10, kGrey, 0);
  }
  // Equal colours clear, also when translucent.
  const Rgba translucent{0.2f, 0.6f, 0.4f, 0.5f};
  gradient->setColors(translucent, translucent);
  fill(kGrey);
  ASSERT_TRUE(render());
  glReadBuffer(GL_BACK);
  const Bytes got = readRgba(10, 10);
  EXPECT_EQ(got, (Bytes{byteOf(0.2f), byteOf(0.6f), byteOf(0.4f), byteOf(0.5f)}));
}

// Draws, through the frame's camera, an opaque blue square in the first
// opaque pass and a half-transparent green one in the translucent pass.
class TwoSquares : public gl::IRenderable {
 public:
  void growBounds(themath::BoundingBox3<double>& box) const override {
    box.expand(-0.5, -0.5, 0.0);
    box.expand(0.9, 0.9, 0.0);
  }
  bool renderFirstOpaque(const render::irenderable::RInfo&) override {
    square(0.6f, 0.9f, {0, 0, 1, 0.5f});
    return true;
  }
  bool renderTranslucent(const render::irenderable::RInfo&) override {
    square(-0.5f, 0.5f, {0, 1, 0, 0.5f});
    return true;
  }

 private:
  static void square(float from, float to, const Rgba& color) {
    glColor4fv(color.data());
    glBegin(GL_QUADS);
    glVertex2f(from, from);
    glVertex2f(to, from);
    glVertex2f(to, to);
    glVertex2f(from, to);
    glEnd();
  }
};

// A scene renderer over a red background in one overlay layout: the
// translucent pass blends, the opaque pass does not, and the camera maps
// world -1..1 onto the surface.
TEST_F(ComponentsGL, SceneRendererPassesOverABackground) {
  auto background = std::make_shared<scene::ClearableBackground>();
  const Rgba red{1, 0, 0, 1};
  background->setColor(red);
  auto cam = std::make_shared<camera::OrthoCamera>();
  cam->setEye({0, 0, 10});
  cam->setCenter({0, 0, 0});
  cam->setUp({0, 1, 0});
  cam->setViewHeight(2, true);
  auto renderer = std::make_shared<scene::SceneRenderer>();
  renderer->setCamera(cam);
  renderer->add(std::make_shared<TwoSquares>());
  auto layout = std::make_shared<panel::OverlayLayout>();
  layout->add(background, 0, 1.0f, 1.0f);
  layout->add(renderer, 0, 1.0f, 1.0f);
  root_->setLayout(layout);
  ASSERT_TRUE(render());
  // World x = -0.5 .. 0.5 covers pixels 16 to 47; 0.6 .. 0.9 covers 51 to 60.
  expectNear(32, 32, over({0, 1, 0, 0.5f}, red), 1);
  expectNear(16, 47, over({0, 1, 0, 0.5f}, red), 1);
  expectNear(55, 55, {0, 0, 1, 1}, 0);
  expectNear(5, 5, red, 0);
  expectNear(15, 32, red, 0);
  expectNear(48, 32, red, 0);
}

// The axes inset is a suite of its own, as it runs with fontconfig's leaks
// suppressed.
using AxesInsetGL = ComponentsGL;

// The inset over black: the shaded background (its colour varies with x
// only), an axis in the axis colour at the projection of its midpoint, and
// the X label in black beyond the x axis' tip when a font is set.
TEST_F(AxesInsetGL, InPixels) {
  auto main = std::make_shared<camera::OrthoCamera>();
  main->setEye({0, 0, 10});
  main->setCenter({0, 0, 0});
  main->setUp({0, 1, 0});
  auto axes = std::make_shared<scene::AxesScene>(main);
  axes->setFontName("DejaVu Sans");
  root_->setComponent(axes);
  ASSERT_TRUE(render());
  EXPECT_EQ(axes->axesCamera()->viewport(), (IntRect{0, 0, kSize, kSize}));
  // Looking down the main camera's direction at the middle of the unit cube
  // from the start, not only after the main camera's next change.
  EXPECT_EQ(axes->axesCamera()->eye(), (camera::Camera::Vec3{0.5, 0.5, 3.5}));

  const Rgba bg = axes->backgroundColor();
  const Rgba shade{bg[0] - 0.25f, bg[1] - 0.25f, bg[2] - 0.25f, bg[3]};
  for (int x : {4, 32, 59}) {
    const Rgba c = mix(shade, bg, (static_cast<float>(x) + 0.5f) / kSize);
    expectNear(x, 4, over({c[0], c[1], c[2], bg[3]}, kBlack), 2);
  }

  const camera::Camera& cam = *axes->axesCamera();
  auto windowOf = [&](const camera::Camera::Vec3& p) {
    const camera::Camera::Vec3 w = cam.transformPoint(p, camera::ModelSpace, camera::WindowSpace);
    return std::array<int, 2>{static_cast<int>(w[0]), static_cast<int>(w[1])};
  };
  // A line one pixel wide: the axis colour within one pixel of the point.
  const auto mid = windowOf({0.5, 0, 0});
  bool axisFound = false;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      axisFound = axisFound || at(mid[0] + dx, mid[1] + dy) == rgb(axes->axisColor());
    }
  }
  EXPECT_TRUE(axisFound) << "at (" << mid[0] << ", " << mid[1] << ")";

  if (!axes->labelRenderer().hasGLFont()) GTEST_SKIP() << "no font for the labels";
  const auto pen = windowOf({1.1, 0, 0});
  int dark = 0;
  for (int y = pen[1]; y < pen[1] + 12 && y < kSize; ++y) {
    for (int x = pen[0]; x < pen[0] + 10 && x < kSize; ++x) {
      const Bytes p = at(x, y);
      dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
    }
  }
  EXPECT_GT(dark, 3) << "pen at (" << pen[0] << ", " << pen[1] << ")";
}

}  // namespace backgroundstest
