// The first walk of a grid's cells from Java against the second: Java code in a VM this program
// starts (JNI_CreateJavaVM) over the library's Java classes and GridWalkBench.java makes a grid of
// 10^4, 10^5 or 10^6 cells, walks every cell with a CellIterator (hasNext, next, getId) twice and
// deletes the grid.
//
//   BM_GridWalk/walk:1/cells:n   the first walk, which meets every cell for the first time;
//   BM_GridWalk/walk:2/cells:n   the second walk of the same cells.
//
// Both cases run the same Java method (the same grid, calls and memory); each reports the walk it
// names, timed by Java (manual time). ns_per_cell should stay flat as n grows and alike in the two
// cases. The first walk also reports what it left behind per cell: handles_per_cell (entries of
// the handle table) and heap_bytes_per_cell (the C library's heap in use, all arenas, which also
// holds what the VM allocated meanwhile).
//
//   BM_GridWalkAfterEdits/edits:e  one walk of a grid of 10^6 cells whose first layer was edited
//                                  e times (a gridline inserted and deleted), each edit after a
//                                  cell was looked at, with the same counters: a grid edited
//                                  thousands of times must still walk with no handle per cell.
//
// Run with
//
//   build/bench/bench/bench_grid_walk_jvm --benchmark_repetitions=5

#include <jni.h>
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <string>

#include "BenchJvm.h"
#include "BenchMain.h"
#include "core/sync/HandleTable.h"

namespace {

jlong JNICALL liveHandles(JNIEnv* /*env*/, jclass /*cls*/) {
  return static_cast<jlong>(handles::processHandles().liveCount());
}

jlong JNICALL heapInUse(JNIEnv* /*env*/, jclass /*cls*/) {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<jlong>(info.uordblks + info.hblkhd);
}

struct Vm : benchjvm::Vm {
  jmethodID walks = nullptr;
  jmethodID walkAfterEdits = nullptr;
};

using benchjvm::fail;

// The VM, started once on the benchmark thread.
Vm& javaVm() {
  static Vm vm = [] {
    Vm v;
    static_cast<benchjvm::Vm&>(v) = benchjvm::start("GridWalkBench");
    if (!v.error.empty()) return v;
    JNINativeMethod natives[] = {
        {const_cast<char*>("liveHandles"), const_cast<char*>("()J"),
         reinterpret_cast<void*>(&liveHandles)},
        {const_cast<char*>("heapInUse"), const_cast<char*>("()J"),
         reinterpret_cast<void*>(&heapInUse)},
    };
    jmethodID setUp = v.env->GetStaticMethodID(v.bench, "setUp", "()V");
    v.walks = v.env->GetStaticMethodID(v.bench, "walks", "(I)[J");
    v.walkAfterEdits = v.env->GetStaticMethodID(v.bench, "walkAfterEdits", "(II)[J");
    if (v.env->RegisterNatives(v.bench, natives, 2) != JNI_OK || setUp == nullptr ||
        v.walks == nullptr || v.walkAfterEdits == nullptr) {
      fail(v, "GridWalkBench lacks a method");
      return v;
    }
    v.env->CallStaticVoidMethod(v.bench, setUp);
    if (v.env->ExceptionCheck()) {
      fail(v, "GridWalkBench.setUp failed");
      return v;
    }
    // Warm-up: the walk's loop and the natives' Java side run often enough for the VM's
    // optimising compiler.
    for (int round = 0; round < 30; ++round) {
      jobject times = v.env->CallStaticObjectMethod(v.bench, v.walks, jint{10000});
      if (times != nullptr) v.env->DeleteLocalRef(times);
    }
    if (v.env->ExceptionCheck()) fail(v, "the warm-up failed");
    return v;
  }();
  return vm;
}

// state.range(0): the walk reported (1 or 2); state.range(1): the cells.
void BM_GridWalk(benchmark::State& state) {
  Vm& vm = javaVm();
  if (!vm.error.empty()) {
    state.SkipWithError(vm.error.c_str());
    return;
  }
  const auto which = static_cast<jsize>(state.range(0) - 1);
  const auto cells = static_cast<jint>(state.range(1));
  double handleGrowth = 0;
  double heapGrowth = 0;
  for (auto _ : state) {
    auto times = static_cast<jlongArray>(vm.env->CallStaticObjectMethod(vm.bench, vm.walks, cells));
    if (times == nullptr || vm.env->ExceptionCheck()) {
      vm.env->ExceptionDescribe();
      state.SkipWithError("a walk failed");
      return;
    }
    jlong values[4] = {};
    vm.env->GetLongArrayRegion(times, 0, 4, values);
    vm.env->DeleteLocalRef(times);
    state.SetIterationTime(static_cast<double>(values[which]) * 1e-9);
    handleGrowth += static_cast<double>(values[2]);
    heapGrowth += static_cast<double>(values[3]);
  }
  const double perIteration = static_cast<double>(state.iterations());
  state.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  if (which == 0) {
    state.counters["handles_per_cell"] = handleGrowth / perIteration / cells;
    state.counters["heap_bytes_per_cell"] = heapGrowth / perIteration / cells;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cells);
}
BENCHMARK(BM_GridWalk)
    ->ArgNames({"walk", "cells"})
    ->ArgsProduct({{1, 2}, {10000, 100000, 1000000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// state.range(0): the edits before the walk.
void BM_GridWalkAfterEdits(benchmark::State& state) {
  Vm& vm = javaVm();
  if (!vm.error.empty()) {
    state.SkipWithError(vm.error.c_str());
    return;
  }
  constexpr jint kLayers = 100;
  constexpr double kCells = 100.0 * 100.0 * kLayers;
  const auto edits = static_cast<jint>(state.range(0));
  double handleGrowth = 0;
  double heapGrowth = 0;
  for (auto _ : state) {
    auto values = static_cast<jlongArray>(
        vm.env->CallStaticObjectMethod(vm.bench, vm.walkAfterEdits, edits, kLayers));
    if (values == nullptr || vm.env->ExceptionCheck()) {
      vm.env->ExceptionDescribe();
      state.SkipWithError("a walk failed");
      return;
    }
    jlong walked[3] = {};
    vm.env->GetLongArrayRegion(values, 0, 3, walked);
    vm.env->DeleteLocalRef(values);
    state.SetIterationTime(static_cast<double>(walked[0]) * 1e-9);
    handleGrowth += static_cast<double>(walked[1]);
    heapGrowth += static_cast<double>(walked[2]);
  }
  const double perIteration = static_cast<double>(state.iterations());
  state.counters["ns_per_cell"] = benchmark::Counter(
      kCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["handles_per_cell"] = handleGrowth / perIteration / kCells;
  state.counters["heap_bytes_per_cell"] = heapGrowth / perIteration / kCells;
}
BENCHMARK(BM_GridWalkAfterEdits)
    ->ArgNames({"edits"})
    ->Arg(0)
    ->Arg(4200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
