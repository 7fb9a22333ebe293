// The interned attribute sets of primitives on the paths every scene build
// takes: handles copied and dropped (each primitive holds one counted
// reference of its set), and complete edits that end by finding the equal
// set in the intern table or entering a new one. Copy copies a handle of one
// shared set 10^5 times and drops the copies; Edit toggles a flag of a
// handle 10^4 times (each edit copies the set, looks it up and frees the
// copy); Mixed edits 64 handles through 64 combinations of three keys, so
// the table holds some sets and lookups meet several. Two threads do the
// Copy and Edit work at once on handles of their own in the Threads cases
// (the sets they share are the table's), which shows what the counts and
// the table's lock cost under contention. Each figure is the best of the
// repetitions ("_min"); the cases run interleaved.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "primdata/PrimAttrSetBuf.h"

namespace {

using namespace primdata;

constexpr int kCopies = 100000;
constexpr int kEdits = 10000;

void copyWork(std::vector<PrimAttrSetRef>& held) {
  const PrimAttrSetRef base = PrimAttrSetBuf::defaultRef();
  for (int i = 0; i < kCopies; ++i) held.push_back(base);
  benchmark::DoNotOptimize(held.data());
  held.clear();
}

void editWork() {
  PrimAttrSetRef ref = PrimAttrSetBuf::defaultRef();
  for (int i = 0; i < kEdits; ++i) putBoolRef(ref, PrimAttrSetBuf::HighlightKey, i % 2 == 0);
  benchmark::DoNotOptimize(ref.get());
}

void BM_Copy(benchmark::State& state) {
  std::vector<PrimAttrSetRef> held;
  held.reserve(kCopies);
  for (auto _ : state) copyWork(held);
  state.SetItemsProcessed(state.iterations() * kCopies);
}

void BM_Edit(benchmark::State& state) {
  for (auto _ : state) editWork();
  state.SetItemsProcessed(state.iterations() * kEdits);
}

void BM_Mixed(benchmark::State& state) {
  std::vector<PrimAttrSetRef> refs(64, PrimAttrSetBuf::defaultRef());
  for (auto _ : state) {
    for (int r = 0; r < kEdits / 64; ++r) {
      for (int i = 0; i < 64; ++i) {
        PrimAttrSetRef& ref = refs[i];
        ref.beginEdit();
        ref.set(makeAttr(PrimAttrSetBuf::HighlightKey, (i & 1) != 0));
        ref.set(makeAttr(PrimAttrSetBuf::ShownKey, ((i + r) & 2) != 0));
        ref.set(makeAttr(PrimAttrSetBuf::OpaqueKey, ((i + r) & 4) != 0));
        ref.endEdit();
      }
    }
    benchmark::DoNotOptimize(refs.data());
  }
  state.SetItemsProcessed(state.iterations() * (kEdits / 64) * 64);
}

// Both kinds of work on this thread and on a second one at once; the sets
// are only thread-safe in builds that lock them, so run these cases only
// there (--benchmark_filter).
void BM_Threads(benchmark::State& state) {
  std::vector<PrimAttrSetRef> held;
  held.reserve(kCopies);
  for (auto _ : state) {
    std::thread other([] {
      std::vector<PrimAttrSetRef> mine;
      mine.reserve(kCopies);
      copyWork(mine);
      editWork();
    });
    copyWork(held);
    editWork();
    other.join();
  }
  state.SetItemsProcessed(state.iterations() * 2 * (kCopies + kEdits));
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define ATTR_BENCH(bench)              \
  bench->Unit(benchmark::kMicrosecond) \
      ->Repetitions(9)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

ATTR_BENCH(BENCHMARK(BM_Copy));
ATTR_BENCH(BENCHMARK(BM_Edit));
ATTR_BENCH(BENCHMARK(BM_Mixed));
ATTR_BENCH(BENCHMARK(BM_Threads)->UseRealTime());

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
