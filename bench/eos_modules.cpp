// The fluid-property modules over many cells' attribute sets, as a document
// of a million cells uses them: importing primary variables (setState) and
// reading them back (getStateVar, stored and encoded), each beside the bare
// parameter-store work it stands on (the same attributes set or looked up
// directly); and converting the old keys of a document's cells under one
// material and one global set, beside the conversion that gives the global
// set its defaults again for every cell (which copies the global set's
// buffer per cell). Conversion runs for 10^4 and 10^5 cells and for a small
// and a large global set: its time per cell should not grow with either.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"
#include "values/ValueKinds.h"

namespace {

using paramstore::Kind;

constexpr int kCells = 1000000;

// Cells under one global set; the values their sets point to are freed with
// them.
struct Cells {
  AttributeSet global;
  std::vector<std::unique_ptr<AttributeSet>> sets;

  explicit Cells(int n) {
    sets.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sets.push_back(std::make_unique<AttributeSet>(&global));
  }
  ~Cells() { clear(); }
  void clear() {
    for (auto& set : sets) {
      std::vector<std::string> names;
      set->buffer().forEach([&](const util_String& name, Attribute* attribute) {
        auto* held = dynamic_cast<Attr<Value*>*>(attribute);
        if (held != nullptr && !held->owns()) delete held->value();
        names.emplace_back(name.c_str());
      });
      set->beginMod();
      for (const std::string& name : names) set->removeAttribute(name.c_str());
      set->endMod();
    }
  }
};

void BM_SetState(benchmark::State& state) {
  EOS3 module;
  Cells cells(kCells);
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) {
      const double x[] = {1e5 + i, (i & 1) ? 10.4 : 0.01, 20.0};
      benchmark::DoNotOptimize(module.setState(cells.sets[static_cast<size_t>(i)].get(), x, 3));
    }
    state.PauseTiming();
    cells.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_SetState)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// The same attributes stored straight through the parameter store.
void BM_SetStatePeerStore(benchmark::State& state) {
  Cells cells(kCells);
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) {
      AttributeSet* set = cells.sets[static_cast<size_t>(i)].get();
      const bool two = (i & 1) != 0;
      set->beginMod();
      paramstore::set<Kind::Int>(set, "EOS_FORMAT", two ? 1 : 0);
      paramstore::set<Kind::Value>(set, "EOS_VAR_1", new ValueConst(1e5 + i));
      paramstore::set<Kind::Value>(set, two ? "EOS_VAR_3" : "EOS_VAR_4",
                                   new ValueConst(two ? 0.4 : 0.01));
      paramstore::set<Kind::Value>(set, "EOS_VAR_2", new ValueConst(20.0));
      set->endMod();
    }
    state.PauseTiming();
    cells.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_SetStatePeerStore)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// Primary variable 1 (stored) or 2 (encoded in the two-phase half of the cells).
void BM_GetStateVar(benchmark::State& state) {
  const int primary = static_cast<int>(state.range(0));
  EOS3 module;
  Cells cells(kCells);
  for (int i = 0; i < kCells; ++i) {
    const double x[] = {1e5 + i, (i & 1) ? 10.4 : 0.01, 20.0};
    module.setState(cells.sets[static_cast<size_t>(i)].get(), x, 3);
  }
  for (auto _ : state) {
    double sum = 0;
    for (auto& set : cells.sets) {
      Value* value = module.getStateVar(set.get(), primary);
      double out = 0;
      value->getValue(out);
      sum += out;
      if (primary == 2 && value->getOffset() != 0.0) delete value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_GetStateVar)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The stored value of the same logical variable looked up straight.
void BM_GetStateVarPeerStore(benchmark::State& state) {
  EOS3 module;
  Cells cells(kCells);
  for (int i = 0; i < kCells; ++i) {
    const double x[] = {1e5 + i, (i & 1) ? 10.4 : 0.01, 20.0};
    module.setState(cells.sets[static_cast<size_t>(i)].get(), x, 3);
  }
  for (auto _ : state) {
    double sum = 0;
    for (auto& set : cells.sets) {
      double out = 0;
      paramstore::get<Kind::Value>(set.get(), "EOS_VAR_1")->getValue(out);
      sum += out;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_GetStateVarPeerStore)->Unit(benchmark::kMillisecond)->Repetitions(3);

// A document before the current keys: a global set with its old format and
// `rootSize` parameters, a material with its own format, and cells that
// hold their old primary variables.
struct OldDocument {
  std::vector<std::unique_ptr<Value>> values;
  AttributeSet root;
  AttributeSet material{&root};
  std::vector<std::unique_ptr<AttributeSet>> cells;

  Value* value(double x) {
    values.push_back(std::make_unique<ValueConst>(x));
    return values.back().get();
  }
  OldDocument(int n, int rootSize) {
    root.beginMod();
    for (int i = 0; i < rootSize; ++i) root.addDouble(("TOUGH_PAR" + std::to_string(i)).c_str(), i);
    paramstore::set<Kind::Int>(&root, "TOUGH_EOS1_VarFormat", 1);
    for (int i = 1; i <= 4; ++i)
      paramstore::set<Kind::Value>(&root, ("EOS_VAR_" + std::to_string(i)).c_str(), value(i));
    root.endMod();
    paramstore::set<Kind::Int>(&material, "TOUGH_EOS1_VarFormat", 0);
    cells.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      auto cell = std::make_unique<AttributeSet>(&material);
      cell->beginMod();
      paramstore::set<Kind::Value>(cell.get(), "TOUGH_EOS1_X1", value(1e5 + i));
      paramstore::set<Kind::Value>(cell.get(), "TOUGH_EOS1_X2", value(20.0));
      cell->endMod();
      cells.push_back(std::move(cell));
    }
  }
};

template <bool kDefaultsPerCell>
void convert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int rootSize = static_cast<int>(state.range(1));
  EOS1 module;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<OldDocument>(n, rootSize);
    state.ResumeTiming();
    for (auto& cell : document->cells) {
      if (kDefaultsPerCell) module.initAllVars(&document->root);
      module.upgradeLegacyKeys(cell.get());
    }
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ConvertLegacy(benchmark::State& state) {
  convert<false>(state);
}
BENCHMARK(BM_ConvertLegacy)
    ->Args({10000, 50})
    ->Args({100000, 50})
    ->Args({10000, 5000})
    ->Args({100000, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

void BM_ConvertLegacyDefaultsPerCell(benchmark::State& state) {
  convert<true>(state);
}
BENCHMARK(BM_ConvertLegacyDefaultsPerCell)
    ->Args({10000, 50})
    ->Args({10000, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
