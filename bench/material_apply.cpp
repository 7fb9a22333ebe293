// Applying many materials per frame through the material-program selection
// and the render state scope, side by side with a plain loop that sets the
// same fixed-function state with glMaterial and glColor under one attribute
// push per material. 10^4 materials of one classification (different
// diffuse colours, so each is applied anew), on a pbuffer of the GL tests'
// kind (run under Xvfb: bash tests/gl/run-with-xvfb.sh
// build/bench/bench/bench_material_apply). Both sides end each frame with
// glFinish. The counter allocs_per_frame counts operator new calls in the
// frames after the first: the selection's caches are warm then and must not
// allocate.

#include "render/Material.h"
#include "render/RenderInfo.h"
#include "shading/MatPgmAllocators.h"
#include "shading/RenderStateScope.h"
#include "surface/PbufferTestSurface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <GL/gl.h>

#include "BenchMain.h"

namespace {

std::atomic<uint64_t> gNews{0};

}  // namespace

void* operator new(std::size_t size) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kMaterials = 10000;

struct Scene {
  std::unique_ptr<PbufferTestSurface> surface;
  std::vector<std::shared_ptr<render::Material>> materials;
  render::irenderable::RInfo info;

  Scene() {
    shading::installMaterialPrograms();
    surface = std::make_unique<PbufferTestSurface>(16, 16, false);
    surface->makeCurrent();
    for (int i = 0; i < kMaterials; ++i) {
      auto m = std::make_shared<render::Material>();
      m->setColor(render::materialprops::Diffuse,
                  {float(i % 100) / 100, float(i % 37) / 37, 0.5f, 1});
      m->setColor(render::materialprops::Specular, {0.1f, 0.1f, 0.1f, 1});
      materials.push_back(std::move(m));
    }
    info.surface = surface.get();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_SelectionAndScope(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  uint64_t frames = 0, news = 0;
  for (auto _ : state) {
    const uint64_t before = gNews.load();
    {
      auto scope = shading::RenderStateScope::fromPrograms(nullptr, nullptr);
      for (const auto& m : s.materials) {
        if (!scope.apply(s.info, m, 1, 0, 1.0f, false)) state.SkipWithError("not applied");
      }
    }
    glFinish();
    if (frames++ > 0) news += gNews.load() - before;
  }
  state.counters["allocs_per_frame"] = frames > 1 ? double(news) / double(frames - 1) : 0.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
}

void BM_PlainGlMaterial(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  namespace mp = render::materialprops;
  for (auto _ : state) {
    for (const auto& m : s.materials) {
      glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT);
      glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
      const auto& d = m->getColor(mp::Diffuse, false);
      glColor4f(d.x, d.y, d.z, d.w * m->getColor(mp::Opacity, false).x);
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m->getColor(mp::Ambient, false).x);
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m->getColor(mp::Emission, false).x);
      glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m->getColor(mp::Specular, false).x);
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->getColor(mp::Shininess, false).x);
      glPopAttrib();
    }
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
}

BENCHMARK(BM_SelectionAndScope)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainGlMaterial)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
