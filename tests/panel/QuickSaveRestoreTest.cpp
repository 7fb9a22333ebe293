// The quick save/restore layer over counting children on a 64 × 64 pbuffer,
// and the saved colour and depth planes it uses: what is drawn, saved and
// restored, in pixels and depth values, and the GL state a transfer leaves.

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestComponents.h"
#include "gl/GLExtensions.h"
#include "gl/platform/Glx.h"
#include "panel/BoxLayout.h"
#include "panel/QuickSaveRestoreLayer.h"
#include "panel/SavedPlanes.h"
#include "surface/PbufferTestSurface.h"

namespace quicksaverestoretest {

using namespace panel;
using paneltest::FillComponent;
using Pixels = std::vector<unsigned char>;

constexpr int kSize = 64;

// Colours that differ from pixel to pixel: a gradient over the component.
class GradientComponent : public ARenderComponent {
 public:
  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    ++draws;
    if (onDraw) onDraw(draws);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glColor4f(1.0f, 0.0f, 0.2f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glColor4f(0.0f, 1.0f, 0.4f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glColor4f(0.3f, 0.2f, 1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glColor4f(0.9f, 0.9f, 0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return true;
  }

  int draws = 0;
  std::function<void(int)> onDraw;
};

class QuickSaveRestore : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    surface_->setSwapAfterRender(false);
    root_ = std::make_shared<RenderPanel>();
    surface_->setPanel(root_);
    ASSERT_TRUE(surface_->makeCurrent());
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    root_.reset();
    surface_->setPanel(nullptr);
    surface_.reset();
    gl::glx::restoreBinding({});
  }
  void clearBack() {
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  Pixels frame() {
    clearBack();
    EXPECT_TRUE(surface_->render({0, 0, kSize, kSize}));
    glReadBuffer(GL_BACK);
    Pixels p(kSize * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<RenderPanel> root_;
};

struct Step {
  bool noticeBefore;   // the child reports a change before this frame
  int drawsAfter;      // the child's draws after the frame
  bool restoredFrame;  // the frame is a restore: its pixels equal the last drawn
};

TEST_F(QuickSaveRestore, DrawDrawAndSaveRestore) {
  auto layer = std::make_shared<QuickSaveRestoreLayer>();
  auto child = std::make_shared<GradientComponent>();
  layer->setComponent(child);
  root_->setComponent(layer);
  const Step steps[] = {
      {false, 1, false},
      {false, 2, false},
      {false, 2, true},
      {false, 2, true},
      // A change: draw, draw and save, restore.
      {true, 3, false},
      {false, 4, false},
      {false, 4, true},
  };
  Pixels drawn;
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    if (step.noticeBefore) child->modified(0);
    const Pixels pixels = frame();
    EXPECT_EQ(child->draws, step.drawsAfter);
    if (step.restoredFrame) {
      EXPECT_EQ(pixels, drawn);
    } else {
      drawn = pixels;
    }
  }
  ASSERT_NE(layer->colorBuffer(), nullptr);
  EXPECT_EQ(layer->colorBuffer()->savedSize(), (IRestorableBuffer::Size{kSize, kSize}));
  // Switching colour saving off drops the copy at once and draws again.
  layer->setSaveColor(false);
  EXPECT_EQ(layer->colorBuffer()->savedSize(), (IRestorableBuffer::Size{0, 0}));
  frame();
  frame();
  frame();
  EXPECT_EQ(child->draws, 7);
  // On again: draws twice, then restores.
  layer->setSaveColor(true);
  frame();
  frame();
  EXPECT_EQ(child->draws, 9);
  EXPECT_EQ(frame(), drawn);
  EXPECT_EQ(child->draws, 9);
}

// A change reported while the layer draws (here by the child's own drawing)
// is not lost: that picture is not saved and the layer draws again.
TEST_F(QuickSaveRestore, ChangeDuringDrawingRedraws) {
  auto layer = std::make_shared<QuickSaveRestoreLayer>();
  auto child = std::make_shared<GradientComponent>();
  child->onDraw = [&](int draw) {
    if (draw == 2) child->modified(0);
  };
  layer->setComponent(child);
  root_->setComponent(layer);
  const int drawsAfter[] = {1, 2, 3, 4, 4};
  for (int i = 0; i < 5; ++i) {
    frame();
    EXPECT_EQ(child->draws, drawsAfter[i]) << "frame " << i;
  }
}

// Two layers drawn on one surface at different times each restore the
// picture they saved themselves.
TEST_F(QuickSaveRestore, LayersRestoreTheirOwnPlanes) {
  auto red = std::make_shared<QuickSaveRestoreLayer>();
  red->setComponent(std::make_shared<FillComponent>(FillComponent::Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
  auto green = std::make_shared<QuickSaveRestoreLayer>();
  green->setComponent(std::make_shared<FillComponent>(FillComponent::Rgba{0.0f, 1.0f, 0.0f, 1.0f}));
  root_->setComponent(red);
  frame();
  frame();
  root_->setComponent(green);
  frame();
  frame();
  EXPECT_EQ(readRgba(5, 5), (std::array<int, 4>{0, 255, 0, 255}));
  root_->setComponent(red);
  frame();
  EXPECT_EQ(readRgba(5, 5), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(QuickSaveRestore, NotOnASurfaceWithoutContext) {
  struct Bare : gl::RenderSurface {
    bool makeCurrent() override { return false; }
    gl::RenderContext* renderContext() const override { return nullptr; }
  } bare;
  QuickSaveRestoreLayer layer;
  layer.setComponent(std::make_shared<GradientComponent>());
  EXPECT_FALSE(layer.bind(&bare));
}

// Depth values that differ in every pixel, written straight into the depth
// buffer.
std::vector<float> depthPattern() {
  std::vector<float> depth(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x)
      depth[y * kSize + x] = static_cast<float>(x + y * kSize) / 8192.0f;
  }
  return depth;
}

// The raster position at a pixel of the 64 × 64 viewport.
void rasterAt(int x, int y) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRasterPos2f(static_cast<float>(x) * 2.0f / kSize - 1.0f,
                static_cast<float>(y) * 2.0f / kSize - 1.0f);
}

float depthAt(int x, int y) {
  float value = -1.0f;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
  return value;
}

TEST_F(QuickSaveRestore, DepthPlaneRoundTripKeepsState) {
  if (!supportsPackedDepthStencil(*surface_)) GTEST_SKIP() << "no packed depth and stencil";
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glViewport(0, 0, kSize, kSize);
  rasterAt(0, 0);
  const std::vector<float> pattern = depthPattern();
  glDrawPixels(kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, pattern.data());
  PackedDepthStencilBuffer buffer(surface_.get());
  ASSERT_TRUE(buffer.save());
  EXPECT_EQ(buffer.savedSize(), (IRestorableBuffer::Size{kSize, kSize}));
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);

  // The state a caller had before the restore.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 2, 3, 4);
  glEnable(GL_TEXTURE_2D);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  // A narrow block: its rows are read at the saved width.
  ASSERT_TRUE(buffer.restore(0, 0, 8, 8));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint value = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LESS);
  glGetIntegerv(GL_PACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 8);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 2);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 0);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ((std::array<GLint, 4>{box[0], box[1], box[2], box[3]}),
            (std::array<GLint, 4>{1, 2, 3, 4}));

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_TEXTURE_2D);
  // 24-bit depth: compare within one step.
  constexpr float kStep = 1.0f / 16777215.0f;
  EXPECT_NEAR(depthAt(3, 5), pattern[5 * kSize + 3], 2 * kStep);
  EXPECT_NEAR(depthAt(7, 7), pattern[7 * kSize + 7], 2 * kStep);
  EXPECT_EQ(depthAt(8, 8), 1.0f);
  EXPECT_EQ(depthAt(20, 3), 1.0f);
  // A block larger than the saved rows is refused.
  EXPECT_FALSE(buffer.restore(0, 0, kSize + 1, kSize));
  // The whole plane.
  glClear(GL_DEPTH_BUFFER_BIT);
  ASSERT_TRUE(buffer.restoreAll());
  EXPECT_NEAR(depthAt(60, 61), pattern[61 * kSize + 60], 2 * kStep);
  buffer.discard();
  EXPECT_EQ(buffer.savedSize(), (IRestorableBuffer::Size{0, 0}));
  EXPECT_FALSE(buffer.restoreAll());
}

TEST_F(QuickSaveRestore, RestoreAllCutsToTheSurface) {
  struct Recording : IColorBuffer {
    explicit Recording(surface::ConcreteRenderSurface* s) : IColorBuffer(s) {}
    bool save() override { return true; }
    bool restore(int x, int y, int w, int h) override {
      asked = {x, y, w, h};
      return true;
    }
    void discard() override {}
    Size savedSize() const override { return saved; }
    std::array<int, 4> asked{};
    Size saved;
  } buffer(surface_.get());
  const struct {
    IRestorableBuffer::Size saved;
    std::array<int, 4> asked;
  } cases[] = {{{kSize, kSize}, {0, 0, kSize, kSize}},
               {{80, 60}, {0, 0, kSize, 60}},
               {{10, 100}, {0, 0, 10, kSize}}};
  for (const auto& c : cases) {
    buffer.saved = c.saved;
    EXPECT_TRUE(buffer.restoreAll());
    EXPECT_EQ(buffer.asked, c.asked);
  }
  IDepthBuffer plain;
  EXPECT_FALSE(plain.save());
  EXPECT_FALSE(plain.restoreAll());
  EXPECT_EQ(plain.savedSize(), (IRestorableBuffer::Size{0, 0}));
}

}  // namespace quicksaverestoretest
