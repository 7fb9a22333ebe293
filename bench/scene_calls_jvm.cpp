// Tiny scene calls from Java: Object3D.isVisible on one generic actor, asked 10^4 times per
// iteration by Java code in a VM this program starts (JNI_CreateJavaVM) over the library's Java
// classes and SceneCallsBench.java.
//
//   BM_JavaBatched/n   the calls written with the class's command writer into a CommandBuffer
//                      and run through the command bridge in batches of n (1, 100, 10^4), the
//                      answers read from the reply buffer: the application's own path;
//   BM_JavaPlainJni    one JNI call per question, to a native registered here that does what a
//                      native of its own would do: resolve the object key under the interpreter
//                      lock, ask the object, return the flag.
//
// Both sides run in the same VM, on the same object, with the same count of answers read by
// Java. One call of Java per iteration; each side has been run enough beforehand for the VM to
// compile its loops. Figures: items (calls) per second. Bridge's parsing of a call and the
// library's handlers without Java: bench_scene_dispatch.

#include <jni.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "BenchJvm.h"
#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"

namespace {

constexpr int kCallsPerIteration = 10000;

jboolean JNICALL isVisiblePlain(JNIEnv* /*env*/, jclass /*cls*/, jint objectKey) {
  std::lock_guard lock(NativeManager::interpreterLock());
  Object3D* object =
      scenebind::Object3DNatives::header()->typedRefMgr()->find(static_cast<uint32_t>(objectKey));
  return object != nullptr && object->isVisible() ? JNI_TRUE : JNI_FALSE;
}

struct Vm : benchjvm::Vm {
  jmethodID batched = nullptr;
  jmethodID plain = nullptr;
};

using benchjvm::fail;

// The VM, started once on the benchmark thread.
Vm& javaVm() {
  static Vm vm = [] {
    Vm v;
    static_cast<benchjvm::Vm&>(v) = benchjvm::start("SceneCallsBench");
    if (!v.error.empty()) return v;
    JNINativeMethod native{const_cast<char*>("isVisiblePlain"), const_cast<char*>("(I)Z"),
                           reinterpret_cast<void*>(&isVisiblePlain)};
    jmethodID setUp = v.env->GetStaticMethodID(v.bench, "setUp", "()I");
    v.batched = v.env->GetStaticMethodID(v.bench, "batched", "(II)I");
    v.plain = v.env->GetStaticMethodID(v.bench, "plain", "(I)I");
    if (v.env->RegisterNatives(v.bench, &native, 1) != JNI_OK || setUp == nullptr ||
        v.batched == nullptr || v.plain == nullptr) {
      fail(v, "SceneCallsBench lacks a method");
      return v;
    }
    // The first use of the Java classes loads the library (its load routine registers the scene
    // classes) and makes the actor.
    v.env->CallStaticIntMethod(v.bench, setUp);
    if (v.env->ExceptionCheck()) {
      fail(v, "SceneCallsBench.setUp failed");
      return v;
    }
    // Warm-up: every side's loops run often enough for the VM's optimising compiler.
    for (int round = 0; round < 200; ++round) {
      for (int perBatch : {1, 100, kCallsPerIteration}) {
        v.env->CallStaticIntMethod(v.bench, v.batched, perBatch, kCallsPerIteration);
      }
      v.env->CallStaticIntMethod(v.bench, v.plain, kCallsPerIteration);
    }
    if (v.env->ExceptionCheck()) fail(v, "the warm-up failed");
    return v;
  }();
  return vm;
}

void BM_JavaBatched(benchmark::State& state) {
  Vm& vm = javaVm();
  if (!vm.error.empty()) {
    state.SkipWithError(vm.error.c_str());
    return;
  }
  const auto perBatch = static_cast<jint>(state.range(0));
  jint visible = 0;
  for (auto _ : state) {
    visible = vm.env->CallStaticIntMethod(vm.bench, vm.batched, perBatch, kCallsPerIteration);
  }
  if (vm.env->ExceptionCheck() || visible != kCallsPerIteration) {
    vm.env->ExceptionClear();
    state.SkipWithError("a batch failed or answered not visible");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_JavaBatched)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_JavaPlainJni(benchmark::State& state) {
  Vm& vm = javaVm();
  if (!vm.error.empty()) {
    state.SkipWithError(vm.error.c_str());
    return;
  }
  jint visible = 0;
  for (auto _ : state)
    visible = vm.env->CallStaticIntMethod(vm.bench, vm.plain, kCallsPerIteration);
  if (vm.env->ExceptionCheck() || visible != kCallsPerIteration) {
    vm.env->ExceptionClear();
    state.SkipWithError("a call failed or answered not visible");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_JavaPlainJni)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
