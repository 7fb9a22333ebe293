// Writing the reactive-transport simulator's solute file of a TOUGH document
// whose n cells are all active, each with its own parameter set naming its
// initial water and mineral zones (two of each in the model), every tenth
// cell printed. The file is written through the product's path (a temporary
// file beside the target, renamed when complete) into the temporary folder.
// Counters: cells, the file's size (MB) and MB/s (bytes_per_second). The time
// per cell should stay flat from 10^3 to 10^5 cells.
//
// The simulator names a cell in five columns, so a document of more than
// 99,999 cells cannot be written (the writer refuses it): 99,000 cells is the
// largest size here.
//
//   taskset -c 0 build/bench/bench/bench_react_files

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "QuietStdout.h"
#include "grid/grid_Cell.h"
#include "grid/grid_GridShiftZ.h"
#include "jni/StartupRegistrations.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"
#include "react/T2React.h"
#include "resmodel/ResModel.h"
#include "tough/ReactInputFiles.h"
#include "tough/ToughDoc.h"

namespace {

using paramstore::Kind;

// A document that takes a grid and frees its model, global set and module.
class BenchDoc final : public ToughDoc {
 public:
  void giveGrid(grid_GridRect* grid) { replaceGrid(grid); }
  ~BenchDoc() override {
    IEOS* held = module();
    removeLegacyCxxData();
    delete model();
    delete held;
  }
};

struct Fixture {
  BenchDoc doc;
  T2React react;
  std::vector<std::unique_ptr<AttributeSet>> zones;
};

std::unique_ptr<Fixture> makeFixture(int nx, int ny, int nz) {
  auto f = std::make_unique<Fixture>();
  {
    QuietStdout quiet;
    f->doc.setModule(new EOS1());
    f->doc.init();
  }
  f->doc.model()->setAttributes(new AttributeSet());
  f->doc.initDefaults();
  const std::vector<double> dx(static_cast<size_t>(nx), 1.0), dy(static_cast<size_t>(ny), 1.0);
  const std::vector<double> dz(static_cast<size_t>(nx) * ny * nz, 1.0);
  const std::vector<double> base(static_cast<size_t>(nx) * ny, 0.0);
  f->doc.giveGrid(
      new grid_GridShiftZ(nx, ny, nz, 0.0, 0.0, base.data(), dx.data(), dy.data(), dz.data(), 0));
  for (int kind : {T2React::ZONE_INIT_WATER, T2React::ZONE_MINERAL}) {
    for (int i = 0; i < 2; ++i) {
      f->zones.push_back(std::make_unique<AttributeSet>());
      f->react.getZones(kind).push_back(f->zones.back().get());
    }
  }
  grid_GridRect* grid = f->doc.grid();
  AttributeSet* globals = f->doc.getModelAttributes();
  for (int id = 1; id <= grid->getNumCells(); ++id) {
    // Each cell owns its set, which goes with the grid.
    auto* set = new AttributeSet(globals);
    grid->getCellById(id)->adoptAttributes(set);
    paramstore::set<Kind::Set>(set, "T2REACT_ReactConstants_ZONE_INIT_WATER",
                               f->react.getZones(T2React::ZONE_INIT_WATER)[id % 2]);
    paramstore::set<Kind::Set>(set, "T2REACT_ReactConstants_ZONE_MINERAL",
                               f->react.getZones(T2React::ZONE_MINERAL)[(id / 2) % 2]);
    paramstore::set<Kind::Int>(set, "T2REACT_ReactConstants_IWCOM", id % 10 == 0 ? 1 : 0);
  }
  return f;
}

void BM_SoluteFile(benchmark::State& state) {
  const int nz = static_cast<int>(state.range(0));
  auto f = makeFixture(30, 33, nz);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-solute-" + std::to_string(nz) + ".inp"))
          .string();
  for (auto _ : state) react::writeSoluteFile(path, f->react, f->doc);
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["cells"] = f->doc.grid()->getNumCells();
  state.counters["MB"] = bytes / 1e6;
}
// 990, 9,900 and 99,000 cells.
BENCHMARK(BM_SoluteFile)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  registerPersistentClasses();
  return runBenchmarks(argc, argv);
}
