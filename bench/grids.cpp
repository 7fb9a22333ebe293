// Structured grids and simulator number fields at the sizes the application
// uses: 10^6-cell grids and 10^7 numbers. The machine is shared, so each
// measurement has a baseline beside it; compare the ratios.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "grid/GridCreators.h"
#include "grid/grid_Grid.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "valuebase/FindInterval.h"
#include "valuebase/NumberWriters.h"
#include "valuebase/PolyFunc.h"

namespace {

// The program's 15-bit generator.
struct Lcg {
  // Each generator starts from the same state, so every run and every benchmark sees the same
  // numbers. The first step gives 214013 + 2531011 = 2745024, whose upper bits yield 41.
  uint32_t state = 1;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  // Joins two 15-bit draws into one 30-bit fraction. The largest is (2^30 - 1) / 2^30, so the
  // result is at least 0 and below 1.
  double unit() { return (next() * 32768.0 + next()) / (32768.0 * 32768.0); }
};

constexpr int kSide = 100;  // 100^3 = 10^6 cells

std::vector<double> widths(Lcg& random) {
  std::vector<double> w(kSide);
  // Widths lie from 0.5 up to 1.5 and are never zero, so the gridlines built from them strictly
  // increase, as the interval searches below need.
  for (double& v : w) v = 0.5 + random.unit();
  return w;
}

// Draws the three axes from one new generator, so each call builds an identical grid and timings
// of different benchmarks can be compared.
std::unique_ptr<grid_GridXYZ> makeGrid() {
  Lcg random;
  const std::vector<double> dx = widths(random), dy = widths(random), dz = widths(random);
  auto grid =
      std::make_unique<grid_GridXYZ>(0, 0, 0, dx.data(), kSide, dy.data(), kSide, dz.data(), kSide);
  grid->createCellAttributes();
  return grid;
}

void BM_BuildGridWithSets(benchmark::State& state) {
  double bytesPerCell = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto grid = makeGrid();
    const size_t after = mallinfo2().uordblks;
    // Overwritten on each pass, so the counter shows the last grid built. The grid is destroyed at
    // the end of the loop body, which puts its destructor inside the timed part too.
    bytesPerCell = static_cast<double>(after - before) / grid->getNumCells();
    benchmark::DoNotOptimize(grid.get());
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
  state.SetItemsProcessed(state.iterations() * kSide * kSide * kSide);
}
BENCHMARK(BM_BuildGridWithSets)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Points {
  std::vector<double> x, y, z;
};

// Scales fractions below 1 to the grid's extent, so the points fall inside it and BM_GetCellByPos
// can use the returned cell without a check. The generator starts afresh, which gives the three
// lookup benchmarks the same points.
Points randomPoints(const grid_GridRect& grid) {
  Lcg random;
  Points p;
  for (int i = 0; i < 1000000; ++i) {
    p.x.push_back(grid.getMinX() + random.unit() * (grid.getMaxX() - grid.getMinX()));
    p.y.push_back(grid.getMinY() + random.unit() * (grid.getMaxY() - grid.getMinY()));
    p.z.push_back(grid.getMinZ() + random.unit() * (grid.getMaxZ() - grid.getMinZ()));
  }
  return p;
}

void BM_GetCellByPos(benchmark::State& state) {
  auto grid = makeGrid();
  const Points p = randomPoints(*grid);
  for (auto _ : state) {
    // Summing the ids makes each lookup's result count, so the compiler can't drop the calls.
    int64_t sum = 0;
    for (size_t i = 0; i < p.x.size(); ++i)
      sum += grid->getCellByPos(p.x[i], p.y[i], p.z[i])->getId();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.x.size()));
}
BENCHMARK(BM_GetCellByPos)->Unit(benchmark::kMillisecond);

// The same lookups with std::upper_bound on copies of the gridlines.
void BM_UpperBoundBaseline(benchmark::State& state) {
  auto grid = makeGrid();
  const Points p = randomPoints(*grid);
  std::vector<double> lines[3];
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < grid->getNumGridlines(axis); ++i)
      lines[axis].push_back(grid->getGridline(axis, i));
  }
  auto index = [&](int axis, double c) {
    const std::vector<double>& g = lines[axis];
    // Both ends are inside the grid; anything beyond them gives -1, which the loop skips.
    if (c < g.front() || c > g.back()) return -1;
    const auto at = std::upper_bound(g.begin(), g.end(), c) - g.begin() - 1;
    return std::min(static_cast<int>(at), static_cast<int>(g.size()) - 2);
  };
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < p.x.size(); ++i) {
      const int a = index(0, p.x[i]), b = index(1, p.y[i]), c = index(2, p.z[i]);
      if (a < 0 || b < 0 || c < 0) continue;
      sum += grid->getCellByIndex(a, b, c)->getId();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.x.size()));
}
BENCHMARK(BM_UpperBoundBaseline)->Unit(benchmark::kMillisecond);

// The grid's own interval search in the baseline's loop: separates the cost
// of the search from that of the call.
void BM_FindIntervalInBaselineLoop(benchmark::State& state) {
  auto grid = makeGrid();
  const Points p = randomPoints(*grid);
  std::vector<double> lines[3];
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < grid->getNumGridlines(axis); ++i)
      lines[axis].push_back(grid->getGridline(axis, i));
  }
  auto index = [&](int axis, double c) {
    const std::vector<double>& g = lines[axis];
    if (c < g.front() || c > g.back()) return -1;
    const int n = static_cast<int>(g.size());
    // n lines bound n - 1 cells, so n - 2 is the last index. Apart from the search, this loop must
    // stay the same as the baseline's, or the two times no longer differ by the search alone.
    return std::min(findInterval(c, n, g.data()), n - 2);
  };
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < p.x.size(); ++i) {
      const int a = index(0, p.x[i]), b = index(1, p.y[i]), c = index(2, p.z[i]);
      if (a < 0 || b < 0 || c < 0) continue;
      sum += grid->getCellByIndex(a, b, c)->getId();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.x.size()));
}
BENCHMARK(BM_FindIntervalInBaselineLoop)->Unit(benchmark::kMillisecond);

