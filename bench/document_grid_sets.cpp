// What the edits of a document's grid keep: the resident growth per call
// ("bytes_per_call") over 10^5 calls on a TOUGH document's grid whose cells
// have the sets (and material layers) the document made for them.
//   BM_SplitAndMerge: a gridline inserted and deleted again in a grid of
//     2 x 2 x 1 cells (two cells split, their two copies merged away).
//   BM_SetAttributes: each call gives the next cell of a grid of 10^5 cells
//     a new set (as Cell.setAttributes does: the cell owns it, and the set it
//     owned before goes), so every document set is replaced once.
// Each cell owns its set and each set its material layer, so what an edit
// drops goes at once and the growth stays near 0 however many calls run.
// Run alone on a quiet core:
//   taskset -c 0 build/bench/bench/bench_document_grid_sets

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "ResidentGrowth.h"
#include "grid/grid_Grid.h"
#include "jni/StartupRegistrations.h"
#include "objdb/AttributeSet.h"
#include "resmodel/ResModel.h"
#include "tough/ToughDoc.h"

namespace {

constexpr int kCalls = 100000;

// A document that takes a grid as a read or a create does, gives its cells
// their sets, and frees its model as the application does.
class BenchDoc : public ToughDoc {
 public:
  ~BenchDoc() override {
    removeLegacyCxxData();
    delete model();
  }
  void giveGrid(grid_GridRect* grid) {
    replaceGrid(grid);
    afterGridCreated();
  }
};

std::unique_ptr<BenchDoc> makeDocument(int nx, int ny, int nz) {
  auto doc = std::make_unique<BenchDoc>();
  doc->init();
  doc->model()->setAttributes(new AttributeSet());
  const std::vector<double> dx(static_cast<size_t>(nx), 1.0);
  const std::vector<double> dy(static_cast<size_t>(ny), 1.0);
  const std::vector<double> dz(static_cast<size_t>(nz), 1.0);
  doc->giveGrid(new grid_GridXYZ(0, 0, 0, dx.data(), nx, dy.data(), ny, dz.data(), nz));
  return doc;
}

// Runs call kCalls times per iteration and reports the resident growth per call.
template <class Call>
void measure(benchmark::State& state, Call&& call) {
  measureResidentGrowth(state, kCalls, std::forward<Call>(call));
}

void BM_SplitAndMerge(benchmark::State& state) {
  std::unique_ptr<BenchDoc> doc = makeDocument(2, 2, 1);
  measure(state, [&](int) {
    grid_GridRect* grid = doc->grid();
    if (grid->insertGridline(0, 0, 0.5) != 0 || grid->deleteGridline(0, 1) != 0)
      state.SkipWithError("the edit was refused");
  });
  benchmark::DoNotOptimize(doc->grid()->getNumCells());
}
BENCHMARK(BM_SplitAndMerge)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SetAttributes(benchmark::State& state) {
  // 10^5 cells, and the 1,000 cells of the first round: every call replaces
  // a set the document made.
  std::unique_ptr<BenchDoc> doc = makeDocument(101, 100, 10);
  grid_GridRect* grid = doc->grid();
  measure(state, [&](int i) {
    static int next = 0;
    grid_Cell* cell = grid->getCellById(next % grid->getNumCells() + 1);
    ++next;
    auto* set = new AttributeSet(cell->getAttributes()->getParent());
    set->addDouble("TOUGH_POR", 1e-6 * i);
    delete cell->adoptAttributes(set);
  });
}
BENCHMARK(BM_SetAttributes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  registerPersistentClasses();
  return runBenchmarks(argc, argv);
}
