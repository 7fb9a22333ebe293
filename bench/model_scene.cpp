// The model scene's culling: prepare of a frame with one six-plane frustum
// over 10^3, 10^4 and 10^5 renderables at random boxes (each renderable only
// records that it was prepared), and a ray pick through the object index of
// 10^3 and 10^4 objects without geometry. The first prepare builds the
// index; the frames measured find it built, as a running view does.
//
// With geometry: 10^5, 10^6 and 10^7 triangles split over 10 to 10^4
// objects (a bumpy grid mesh each, two materials), a frame of prepare and
// the three passes drawn on a 256 × 256 pbuffer, ended by glFinish (the
// driver's work counts); a ray pick through 10^6 triangles; and the
// multi-clip renderer's later frames over the model scene with 1, 10 and
// 100 regions and 10^4 renderables. Every frame benchmark counts the heap
// allocations per frame after the first (counter allocs_per_frame).
//
// Needs an X display for the drawn frames:
// tests/gl/run-with-xvfb.sh build/bench/bench/bench_model_scene
// Memory: the 10^7 case peaks at about 1.6 GB resident.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "BenchSurface.h"
#include "camera/PerspectiveCamera.h"
#include "gl/platform/Glx.h"
#include "primdata/Mesh.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primitives/PrimitiveTree.h"
#include "render/ISceneObject.h"
#include "render/Material.h"
#include "scene/GeomDisplay.h"
#include "scene/ModelScene.h"
#include "scene/MultiClipRenderer.h"
#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"
#include "themath/ClipRegion.h"
#include "themath/SearchTests.h"

namespace {

std::atomic<long> allocations{0};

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
  primdata::ITextSrc* textSource() override { return nullptr; }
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
  long frames = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene->prepare(info));
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - before) / double(frames);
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

// A bumpy grid of `triangles` triangles (two per cell, rows of `side`
// cells) at the origin of its object, which lies at (x0, y0).
std::shared_ptr<primdata::Mesh> gridMesh(std::uint64_t triangles, float x0, float y0,
                                         const primdata::PrimAttrSetRef& set) {
  using primdata::Mesh;
  const auto side = std::uint32_t(std::ceil(std::sqrt(double(triangles) / 2)));
  const std::uint32_t rows = std::uint32_t((triangles + 2 * side - 1) / (2 * side));
  Mesh::Positions positions(std::size_t(side + 1) * (rows + 1));
  for (std::uint32_t y = 0; y <= rows; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) {
      positions[y * (side + 1) + x] = {x0 + float(x), y0 + float(y),
                                       std::sin(0.05f * float(x)) * std::cos(0.07f * float(y))};
    }
  }
  Mesh::Indices indices(triangles * 3);
  std::uint64_t k = 0;
  for (std::uint32_t y = 0; y < rows && k < indices.size(); ++y) {
    for (std::uint32_t x = 0; x < side && k < indices.size(); ++x) {
      const std::uint32_t a = y * (side + 1) + x;
      for (std::uint32_t i : {a, a + 1, a + side + 2, a, a + side + 2, a + side + 1}) {
        if (k < indices.size()) indices[k++] = i;
      }
    }
  }
  Mesh::AttrSets sets(1);
  sets[0] = set;
  return std::make_shared<Mesh>(primdata::TriangleType, positions, indices, sets,
                                primdata::MeshTexCoords{}, primdata::MeshNormals{},
                                primdata::MeshColors{}, primdata::MeshFlags{});
}

// `triangles` triangles in `objects` displays side by side in rows of 100,
// every other one red; each display's grid is about as wide as it is long.
std::vector<std::shared_ptr<render::ISceneObject>> gridDisplays(std::uint64_t triangles,
                                                                std::uint64_t objects) {
  const auto red = std::make_shared<render::Material>();
  red->setColor(render::materialprops::Diffuse, {1, 0, 0, 1});
  const auto grey = std::make_shared<render::Material>();
  grey->setColor(render::materialprops::Diffuse, {0.5f, 0.5f, 0.5f, 1});
  const std::uint64_t each = triangles / objects;
  const float pitch = float(std::ceil(std::sqrt(double(each) / 2))) + 2;
  std::vector<std::shared_ptr<render::ISceneObject>> displays;
  for (std::uint64_t m = 0; m < objects; ++m) {
    primdata::PrimAttrSetRef set = primdata::PrimAttrSetBuf::defaultRef();
    primdata::PrimAttrSetBuf::setPrimTypeRef(set, primdata::TriangleType);
    primdata::PrimAttrSetBuf::setMaterialRef(set, m % 2 ? red : grey);
    auto display = std::make_shared<scene::GeomDisplay>();
    display->setPrimitiveSource(
        gridMesh(each, float(m % 100) * pitch, float(m / 100) * pitch, set));
    displays.push_back(display);
  }
  return displays;
}

// The drawing surface and the material programs, made once.
BenchSurface& drawSurface() {
  static BenchSurface* const surface = [] {
    shading::installMaterialPrograms();
    primdata::setMaterialAllocatorLookup(&shading::allocatorsForMaterial);
    return new BenchSurface(256);
  }();
  return *surface;
}

