// Pbuffer surfaces made from a window surface on the Xvfb server: size,
// sharing and group membership (also when made again), the release by the
// parent's group, the largest-size rule and the requests that cannot be
// served.

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "PbufferTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "surface/PBuffer.h"
#include "surface/RenderWindow.h"

#include "XTestWindow.h"

namespace {

// Double-buffered: the server takes no single-buffered copies of 32-bit
// colour, which is what a single-buffered 8/8/8/8 pbuffer would send it.
PixelFormatSpec pbufferRequest() {
  PixelFormatSpec request;
  request.buffers = 2;
  return request;
}

// A window surface with a context on a window of its own; quiet.
class WindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    PixelFormatSpec request;
    request.buffers = 2;
    const bool made = surface_.initContext(window_.id(), request, nullptr);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made);
  }

  std::shared_ptr<PBuffer> make(RenderSurface& from, RenderSurface::Size size, bool share,
                                bool largest = false) {
    return from.createPBuffer(size, largest, pbufferRequest(), std::nullopt, share);
  }

  XTestWindow window_;
  RenderWindow surface_;
};

std::array<int, 4> clearAndRead(RenderSurface& surface, float red, float green, float blue) {
  MakeCurrentScope scope(surface);
  EXPECT_TRUE(scope.made);
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  return readRgba(255, 255);
}

using PBufferSurface = WindowFixture;

TEST_F(PBufferSurface, SharingWithAWindowJoinsItsGroupAndStaysThereWhenMadeAgain) {
  std::shared_ptr<PBuffer> pbuffer = make(surface_, {256, 256}, true);
  ASSERT_TRUE(pbuffer);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "made" : "made again");
    EXPECT_TRUE(pbuffer->isReady());
    EXPECT_EQ(pbuffer->group(), surface_.group());
    EXPECT_TRUE(surface_.group()->hasSurface(pbuffer.get()));
    EXPECT_TRUE(surface_.group()->contains(pbuffer.get()));
    EXPECT_EQ(pbuffer->owner(), surface_.group().get());
    EXPECT_EQ(pbuffer->size(1), (RenderSurface::Size{256, 256}));
    EXPECT_EQ(pbuffer->record().drawableSize(), (std::pair<int, int>{256, 256}));
    EXPECT_EQ(clearAndRead(*pbuffer, 0, 0, 1), (std::array<int, 4>{0, 0, 255, 255}));

    // Objects made in the window are objects of the pbuffer's context.
    GLuint buffer = 0;
    {
      MakeCurrentScope scope(surface_);
      surface_.glExtensions()->ARB_vertex_buffer_object.glGenBuffersARB(1, &buffer);
      surface_.glExtensions()->ARB_vertex_buffer_object.glBindBufferARB(GL_ARRAY_BUFFER_ARB,
                                                                        buffer);
    }
    {
      MakeCurrentScope scope(*pbuffer);
      EXPECT_TRUE(pbuffer->glExtensions()->ARB_vertex_buffer_object.glIsBufferARB(buffer));
    }
    ASSERT_TRUE(pbuffer->create({256, 256}, false, pbufferRequest(), std::nullopt, true));
  }
}

TEST_F(PBufferSurface, WithoutSharingItKeepsItsGroupAndTheParentsGroupReleasesIt) {
  std::shared_ptr<PBuffer> pbuffer = make(surface_, {32, 16}, false);
  ASSERT_TRUE(pbuffer);
  EXPECT_NE(pbuffer->group(), surface_.group());
  EXPECT_TRUE(surface_.group()->contains(pbuffer.get()));
  EXPECT_EQ(clearAndRead(*pbuffer, 1, 1, 0)[0], 0);  // outside 32 × 16: nothing read
  // The window leaves its group last: the group's shared resources go, the
  // pbuffer among them.
  surface_.destroyContext();
  EXPECT_FALSE(pbuffer->isReady());
  EXPECT_EQ(pbuffer->owner(), nullptr);
  EXPECT_FALSE(pbuffer->makeCurrent());
}

TEST_F(PBufferSurface, APbufferPassesRequestsToItsParentAndNeverSwaps) {
  std::shared_ptr<PBuffer> first = make(surface_, {16, 16}, true);
  ASSERT_TRUE(first);
  std::shared_ptr<PBuffer> second = make(*first, {8, 8}, true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->parent(), &surface_);
  EXPECT_EQ(second->group(), surface_.group());
  EXPECT_FALSE(first->swapBuffers());
  EXPECT_EQ(first->swapInterval(), 1);
}

TEST_F(PBufferSurface, RequestsThatCannotBeServedMakeNone) {
  struct Case {
    const char* what;
    RenderSurface::Size size;
    std::optional<PBufferTextureBinding> binding;
  };
  const Case cases[] = {
      {"a texture binding (GLX binds no pbuffer as a texture)",
       {64, 64},
       PBufferTextureBinding{6, 1}},
      {"an empty size", {0, 64}, std::nullopt},
      {"a negative size", {64, -1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(surface_.createPBuffer(c.size, false, pbufferRequest(), c.binding, true));
  }
  // A surface without a context makes none.
  RenderWindow noContext;
  EXPECT_FALSE(make(noContext, {64, 64}, true));
  // A failed re-creation keeps the pbuffer it had.
  std::shared_ptr<PBuffer> pbuffer = make(surface_, {64, 64}, true);
  ASSERT_TRUE(pbuffer);
  EXPECT_FALSE(pbuffer->create({64, 64}, false, pbufferRequest(), PBufferTextureBinding{}, true));
  EXPECT_TRUE(pbuffer->isReady());
  EXPECT_EQ(pbuffer->size(1), (RenderSurface::Size{64, 64}));
}

TEST_F(PBufferSurface, ASizeTheServerRefusesMakesNothing) {
  // Larger than the server makes a pixmap: nothing is made, with or without
  // the largest flag (the server gives no smaller pbuffer in its place).
  const RenderSurface::Size huge{1 << 16, 1 << 16};
  EXPECT_FALSE(make(surface_, huge, true));
  EXPECT_FALSE(make(surface_, huge, true, true));
  EXPECT_EQ(surface_.group()->size(), 0u);
  // With the flag the surface takes the size the server reports.
  std::shared_ptr<PBuffer> pbuffer = make(surface_, {128, 64}, true, true);
  ASSERT_TRUE(pbuffer);
  EXPECT_EQ(pbuffer->size(1), (RenderSurface::Size{128, 64}));
}

TEST(PBufferLifetime, APbufferMayOutliveItsWindow) {
  XTestWindow window;
  auto surface = std::make_unique<RenderWindow>();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  PixelFormatSpec request;
  const bool made = surface->initContext(window.id(), request, nullptr);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(made);
  std::shared_ptr<PBuffer> pbuffer =
      surface->createPBuffer({16, 16}, false, pbufferRequest(), std::nullopt, true);
  ASSERT_TRUE(pbuffer);
  surface.reset();
  EXPECT_TRUE(pbuffer->isReady());
  EXPECT_EQ(clearAndRead(*pbuffer, 1, 0, 0)[0], 0);
  pbuffer.reset();
}

}  // namespace
