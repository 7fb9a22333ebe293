// The frame cycle of a surface with a context of its own, on 64 × 64
// pbuffers: layout, frame counting, viewport and scissor inside the render
// rectangle, drawing of the root panel, and what is left behind when drawing
// fails.

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "PbufferTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/IRenderComponent.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "gl/platform/GLXExtensions.h"
#include "surface/Framebuffer.h"

using namespace gl;
using namespace surface;

namespace {

constexpr int kSize = 64;

std::array<GLint, 4> glRect(GLenum name) {
  std::array<GLint, 4> r{};
  glGetIntegerv(name, r.data());
  return r;
}

std::array<GLint, 4> asArray(const IntRect& r) {
  return {r.x, r.y, r.width, r.height};
}

// A component that runs a callback when drawn.
class TestComponent : public IRenderComponent {
 public:
  explicit TestComponent(std::function<void(RenderSurface*)> draw = {}) : draw_(std::move(draw)) {}
  void setBounds(RenderSurface* /*surface*/, const IntRect& bounds) override { bounds_ = bounds; }
  IntRect bounds() const override { return bounds_; }
  bool bind(RenderSurface* surface) override {
    IBindable::bind(surface);
    if (draw_) draw_(surface);
    return true;
  }

 private:
  std::function<void(RenderSurface*)> draw_;
  IntRect bounds_{};
};

// The root: clears its area black, then draws each child in the child's
// bounds, as a panel does.
class TestPanel : public IRenderPanel {
 public:
  std::vector<std::shared_ptr<TestComponent>> children;
  int layouts = 0;

  void setBounds(RenderSurface* /*surface*/, const IntRect& bounds) override { bounds_ = bounds; }
  IntRect bounds() const override { return bounds_; }
  void update() override { ++layouts; }
  bool bind(RenderSurface* surface) override {
    IBindable::bind(surface);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const auto& child : children) {
      if (!surface->setViewport(child->bounds(), {1.0, 1.0})) continue;
      surface->renderStack().push_back(child);
      child->bind(surface);
      surface->renderStack().pop_back();
    }
    return true;
  }

 private:
  IntRect bounds_{};
};

class FrameCycleTest : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    surface_->setSwapAfterRender(false);  // the drawing stays in the back buffer
    root_ = std::make_shared<TestPanel>();
    surface_->setPanel(root_);
  }
  void TearDown() override { glx::restoreBinding({}); }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<TestPanel> root_;
};

TEST_F(FrameCycleTest, RootWithAChildThatClears) {
  const IntRect childBounds{8, 16, 40, 32};
  std::array<GLint, 4> viewport{};
  std::array<GLint, 4> scissor{};
  int frameSeen = -1;
  std::size_t stackSeen = 0;
  bool rootIsCurrentPanel = false;
  auto child = std::make_shared<TestComponent>([&](RenderSurface* s) {
    viewport = glRect(GL_VIEWPORT);
    scissor = glRect(GL_SCISSOR_BOX);
    frameSeen = s->frameNumber();
    stackSeen = s->renderStack().size();
    rootIsCurrentPanel = s->currentPanel() == root_;
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  child->setBounds(surface_.get(), childBounds);
  root_->children.push_back(child);

  EXPECT_EQ(surface_->frameNumber(), 0);
  ASSERT_TRUE(surface_->renderAll());
  EXPECT_EQ(surface_->frameNumber(), 1);
  EXPECT_EQ(frameSeen, 1);
  EXPECT_EQ(root_->bounds(), (IntRect{0, 0, kSize, kSize}));
  EXPECT_EQ(root_->layouts, 1);
  EXPECT_EQ(viewport, asArray(childBounds));
  EXPECT_EQ(scissor, asArray(childBounds));
  EXPECT_EQ(stackSeen, 2u);
  EXPECT_TRUE(rootIsCurrentPanel);
  EXPECT_TRUE(surface_->renderStack().empty());
  EXPECT_FALSE(surface_->renderRect());
  EXPECT_EQ(surface_->group()->currentSurface(), surface_.get());

  // The attribute groups of the frame are popped: viewport and scissor are
  // those from before.
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  glReadBuffer(GL_BACK);
  std::vector<unsigned char> pixels(kSize * kSize * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool inside = x >= childBounds.x && x < childBounds.x + childBounds.width &&
                          y >= childBounds.y && y < childBounds.y + childBounds.height;
      const std::array<int, 4> want =
          inside ? std::array<int, 4>{64, 128, 191, 255} : std::array<int, 4>{0, 0, 0, 255};
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(pixels[(y * kSize + x) * 4 + c], want[c], 1)
            << x << ',' << y << " channel " << c;
      }
    }
  }
}

