// View changes of a camera that another camera follows (a linked camera)
// and that an axes camera turns with: pan, zoom about a point and fit in
// turn, 10^3 to 10^5 changes per run. The counters give the notices each
// camera sent per change: they must stay the same whatever the number of
// changes (each change reaches every follower once, with no growth from
// listeners piling up). Alone is the same work on a camera nobody follows,
// for the cost of following.

#include "camera/AxesCamera.h"
#include "camera/OrthoCamera.h"
#include "camera/PerspectiveCamera.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchMain.h"

namespace {

struct Count : IModifiedListener {
  long notices = 0;
  void modified(Modifiable*, uint32_t) override { ++notices; }
};

template <class Kind>
std::shared_ptr<Kind> mainCamera() {
  auto c = std::make_shared<Kind>();
  c->setViewport({0, 0, 1280, 800});
  c->setEye({512000, 6121000, 5000});
  c->setCenter({512000, 6121000, 0});
  c->setUp({0, 1, 0});
  c->setClipPlanes(1, 10000);
  return c;
}

// Change i of a run: a pan, a zoom about a point, a fit from a direction
// that turns a little each time (so the axes camera turns too), over and
// over.
void change(camera::Camera& c, long i) {
  const camera::Camera::Box model(511000, 6120000, -3000, 513000, 6122500, -1000);
  switch (i % 3) {
    case 0:
      c.setZoomPan(c.zoom(), {0.001 * double(i % 100), -0.002 * double(i % 50)});
      break;
    case 1:
      c.zoomAbout(i % 2 == 0 ? 1.25 : 0.8, {0.1, -0.05});
      break;
    default: {
      const double a = 0.001 * double(i % 1000);
      c.fitToBox({std::sin(a), 0, -std::cos(a)}, {0, 1, 0}, model, {0, 0}, false);
      break;
    }
  }
}

template <class Kind>
void Linked(benchmark::State& state) {
  const long changes = state.range(0);
  double leaderPerChange = 0, followerPerChange = 0, axesPerChange = 0;
  for (auto _ : state) {
    auto leader = mainCamera<Kind>();
    auto follower = std::make_shared<Kind>();
    follower->setLinkedCamera(leader);
    auto axes = std::make_shared<camera::AxesCamera>(leader);
    Count leaderHeard, followerHeard, axesHeard;
    leader->addListener(&leaderHeard);
    follower->addListener(&followerHeard);
    axes->addListener(&axesHeard);
    for (long i = 0; i < changes; ++i) change(*leader, i);
    benchmark::DoNotOptimize(follower->zoom());
    leaderPerChange = double(leaderHeard.notices) / double(changes);
    followerPerChange = double(followerHeard.notices) / double(changes);
    axesPerChange = double(axesHeard.notices) / double(changes);
    leader->removeListener(&leaderHeard);
    follower->removeListener(&followerHeard);
    axes->removeListener(&axesHeard);
  }
  state.counters["leader_notices_per_change"] = leaderPerChange;
  state.counters["follower_notices_per_change"] = followerPerChange;
  state.counters["axes_notices_per_change"] = axesPerChange;
  state.SetItemsProcessed(state.iterations() * changes);
}

template <class Kind>
void Alone(benchmark::State& state) {
  const long changes = state.range(0);
  for (auto _ : state) {
    auto leader = mainCamera<Kind>();
    for (long i = 0; i < changes; ++i) change(*leader, i);
    benchmark::DoNotOptimize(leader->zoom());
  }
  state.SetItemsProcessed(state.iterations() * changes);
}

BENCHMARK(Linked<camera::OrthoCamera>)->RangeMultiplier(10)->Range(1000, 100000)->Repetitions(3);
BENCHMARK(Alone<camera::OrthoCamera>)->RangeMultiplier(10)->Range(1000, 100000)->Repetitions(3);
BENCHMARK(Linked<camera::PerspectiveCamera>)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Repetitions(3);
BENCHMARK(Alone<camera::PerspectiveCamera>)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
