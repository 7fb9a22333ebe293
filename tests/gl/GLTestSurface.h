#pragma once

// A drawing surface over a real GLX context (a pbuffer or a window on the
// test's Xvfb server), and helpers shared by the GL tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/Resource.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"

class TestSurface : public gl::RenderSurface {
 public:
  // A surface given `share` shares its objects and joins its group.
  static std::unique_ptr<TestSurface> pbuffer(int width = 64, int height = 64,
                                              const TestSurface* share = nullptr);
  static std::unique_ptr<TestSurface> window(int width = 64, int height = 64);
  // Leaves the group (releasing what it must in this context) before the
  // context goes.
  ~TestSurface() override { makePrivateGroup(); }

  // Leaves the group for the one given (made by the test).
  using gl::ResourceSharer::joinGroup;

  bool makeCurrent() override { return context_->makeCurrent(); }
  bool makeCurrentForRelease() override { return context_->makeCurrentForRelease(); }
  std::shared_ptr<gl::GLExtensions> glExtensions() const override { return extensions_; }
  gl::RenderContext* renderContext() const override { return context_.get(); }
  gl::ResourcePool* resources() override { return &resources_; }

  // Loads (again) the surface's extension table.
  void loadExtensions() { extensions_ = std::make_shared<gl::GLExtensions>(*this); }
  gl::glx::GlxContext& context() const { return *context_; }

 private:
  explicit TestSurface(std::unique_ptr<gl::glx::GlxContext> context)
      : context_(std::move(context)) {
    context_->setSurface(this);
  }

  std::unique_ptr<gl::glx::GlxContext> context_;
  std::shared_ptr<gl::GLExtensions> extensions_;
  gl::ResourcePool resources_;
};

// Installs a resolver for the scope of a test and puts the previous one back.
class ScopedResolver {
 public:
  explicit ScopedResolver(gl::glx::ProcResolver resolver)
      : previous_(gl::glx::setProcResolver(std::move(resolver))) {}
  ~ScopedResolver() { gl::glx::setProcResolver(std::move(previous_)); }

 private:
  gl::glx::ProcResolver previous_;
};

// RGBA bytes of the pixel (x, y) of the current read buffer.
std::uint32_t readPixel(int x, int y);
// RGBA of a pixel as 0xRRGGBBAA.
inline constexpr std::uint32_t kYellow = 0xFFFF00FF;
inline constexpr std::uint32_t kBlack = 0x000000FF;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Runs `body` in a fresh copy of the test process with the given environment
// variables set first, so the driver reads them anew (Mesa reads its
// overrides once per process). `body` answers an empty string when all its
// checks held, else what failed; the test fails with that text.
void expectInFreshProcess(const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::function<std::string()>& body);
