// The native side of a dispatch batch: 10^5 Call commands of one trivial handler, parsed and run
// by NativeManager::dispatch, without the Java VM. The Java-side comparison with single JNI calls
// is bench/BridgeDispatchBench.java.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/NativeHeader.h"
#include "bridge/NativeManager.h"

namespace {

// A class below the root of its hierarchy, like most scene classes.
struct Countable {
  virtual ~Countable() = default;
};

struct Tally : Countable {
  int32_t total = 0;
};

NativeHeader<Countable, AbstractNativeAllocator<Countable>>* countableHeader() {
  static auto* header = new NativeHeader<Countable, AbstractNativeAllocator<Countable>>(
      rootForwarder<Countable>(), RootNativeRefMgr<Countable>::instance(), "bench.Countable");
  return header;
}

NativeHeader<Tally>* tallyHeader() {
  static const NativeHeader<Tally>::MethodEntry methods[] = {
      {"add",
       [](Tally& tally, NativeStream& args) {
         tally.total += args.readInt();
         args.writeInt(tally.total);
       }},
  };
  static auto* header = new NativeHeader<Tally>(
      forwardToBase<Tally>(&countableHeader),
      InheritedNativeRefMgr<Tally, Countable>::make(RootNativeRefMgr<Countable>::instance()),
      "bench.Tally", methods);
  return header;
}

class NoJava : public INativeImpl {
 public:
  int32_t classKeyOf(INativeHeader*) override { return -1; }
};

constexpr uint32_t kCalls = 100000;

void BM_DispatchCalls(benchmark::State& state) {
  tallyHeader();
  NativeManager::registerClassKey(1, "bench.Tally");
  std::vector<unsigned char> in;
  auto put = [&](const void* p, size_t n) {
    in.insert(in.end(), static_cast<const unsigned char*>(p),
              static_cast<const unsigned char*>(p) + n);
  };
  uint8_t create = 0;
  uint32_t classKey = 1, objectKey = 1, method = 0;
  int32_t one = 1;
  put(&create, 1), put(&classKey, 4), put(&objectKey, 4);
  auto impl = std::make_shared<NoJava>();
  NativeManager::dispatch(impl, in.data(), in.size(), nullptr, 0, 1, false, 0, 0);
  in.clear();
  uint8_t call = 3;
  for (uint32_t i = 0; i < kCalls; ++i) {
    put(&call, 1), put(&classKey, 4), put(&objectKey, 4), put(&method, 4), put(&one, 4);
  }
  std::vector<unsigned char> out(kCalls * 4);
  for (auto _ : state) {
    NativeManager::dispatch(impl, in.data(), in.size(), out.data(), out.size(), kCalls, false, 0,
                            0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DispatchCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The Java VM runs many threads, so shared pointers count with atomic operations there; one
  // more thread here makes the standard library do the same.
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
