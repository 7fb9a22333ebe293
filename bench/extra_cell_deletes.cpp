// Deleting an extra cell that n connections tie to the cells of a grid, as a
// document's close or an extra cell's delete does: the extra cell owns the
// connections and frees them, and each end leaves its cell's list of ends.
// Two orders, as a document goes: the extra cell first (the grid cells still
// hold the other ends), or the grid's cells first (a document's clear), then
// the extra cell. The time per connection should stay flat from 10^5 to
// 4*10^5 connections. The set-up (the cells and the connections) is not
// timed; 1,000 grid cells take the other ends in turn.
//
//   taskset -c 0 build/bench/bench/bench_extra_cell_deletes

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchMain.h"
#include "grid/grid_Cell.h"
#include "grid/grid_ExtraCell.h"

namespace {

constexpr int kGridCells = 1000;

struct Tied {
  std::vector<std::unique_ptr<grid_CellXYZ>> cells;
  std::unique_ptr<grid_ExtraCell> extra;
};

Tied tie(int connections) {
  Tied t;
  for (int k = 0; k < kGridCells; ++k)
    t.cells.push_back(std::make_unique<grid_CellXYZ>(k + 1, 0, 0, 0, 1, 1, 1));
  t.extra = std::make_unique<grid_ExtraCell>();
  t.extra->setId(kGridCells + 1);
  for (int i = 0; i < connections; ++i) {
    auto* connection = new grid_ConnectionEx();
    connection->init(i, t.extra.get(), t.cells[static_cast<size_t>(i % kGridCells)].get(), 1, 1.0,
                     0.5, 0.5, 0.0, 0.0);
    t.extra->addConnection(connection);
  }
  return t;
}

void BM_DeleteExtraCellFirst(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Tied t = tie(n);
    state.ResumeTiming();
    t.extra.reset();
    state.PauseTiming();
    t.cells.clear();
    state.ResumeTiming();
  }
  state.counters["connections"] = n;
  state.counters["ns_per_connection"] = benchmark::Counter(
      static_cast<double>(n) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeleteExtraCellFirst)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DeleteGridCellsThenExtraCell(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Tied t = tie(n);
    state.ResumeTiming();
    t.cells.clear();
    t.extra.reset();
  }
  state.counters["connections"] = n;
  state.counters["ns_per_connection"] = benchmark::Counter(
      static_cast<double>(n) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeleteGridCellsThenExtraCell)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
