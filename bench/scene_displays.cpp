// Highlighting and un-highlighting a geometry display of 10^6 triangles
// that share one attribute set, as the display does it (one copy-on-write
// edit per distinct set, every primitive given the edited set) and, for
// comparison, with one edit per primitive. Both write the highlight flag
// into every primitive's set, true then false, per iteration.

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchMain.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primdata/PrimitiveCollection.h"
#include "scene/GeomDisplay.h"

namespace {

constexpr int kTriangles = 1000000;

std::shared_ptr<primdata::PrimitiveCollection> triangles() {
  auto c = std::make_shared<primdata::PrimitiveCollection>();
  c->reserve(0, kTriangles, 0, 0);
  const primdata::PrimAttrSetRef set = primdata::PrimAttrSetBuf::defaultRef();
  for (int i = 0; i < kTriangles; ++i) {
    primdata::Vertex a, b, d;
    const float x = static_cast<float>(i % 1000);
    const float y = static_cast<float>(i / 1000);
    a.position = {x, y, 0};
    b.position = {x + 1, y, 0};
    d.position = {x, y + 1, 0};
    c->addTriangle(set, a, b, d);
  }
  return c;
}

void BM_DisplayHighlight(benchmark::State& state) {
  auto display = std::make_shared<scene::GeomDisplay>();
  display->setPrimitiveSource(triangles());
  for (auto _ : state) {
    display->setShaded(true);
    display->setShaded(false);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kTriangles);
}
BENCHMARK(BM_DisplayHighlight)->Unit(benchmark::kMillisecond);

void BM_PerPrimitiveEdit(benchmark::State& state) {
  auto source = triangles();
  for (auto _ : state) {
    for (bool value : {true, false}) {
      for (uint64_t i = 0; i < source->primitiveCount(); ++i) {
        primdata::PrimAttrSetRef set = source->attrSet(i);
        primdata::putBoolRef(set, scene::GeomDisplay::kShadedAttr, value);
        source->setAttrSet(i, set);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kTriangles);
}
BENCHMARK(BM_PerPrimitiveEdit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