// The render rectangle limits the scissor box, not the viewport; a child
// outside it is not drawn, but the frame still counts.
TEST_F(FrameCycleTest, RenderRectangleClipsTheScissorBox) {
  std::array<GLint, 4> scissor{};
  std::array<GLint, 4> viewport{};
  int drawn = 0;
  auto child = std::make_shared<TestComponent>([&](RenderSurface* s) {
    ++drawn;
    scissor = glRect(GL_SCISSOR_BOX);
    viewport = glRect(GL_VIEWPORT);
    EXPECT_EQ(s->viewport(0), (IntRect{8, 8, 32, 32}));
  });
  child->setBounds(surface_.get(), {8, 8, 32, 32});
  root_->children.push_back(child);

  ASSERT_TRUE(surface_->render({0, 0, 20, 64}));
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(viewport, (std::array<GLint, 4>{8, 8, 32, 32}));
  EXPECT_EQ(scissor, (std::array<GLint, 4>{8, 8, 12, 32}));

  ASSERT_TRUE(surface_->render({48, 48, 16, 16}));
  EXPECT_EQ(drawn, 1);
  // The root panel itself lies outside: nothing is drawn at all.
  ASSERT_TRUE(surface_->render({kSize, 0, 10, 10}));
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(surface_->frameNumber(), 3);
  EXPECT_FALSE(surface_->setViewport({0, 0, 8, 8}, {1.0, 1.0}));  // outside a frame
}

// A component that throws (a program that fails to link, say) leaves no
// render rectangle, stack entry or pushed attribute group behind.
TEST_F(FrameCycleTest, ThrowingComponentLeavesNothingBehind) {
  auto child = std::make_shared<TestComponent>(
      [](RenderSurface*) { throw std::runtime_error("link failed"); });
  child->setBounds(surface_.get(), {0, 0, 32, 32});
  root_->children.push_back(child);
  ASSERT_TRUE(surface_->makeCurrent());
  GLint depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_THROW(surface_->renderAll(), std::runtime_error);
  EXPECT_TRUE(surface_->renderStack().empty());
  EXPECT_FALSE(surface_->renderRect());
  EXPECT_FALSE(surface_->setViewport({0, 0, 8, 8}, {1.0, 1.0}));
  GLint after = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
  EXPECT_EQ(surface_->currentPanel(), root_);
}

TEST_F(FrameCycleTest, SurfaceWithoutContextDrawsNothing) {
  int drawn = 0;
  auto child = std::make_shared<TestComponent>([&](RenderSurface*) { ++drawn; });
  child->setBounds(surface_.get(), {0, 0, 8, 8});
  root_->children.push_back(child);
  const std::shared_ptr<SharedContext> before = surface_->group();
  surface_->dropContext();
  EXPECT_FALSE(surface_->isReady());
  EXPECT_EQ(surface_->glExtensions(), nullptr);
  EXPECT_EQ(surface_->glxExtensions(), nullptr);
  EXPECT_NE(surface_->group(), before);
  EXPECT_EQ(surface_->group()->surfaces().size(), 1u);
  EXPECT_FALSE(surface_->renderAll());
  EXPECT_EQ(surface_->frameNumber(), 0);
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(surface_->readDepth(0, 0), 1.0f);
}

// One failure answer, the far plane: outside the surface as when reading.
TEST_F(FrameCycleTest, ReadDepth) {
  ASSERT_TRUE(surface_->makeCurrent());
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glFinish();
  EXPECT_FLOAT_EQ(surface_->readDepth(3, 5), 0.25f);
  EXPECT_EQ(surface_->readDepth(kSize, 0), 1.0f);
  EXPECT_EQ(surface_->readDepth(0, kSize), 1.0f);
  EXPECT_EQ(surface_->readDepth(0xFFFFFFFF, 0), 1.0f);

  // A single-buffered surface reads its front buffer; the read changes no
  // state of the context.
  PbufferTestSurface single(kSize, kSize, false);
  EXPECT_EQ(single.pixelFormat().buffers, 1);
  ASSERT_TRUE(single.makeCurrent());
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, kSize, kSize);
  glClearDepth(0.75);
  glClear(GL_DEPTH_BUFFER_BIT);
  glReadBuffer(GL_FRONT);
  EXPECT_FLOAT_EQ(single.readDepth(1, 1), 0.75f);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(FrameCycleTest, ContextObjects) {
  EXPECT_TRUE(surface_->isReady());
  ASSERT_NE(surface_->glExtensions(), nullptr);
  EXPECT_TRUE(surface_->glExtensions()->ARB_framebuffer_object.available);
  ASSERT_NE(surface_->glxExtensions(), nullptr);
  EXPECT_TRUE(surface_->glxExtensions()->isListed("GLX_ARB_create_context"));
  const PixelFormatSpec format = surface_->pixelFormat();
  EXPECT_EQ(format.buffers, 2);
  EXPECT_EQ(format.redBits, 8);
  EXPECT_EQ(format.alphaBits, 8);
  EXPECT_GE(format.depthBits, 24);
  EXPECT_GT(surface_->glInfo().maxTextureSize, 0);
  ASSERT_NE(surface_->framebuffer(), nullptr);
  EXPECT_EQ(surface_->framebuffer()->drawBuffers(), (std::vector<std::size_t>{1}));  // back

  // Two surfaces of one group share the record and the pool; one that
  // gives up its context gets fresh ones.
  PbufferTestSurface second(kSize, kSize, true, surface_.get());
  EXPECT_EQ(second.group(), surface_->group());
  EXPECT_EQ(second.resourcePool(), surface_->resourcePool());
  EXPECT_EQ(second.materialPrograms(), surface_->materialPrograms());
  second.dropContext();
  EXPECT_NE(second.group(), surface_->group());
  EXPECT_NE(second.materialPrograms(), surface_->materialPrograms());
}

}  // namespace
