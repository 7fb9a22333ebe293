// Saving and loading a reservoir document with a grid of side^3 cells (each
// cell with its own attribute set: a porosity of its own and its material as
// parent) and a model of 1,002 faces (167 boxes, each region with its
// material), in the text and the binary object file, through the document's
// own stream path. Counters: the file's size (MB), MB/s (bytes_per_second),
// and for loads the resident memory the load added at its peak (peak_MB:
// the high-water mark less the resident size before), that peak against the
// file's size (peak_per_file) and what stays resident with the loaded
// document (kept_MB). Compare 10^5 and 10^6 cells for the growth of time and
// memory.
//
// The newest record (what saveToPath writes) holds no grid; the records up
// to version 1006 hold it, and those are what a document with a grid is
// loaded from. The saves here write that record, with the grid.
//
// Importing a triangulated surface as a face (ResModel::addTriangulatedFace,
// through the face-adding task and the merge): a wavy terrain of 10^4 to
// 10^5 triangles over [-0.5, 1.5]^2 around z = 0.5, into an empty model
// and into the model of the unit box, which the terrain cuts through its four
// sides. Counters: triangles, and the faces the model holds afterwards.
//
// Peak memory is measured by loading the file once more in a new process of
// this program (the kB of /proc/self/status); the counters are left out
// where that fails. Run alone on a quiet core:
//   taskset -c 0 build/bench/bench/bench_documents

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "QuietStdout.h"
#include "ResidentMemory.h"
#include "doc/DocTestSupport.h"
#include "doc/VandrileDoc.h"
#include "grid/grid_Grid.h"
#include "jni/StartupRegistrations.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/TopCursors.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "resmodel/ResModel.h"

namespace {

constexpr int kBoxes = 167;
constexpr int kMaterials = 8;

// The tests' document (it makes materials and frees its model as the
// application does) that also holds a grid given to it and writes the record
// with the grid.
class BenchDoc : public doctest::TestDoc {
 public:
  void giveGrid(grid_GridRect* grid) { replaceGrid(grid); }

