// How long a batch holds the interpreter lock, the one lock every dispatch runs under: a batch
// that picks a generic actor of N triangles with a ray (the pick runs in the batch, as a scene
// renderer's pick would), a batch that fills such an actor, and the wait of a one-command batch
// of another thread while a third thread picks without pause. Each batch runs whole under the
// lock, so the time of a batch on an idle lock is the time it holds it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "bridge/NativeManager.h"
#include "bridge/TypedDispatch.h"
#include "render/PickRequest.h"
#include "scenebind/SceneClasses.h"

namespace {

namespace picking = render::picking;

constexpr uint32_t kActorClass = 1;
constexpr uint32_t kPickerClass = 2;
constexpr uint32_t kObject3DClass = 3;

// A picker like the scene renderer's: a ray straight down through the actor; every primitive is
// tested (edges and corners report their closest points too), the face hits are counted.
struct Picker {
  virtual ~Picker() = default;
};

int32_t pick(wire::ObjectKey key) {
  std::shared_ptr<scene::GenericActor> actor =
      scenebind::GenericActorNatives::header()->get(key.key);
  picking::PickRequest request;
  request.kindFilter = [](picking::GeomType) { return true; };
  request.objectFilter = [](const picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const picking::ObjectPtr&, picking::GeomType) { return true; };
  request.ray = {{0.25f, 0.25f, 10}, {0, 0, -1}, 20};
  int32_t hits = 0;
  request.hitCallback = [&hits](const picking::ObjectPtr&, const themath::Scalar3<float>&,
                                const themath::Matrix4x4<float>*, picking::GeomType kind,
                                const themath::Scalar3<float>&) {
    if (kind == picking::Triangle) ++hits;
  };
  actor->pick(request);
  return hits;
}

void registerClasses() {
  static bool done = [] {
    scenebind::registerNativeClasses();
    static const NativeHeader<Picker, AbstractNativeAllocator<Picker>>::StaticEntry statics[] = {
        wire::MethodsOf<Picker>::staticMethod<"pick", "(K)I", &pick>(),
    };
    new NativeHeader<Picker, AbstractNativeAllocator<Picker>>(
        rootForwarder<Picker>(), RootNativeRefMgr<Picker>::instance(), "bench.Picker", {}, statics);
    NativeManager::registerClassKey(kActorClass, "quenvale.scene3d.nativebuffered.GenericActor");
    NativeManager::registerClassKey(kPickerClass, "bench.Picker");
    NativeManager::registerClassKey(kObject3DClass, "quenvale.scene3d.nativebuffered.Object3D");
    return true;
  }();
  (void)done;
}

class Batch {
 public:
  template <class T>
  Batch& put(const T& v) {
    auto* p = reinterpret_cast<const unsigned char*>(&v);
    bytes_.insert(bytes_.end(), p, p + sizeof v);
    return *this;
  }
  Batch& command(uint8_t type) {
    ++count_;
    return put(type);
  }
  Batch& call(uint32_t classKey, uint32_t key, uint32_t method) {
    return command(3).put(classKey).put(key).put(method);
  }
  void run() {
    NativeManager::dispatch(nullptr, bytes_.data(), bytes_.size(), reply_.data(), reply_.size(),
                            count_, false, 0, 0);
  }
  int32_t firstReply() const {
    int32_t v;
    std::memcpy(&v, reply_.data(), 4);
    return v;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::array<unsigned char, 64> reply_{};
  uint32_t count_ = 0;
};

using D3 = std::array<double, 3>;
using Colour = std::array<float, 4>;

// The fill batch of an actor of `triangles` triangles in rows over the unit square's
// neighbourhood, all of them under the pick ray's point (0.25, 0.25) only once.
Batch fillBatch(uint32_t key, int64_t triangles) {
  Batch fill;
  fill.call(kActorClass, key, 0);
  for (int64_t i = 0; i < triangles; ++i) {
    double x = static_cast<double>(i % 1000) * 2, y = static_cast<double>(i / 1000) * 2;
    fill.call(kActorClass, key, 10).put(Colour{1, 1, 1, 1}).put(D3{});
    fill.put(D3{x, y, 0}).put(D3{x + 1, y, 0}).put(D3{x, y + 1, 0});
  }
  fill.call(kActorClass, key, 1);
  return fill;
}

uint32_t makeActor(int64_t triangles) {
  static uint32_t nextKey = 1000;
  uint32_t key = ++nextKey;
  Batch create;
  create.command(0).put(kActorClass).put(key);
  create.run();
  fillBatch(key, triangles).run();
  return key;
}

Batch pickBatch(uint32_t key) {
  Batch batch;
  batch.command(4).put(kPickerClass).put(uint32_t{0}).put(key);
  return batch;
}

void BM_PickHold(benchmark::State& state) {
  registerClasses();
  uint32_t key = makeActor(state.range(0));
  Batch batch = pickBatch(key);
  for (auto _ : state) {
    batch.run();
    benchmark::DoNotOptimize(batch.firstReply());
  }
  if (batch.firstReply() != 1) state.SkipWithError("the ray should hit one triangle");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PickHold)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FillHold(benchmark::State& state) {
  registerClasses();
  uint32_t key = makeActor(0);
  Batch batch = fillBatch(key, state.range(0));
  for (auto _ : state) batch.run();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillHold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A one-command batch (hide the actor) of a thread that dispatches while another thread picks an
// actor of N triangles without pause: its time is its wait for the lock plus its own work.
// Counters: the longest single batch seen ("max_us").
void BM_SmallBatchWhilePicking(benchmark::State& state) {
  registerClasses();
  uint32_t picked = makeActor(state.range(0));
  uint32_t small = makeActor(1);
  std::atomic<bool> stop{false};
  std::thread picker([&] {
    Batch batch = pickBatch(picked);
    while (!stop.load(std::memory_order_relaxed)) batch.run();
  });
  Batch hide;
  hide.call(kObject3DClass, small, 1).put(uint8_t{1});
  double longest = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    hide.run();
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    longest = std::max(longest, us);
  }
  stop = true;
  picker.join();
  state.counters["max_us"] = longest;
}
BENCHMARK(BM_SmallBatchWhilePicking)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  // The Java VM runs many threads, so shared pointers count with atomic operations there; one
  // more thread here makes the standard library do the same.
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
