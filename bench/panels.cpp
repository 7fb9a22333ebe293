// One frame of a 64 × 64 pbuffer whose root panel holds 100 panels side by
// side in a box layout, each with one component that draws nothing: the
// processor time of the panels' layout and draw per frame, and the heap
// allocations a frame makes once the first frame has run. The same with a
// scene renderer in each of 100 panels laid out in a 10 × 10 grid, drawing
// an empty scene root through its own camera (camera update, clip range
// fit, preparation and the three passes).
// And a 10000 ×
// 10000 picture rendered to memory through a 1024 × 768 pbuffer, tile by
// tile: bytes per second and the process's peak resident memory. Needs an
// X server (run it under Xvfb: tests/gl/run-with-xvfb.sh
// build/bench/bench/bench_panels).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <sys/resource.h>

#include "BenchMain.h"
#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/BoxLayout.h"
#include "panel/RenderComponent.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "scene/Scene.h"
#include "scene/SceneRenderer.h"
#include "surface/PbufferTestSurface.h"

namespace {

std::atomic<long> allocations{0};

class EmptyComponent : public panel::ARenderComponent {
 public:
  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    return true;
  }
};

void BM_HundredPanelsFrame(benchmark::State& state) {
  const long atStart = allocations.load();
  panel::installRootPanelFactory();
  PbufferTestSurface surface(64, 64, true);
  surface.setSwapAfterRender(false);
  auto root = std::dynamic_pointer_cast<panel::RenderPanel>(surface.panel());
  auto box = std::make_shared<panel::BoxLayout>(1);
  constexpr std::uint64_t kFill =
      panel::BoxLayoutConstraint::kFillWidth | panel::BoxLayoutConstraint::kFillHeight;
  for (int i = 0; i < 100; ++i) {
    auto child = std::make_shared<panel::RenderPanel>();
    child->setComponent(std::make_shared<EmptyComponent>());
    box->add(child, 1, kFill);
  }
  root->setLayout(box);
  // The first frame gathers the requests and lays everything out once.
  surface.render({0, 0, 64, 64});
  long frames = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(surface.render({0, 0, 64, 64}));
    ++frames;
  }
  const long after = allocations.load();
  // Shows that the count sees the library's allocations.
  state.counters["allocs_setup"] = static_cast<double>(before - atStart);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(after - before) / static_cast<double>(frames) : 0;
  gl::glx::restoreBinding({});
}
BENCHMARK(BM_HundredPanelsFrame)->Unit(benchmark::kMicrosecond);

// 100 panels in ten rows of ten (each about 6 × 6 pixels of the 64 × 64
// surface, so that every one is drawn), each with a scene renderer drawing
// an empty scene root through its own camera.
void BM_HundredScenesFrame(benchmark::State& state) {
  const long atStart = allocations.load();
  panel::installRootPanelFactory();
  PbufferTestSurface surface(64, 64, true);
  surface.setSwapAfterRender(false);
  auto root = std::dynamic_pointer_cast<panel::RenderPanel>(surface.panel());
  constexpr std::uint64_t kFill =
      panel::BoxLayoutConstraint::kFillWidth | panel::BoxLayoutConstraint::kFillHeight;
  long cameraUpdates = 0;
  auto rows = std::make_shared<panel::BoxLayout>(0);
  for (int r = 0; r < 10; ++r) {
    auto columns = std::make_shared<panel::BoxLayout>(1);
    for (int c = 0; c < 10; ++c) {
      auto cam = std::make_shared<camera::OrthoCamera>();
      cam->setEye({0, 0, 10});
      cam->setCenter({0, 0, 0});
      cam->setUp({0, 1, 0});
      auto sceneRoot = std::make_shared<scene::Scene>();
      sceneRoot->setCamera(cam);
      auto renderer = std::make_shared<scene::SceneRenderer>();
      renderer->setCamera(cam);
      renderer->setCameraCallback([&cameraUpdates](camera::Camera*) { ++cameraUpdates; });
      renderer->add(sceneRoot);
      auto panel = std::make_shared<panel::RenderPanel>();
      panel->setComponent(renderer);
      columns->add(panel, 1, kFill);
    }
    auto row = std::make_shared<panel::RenderPanel>(columns);
    rows->add(row, 1, kFill);
  }
  root->setLayout(rows);
  surface.render({0, 0, 64, 64});
  long frames = 0;
  cameraUpdates = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(surface.render({0, 0, 64, 64}));
    ++frames;
  }
  const long after = allocations.load();
  state.counters["allocs_setup"] = static_cast<double>(before - atStart);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(after - before) / static_cast<double>(frames) : 0;
  // Shows that every scene was drawn: 100 per frame.
  state.counters["scenes_per_frame"] =
      frames ? static_cast<double>(cameraUpdates) / static_cast<double>(frames) : 0;
  root->setLayout(std::make_shared<panel::BoxLayout>(1));
  surface.sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  gl::glx::restoreBinding({});
}
BENCHMARK(BM_HundredScenesFrame)->Unit(benchmark::kMicrosecond);

// Clears its viewport: the cost measured is the tiling and the read-back.
class ClearComponent : public panel::ARenderComponent {
 public:
  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
};

void BM_PictureToMemory(benchmark::State& state) {
  constexpr int kSide = 10000;
  auto parent = std::make_shared<PbufferTestSurface>(1024, 768, true);
  panel::RenderBuffer buffer(parent, std::make_shared<ClearComponent>(),
                             gl::RenderSurface::Size{kSide, kSide});
  // The caller's memory, reused by every frame (touched once before).
  std::vector<std::uint8_t> memory(std::size_t{kSide} * kSide * 3, 1);
  buffer.setBuffer(memory.data(), memory.size(), kSide * 3, 1, imaging::pixellayout::kRGB);
  for (auto _ : state) {
    if (!buffer.render({0, 0, kSide, kSide})) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(memory.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(memory.size()));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  gl::glx::restoreBinding({});
}
BENCHMARK(BM_PictureToMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// The counting allocator: GCC cannot see that the replaced operator new
// hands out malloc's blocks, and warns about the free of them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
