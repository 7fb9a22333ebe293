// The model scene's culling: prepare of a frame with one six-plane frustum
// over 10^3, 10^4 and 10^5 renderables at random boxes (each renderable only
// records that it was prepared), and a ray pick through the object index of
// 10^3 and 10^4 objects without geometry. The first prepare builds the
// index; the frames measured find it built, as a running view does.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "render/ISceneObject.h"
#include "scene/ModelScene.h"
#include "shading/LightModel.h"
#include "themath/SearchTests.h"

namespace {

using Box = themath::BoundingBox3<double>;
using Region = render::irenderable::Region;

class Probe : public gl::IRenderable {
 public:
  explicit Probe(Box box) : box(box) {}
  Box box;
  std::size_t prepared = 0;
  void growBounds(Box& b) const override { b.expandBox(box); }
  bool prepare(const render::PrepareInfo&) override {
    ++prepared;
    return true;
  }
  void render(const render::irenderable::RInfo&) override {}
};

class Empty : public render::ISceneObject {
 public:
  explicit Empty(Box box) : box(box) {}
  Box box;
  std::size_t picked = 0;
  render::IPrimitiveSrc* primitiveSource() override { return nullptr; }
  primitives::ITextSrc* textSource() override { return nullptr; }
  void growBounds(Box& b) const override { b.expandBox(box); }
  void pick(const render::picking::PickRequest&) override { ++picked; }
};

Box randomBox(std::mt19937& random) {
  std::uniform_real_distribution<double> place(-100, 100);
  std::uniform_real_distribution<double> size(0.1, 2);
  const double x = place(random), y = place(random), z = place(random), h = size(random);
  return {x - h, y - h, z - h, x + h, y + h, z + h};
}

std::shared_ptr<scene::ModelScene> unlitScene() {
  auto scene = std::make_shared<scene::ModelScene>();
  scene->renderProps()->set(shading::lightModelKey(), std::shared_ptr<shading::LightModel>());
  return scene;
}

void cullFrame(benchmark::State& state) {
  std::mt19937 random(3);
  auto scene = unlitScene();
  std::vector<std::shared_ptr<gl::IRenderable>> probes;
  for (int64_t i = 0; i < state.range(0); ++i) {
    probes.push_back(std::make_shared<Probe>(randomBox(random)));
  }
  scene->addRenderables(probes);
  auto frustum = std::make_shared<Region>();
  const double s = 1 / std::sqrt(2.0);
  frustum->addPlane({s, 0, s, 0});
  frustum->addPlane({-s, 0, s, 0});
  frustum->addPlane({0, s, s, 0});
  frustum->addPlane({0, -s, s, 0});
  frustum->addPlane({0, 0, 1, 1});
  frustum->addPlane({0, 0, -1, -100});
  render::PrepareInfo info;
  info.cullRegions->push_back(frustum);
  info.clipRegions->push_back(frustum);
  scene->prepare(info);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene->prepare(info));
  }
  state.counters["kept"] = double(scene->regionRenderables()[0].size());
}

void rayPick(benchmark::State& state) {
  std::mt19937 random(5);
  auto scene = unlitScene();
  std::vector<std::shared_ptr<render::ISceneObject>> objects;
  for (int64_t i = 0; i < state.range(0); ++i) {
    objects.push_back(std::make_shared<Empty>(randomBox(random)));
  }
  scene->addObjects(objects);
  render::picking::PickRequest request;
  request.ray.origin = {-150, -3, 1};
  request.ray.direction = {1, 0, 0};
  request.ray.length = 300;
  request.boxTest = themath::LineRTreeTest<float>(request.ray.origin, request.ray.direction, 0.0f,
                                                  request.ray.length, 1e-4f);
  for (auto _ : state) {
    scene->pick(request);
  }
}

BENCHMARK(cullFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rayPick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