// Prepare and the three passes of one frame over displays of the model; the
// first frame (filing done before, uploads in it) is not measured.
void drawnFrame(benchmark::State& state) {
  BenchSurface& surface = drawSurface();
  if (!surface.ok() || !surface.makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  const auto triangles = std::uint64_t(state.range(0));
  const auto objects = std::uint64_t(state.range(1));
  auto scene = unlitScene();
  scene->addObjects(gridDisplays(triangles, objects));
  render::PrepareInfo prepare;
  prepare.surface = &surface;
  prepare.cullRegions->push_back(std::make_shared<Region>());
  prepare.clipRegions->push_back(prepare.cullRegions->front());
  std::vector<render::irenderable::RInfo> passes(3);
  for (std::uint32_t pass = 0; pass < 3; ++pass) {
    passes[pass].surface = &surface;
    passes[pass].pass = pass;
  }
  const auto frame = [&] {
    scene->prepare(prepare);
    for (const auto& info : passes) scene->render(info);
    glFinish();
  };
  frame();
  long frames = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - before) / double(frames);
  state.counters["triangles"] = double(triangles / objects * objects);
  scene->clear();
  gl::glx::restoreBinding({});
}

// A ray at z = 0 along the first row of displays, half a cell in from
// their edge, where their bumpy surfaces cross it about every 63 units:
// every triangle hit is reported.
void rayPickTriangles(benchmark::State& state) {
  const auto triangles = std::uint64_t(state.range(0));
  const auto objects = std::uint64_t(state.range(1));
  auto scene = unlitScene();
  scene->addObjects(gridDisplays(triangles, objects));
  long hits = 0;
  render::picking::PickRequest request;
  const float pitch = float(std::ceil(std::sqrt(double(triangles / objects) / 2))) + 2;
  request.ray.origin = {-1, 0.5f, 0};
  request.ray.direction = {1, 0, 0};
  request.ray.length = float(std::min<std::uint64_t>(objects, 100)) * pitch + 2;
  request.boxTest = themath::LineRTreeTest<float>(request.ray.origin, request.ray.direction, 0.0f,
                                                  request.ray.length, 1e-4f);
  request.hitCallback = [&hits](const render::picking::ObjectPtr&, const themath::Scalar3<float>&,
                                const themath::Matrix4x4<float>*, render::picking::GeomType,
                                const themath::Scalar3<float>&) { ++hits; };
  request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
  // Triangles only: the corner and edge kinds hand every candidate to the
  // callback, which is left to measure their distance.
  request.objectKindFilter = [](const render::picking::ObjectPtr&, render::picking::GeomType kind) {
    return kind == render::picking::Triangle;
  };
  for (auto _ : state) {
    hits = 0;
    scene->pick(request);
  }
  state.counters["hits"] = double(hits);
}

// Later frames of the multi-clip renderer over the model scene: regions in
// a grid of boxes, 10^4 renderables at random places over them.
void multiClipFrame(benchmark::State& state) {
  const int count = int(state.range(0));
  const int side = int(std::ceil(std::sqrt(count)));
  auto scene = unlitScene();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> place(0, 2.0 * side);
  std::vector<std::shared_ptr<gl::IRenderable>> probes;
  for (int i = 0; i < 10000; ++i) {
    const double x = place(random), y = place(random);
    probes.push_back(std::make_shared<Probe>(Box(x, y, 0.2, x + 0.1, y + 0.1, 0.3)));
  }
  scene->addRenderables(probes);
  auto renderer = std::make_shared<scene::MultiClipRenderer>(scene);
  for (int k = 0; k < count; ++k) {
    const double x = 2.0 * (k % side);
    const double y = 2.0 * (k / side);
    renderer->setClipRegion(themath::regionOfBox(Box(x, y, 0, x + 1.5, y + 1.5, 1)),
                            themath::identity4x4<double>());
  }
  auto cam = std::make_shared<camera::PerspectiveCamera>();
  cam->setViewport({0, 0, 640, 480});
  cam->setEye({-10, -20, 30});
  cam->setCenter({side, side, 0});
  cam->setUp({0, 0, 1});
  render::PrepareInfo info;
  info.camera = cam;
  info.viewRegion = std::make_shared<Region>(
      themath::regionOfBox(Box(-100, -100, -100, 2.0 * side + 100, 2.0 * side + 100, 100)));
  renderer->prepare(info);
  long frames = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer->prepare(info));
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - before) / double(frames);
  std::size_t prepared = 0;
  for (const auto& p : probes) prepared += static_cast<const Probe&>(*p).prepared;
  state.counters["prepares_per_frame"] = double(prepared) / double(frames + 1);
}

BENCHMARK(cullFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rayPick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(drawnFrame)
    ->Args({100000, 10})
    ->Args({100000, 1000})
    ->Args({100000, 10000})
    ->Args({1000000, 10})
    ->Args({1000000, 1000})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond);
// One frame of 10^7 triangles: building the meshes, filing and the upload
// take some 15 s and 1.6 GB; run it alone with
// --benchmark_filter=drawnFrame/10000000.
BENCHMARK(drawnFrame)->Args({10000000, 10000})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(rayPickTriangles)
    ->Args({1000000, 10})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(multiClipFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

// The counting allocator: GCC cannot see that the replaced operator new
// hands out malloc's blocks, and warns about the free of them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
