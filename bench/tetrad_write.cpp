// Writing the TETRAD input files for grids of 10^4 to 10^6 cells: the main
// input file and its INTERSIM grid-array file through the writers' own path
// (temporary file, rename), as MB/s of output. Beside each size, the floor of
// the same output: the same count of numbers formatted into the same field
// widths and written to a file, without the lookups of the cells' parameters.
// Compare the ratio; the machine is shared.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "grid/grid_Grid.h"
#include "objdb/AttributeSet.h"
#include "params/TetradConstants.h"
#include "tetrad/TetradDefaults.h"
#include "tetrad/TetradFiles.h"
#include "values/ValueKinds.h"

namespace {

namespace C = TetradConstants;

// A side x side x side grid whose cells fall back on the global set; each
// layer has its material, and every tenth cell its own pressure.
struct Model {
  AttributeSet globals;
  std::vector<std::unique_ptr<AttributeSet>> materials;
  tetrad::MadeValues made;
  std::unique_ptr<grid_GridRect> grid;

  explicit Model(int side) {
    tetrad::initGlobalDefaults(&globals, made);
    std::vector<double> w(static_cast<size_t>(side));
    for (int i = 0; i < side; ++i) w[size_t(i)] = 10.0 + 0.37 * i;
    grid = std::make_unique<grid_GridRect>(0.0, 0.0, -1000.0, w.data(), side, w.data(), side,
                                           w.data(), side);
    grid->createCellAttributes();
    for (int k = 0; k < side; ++k) {
      materials.push_back(std::make_unique<AttributeSet>());
      tetrad::initMaterialDefaults(materials.back().get(), k + 1, made);
      made.push_back(std::make_unique<ValueConst>(0.05 + 0.001 * k));
      C::setPOR(materials.back().get(), made.back().get());
    }
    for (int k = 0; k < side; ++k) {
      for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
          AttributeSet* set = grid->getCellByIndex(i, j, k)->getAttributes();
          set->setParent(&globals);
          C::setMaterial(set, materials[size_t(k)].get());
          if ((i + j + k) % 10 == 0) {
            made.push_back(std::make_unique<ValueConst>(1000.0 + 0.5 * k));
            C::setP(set, made.back().get());
          }
        }
      }
    }
  }
  ~Model() { grid.reset(); }
};

std::string folder() {
  const auto path = std::filesystem::temp_directory_path() / "vandrile-bench-tetrad";
  std::filesystem::create_directories(path);
  return path.string();
}

int sideOf(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

void BM_WriteTetradFiles(benchmark::State& state) {
  Model model(sideOf(state));
  const std::string main = folder() + "/model.dat";
  const tetrad::TetradModel view{model.grid.get(), &model.globals};
  uintmax_t bytes = 0;
  for (auto _ : state) {
    tetrad::writeTetradFile(view, main);
    state.PauseTiming();
    bytes = std::filesystem::file_size(main) + std::filesystem::file_size(folder() + "/model.is");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["cells"] = double(model.grid->getNumCells());
  state.counters["MB"] = double(bytes) / 1e6;
}

// The floor: the INTERSIM file's count of R15 numbers, formatted and written
// without looking anything up.
void BM_FormatSameNumbers(benchmark::State& state) {
  const int side = sideOf(state);
  const int64_t cells = int64_t(side) * side * side;
  const int64_t numbers = 3 * int64_t(side) * side + 8 * cells;
  const std::string path = folder() + "/floor.txt";
  std::vector<char> buffer(size_t(1) << 20);
  uintmax_t bytes = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    size_t used = 0;
    for (int64_t n = 0; n < numbers; ++n) {
      if (buffer.size() - used < 64) {
        std::fwrite(buffer.data(), 1, used, file);
        used = 0;
      }
      char text[32];
      const double value = 10.0 + double(n % 1000) * 0.37;
      const size_t length = size_t(
          std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr - text);
      std::fill_n(buffer.data() + used, 15 - length, ' ');
      std::copy_n(text, length, buffer.data() + used + 15 - length);
      used += 15;
      if (n % 5 == 4) {
        buffer[used++] = '\r';
        buffer[used++] = '\n';
      }
    }
    std::fwrite(buffer.data(), 1, used, file);
    std::fclose(file);
    state.PauseTiming();
    bytes = std::filesystem::file_size(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["MB"] = double(bytes) / 1e6;
}

BENCHMARK(BM_WriteTetradFiles)
    ->Arg(22)
    ->Arg(46)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK(BM_FormatSameNumbers)
    ->Arg(22)
    ->Arg(46)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  const int result = runBenchmarks(argc, argv);
  std::filesystem::remove_all(folder());
  return result;
}
