// The GLX layer: contexts on windows and pbuffers, the current binding and
// its scope, X errors and the entry-point resolver.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "core/util/Runtime.h"
#include "gl/MakeCurrentScope.h"
#include "gl/platform/GLXExtensions.h"

using namespace gl;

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
  EXPECT_TRUE(surface->context().swapBuffers());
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
  const GLXExtensions windowSystem(*surface);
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

// No window has this id: a request on it fails on the server.
constexpr unsigned long kNoSuchWindow = 0x1FFFFFFF;

// The toolkit may destroy a window before the first swap on it: the swap
// reports the failure and the process goes on; the context's objects are
// still released, with the context current without its drawable.
TEST_F(GlxTest, WindowDestroyedBeforeTheFirstSwap) {
  auto surface = TestSurface::window(32, 24);
  surface->context().show();
  surface->loadExtensions();
  ASSERT_TRUE(surface->makeCurrent());
  const auto& vbo = surface->glExtensions()->ARB_vertex_buffer_object;
  GLuint buffer = 0;
  vbo.glGenBuffersARB(1, &buffer);
  vbo.glBindBufferARB(GL_ARRAY_BUFFER, buffer);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  glx::Display* display = surface->context().display();
  XDestroyWindow(display, surface->context().window());
  XSync(display, False);

  EXPECT_FALSE(surface->context().swapBuffers());
  ASSERT_TRUE(glx::restoreBinding({}));
  EXPECT_FALSE(surface->makeCurrent());
  EXPECT_TRUE(surface->context().makeCurrentForRelease());
  EXPECT_EQ(glx::currentBinding().context, surface->context().context());
  EXPECT_EQ(glx::currentBinding().draw, 0u);
  EXPECT_TRUE(vbo.glIsBufferARB(buffer));
  vbo.glDeleteBuffersARB(1, &buffer);
  EXPECT_FALSE(vbo.glIsBufferARB(buffer));
  EXPECT_TRUE(surface->context().flush());
  ASSERT_TRUE(glx::restoreBinding({}));
  surface.reset();  // its own window is gone already: logged, not fatal
}

// An error of a request sent under a trap on one thread is often read from
// the connection by another thread (all contexts share one display): it still
// reaches the trap that covers the request.
TEST_F(GlxTest, ErrorReadOnAnotherThreadReachesTheTrap) {
  glx::Display* display = glx::sharedDisplay();
  ASSERT_NE(display, nullptr);
  std::atomic<int> stage{0};
  std::thread reader([&] {
    while (stage.load() != 1) std::this_thread::yield();
    XSync(display, False);  // reads the error here, with no trap of its own
    stage = 2;
  });
  {
    glx::XErrorTrap trap(display);
    XUnmapWindow(display, kNoSuchWindow);
    XFlush(display);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    reader.join();
    EXPECT_TRUE(trap.failed());
    EXPECT_EQ(trap.errorCode(), BadWindow);
  }
  // A trap on the reading thread that opened before the failed request does
  // not take the error from the trap that covers it.
  glx::XErrorTrap early(display);
  XSync(display, False);
  {
    glx::XErrorTrap late(display);
    XUnmapWindow(display, kNoSuchWindow);
    std::thread([&] { XSync(display, False); }).join();
    EXPECT_TRUE(late.failed());
  }
  EXPECT_FALSE(early.failed());
}

int recordedByToolkit = 0;
XErrorHandler handlerBeforeToolkit = nullptr;

int toolkitHandler(Display*, XErrorEvent*) {
  ++recordedByToolkit;
  return 0;
}

// Passes on what it does not handle, as toolkits do.
int chainingToolkitHandler(Display* display, XErrorEvent* event) {
  ++recordedByToolkit;
  return handlerBeforeToolkit ? handlerBeforeToolkit(display, event) : 0;
}

