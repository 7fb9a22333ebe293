// The preparation of a frame by the multi-clip renderer with 1, 10 and 100
// clip regions: each region's copy intersected with the view and culled,
// then the copies ordered back to front from the camera's eye. Two cases per
// count: the first frame after the regions were set (visible parts of the
// regions and the separating planes of every pair worked out), and a later
// frame, which finds those in the renderer's cache. The regions are boxes in
// a square grid at map coordinates, apart so that none are joined; the child
// only records that it was prepared.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "camera/PerspectiveCamera.h"
#include "scene/MultiClipRenderer.h"
#include "themath/ClipRegion.h"

namespace {

using Box = themath::BoundingBox3<double>;

constexpr double kX = 5e5;
constexpr double kY = 6e6;

class Child : public gl::IRenderable {
 public:
  Box bounds;
  std::size_t regions = 0;
  void growBounds(Box& box) const override { box.expandBox(bounds); }
  bool prepare(const render::PrepareInfo& info) override {
    regions = info.cullRegions->size();
    return true;
  }
  void render(const render::irenderable::RInfo&) override {}
};

struct Frame {
  std::shared_ptr<Child> child = std::make_shared<Child>();
  std::shared_ptr<scene::MultiClipRenderer> renderer;
  render::PrepareInfo info;

  explicit Frame(int count) {
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    child->bounds = Box(kX, kY, 0, kX + 2 * side, kY + 2 * side, 1);
    renderer = std::make_shared<scene::MultiClipRenderer>(child);
    for (int k = 0; k < count; ++k) {
      const double x = kX + 2 * (k % side);
      const double y = kY + 2 * (k / side);
      renderer->setClipRegion(themath::regionOfBox(Box(x, y, 0, x + 1.5, y + 1.5, 1)),
                              themath::identity4x4<double>());
    }
    auto cam = std::make_shared<camera::PerspectiveCamera>();
    cam->setViewport({0, 0, 640, 480});
    cam->setEye({kX - 10, kY - 20, 30});
    cam->setCenter({kX + side, kY + side, 0});
    cam->setUp({0, 0, 1});
    info.camera = cam;
    info.viewRegion = std::make_shared<themath::ConvexHull3<double>>(themath::regionOfBox(
        Box(kX - 100, kY - 100, -100, kX + 2 * side + 100, kY + 2 * side + 100, 100)));
  }
};

void firstFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Frame frame(count);
    state.ResumeTiming();
    benchmark::DoNotOptimize(frame.renderer->prepare(frame.info));
    if (frame.child->regions != static_cast<std::size_t>(count)) state.SkipWithError("copies");
  }
}

void laterFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Frame frame(count);
  frame.renderer->prepare(frame.info);
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame.renderer->prepare(frame.info));
  }
  if (frame.child->regions != static_cast<std::size_t>(count)) state.SkipWithError("copies");
}

BENCHMARK(firstFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(laterFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
