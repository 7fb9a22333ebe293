// What reads of a TOUGH document keep: the resident growth per call
// ("bytes_per_call") over 2 x 10^4 calls of the stored document of record
// version 1006 (tests/tough/fixtures/tough-1006.txt: a grid of 8 cells, an
// extra cell, an ECO2 module with a TOUGHREACT model listing a zone, a
// species and their entry), in a document that owns its models and modules
// as the Java object of a TOUGH document does (OwningToughDoc).
//   BM_ReadAndDelete: each call reads the file into a new document and
//     deletes it.
//   BM_RereadOneDocument: each call reads the file into the same document,
//     replacing the model, module and grid of the read before; then that
//     document's delete, timed once (delete_ms).
// What a read replaces goes there, and what a delete drops goes with it, so
// both stay near 0 whatever the number of reads, and the delete costs what
// one read's document costs. The values the file's cells hold (which no set
// owns yet) are what is left. Run alone on a quiet core:
//   taskset -c 0 build/bench/bench/bench_document_rereads

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "ResidentGrowth.h"
#include "jni/StartupRegistrations.h"
#include "tough/OwningToughDoc.h"

namespace {

constexpr int kCalls = 20000;

const std::string& fixture() {
  static const std::string path = std::string(VANDRILE_TOUGH_FIXTURE_DIR) + "/tough-1006.txt";
  return path;
}

void BM_ReadAndDelete(benchmark::State& state) {
  measureResidentGrowth(state, kCalls, [&](int) {
    auto doc = std::make_unique<OwningToughDoc>();
    if (doc->loadFromPath(fixture().c_str()) != 0) state.SkipWithError("the read failed");
  });
}
BENCHMARK(BM_ReadAndDelete)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RereadOneDocument(benchmark::State& state) {
  auto doc = std::make_unique<OwningToughDoc>();
  measureResidentGrowth(state, kCalls, [&](int) {
    if (doc->loadFromPath(fixture().c_str()) != 0) state.SkipWithError("the read failed");
  });
  const auto start = std::chrono::steady_clock::now();
  doc.reset();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  state.counters["delete_ms"] = took.count();
}
BENCHMARK(BM_RereadOneDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  registerPersistentClasses();
  return runBenchmarks(argc, argv);
}
