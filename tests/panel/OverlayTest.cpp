// 2-D overlays and the framebuffer scope on a real context, inside a frame
// of a pbuffer surface.

#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "PanelTestComponents.h"
#include "gl/GLExtensions.h"
#include "gl/platform/Glx.h"
#include "panel/Overlay2D.h"
#include "panel/RenderPanel.h"
#include "surface/PbufferTestSurface.h"

namespace overlaytest {

using namespace panel;
using paneltest::CallbackComponent;

// Exercises the 2-D camera, the overlay begin and end calls, the framebuffer scope and the
// multisample query against real GL state. The fixture makes a small pbuffer current before each
// test and requires a clean GL error state after it. Tests of the camera and overlay call GL
// directly, while those that need the surface's own framebuffer pass a lambda to inFrame, which
// runs it as the root panel's component during a render. Expected values are read back from GL or
// from the surface, so both records of the binding are checked.
constexpr int kSize = 32;

// The query names its matrix stack, so the result does not depend on the current matrix mode and
// leaves it unchanged.
std::array<double, 16> matrix(GLenum which) {
  std::array<double, 16> m{};
  glGetDoublev(which, m.data());
  return m;
}

// Column-major 4 × 4 matrix times (x, y, z, 1), divided by w.
std::array<double, 3> apply(const std::array<double, 16>& m, double x, double y, double z) {
  const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
  return {(m[0] * x + m[4] * y + m[8] * z + m[12]) / w,
          (m[1] * x + m[5] * y + m[9] * z + m[13]) / w,
          (m[2] * x + m[6] * y + m[10] * z + m[14]) / w};
}

class OverlayFrame : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, false);
    // inFrame casts this panel back to RenderPanel and uses the result without a null check, so a
    // test must not replace it with another type.
    surface_->setPanel(std::make_shared<RenderPanel>());
    ASSERT_TRUE(surface_->makeCurrent());
  }
  void TearDown() override {
    // Reading the error needs the context, so this comes before the surface is destroyed.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    surface_.reset();
    gl::glx::restoreBinding({});
  }
  // Runs `call` inside a frame of the surface, with viewport and scissor set
  // to the whole surface.
  void inFrame(std::function<void(gl::RenderSurface*)> call) {
    auto root = std::dynamic_pointer_cast<RenderPanel>(surface_->panel());
    // Catches a render that reports success without having drawn the component.
    bool ran = false;
    // The lambda refers to locals of this call but stays installed in the panel afterwards, so a
    // later render must first set a new component, as the next inFrame call does. A fatal
    // assertion inside `call` leaves only that lambda; the frame still finishes.
    root->setComponent(std::make_shared<CallbackComponent>([&](gl::RenderSurface* s) {
      ran = true;
      call(s);
    }));
    ASSERT_TRUE(surface_->render({0, 0, kSize, kSize}));
    EXPECT_TRUE(ran);
  }
  bool hasFbo() const { return surface_->glExtensions()->ARB_framebuffer_object.available; }

  std::unique_ptr<PbufferTestSurface> surface_;
};