void BM_InsertGridlineMiddle(benchmark::State& state) {
  auto grid = makeGrid();
  const int axis = static_cast<int>(state.range(0));
  for (auto _ : state) {
    grid->insertGridline(axis, kSide / 2, 0.5);
    state.PauseTiming();
    // Takes one line out again, untimed, so that the grid does not grow from pass to pass and each
    // insertion meets the same number of cells.
    grid->deleteGridline(axis, kSide / 2 + 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide * kSide);
}
BENCHMARK(BM_InsertGridlineMiddle)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SaveLoad(benchmark::State& state) {
  // The benchmark is entered again for each argument pair, but the static initialiser runs the
  // registration once per process.
  static bool registered = [] {
    registerObjdbCreators();
    registerAttributeCreators();
    registerGridCreators();
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  const bool text = state.range(0) == 1;
  const bool load = state.range(1) == 1;
  const db_FileForm form = text ? db_FileForm::Text : db_FileForm::Binary;
  const std::string path =
      (std::filesystem::temp_directory_path() / (text ? "bench-grid.txt" : "bench-grid.bin"))
          .string();
  auto grid = makeGrid();
  // Written before timing in both modes: loading needs a file to read, and saving needs its size
  // for the byte rate.
  writeObjectFile(path.c_str(), grid.get(), form);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    if (load) {
      std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
      state.PauseTiming();
      // The cast is unchecked and relies on the file having been written from makeGrid's grid
      // above.
      auto* back = static_cast<grid_GridRect*>(read.get());
      // Cell ids run from 1 to the cell count inclusive. The attributes are reached through the
      // cells, so they must be deleted before the grid is released.
      for (int id = 1; id <= back->getNumCells(); ++id)
        delete back->getCellById(id)->getAttributes();
      // Released here while the timer is stopped; left to the end of the scope, the destructor
      // would run after ResumeTiming and count as loading.
      read.reset();
      state.ResumeTiming();
    } else {
      writeObjectFile(path.c_str(), grid.get(), form);
    }
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SaveLoad)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"text", "load"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// 10^7 values over many magnitudes, both signs, some integral.
const std::vector<double>& numbers() {
  static const std::vector<double> values = [] {
    Lcg random;
    std::vector<double> v(10000000);
    for (double& x : v) {
      const int kind = random.next() % 16;
      double scale = 1;
      // Picks a power of ten from 10^0 to 10^14.
      for (int e = random.next() % 15; e > 0; --e) scale *= 10;
      // About one value in 16 is a whole number from -16384 to 16383. The others stay within 5e7
      // of zero: a fraction of 0.75 with scale 10^14 gives 0.25 * 10^14 / 10^6 = 2.5e7.
      x = kind == 0 ? random.next() - 16384.0 : (random.unit() - 0.5) * scale / 1e6;
    }
    return v;
  }();
  return values;
}

template <size_t (*Format)(char*, double)>
void BM_Format(benchmark::State& state) {
  const std::vector<double>& v = numbers();
  // Allows 16 characters a number on average, plus room for one longest text at the end. A
  // formatter that writes more on average would need a larger buffer.
  std::vector<char> buffer(v.size() * 16 + kMaxNumberText);
  for (auto _ : state) {
    char* out = buffer.data();
    // Format returns the length it wrote, so each number starts right where the previous one
    // ended.
    for (double x : v) out += Format(out, x);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK_TEMPLATE(BM_Format, formatToughReal)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Format, formatReal15)->Unit(benchmark::kMillisecond);

// The baseline: std::to_chars into the same buffer, fixed for values in
// the fixed bands and scientific for the others, with the same precisions.
size_t toCharsBaseline(char* out, double x) {
  const double a = x < 0 ? -x : x;
  // Both limits are exclusive, and zero falls outside them. So 1234.5 becomes 1234.5000, while
  // 2.5e7 becomes 2.500e+07 and 0 becomes 0.000e+00.
  const bool fixed = a > 0.001 && a < 1e6;
  return static_cast<size_t>(
      std::to_chars(out, out + kMaxNumberText, x,
                    fixed ? std::chars_format::fixed : std::chars_format::scientific, fixed ? 4 : 3)
          .ptr -
      out);
}
BENCHMARK_TEMPLATE(BM_Format, toCharsBaseline)->Unit(benchmark::kMillisecond);

// The stream writers over a reused in-memory buffer.
class FixedBuffer : public std::streambuf {
 public:
  // Writes straight into the caller's vector, which must outlive this object and not be resized.
  // As overflow is not overridden, a full buffer makes the stream fail instead of growing.
  explicit FixedBuffer(std::vector<char>& bytes) {
    setp(bytes.data(), bytes.data() + bytes.size());
  }
  // setp also moves the write position back to the start, so each pass overwrites the same memory
  // without allocating.
  void rewind() { setp(pbase(), epptr()); }
};

void BM_WriteToughRealStream(benchmark::State& state) {
  const std::vector<double>& v = numbers();
  std::vector<char> bytes(v.size() * 16);
  FixedBuffer buffer(bytes);
  std::ostream stream(&buffer);
  for (auto _ : state) {
    buffer.rewind();
    for (double x : v) writeToughReal(stream, x);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_WriteToughRealStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
