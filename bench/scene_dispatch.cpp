// Tiny scene calls through the command bridge: Object3D.isVisible on a generic actor, in batches
// of 1, 100 and 10^4 commands per dispatch, against one plain call per command that does what a
// JNI native of its own would do (resolve the object key under the interpreter lock, call, write
// the one-byte answer). Both sides run the library's own code; the batch pays the parsing of its
// commands, the plain side one lock and one key lookup per call. Figures: items per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"

namespace {

constexpr uint32_t kObject3DClass = 7001;
constexpr uint32_t kActorClass = 7002;
constexpr uint32_t kActor = 5;

void setUp() {
  static bool done = [] {
    scenebind::registerNativeClasses();
    NativeManager::registerClassKey(kObject3DClass, "quenvale.scene3d.nativebuffered.Object3D");
    NativeManager::registerClassKey(kActorClass, "quenvale.scene3d.nativebuffered.GenericActor");
    std::vector<unsigned char> create{0};
    auto put = [&](uint32_t v) {
      auto* p = reinterpret_cast<unsigned char*>(&v);
      create.insert(create.end(), p, p + 4);
    };
    put(kActorClass);
    put(kActor);
    unsigned char reply[8];
    NativeManager::dispatch(nullptr, create.data(), create.size(), reply, sizeof reply, 1, false, 0,
                            0);
    return true;
  }();
  benchmark::DoNotOptimize(done);
}

void BM_IsVisibleBatched(benchmark::State& state) {
  setUp();
  const auto perBatch = static_cast<uint32_t>(state.range(0));
  std::vector<unsigned char> in;
  for (uint32_t i = 0; i < perBatch; ++i) {
    in.push_back(3);
    for (uint32_t v : {kObject3DClass, kActor, 2u}) {
      auto* p = reinterpret_cast<unsigned char*>(&v);
      in.insert(in.end(), p, p + 4);
    }
  }
  std::vector<unsigned char> out(perBatch);
  for (auto _ : state) {
    NativeManager::dispatch(nullptr, in.data(), in.size(), out.data(), out.size(), perBatch, false,
                            0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * perBatch);
}
BENCHMARK(BM_IsVisibleBatched)->Arg(1)->Arg(100)->Arg(10000);

void BM_IsVisiblePlainCall(benchmark::State& state) {
  setUp();
  const auto calls = static_cast<uint32_t>(state.range(0));
  std::vector<unsigned char> out(calls);
  for (auto _ : state) {
    for (uint32_t i = 0; i < calls; ++i) {
      std::lock_guard lock(NativeManager::interpreterLock());
      Object3D* object = scenebind::Object3DNatives::header()->typedRefMgr()->find(kActor);
      out[i] = object != nullptr && object->isVisible() ? 1 : 0;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * calls);
}
BENCHMARK(BM_IsVisiblePlainCall)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
