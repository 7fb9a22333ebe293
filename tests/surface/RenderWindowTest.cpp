// Window surfaces on X windows the tests make themselves on the Xvfb server:
// the configuration choice, the context with its console line and adapter
// log, debug contexts, sharing between windows, and the failures that must
// leave the process running and nothing behind.

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PbufferTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "gl/platform/GLXExtensions.h"
#include "surface/RenderWindow.h"
#include "surface/detail/PixelFormatChoice.h"

#include "XTestWindow.h"
#include "support/LogCapture.h"

using namespace gl;
using namespace surface;

namespace {

// The request of the application's usual window: RGBA, no samples, double
// buffered, 8/8/8/8 colour, 24-bit depth, 8-bit stencil.
PixelFormatSpec windowRequest(std::size_t samples = 0) {
  PixelFormatSpec request;
  request.samples = samples;
  request.buffers = 2;
  return request;
}

// What the log printed during a block, at every severity, records whole.
class LogOutput {
 public:
  std::string text() { return capture_.text(); }

 private:
  LogCapture capture_;
};

// The messages of the log records in the text, in order.
std::vector<std::string> logMessages(const std::string& text) {
  std::vector<std::string> messages;
  std::istringstream lines(text);
  const std::string marker = "[info] ";
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(marker);
    if (at != std::string::npos) messages.push_back(line.substr(at + marker.size()));
  }
  return messages;
}

// Records what the context error hook is given for the life of the object.
class ErrorRecorder {
 public:
  ErrorRecorder()
      : previous_(setContextErrorHook(
            [this](glx::Drawable, const std::string& text) { texts.push_back(text); })) {}
  ~ErrorRecorder() { setContextErrorHook(previous_); }
  std::vector<std::string> texts;

 private:
  ContextErrorHook previous_;
};

// Whether the server has a window configuration with `samples` samples.
bool driverOffersSamples(int samples) {
  glx::Display* display = glx::sharedDisplay();
  const int attributes[] = {glx::attr::DrawableType,
                            glx::attr::WindowBit,
                            glx::attr::SampleBuffers,
                            1,
                            glx::attr::Samples,
                            samples,
                            glx::attr::End};
  int count = 0;
  glx::FBConfig* configs =
      glx::chooseFBConfigs(display, DefaultScreen(display), attributes, &count);
  glx::freeConfigs(configs);
  return configs && count > 0;
}

std::array<int, 4> clearWindowAndRead(RenderSurface& surface, float red, float green, float blue) {
  MakeCurrentScope scope(surface);
  EXPECT_TRUE(scope.made);
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  return readRgba(1, 1);
}

