// The GLX layer: contexts on windows and pbuffers, the current binding and
// its scope, X errors and the entry-point resolver.

#include <string>

#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "gl/MakeCurrentScope.h"
#include "gl/platform/WGLExtensions.h"

namespace {

class GlxTest : public testing::Test {
 protected:
  void TearDown() override { glx::restoreBinding({}); }
};

TEST_F(GlxTest, MakeCurrentScopeRestoresThePreviousContext) {
  auto a = TestSurface::pbuffer();
  auto b = TestSurface::pbuffer();
  ASSERT_TRUE(a->makeCurrent());
  {
    MakeCurrentScope scope(*b);
    EXPECT_TRUE(scope.made);
    EXPECT_EQ(glx::currentBinding().context, b->context().context());
    EXPECT_EQ(glx::currentBinding().draw, b->context().drawable());
  }
  const glx::Binding after = glx::currentBinding();
  EXPECT_EQ(after.context, a->context().context());
  EXPECT_EQ(after.draw, a->context().drawable());
  EXPECT_EQ(after.read, a->context().drawable());

  // Nothing current before: nothing current after.
  ASSERT_TRUE(glx::restoreBinding({}));
  EXPECT_EQ(glx::currentBinding().context, nullptr);
  {
    MakeCurrentScope scope(*b);
    EXPECT_TRUE(scope.made);
  }
  EXPECT_EQ(glx::currentBinding().context, nullptr);

  // A surface that is current already stays current.
  ASSERT_TRUE(a->makeCurrent());
  { MakeCurrentScope scope(*a); }
  EXPECT_EQ(glx::currentBinding().context, a->context().context());
}

TEST_F(GlxTest, WindowContextDrawsAndReadsBack) {
  auto surface = TestSurface::window(32, 24);
  EXPECT_GT(surface->context().fbConfigId(), 0);
  EXPECT_NE(surface->context().window(), 0u);
  surface->context().show();
  ASSERT_TRUE(surface->makeCurrent());
  glViewport(0, 0, 32, 24);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_BACK);
  EXPECT_EQ(readPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(readPixel(31, 23), 0xFF0000FFu);
  surface->context().swapBuffers();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlxTest, SharedContextSeesTheOtherContextsObjects) {
  auto first = TestSurface::pbuffer();
  first->loadExtensions();
  auto second = std::unique_ptr<glx::GlxContext>(
      glx::GlxContext::createPbuffer(16, 16, glx::ConfigRequest{}, &first->context()));
  const auto& vbo = first->glExtensions()->ARB_vertex_buffer_object;
  ASSERT_TRUE(first->makeCurrent());
  GLuint buffer = 0;
  vbo.glGenBuffersARB(1, &buffer);
  vbo.glBindBufferARB(GL_ARRAY_BUFFER, buffer);
  ASSERT_TRUE(second->makeCurrent());
  EXPECT_TRUE(vbo.glIsBufferARB(buffer));
  vbo.glDeleteBuffersARB(1, &buffer);
}

TEST_F(GlxTest, XErrorsAreTrappedNotFatal) {
  auto surface = TestSurface::pbuffer();
  const WGLExtensions windowSystem(*surface);
  glx::Display* display = surface->context().display();
  EXPECT_EQ(display, glx::sharedDisplay());
  {
    glx::XErrorTrap outer(display);
    {
      glx::XErrorTrap inner(display);
      // No pbuffer has this id: the server answers with an error that Xlib's
      // default handler would turn into the end of the process.
      windowSystem.pbuffer.glXDestroyPbuffer(display, 0x1FFFFFFF);
      EXPECT_TRUE(inner.failed());
      EXPECT_NE(inner.errorCode(), 0);
      EXPECT_FALSE(inner.errorText().empty());
    }
    EXPECT_FALSE(outer.failed());  // the inner trap took it
  }
  glx::XErrorTrap clean(display);
  EXPECT_FALSE(clean.failed());
  EXPECT_EQ(clean.errorCode(), 0);
}

TEST_F(GlxTest, ResolverCanBeReplacedAndRestored) {
  EXPECT_NE(glx::resolveProc("glXCreatePbuffer"), nullptr);
  auto previous = glx::setProcResolver([](const char*) -> glx::Proc { return nullptr; });
  EXPECT_FALSE(previous);  // the default was installed
  EXPECT_EQ(glx::resolveProc("glXCreatePbuffer"), nullptr);
  glx::setProcResolver(std::move(previous));
  EXPECT_NE(glx::resolveProc("glXCreatePbuffer"), nullptr);
}

TEST_F(GlxTest, BadRequestsThrow) {
  EXPECT_THROW(glx::GlxContext::createPbuffer(0, 16, glx::ConfigRequest{}), glx::GlxError);
  glx::ConfigRequest impossible;
  impossible.redBits = 64;
  EXPECT_THROW(glx::GlxContext::createPbuffer(16, 16, impossible), glx::GlxError);
}

TEST(GlxWithoutDisplay, ContextCreationThrowsInsteadOfEndingTheProcess) {
  expectInFreshProcess({{"DISPLAY", ""}}, []() -> std::string {
    if (glx::sharedDisplay()) return "a display opened without DISPLAY";
    try {
      glx::GlxContext::createPbuffer(16, 16, glx::ConfigRequest{});
    } catch (const glx::GlxError& error) {
      return std::string(error.what()).starts_with("Cannot open the X display")
                 ? ""
                 : std::string("unexpected error: ") + error.what();
    }
    return "a context was made without a display";
  });
}

}  // namespace