// A handler installed before the first trap gets the errors no trap covers
// on other connections (the process's own display keeps its errors), and
// stays what the traps hand on to; a handler installed after the traps stays
// installed when they close.
TEST_F(GlxTest, HandlersInstalledBySomeoneElse) {
  expectInFreshProcess({}, []() -> std::string {
    glx::Display* display = glx::sharedDisplay();
    if (!display) return "no display";
    XSetErrorHandler(toolkitHandler);
    {
      glx::XErrorTrap trap(display);
      XUnmapWindow(display, kNoSuchWindow);
      if (!trap.failed()) return "the trap missed the error";
    }
    if (recordedByToolkit != 0) return "the toolkit's handler saw a trapped error";
    int untrapped = 0;
    glx::setUntrappedXErrorHook([&](const glx::UntrappedXError&) { ++untrapped; });
    XUnmapWindow(display, kNoSuchWindow);
    XSync(display, False);
    if (recordedByToolkit != 0 || untrapped != 1) {
      return "an error of the process's display outside any trap did not reach the hook alone";
    }
    Display* toolkitDisplay = XOpenDisplay(nullptr);
    if (!toolkitDisplay) return "no second connection";
    XUnmapWindow(toolkitDisplay, kNoSuchWindow);
    XSync(toolkitDisplay, False);
    XCloseDisplay(toolkitDisplay);
    if (recordedByToolkit != 1 || untrapped != 1) {
      return "an error of another connection did not reach the toolkit";
    }
    glx::setUntrappedXErrorHook({});
    recordedByToolkit = 0;

    // Installed after ours and passing on: the traps still work, and closing
    // them does not remove it.
    handlerBeforeToolkit = XSetErrorHandler(chainingToolkitHandler);
    recordedByToolkit = 0;
    {
      glx::XErrorTrap trap(display);
      XUnmapWindow(display, kNoSuchWindow);
      if (!trap.failed()) return "a trap behind the toolkit's handler missed the error";
    }
    if (XSetErrorHandler(chainingToolkitHandler) != chainingToolkitHandler) {
      return "closing a trap replaced the toolkit's handler";
    }
    if (recordedByToolkit != 1) return "the toolkit's handler was skipped";
    return "";
  });
}

// A runtime, as the Java library's load routine makes one, closes the process's own display when it
// ends and gives Xlib's error handler back to the one installed before; the next runtime opens a
// display of its own, and its traps work again.
TEST_F(GlxTest, TheRuntimeClosesItsDisplayAndGivesTheErrorHandlerBack) {
  expectInFreshProcess({}, []() -> std::string {
    XSetErrorHandler(toolkitHandler);
    for (int load = 0; load < 2; ++load) {
      runtime::Runtime runtime;
      glx::Display* display = glx::sharedDisplay();
      if (!display) return "no display";
      {
        glx::XErrorTrap trap(display);
        XUnmapWindow(display, kNoSuchWindow);
        if (!trap.failed()) return "the trap missed the error";
      }
      if (recordedByToolkit != 0) return "the toolkit's handler saw a trapped error";
    }
    if (XSetErrorHandler(toolkitHandler) != toolkitHandler) {
      return "the runtime left its error handler installed";
    }
    return "";
  });
}

// The X errors of the process's own display that no trap covers (those the
// driver's requests meet during drawing, among them) reach the hook, or the
// process log by default; Xlib's default handler would end the process.
TEST_F(GlxTest, ErrorsOutsideAnyTrapDoNotEndTheProcess) {
  expectInFreshProcess({}, []() -> std::string {
    glx::Display* display = glx::sharedDisplay();
    if (!display) return "no display";
    { glx::XErrorTrap first(display); }  // installs the handler
    XUnmapWindow(display, kNoSuchWindow);
    XSync(display, False);  // the default hook logs it
    std::vector<glx::UntrappedXError> seen;
    glx::setUntrappedXErrorHook([&](const glx::UntrappedXError& e) { seen.push_back(e); });
    XUnmapWindow(display, kNoSuchWindow);
    XSync(display, False);
    glx::setUntrappedXErrorHook({});
    if (seen.size() != 1) return "the hook saw " + std::to_string(seen.size()) + " errors";
    if (seen[0].code != BadWindow || seen[0].requestCode != 10 || seen[0].text.empty()) {
      return "the hook was told error " + std::to_string(seen[0].code) + " of request " +
             std::to_string(seen[0].requestCode);
    }
    return "";
  });
}

// A single-buffered 8/8/8/8 pbuffer (the default request) draws: its
// configuration is one whose pictures the server takes (the 32-bit
// configurations of a 24-bit visual would have every copy refused, with an
// error at the first glFinish).
TEST_F(GlxTest, DefaultPbufferDrawsWithoutXErrors) {
  expectInFreshProcess({}, []() -> std::string {
    int untrapped = 0;
    glx::setUntrappedXErrorHook([&](const glx::UntrappedXError&) { ++untrapped; });
    auto pbuffer = glx::GlxContext::createPbuffer(16, 16, glx::ConfigRequest{});
    const glx::ConfigFormat format = pbuffer->format();
    if (format.doubleBuffer || format.alphaBits != 8 || format.redBits != 8) {
      return "the configuration is not single-buffered 8/8/8/8";
    }
    if (!pbuffer->makeCurrent()) return "not made current";
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    XSync(pbuffer->display(), False);
    const std::uint32_t pixel = readPixel(3, 3);
    glx::restoreBinding({});
    glx::setUntrappedXErrorHook({});
    if (untrapped != 0) return std::to_string(untrapped) + " X errors while drawing";
    if (pixel != kYellow) return "read back " + std::to_string(pixel);
    return "";
  });
}

