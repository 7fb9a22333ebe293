// What a notice costs: a change told through a chain of plain Modifiables, each hearing the one
// before, to a listener at its end (1, 16 and 256 links: the depth limit), and a change told to
// a Modifiable's own listeners (1, 2 and 8 of them: a lone listener, a block of two, a list).
// Each call a notice makes marks its listener for the removals of other threads. `AddRemove`
// adds a listener to a Modifiable and takes it out again, for the cost of a removal, which looks
// at those marks once it has let the lock of links go. Items are the calls made.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "core/notify/Modifiable.h"

namespace {

struct Counted : IModifiedListener {
  std::uint64_t calls = 0;
  void modified(Modifiable* /*source*/, uint32_t /*flags*/) override { ++calls; }
};

void Chain(benchmark::State& state) {
  const auto links = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<Modifiable>> chain;
  for (std::size_t i = 0; i < links; ++i) {
    chain.push_back(std::make_unique<Modifiable>());
    if (i > 0) chain[i - 1]->addListener(chain[i].get());
  }
  Counted end;
  chain.back()->addListener(&end);
  for (auto _ : state) chain.front()->modified(1u);
  benchmark::DoNotOptimize(end.calls);
  chain.back()->removeListener(&end);
  for (std::size_t i = links; i > 1; --i) chain[i - 2]->removeListener(chain[i - 1].get());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Listeners(benchmark::State& state) {
  std::vector<Counted> listeners(static_cast<std::size_t>(state.range(0)));
  Modifiable source;
  for (Counted& l : listeners) source.addListener(&l);
  for (auto _ : state) source.modified(1u);
  for (Counted& l : listeners) {
    benchmark::DoNotOptimize(l.calls);
    source.removeListener(&l);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void AddRemove(benchmark::State& state) {
  Modifiable source;
  Counted kept, churned;
  source.addListener(&kept);
  for (auto _ : state) {
    source.addListener(&churned);
    source.removeListener(&churned);
  }
  source.removeListener(&kept);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Chain)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(Listeners)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(AddRemove);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
