// Pbuffer surfaces made from a window surface on the Xvfb server: size,
// sharing and group membership (also when made again), the release by the
// parent's group, the largest-size rule and the requests that cannot be
// served.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "PbufferTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "surface/PBuffer.h"
#include "surface/RenderWindow.h"

#include "XTestWindow.h"
#include "support/LogCapture.h"

using namespace gl;
using namespace surface;

namespace {

// Double-buffered, so that drawing stays in the driver's back buffer and no
// flush copies it to the server (the default, single-buffered request has a
// test of its own).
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
    LogCapture capture;
    PixelFormatSpec request;
    request.buffers = 2;
    const bool made = surface_.initContext(window_.id(), request, nullptr);
    std::fflush(stdout);
    capture.messages();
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

// Runs `body` in a copy of the test process (re-run up to this point), so
// that a fault that ends the process fails the test instead of ending the
// test program. `body` answers an empty string when all its checks held.
void expectInChildProcess(const std::function<std::string()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failure = body();
        std::fprintf(stderr, "%s\n", failure.empty() ? "child: all checks held" : failure.c_str());
        std::fflush(stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "child: all checks held");
}

// Counts the X errors of the process's display that no trap covers while it
// lives.
class UntrappedErrors {
 public:
  UntrappedErrors()
      : previous_(glx::setUntrappedXErrorHook([this](const glx::UntrappedXError&) { ++count_; })) {}
  ~UntrappedErrors() { glx::setUntrappedXErrorHook(std::move(previous_)); }
  int count() const { return count_; }

 private:
  int count_ = 0;
  glx::UntrappedXErrorHook previous_;
};

std::string colourText(const std::array<int, 4>& rgba) {
  return std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," + std::to_string(rgba[2]) +
         "," + std::to_string(rgba[3]);
}

// The default request is single-buffered 8/8/8/8: its pbuffer clears and
// finishes without an X error, and reads back what was drawn.
TEST_F(PBufferSurface, TheDefaultRequestDraws) {
  expectInChildProcess([this]() -> std::string {
    UntrappedErrors errors;
    std::shared_ptr<PBuffer> pbuffer =
        surface_.createPBuffer({32, 32}, false, PixelFormatSpec{}, std::nullopt, true);
    if (!pbuffer) return "no pbuffer";
    const PixelFormatSpec actual = pbuffer->record().describePixelFormat();
    if (actual.buffers != 1 || actual.alphaBits != 8) return "not single-buffered 8/8/8/8";
    std::array<int, 4> rgba{};
    {
      MakeCurrentScope scope(*pbuffer);
      if (!scope.made) return "not made current";
      glClearColor(1, 1, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
      rgba = readRgba(5, 5);
    }
    if (errors.count() != 0) return std::to_string(errors.count()) + " X errors";
    if (rgba != std::array<int, 4>{255, 255, 0, 255}) return "read back " + colourText(rgba);
    return "";
  });
}

// Contexts deleted while they were current: made again from inside its own
// context, a pbuffer leaves its new context current; released by its
// parent's group while it is current, it leaves none. Neither time is the
// deleted context made current again (libGLX would refuse it with an X
// error that no trap covers).
TEST_F(PBufferSurface, ContextsDeletedWhileCurrentAreNotMadeCurrentAgain) {
  expectInChildProcess([this]() -> std::string {
    UntrappedErrors errors;
    // Not sharing, so that the window is the last surface of its group.
    std::shared_ptr<PBuffer> pbuffer = make(surface_, {32, 32}, false);
    if (!pbuffer || !pbuffer->makeCurrent()) return "no pbuffer current";
    if (!pbuffer->create({48, 48}, false, pbufferRequest(), std::nullopt, false)) {
      return "not made again";
    }
    if (glx::currentBinding().context != pbuffer->record().context()) {
      return "the new context is not current";
    }
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    const std::array<int, 4> rgba = readRgba(40, 40);
    if (rgba != std::array<int, 4>{0, 255, 0, 255}) return "read back " + colourText(rgba);
    // The window leaves its group with the pbuffer current: the group
    // releases the pbuffer in the window's context.
    surface_.destroyContext();
    if (pbuffer->isReady()) return "the group did not release the pbuffer";
    if (glx::currentBinding().context != nullptr) return "a context is current after";
    if (errors.count() != 0) return std::to_string(errors.count()) + " X errors";
    return "";
  });
}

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
  LogCapture capture;
  PixelFormatSpec request;
  const bool made = surface->initContext(window.id(), request, nullptr);
  std::fflush(stdout);
  capture.messages();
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
