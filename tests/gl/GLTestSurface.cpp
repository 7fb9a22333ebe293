/*
 * Creates the GLX contexts that the GL tests draw on, and gives them a pixel reader and a way to
 * run checks in a separate process. Sharing takes two steps: the new context is created against
 * the other one, then the surface joins its resource group. Pixel reads use whichever context is
 * current.
 */
#include "GLTestSurface.h"

#include <cstdio>
#include <cstdlib>

#include <GL/gl.h>
#include <gtest/gtest.h>

using namespace gl;

std::unique_ptr<TestSurface> TestSurface::pbuffer(int width, int height, const TestSurface* share) {
  // Double-buffered, so drawing stays in the driver's back buffer: llvmpipe
  // copies a single-buffered pbuffer to the server on every flush.
  glx::ConfigRequest request;
  request.doubleBuffer = true;
  std::unique_ptr<TestSurface> surface(new TestSurface(glx::GlxContext::createPbuffer(
      width, height, request, share ? share->context_.get() : nullptr)));
  if (share) surface->shareGroupWith(*share);
  return surface;
}

std::unique_ptr<TestSurface> TestSurface::window(int width, int height) {
  glx::ConfigRequest request;
  request.doubleBuffer = true;
  return std::unique_ptr<TestSurface>(
      new TestSurface(glx::GlxContext::createWindow(width, height, request)));
}

std::uint32_t readPixel(int x, int y) {
  unsigned char rgba[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Red lands in the top byte: the bytes 255, 255, 0, 255 give 0xFFFF00FF, which is kYellow.
  return std::uint32_t{rgba[0]} << 24 | std::uint32_t{rgba[1]} << 16 | std::uint32_t{rgba[2]} << 8 |
         rgba[3];
}

void expectInFreshProcess(const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::function<std::string()>& body) {
  // This style runs the test binary again instead of only forking, so driver state already loaded
  // in the parent is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        const std::string failure = body();
        std::fprintf(stderr, "%s\n",
                     failure.empty() ? "fresh-process: all checks held" : failure.c_str());
        std::fflush(stderr);
        // Leave without exit handlers: the parent process is the one whose
        // leaks are checked.
        std::_Exit(failure.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "fresh-process: all checks held");
}