// A scope that remembered a context which was destroyed inside it leaves no
// context current at its end, rather than binding the destroyed one (which
// libGLX refuses with an X error no trap covers).
TEST_F(GlxTest, AScopeNeverRestoresADestroyedContext) {
  expectInFreshProcess({}, []() -> std::string {
    int untrapped = 0;
    glx::setUntrappedXErrorHook([&](const glx::UntrappedXError&) { ++untrapped; });
    auto first = TestSurface::pbuffer();
    auto second = TestSurface::pbuffer();
    if (!first->makeCurrent()) return "not made current";
    {
      MakeCurrentScope scope(*second);
      if (!scope.made) return "the scope made nothing current";
      first.reset();
    }
    const glx::Context after = glx::currentBinding().context;
    // A binding remembered before a context of another record was destroyed
    // is still restored.
    if (!second->makeCurrent()) return "not made current again";
    const glx::Binding remembered = glx::currentBinding();
    auto third = TestSurface::pbuffer();
    third.reset();
    glx::restoreBinding({});
    const bool restored = glx::restoreBinding(remembered);
    const glx::Context restoredContext = glx::currentBinding().context;
    glx::restoreBinding({});
    glx::setUntrappedXErrorHook({});
    if (untrapped != 0) return std::to_string(untrapped) + " X errors outside any trap";
    if (after != nullptr) return "a context is current after the scope";
    if (!restored || restoredContext != second->context().context()) {
      return "a living context was not restored";
    }
    return "";
  });
}

// The configuration matches the requested sizes rather than being the
// deepest GLX lists, and a window's configuration has the window's visual.
TEST_F(GlxTest, ConfigurationMatchesTheRequest) {
  glx::Display* display = glx::sharedDisplay();
  ASSERT_NE(display, nullptr);
  struct Case {
    int alpha;
    bool window;
    bool doubleBuffer;
  };
  for (const Case& c :
       {Case{8, false, true}, Case{0, false, true}, Case{0, true, true}, Case{8, true, false}}) {
    glx::ConfigRequest request;
    request.alphaBits = c.alpha;
    request.doubleBuffer = c.doubleBuffer;
    glx::FBConfig config = glx::chooseConfig(display, 0, request, c.window);
    ASSERT_NE(config, nullptr) << c.alpha << ' ' << c.window;
    const glx::ConfigFormat f = glx::describeConfig(display, config);
    EXPECT_EQ(f.redBits, 8);
    EXPECT_EQ(f.greenBits, 8);
    EXPECT_EQ(f.blueBits, 8);
    EXPECT_EQ(f.alphaBits, c.alpha);
    EXPECT_EQ(f.doubleBuffer, c.doubleBuffer);
    EXPECT_GE(f.depthBits, 24);
    EXPECT_GE(f.stencilBits, 8);
  }
  glx::ConfigRequest onDefaultVisual;
  onDefaultVisual.alphaBits = 0;
  onDefaultVisual.doubleBuffer = true;
  onDefaultVisual.visualId = glx::defaultVisualId(display);
  auto window = glx::GlxContext::createWindow(16, 16, onDefaultVisual);
  EXPECT_EQ(window->format().visualId, onDefaultVisual.visualId);
  onDefaultVisual.visualId = 0x7FFFFFF;  // no such visual
  EXPECT_THROW(glx::GlxContext::createWindow(16, 16, onDefaultVisual), glx::GlxError);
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

// A display that cannot be opened is asked for again at the first need after a pause: 100 ms
// after the first failure, twice as long after each further one, up to 3.2 s. On a clock the
// test sets, every need just before a try and at it finds nothing while DISPLAY is wrong; then,
// with the right DISPLAY, a need just before the next try still finds nothing (an early try
// would have opened it) and the need at that try opens the display.
TEST(GlxDisplay, AFailedOpenIsTriedAgainAtTheNextNeedAfterAPause) {
  const char* right = std::getenv("DISPLAY");
  ASSERT_NE(right, nullptr) << "the GL tests run with a display";
  const std::string display = right;
  expectInFreshProcess({{"DISPLAY", ":9876"}}, [display]() -> std::string {
    static std::atomic<long long> nowMs{0};
    glx::setDisplayRetryClock([] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs.load()));
    });
    const auto needAt = [](long long ms) {
      nowMs = ms;
      return glx::sharedDisplay() != nullptr;
    };
    if (needAt(0)) return "a display opened on a server that does not run";
    long long tried = 0;
    for (const long long pause : {100, 200, 400, 800, 1600, 3200, 3200}) {
      if (needAt(tried + pause - 1) || needAt(tried + pause)) {
        return "a display opened on a server that does not run";
      }
      tried += pause;
    }
    setenv("DISPLAY", display.c_str(), 1);
    if (needAt(tried + 3199)) return "the display was opened again before the pause had passed";
    if (!needAt(tried + 3200)) return "the display was not opened again after the pause";
    try {
      if (!glx::GlxContext::createPbuffer(16, 16, glx::ConfigRequest{})) return "no context";
    } catch (const glx::GlxError& error) {
      return std::string("unexpected error: ") + error.what();
    }
    return "";
  });
}

}  // namespace