TEST_F(OverlayFrame, Camera2DMapsPixelsToTheViewportCorners) {
  Camera2D camera(0.0, 0.0, 640.0, 480.0, -1.0, 1.0);
  ASSERT_TRUE(camera.bind(surface_.get()));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  const auto p = matrix(GL_PROJECTION_MATRIX);
  // The camera's bounds decide the result, not the 32-pixel surface: x = 640 gives 640 * 2 / 640 -
  // 1 = 1, and x = 0 gives -1.
  const auto topRight = apply(p, 640.0, 480.0, 0.0);
  const auto bottomLeft = apply(p, 0.0, 0.0, 0.0);
  // The matrix is kept in single precision.
  EXPECT_NEAR(topRight[0], 1.0, 1e-6);
  EXPECT_NEAR(topRight[1], 1.0, 1e-6);
  EXPECT_NEAR(bottomLeft[0], -1.0, 1e-6);
  EXPECT_NEAR(bottomLeft[1], -1.0, 1e-6);
  EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX),
            (std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(OverlayFrame, OverlayRestoresMatricesAndMode) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-3.0, 5.0, -2.0, 7.0, -4.0, 9.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(1.0, 2.0, 3.0);
  // Texture mode is neither of the modes an overlay works in, so leaving either of those behind
  // would be noticed.
  glMatrixMode(GL_TEXTURE);
  const auto projection = matrix(GL_PROJECTION_MATRIX);
  const auto modelview = matrix(GL_MODELVIEW_MATRIX);
  // The second pass starts from whatever the first one restored.
  for (const bool withCamera : {false, true}) {
    SCOPED_TRACE(withCamera ? "with camera" : "without camera");
    Camera2D camera(0.0, 0.0, 10.0, 10.0, -1.0, 1.0);
    Overlay2DScope scope;
    beginOverlay2D(scope, withCamera ? &camera : nullptr, surface_.get());
    // The projection must change exactly when a camera is given: its x scale is then 2 / 10
    // instead of 2 / 8.
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX) == projection, !withCamera);
    glMatrixMode(GL_MODELVIEW);
    // Gives endOverlay2D a modelview change to undo even without a camera.
    glRotated(30.0, 0.0, 0.0, 1.0);
    endOverlay2D(scope);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
  }
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(OverlayFrame, FramebufferScopeScalesAndRestores) {
  if (!hasFbo()) GTEST_SKIP() << "no framebuffer objects";
  inFrame([&](gl::RenderSurface* s) {
    const auto previous = s->framebuffer();
    const IntRect viewport = s->viewport(0);
    ASSERT_EQ(viewport, (IntRect{0, 0, kSize, kSize}));
    auto twice = std::make_shared<surface::GLFramebuffer>();
    twice->setColorAttachment(
        std::make_shared<surface::GLTextureTarget>(surface::Size2{2 * kSize, 2 * kSize}, 39), 0,
        surface::GLIFramebuffer::kNoKey);
    {
      // With no rectangle the viewport grows with the framebuffer: 32 * 64 / 32 = 64 on each side.
      FramebufferScope scope(s, twice, std::nullopt);
      ASSERT_TRUE(scope.bound());
      EXPECT_EQ(s->framebuffer(), twice);
      EXPECT_EQ(s->viewport(0), (IntRect{0, 0, 2 * kSize, 2 * kSize}));
      GLint binding = 0;
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
      EXPECT_EQ(binding, static_cast<GLint>(twice->name()));
      // A given rectangle is taken unscaled.
      FramebufferScope inner(s, twice, IntRect{3, 4, 5, 6});
      EXPECT_EQ(s->viewport(0), (IntRect{3, 4, 5, 6}));
    }
    EXPECT_EQ(s->framebuffer(), previous);
    EXPECT_EQ(s->viewport(0), viewport);
    // Starts at -1 so that a query that writes nothing cannot pass for the default framebuffer, 0.
    GLint binding = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);

    // Nothing attached: incomplete, cannot be bound; the surface keeps its
    // framebuffer and the scope restores nothing.
    auto empty = std::make_shared<surface::GLFramebuffer>();
    {
      // The rectangle differs from the current viewport, so applying it despite the failed bind
      // would show.
      FramebufferScope scope(s, empty, IntRect{1, 1, 2, 2});
      EXPECT_FALSE(scope.bound());
      EXPECT_EQ(s->framebuffer(), previous);
      EXPECT_EQ(s->viewport(0), viewport);
    }
    EXPECT_EQ(s->framebuffer(), previous);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
  });
}

TEST_F(OverlayFrame, MultisampleTargets) {
  const surface::GLTextureTarget plain(surface::Size2{4, 4}, 39);
  EXPECT_FALSE(isMultisampleTarget(&plain));
  const gl::IBindable* camera = nullptr;
  EXPECT_FALSE(isMultisampleTarget(camera));
  // Returns instead of skipping because the checks above have already run and count.
  if (!hasFbo() || !surface_->glExtensions()->ARB_texture_multisample.available) return;
  inFrame([&](gl::RenderSurface* s) {
    auto target = std::make_shared<surface::GLTextureTarget>(surface::Size2{4, 4}, 39, 4);
    surface::GLFramebuffer framebuffer;
    framebuffer.setColorAttachment(target, 0, surface::GLIFramebuffer::kNoKey);
    ASSERT_TRUE(framebuffer.bind(s));
    framebuffer.unbindFrom(s);
    // The frame continues after this lambda, so the surface's own framebuffer is bound again
    // before the local one is destroyed.
    s->framebuffer()->bind(s);
    EXPECT_TRUE(isMultisampleTarget(target.get()));
  });
}

}  // namespace overlaytest
