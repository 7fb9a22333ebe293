// The TOUGH document: counting the component sources of every grid cell
// (canAddComponentBC, walked on each new source) over grids of side^3 cells,
// and loading a document of record version 1002, which takes the whole
// upgrade path (the rectilinear grid becomes a shifted-Z grid, every cell's
// set moves to the module's keys, the defaults), from the text and the binary
// object file. Compare 10^5 and 10^6 cells for the growth of time;
// peak_per_file is the growth of the peak resident size (VmHWM, set back to
// the present size before each load) against the file's size: only a
// process's first load of a size is fair, later ones reuse heap memory the
// earlier ones freed (run one case alone with --benchmark_filter). Run alone
// on a quiet core:
//   taskset -c 0 build/bench/bench/bench_tough_documents

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "QuietStdout.h"
#include "ResidentMemory.h"
#include "grid/grid_Grid.h"
#include "jni/StartupRegistrations.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "params/ParamStore.h"
#include "resmodel/ResModel.h"
#include "tough/ToughDoc.h"

namespace {

constexpr int kMaterials = 8;

// A document that frees its model, module and cell sets as the application
// does, and writes the record of version 1002 (with the grid and module).
class BenchDoc : public ToughDoc {
 public:
  ~BenchDoc() override {
    IEOS* held = module();
    removeLegacyCxxData();
    delete model();
    delete held;
  }
  void giveGrid(grid_GridRect* grid) { replaceGrid(grid); }

  void write1002(db_ObjectStream& stream) const {
    stream.writeInt(1002);
    stream.writeInt(static_cast<int32_t>(materials().count()));
    for (uint64_t i = 0; i < materials().count(); ++i) stream.writeRef(materials().at(i));
    stream.writeRef(model());
    stream.writeRef(grid());
    stream.writeInt(materialCounter());
    stream.writeRef(module());
    stream.close();
  }
};

// side^3 cells of unit size, each with its own set over a material holding
// an old-key format, and an EOS3 module.
std::unique_ptr<BenchDoc> makeDocument(int side) {
  auto doc = std::make_unique<BenchDoc>();
  doc->setModule(new EOS3());
  doc->init();
  for (int m = 1; m < kMaterials; ++m) doc->createMaterial();
  doc->model()->setAttributes(new AttributeSet());
  for (uint64_t m = 0; m < doc->materials().count(); ++m)
    paramstore::set<paramstore::Kind::Int>(doc->materials().at(m), "TOUGH_EOS3_VarFormat", 1);
  std::vector<double> widths(static_cast<size_t>(side), 1.0);
  auto* grid =
      new grid_GridRect(0, 0, 0, widths.data(), side, widths.data(), side, widths.data(), side);
  for (int id = 1; id <= grid->getNumCells(); ++id) {
    auto* set = new AttributeSet(doc->materials().at(uint64_t(id % kMaterials)));
    set->addDouble("TOUGH_POR", 1e-6 * id);
    grid->getCellById(id)->adoptAttributes(set);
  }
  doc->giveGrid(grid);
  return doc;
}

std::string folder() {
  const auto path = std::filesystem::temp_directory_path() / "vandrile-bench-tough";
  std::filesystem::create_directories(path);
  return path.string();
}

std::string pathOf(bool text, int side) {
  return folder() + "/tough-" + std::to_string(side) + (text ? ".txt" : ".bin");
}

std::unique_ptr<db_ObjectStream> open(bool text, const std::string& path, int mode) {
  if (text) return std::make_unique<db_TextStream>(path.c_str(), mode);
  return std::make_unique<db_BinaryStream>(path.c_str(), mode);
}

BenchDoc& documentOf(int side) {
  static std::unique_ptr<BenchDoc> doc;
  static int made = 0;
  if (made != side) {
    doc.reset();
    doc = makeDocument(side);
    made = side;
    for (bool text : {false, true})
      doc->write1002(*open(text, pathOf(text, side), db_ObjectStream::Write));
  }
  return *doc;
}

void BM_CanAddComponentBC(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  BenchDoc& doc = documentOf(side);
  for (auto _ : state) benchmark::DoNotOptimize(doc.canAddComponentBC(1));
  state.counters["cells"] = doc.grid()->getNumCells();
  state.SetItemsProcessed(state.iterations() * doc.grid()->getNumCells());
}

void BM_LoadVersion1002(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  const int side = static_cast<int>(state.range(1));
  documentOf(side);
  const std::string path = pathOf(text, side);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  double peakKb = 0;
  for (auto _ : state) {
    resetPeakResident();
    const int64_t before = residentKb("VmHWM:");
    auto doc = std::make_unique<BenchDoc>();
    {
      QuietStdout quiet;
      auto stream = open(text, path, db_ObjectStream::Read);
      if (doc->loadFromStream(*stream) != 0) state.SkipWithError("the document did not load");
    }
    // The document goes untimed.
    state.PauseTiming();
    peakKb = std::max(peakKb, double(residentKb("VmHWM:") - before));
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["cells"] = static_cast<double>(side) * side * side;
  // The resident memory the load added at its peak against the file's size.
  state.counters["peak_per_file"] = peakKb * 1024.0 / static_cast<double>(bytes);
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_CanAddComponentBC)
    ->Arg(46)
    ->Arg(100)
    ->ArgNames({"side"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

void sizes(benchmark::internal::Benchmark* b) {
  for (int text : {0, 1})
    for (int side : {46, 100}) b->Args({text, side});
  b->ArgNames({"text", "side"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3);
}
BENCHMARK(BM_LoadVersion1002)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  registerPersistentClasses();
  const int result = runBenchmarks(argc, argv);
  std::filesystem::remove_all(folder());
  return result;
}
