// The checks of links between scene objects (rings and the depth limit, core/notify/
// HearsChanges.h) on long chains grown as they cost the checks before the limit most, through the
// library's own calls: model scenes (1,000 to 4,000) and labels (1,000 to 4·10^4) each linked to
// a new one at the bottom of the chain, below everything made so far, so that what hears the new
// link is the whole chain; cameras (1,000 to 4·10^4) each new one following the last, so that its
// leaders are the whole chain. Links past the depth limit are refused (the counter `taken` gives
// the links made). The `Within` cases grow chains only as deep as the limit allows, 10^3 times
// over, for the cost of links that are made. `AnchoredDeleted` deletes labels that hear one
// label, for the cost of taking a listener out of a long list.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchMain.h"
#include "camera/OrthoCamera.h"
#include "primitives/StringRenderer.h"
#include "scenebind/ModelSceneClasses.h"

namespace {

using scenebind::CompoundModelScene;

// Grows a chain of `count` objects made by `make`, linking each new one to the last one linked by
// `link(last, next)`; answers the links taken.
template <class Make, class Link>
long grow(long count, Make make, Link link) {
  auto last = make();
  const auto first = last;
  long taken = 0;
  for (long i = 1; i < count; ++i) {
    auto next = make();
    if (link(last, next)) {
      ++taken;
      last = next;
    }
  }
  benchmark::DoNotOptimize(first.get());
  return taken;
}

long scenes(long count) {
  return grow(
      count, [] { return std::make_shared<CompoundModelScene>(); },
      [](const std::shared_ptr<CompoundModelScene>& bottom,
         const std::shared_ptr<CompoundModelScene>& next) {
        return static_cast<bool>(bottom->model().addRenderables({next}));
      });
}

long labels(long count) {
  return grow(
      count, [] { return std::make_shared<primitives::StringRenderer>(); },
      [](const std::shared_ptr<primitives::StringRenderer>& bottom,
         const std::shared_ptr<primitives::StringRenderer>& next) {
        return static_cast<bool>(bottom->setAnchorObject(next));
      });
}

long cameras(long count) {
  return grow(
      count, [] { return std::make_shared<camera::OrthoCamera>(); },
      [](const std::shared_ptr<camera::OrthoCamera>& top,
         const std::shared_ptr<camera::OrthoCamera>& next) {
        return static_cast<bool>(next->setLinkedCamera(top));
      });
}

// Labels (10^4 to 4·10^4) anchored to one label, then deleted in the order they were made: each
// delete takes its label out of the anchor's listeners. Only the deletes are timed.
void AnchoredDeleted(benchmark::State& state) {
  const auto anchor = std::make_shared<primitives::StringRenderer>();
  std::vector<std::shared_ptr<primitives::StringRenderer>> labels;
  for (auto _ : state) {
    state.PauseTiming();
    for (long i = 0; i < state.range(0); ++i) {
      labels.push_back(std::make_shared<primitives::StringRenderer>());
      if (!labels.back()->setAnchorObject(anchor)) state.SkipWithError("an anchor was refused");
    }
    state.ResumeTiming();
    for (auto& label : labels) label.reset();
    state.PauseTiming();
    labels.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <long (*Chain)(long)>
void Grown(benchmark::State& state) {
  long taken = 0;
  for (auto _ : state) taken = Chain(state.range(0));
  state.counters["taken"] = double(taken);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 10^3 chains, each as deep as the limit allows (`count` objects).
template <long (*Chain)(long)>
void Within(benchmark::State& state) {
  long taken = 0;
  for (auto _ : state) {
    taken = 0;
    for (int i = 0; i < 1000; ++i) taken += Chain(state.range(0));
  }
  state.counters["taken"] = double(taken);
  state.SetItemsProcessed(state.iterations() * taken);
}

BENCHMARK(Grown<scenes>)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(Grown<labels>)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Grown<cameras>)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AnchoredDeleted)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(Within<scenes>)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(Within<labels>)->Arg(257)->Unit(benchmark::kMillisecond);
BENCHMARK(Within<cameras>)->Arg(257)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