  // The record of version 1006: as the newest, with the grid.
  void writeWithGrid(db_ObjectStream& stream) const {
    stream.writeInt(1006);
    stream.writeInt(0);
    stream.writeInt(static_cast<int32_t>(materials().count()));
    for (uint64_t i = 0; i < materials().count(); ++i) stream.writeRef(materials().at(i));
    stream.writeRef(model());
    stream.writeRef(grid());
    stream.writeInt(materialCounter());
    stream.close();
  }
};

// The document: boxes along x, each 1 wide with a gap of 0.5, the grid over
// their extent.
std::unique_ptr<BenchDoc> makeDocument(int side) {
  auto doc = std::make_unique<BenchDoc>();
  doc->init();
  for (int m = 0; m < kMaterials; ++m) doc->createMaterial()->addDouble("TOUGH_POR", 0.05 * m);
  ResModel& model = *doc->model();
  model.setAttributes(new AttributeSet());
  model.getAttributes()->addDouble("TOUGH_P0", 1e5);
  nmt::TopModel& top = *model.topModel();
  for (int b = 0; b < kBoxes; ++b) {
    const double x = 1.5 * b;
    const querytest::BuiltPolyhedron built =
        querytest::buildPolyhedron(top, top.outerRegion, querytest::box({x, 0, 0}, {x + 1, 1, 1}));
    built.closed.front()->parameters =
        new AttributeSet(doc->materials().at(uint64_t(b % kMaterials)));
  }
  model.rebuildIndexes();

  const double length = 1.5 * kBoxes - 0.5;
  std::vector<double> dx(size_t(side), length / side);
  std::vector<double> dyz(size_t(side), 1.0 / side);
  auto* grid = new grid_GridRect(0, 0, 0, dx.data(), side, dyz.data(), side, dyz.data(), side);
  for (int id = 1; id <= grid->getNumCells(); ++id) {
    auto* set = new AttributeSet(doc->materials().at(uint64_t(id % kMaterials)));
    set->addDouble("TOUGH_POR", 1e-6 * id);
    grid->getCellById(id)->adoptAttributes(set);
  }
  doc->giveGrid(grid);
  return doc;
}

std::string folder() {
  const auto path = std::filesystem::temp_directory_path() / "vandrile-bench-documents";
  std::filesystem::create_directories(path);
  return path.string();
}

std::string pathOf(bool text, int side) {
  return folder() + "/doc-" + std::to_string(side) + (text ? ".txt" : ".bin");
}

std::unique_ptr<db_ObjectStream> open(bool text, const std::string& path, int mode) {
  if (text) return std::make_unique<db_TextStream>(path.c_str(), mode);
  return std::make_unique<db_BinaryStream>(path.c_str(), mode);
}

// One document per grid size, made when a case first needs it; its files
// are written then as well.
BenchDoc& documentOf(int side) {
  static std::unique_ptr<BenchDoc> docs[2];
  static int sides[2] = {0, 0};
  const int slot = side > 50 ? 1 : 0;
  if (sides[slot] != side) {
    docs[slot] = makeDocument(side);
    sides[slot] = side;
    for (bool text : {false, true})
      docs[slot]->writeWithGrid(*open(text, pathOf(text, side), db_ObjectStream::Write));
  }
  return *docs[slot];
}

// The flag under which the program loads one document in a process of its
// own and prints the resident kB before, at the peak and after the load:
// in the benchmark's process, memory freed by earlier cases would hide the
// load's own peak.
constexpr char kPeakFlag[] = "--peak-of-load";

int measureLoad(const char* path, bool text) {
  registerPersistentClasses();
  const int64_t before = residentKb("VmRSS:");
  BenchDoc doc;
  int result = 1;
  {
    QuietStdout quiet;
    result = doc.loadFromStream(*open(text, path, db_ObjectStream::Read));
  }
  std::printf("%lld %lld %lld\n", static_cast<long long>(before),
              static_cast<long long>(residentKb("VmHWM:")),
              static_cast<long long>(residentKb("VmRSS:")));
  return result;
}

// Runs measureLoad in a new process of this program; false when it failed.
bool peakOfLoad(const std::string& path, bool text, double& peakMb, double& keptMb) {
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe " + kPeakFlag + " " +
                              path + " " + (text ? "1" : "0");
  std::FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return false;
  long long before = 0, peak = 0, kept = 0;
  const int read = std::fscanf(child, "%lld %lld %lld", &before, &peak, &kept);
  if (pclose(child) != 0 || read != 3) return false;
  peakMb = double(peak - before) / 1024.0;
  keptMb = double(kept - before) / 1024.0;
  return true;
}

void BM_SaveDocument(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  const int side = int(state.range(1));
  BenchDoc& doc = documentOf(side);
  const std::string path = folder() + "/saved" + (text ? ".txt" : ".bin");
  for (auto _ : state) doc.writeWithGrid(*open(text, path, db_ObjectStream::Write));
  const auto bytes = int64_t(std::filesystem::file_size(path));
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["cells"] = double(doc.grid()->getNumCells());
}

void BM_LoadDocument(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  const int side = int(state.range(1));
  documentOf(side);
  const std::string path = pathOf(text, side);
  const auto bytes = int64_t(std::filesystem::file_size(path));
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<BenchDoc>();
    int result = 1;
    {
      QuietStdout quiet;
      state.ResumeTiming();
      result = doc->loadFromStream(*open(text, path, db_ObjectStream::Read));
      state.PauseTiming();
    }
    if (result != 0 || doc->grid() == nullptr) state.SkipWithError("the document did not load");
    doc.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["MB"] = double(bytes) / 1e6;
  double peakMb = 0;
  double keptMb = 0;
  if (peakOfLoad(path, text, peakMb, keptMb)) {
    state.counters["peak_MB"] = peakMb;
    state.counters["kept_MB"] = keptMb;
    state.counters["peak_per_file"] = peakMb * 1024.0 * 1024.0 / double(bytes);
  }
}

// A terrain of side x side squares, two triangles each: a gentle wave of
// 0.05 over [-0.5, 1.5]^2 around z = 0.5, one patch as the import splits it.
struct Terrain {
  std::vector<Point3d> points;
  std::vector<std::int32_t> indices;
};

Terrain makeTerrain(int side) {
  Terrain t;
  const double step = 2.0 / side;
  for (int j = 0; j <= side; ++j) {
    for (int i = 0; i <= side; ++i) {
      const double x = -0.5 + step * i;
      const double y = -0.5 + step * j;
      t.points.emplace_back(x, y, 0.5 + 0.05 * std::sin(3.0 * x + 0.3) * std::cos(2.0 * y + 0.1));
    }
  }
  auto at = [side](int i, int j) { return static_cast<std::int32_t>(j * (side + 1) + i); };
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      t.indices.insert(t.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      t.indices.insert(t.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return t;
}

void BM_ImportSurface(benchmark::State& state) {
  const int side = int(state.range(0));
  const bool withBox = state.range(1) != 0;
  const Terrain terrain = makeTerrain(side);
  int faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    doctest::ModelPtr model(new ResModel());
    model->init();
    if (withBox) doctest::addBox(*model, {0, 0, 0}, {1, 1, 1});
    int result = 1;
    {
      QuietStdout quiet;
      state.ResumeTiming();
      result = model->addTriangulatedFace(1, terrain.points.data(), terrain.points.size(),
                                          terrain.indices.data(), terrain.indices.size(), true);
      state.PauseTiming();
    }
    if (result != 0) state.SkipWithError("the surface was not added");
    faces = 0;
    for (auto c = nmt::overFaces(*model->topModel()); c.more(); c.next()) ++faces;
    model.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = double(terrain.indices.size() / 3);
  state.counters["faces"] = faces;
}

BENCHMARK(BM_ImportSurface)
    ->ArgsProduct({{71, 100, 158, 224}, {0, 1}})
    ->ArgNames({"side", "box"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

void sizes(benchmark::internal::Benchmark* b) {
  for (int text : {0, 1})
    for (int side : {46, 100}) b->Args({text, side});
  b->ArgNames({"text", "side"})->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
}

BENCHMARK(BM_SaveDocument)->Apply(sizes);
BENCHMARK(BM_LoadDocument)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kPeakFlag)
    return measureLoad(argv[2], std::string(argv[3]) == "1");
  registerPersistentClasses();
  const int result = runBenchmarks(argc, argv);
  std::filesystem::remove_all(folder());
  return result;
}