TEST(RenderWindow, InitContextOnAWindowGivesTheContextTheLineAndTheAdapterLog) {
  XTestWindow window;
  RenderWindow surface;
  LogOutput capture;
  const bool made = surface.initContext(window.id(), windowRequest(), nullptr);
  const std::string out = capture.text();
  ASSERT_TRUE(made) << out;
  EXPECT_TRUE(surface.isReady());
  EXPECT_NE(out.find("Antialiasing disabled\n"), std::string::npos) << out;
  const std::vector<std::string> log = logMessages(out);
  ASSERT_EQ(log.size(), 6u) << out;
  // The context's line first, then the adapter.
  EXPECT_EQ(log[0], "Antialiasing disabled");
  EXPECT_EQ(log[1], "Detected video adapter");
  EXPECT_EQ(log[2].rfind("Vendor: Mesa", 0), 0u) << log[2];
  EXPECT_EQ(log[3].rfind("Renderer: llvmpipe", 0), 0u) << log[3];
  EXPECT_EQ(log[4].rfind("OpenGL Version: ", 0), 0u) << log[4];
  EXPECT_EQ(log[5].rfind("GLSL Version: ", 0), 0u) << log[5];
  EXPECT_EQ(surface.record().describePixelFormat(), windowRequest());
  EXPECT_EQ(surface.pixelFormat(), windowRequest());
  // Chosen among the window's own visual's configurations: no child window.
  EXPECT_EQ(surface.record().arbFormatIndex(), 0);
  EXPECT_EQ(window.children(), 0u);
  surface.setSize(1, {64, 64});
  EXPECT_EQ(clearWindowAndRead(surface, 0, 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_TRUE(surface.swapBuffers());
  EXPECT_EQ(surface.swapInterval(), 1);  // Xvfb offers no swap control
}

TEST(RenderWindow, FourSamplesAsFarAsTheDriverOffersThem) {
  XTestWindow window;
  RenderWindow surface;
  LogOutput capture;
  const bool made = surface.initContext(window.id(), windowRequest(4), nullptr);
  const std::string out = capture.text();
  ASSERT_TRUE(made) << out;
  if (driverOffersSamples(4)) {
    EXPECT_NE(out.find("Antialiasing enabled: 4\n"), std::string::npos) << out;
    EXPECT_EQ(surface.record().describePixelFormat(), windowRequest(4));
    EXPECT_NE(surface.record().arbFormatIndex(), 0);
    // The default visual has no samples: the context draws into a window of
    // the configuration's visual inside the given one.
    EXPECT_EQ(window.children(), 1u);
  } else {
    EXPECT_NE(out.find("Antialiasing disabled\n"), std::string::npos) << out;
  }
  EXPECT_EQ(clearWindowAndRead(surface, 1, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  surface.destroyContext();
  EXPECT_FALSE(surface.isReady());
}

TEST(RenderWindow, RequestsTheAttributeChoiceCannotServeFallBackToTheWindowsVisual) {
  struct Case {
    const char* what;
    std::int32_t pixelType;
    std::uint8_t buffers;
    std::uint8_t wantBuffers;
  };
  const Case cases[] = {
      {"an unknown pixel type", 3, 2, 2},
      {"stereo, which the plain choice asks as double buffering", PixelFormatSpec::RGBA, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XTestWindow window;
    RenderWindow surface;
    PixelFormatSpec request = windowRequest();
    request.pixelType = c.pixelType;
    request.buffers = c.buffers;
    LogOutput capture;
    const bool made = surface.initContext(window.id(), request, nullptr);
    capture.text();
    ASSERT_TRUE(made);
    EXPECT_EQ(surface.record().arbFormatIndex(), 0);
    EXPECT_EQ(surface.pixelFormat().pixelType, PixelFormatSpec::RGBA);
    EXPECT_EQ(surface.pixelFormat().buffers, c.wantBuffers);
  }
}

// The attribute lists handed to the table's chooser.
std::vector<int> g_chosenList;

glx::FBConfig* recordingChooser(glx::Display*, int, const int* attributes, int* count) {
  g_chosenList.clear();
  for (const int* a = attributes; *a != glx::attr::End; a += 2) {
    g_chosenList.insert(g_chosenList.end(), {a[0], a[1]});
  }
  *count = 0;
  return nullptr;
}

TEST(RenderWindow, ExtraAttributesAreAppendedInWholePairs) {
  XTestWindow window;
  RenderWindow surface;
  LogOutput capture;
  ASSERT_TRUE(surface.initContext(window.id(), windowRequest(), nullptr));
  capture.text();
  GLXExtensions table(surface);
  ASSERT_TRUE(table.pixelFormat.available);
  table.pixelFormat.glXChooseFBConfig = recordingChooser;

  bool known = false;
  const std::size_t base =
      surface::detail::pixelFormatAttributes(windowRequest(), nullptr, 0, &known).size() - 1;
  struct Case {
    int count;
    std::size_t pairs;
  };
  // Each array is exactly `count` ints long, so reading one more is a
  // read past it (the sanitizer build reports it).
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 1}, Case{4, 2}}) {
    SCOPED_TRACE(c.count);
    auto extra = std::make_unique<int[]>(static_cast<std::size_t>(std::max(c.count, 1)));
    for (int i = 0; i < c.count; ++i) extra[static_cast<std::size_t>(i)] = 0x7000 + i;
    EXPECT_EQ(chooseARBPixelFormat(surface.record(), &table, windowRequest(), extra.get(), c.count),
              0);
    ASSERT_EQ(g_chosenList.size(), base + 2 * c.pairs);
    for (std::size_t i = 0; i < 2 * c.pairs; ++i) {
      EXPECT_EQ(g_chosenList[base + i], 0x7000 + static_cast<int>(i));
    }
  }
}

TEST(RenderWindow, DebugContextReportsErrorsThroughItsCallback) {
  XTestWindow window;
  RenderWindow surface;
  PixelFormatSpec request = windowRequest();
  request.debug = true;
  glx::restoreBinding({});  // nothing current, as on a fresh rendering thread
  LogOutput made;
  ASSERT_TRUE(surface.initContext(window.id(), request, nullptr));
  made.text();
  ASSERT_TRUE(surface.glExtensions()->ARB_debug_output.available);
  LogOutput capture;
  {
    MakeCurrentScope scope(surface);
    ASSERT_TRUE(scope.made);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0);
    glEnable(0x7FFF);  // not a capability: an error the callback reports
    glFinish();
  }
  const std::string out = capture.text();
  EXPECT_NE(out.find("[OpenGL Debug] source=API, type=Error, id="), std::string::npos) << out;
  // A debug request is not a debug format.
  EXPECT_FALSE(surface.pixelFormat().debug);
}

TEST(RenderWindow, ASecondWindowSharingWithTheFirstJoinsItsGroupAndSeesItsBuffers) {
  XTestWindow first;
  XTestWindow second;
  RenderWindow a;
  RenderWindow b;
  LogOutput capture;
  ASSERT_TRUE(a.initContext(first.id(), windowRequest(), nullptr));
  ASSERT_TRUE(b.initContext(second.id(), windowRequest(), &a));
  capture.text();
  EXPECT_EQ(a.group(), b.group());
  EXPECT_EQ(a.group()->surfaces().size(), 2u);

  GLuint buffer = 0;
  {
    MakeCurrentScope scope(a);
    ASSERT_TRUE(scope.made);
    const auto& vbo = a.glExtensions()->ARB_vertex_buffer_object;
    vbo.glGenBuffersARB(1, &buffer);
    vbo.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    vbo.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  }
  {
    MakeCurrentScope scope(b);
    ASSERT_TRUE(scope.made);
    EXPECT_TRUE(b.glExtensions()->ARB_vertex_buffer_object.glIsBufferARB(buffer));
  }
  // Without sharing the second window keeps a group of its own.
  RenderWindow c;
  LogOutput again;
  ASSERT_TRUE(c.initContext(second.id(), windowRequest(), nullptr));
  again.text();
  EXPECT_NE(c.group(), a.group());
  // A template window draws into the template's window, in its group.
  a.setSize(1, {64, 64});
  LogOutput templated;
  RenderWindow d(&a);
  templated.text();
  EXPECT_TRUE(d.isReady());
  EXPECT_EQ(d.group(), a.group());
  EXPECT_EQ(d.size(1), a.size(1));
}

// Making a window's context again from a thread that is not the render
// thread of its group, or sharing with a surface of such a group, throws
// before anything changes: no error reaches the hook, the context and its
// group stay, and the window draws on its render thread as before.
TEST(RenderWindow, ContextCallsFromAnotherThreadThrowAndChangeNothing) {
  XTestWindow first;
  XTestWindow second;
  RenderWindow made;
  RenderWindow fresh;
  ErrorRecorder errors;
  LogOutput capture;
  ASSERT_TRUE(made.initContext(first.id(), windowRequest(), nullptr));
  EXPECT_EQ(clearWindowAndRead(made, 0.0f, 1.0f, 0.0f), (std::array<int, 4>{0, 255, 0, 255}));
  const glx::Context context = made.record().context();
  const std::shared_ptr<SharedContext> group = made.group();
  struct Call {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Call> calls = {
      {"initContext", [&] { made.initContext(first.id(), windowRequest(), nullptr); }},
      {"createContext", [&] { made.createContext(first.id(), windowRequest(), nullptr); }},
      {"the freeing check", [&] { made.requireRenderThread(); }},
      {"a share surface of another thread",
       [&] { fresh.initContext(second.id(), windowRequest(), &made); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    bool threw = false;
    std::thread([&] {
      try {
        call.call();
      } catch (const WrongThreadError&) {
        threw = true;
      }
    }).join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(made.record().context(), context);
    EXPECT_EQ(made.group(), group);
    EXPECT_TRUE(made.isReady());
    EXPECT_FALSE(fresh.isReady());
    EXPECT_EQ(fresh.group()->renderThread(), nullptr);
    EXPECT_EQ(clearWindowAndRead(made, 0.0f, 0.0f, 1.0f), (std::array<int, 4>{0, 0, 255, 255}));
  }
  capture.text();
  EXPECT_TRUE(errors.texts.empty());
}

TEST(RenderWindow, ABadWindowIdFailsWithOneErrorAndLeavesTheProcessRunning) {
  ErrorRecorder errors;
  RenderWindow surface;
  LogOutput capture;
  const bool made = surface.initContext(0x7fff0001, windowRequest(), nullptr);
  capture.text();
  EXPECT_FALSE(made);
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0].rfind("ChoosePixelFormat failed: BadWindow", 0), 0u) << errors.texts[0];
  EXPECT_FALSE(surface.isReady());
  EXPECT_FALSE(surface.makeCurrent());

  // The same surface takes a good window afterwards.
  XTestWindow window;
  LogOutput again;
  EXPECT_TRUE(surface.initContext(window.id(), windowRequest(), nullptr));
  again.text();
  EXPECT_TRUE(surface.isReady());
}

TEST(RenderWindow, AWindowDestroyedBeforeItsContextLeavesTheProcessRunning) {
  // The toolkit may destroy its window before the surface lets go of it.
  auto window = std::make_unique<XTestWindow>();
  auto surface = std::make_unique<RenderWindow>();
  LogOutput capture;
  ASSERT_TRUE(surface->initContext(window->id(), windowRequest(), nullptr));
  capture.text();
  window.reset();
  surface->makeCurrent();
  LogCapture destroying;
  surface->destroyContext();
  surface.reset();
  destroying.messages();
  EXPECT_EQ(glx::currentBinding().context, nullptr);
  // Contexts are still made afterwards.
  XTestWindow another;
  RenderWindow next;
  LogOutput again;
  EXPECT_TRUE(next.initContext(another.id(), windowRequest(), nullptr));
  again.text();
}

glx::Context refuseContext(glx::Display*, glx::FBConfig, glx::Context, int, const int*) {
  return nullptr;
}

// While it lives the server's context creation answers no context.
class RefusedContexts {
 public:
  RefusedContexts()
      : previous_(glx::setProcResolver([](const char* name) {
          if (std::string_view(name) == "glXCreateContextAttribsARB") {
            return reinterpret_cast<glx::Proc>(refuseContext);
          }
          return glx::glxProcAddress(name);
        })) {}
  ~RefusedContexts() { glx::setProcResolver(previous_); }

 private:
  glx::ProcResolver previous_;
};

TEST(RenderWindow, AFailedContextLeavesNothingBehind) {
  // The server refuses every context: the child window made for the
  // multisample configuration goes with the record (and the record itself
  // with it, which the sanitizer build checks).
  XTestWindow window;
  ErrorRecorder errors;
  RenderWindow surface;
  {
    RefusedContexts refuse;
    LogOutput capture;
    EXPECT_FALSE(surface.initContext(window.id(), windowRequest(4), nullptr));
    capture.text();
  }
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0].rfind("wglCreateContext failed", 0), 0u) << errors.texts[0];
  EXPECT_EQ(window.children(), 0u);
  EXPECT_FALSE(surface.isReady());
  EXPECT_EQ(surface.renderContext(), &surface.record());
}

}  // namespace
