// The per-pixel material programs' cost on a frame: the cold build of the
// programs of 20 channel classifications (6 GLSL variants each, compiled
// and linked in a context group that has none of them: the hitch a user
// sees when a scene first shows 20 kinds of material), and a later frame
// that applies one material of each classification with nothing rebuilt,
// side by side with the same frame through the fixed-function program. On
// a pbuffer of the GL tests' kind (run under Xvfb: bash
// tests/gl/run-with-xvfb.sh build/bench/bench/bench_ppl_programs). The
// counter rebuilt_per_frame counts programs whose build did any work in the
// later frames (0 expected).

#include "render/Material.h"
#include "render/RenderInfo.h"
#include "shading/LegacyMatPgm.h"
#include "shading/LightModel.h"
#include "shading/PPLMatPgm.h"
#include "surface/PbufferTestSurface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <GL/gl.h>

#include "BenchMain.h"

namespace {

namespace mp = render::materialprops;
constexpr int kClassifications = 20;

// 20 classifications: every subset of four textured channels (16), then
// per-vertex diffuse alone and with each of three textured channels.
std::vector<shading::ChannelMasks> classifications() {
  const mp::Channel textured[] = {mp::Diffuse, mp::Specular, mp::Emission, mp::Shininess};
  std::vector<shading::ChannelMasks> masks;
  for (unsigned bits = 0; bits < 16; ++bits) {
    shading::ChannelMasks m;
    for (unsigned k = 0; k < 4; ++k) {
      if (bits & (1u << k)) m.textured |= textured[k];
    }
    masks.push_back(m);
  }
  masks.push_back({0, mp::Diffuse, 0, 0});
  for (unsigned k = 1; k < 4; ++k) masks.push_back({uint64_t(textured[k]), mp::Diffuse, 0, 0});
  return masks;
}

struct Scene {
  std::unique_ptr<PbufferTestSurface> surface;
  render::irenderable::RInfo info;
  std::vector<std::shared_ptr<render::Material>> materials;

  Scene() {
    surface = std::make_unique<PbufferTestSurface>(16, 16, false);
    surface->makeCurrent();
    info.surface = surface.get();
    for (int i = 0; i < kClassifications; ++i) {
      auto m = std::make_shared<render::Material>();
      m->setColor(mp::Diffuse, {float(i) / kClassifications, 0.5f, 0.25f, 1});
      materials.push_back(std::move(m));
    }
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

std::vector<std::shared_ptr<render::IMaterialProgram>> makePrograms() {
  std::vector<std::shared_ptr<render::IMaterialProgram>> programs;
  for (const auto& masks : classifications()) {
    programs.push_back(shading::makePerPixelProgram(masks, 0, 1, {}));
  }
  return programs;
}

// One material of each classification applied through its program.
int frame(Scene& s, const std::vector<std::shared_ptr<render::IMaterialProgram>>& programs) {
  int rebuilt = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::string log;
    programs[i]->build(s.surface.get(), log);
    if (!log.empty()) ++rebuilt;
    render::IMaterialProgram* p = programs[i]->begin(s.surface.get());
    const auto& m = s.materials[i % s.materials.size()];
    const render::MaterialState state = p->materialState(m, true, false, true);
    p->applyMaterial(s.info, true, m, state);
    p->endMaterial();
    p->end();
  }
  glFinish();
  return rebuilt;
}

void BM_ColdBuild20Classifications(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  for (auto _ : state) {
    auto programs = makePrograms();
    for (const auto& p : programs) {
      std::string log;
      p->build(s.surface.get(), log);
    }
    glFinish();
    state.PauseTiming();
    programs.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kClassifications * 6);
}

void BM_LaterFramePerPixel(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  static const auto programs = makePrograms();
  frame(s, programs);
  int64_t rebuilt = 0;
  for (auto _ : state) rebuilt += frame(s, programs);
  state.counters["rebuilt_per_frame"] = double(rebuilt) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kClassifications);
}

void BM_LaterFrameFixedFunction(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  static const auto programs = [] {
    std::vector<std::shared_ptr<render::IMaterialProgram>> list;
    for (const auto& masks : classifications()) {
      list.push_back(std::make_shared<shading::LegacyMatPgm>(
          shading::MatPgmAllocators::fixedFunctionIndex(masks)));
    }
    return list;
  }();
  for (auto _ : state) frame(s, programs);
  state.SetItemsProcessed(int64_t(state.iterations()) * kClassifications);
}

BENCHMARK(BM_ColdBuild20Classifications)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_LaterFramePerPixel)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LaterFrameFixedFunction)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
