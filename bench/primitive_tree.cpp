// Filing and drawing triangles of indexed meshes through the primitive
// tree: 10^6 and 10^7 triangles in meshes of 10^5 (a bumpy grid each), in
// two materials and with every tenth mesh highlighted.
//
// BM_FileTree: building the tree from nothing (filing every mesh, then the
// upload that packs the leaves' buffers in server mode), CPU time per build;
// counters: triangles, buffers, bytes of vertex and index data per triangle
// (what the buffers hold), and the process's resident bytes per triangle
// gained by the first build (tree, buffers and the driver's copies).
// BM_DrawFrame: one frame of the three passes over the built tree, ended by
// glFinish, so the driver's work (Mesa's llvmpipe under Xvfb here) counts.
//
// Needs an X display: tests/gl/run-with-xvfb.sh build/bench/bench/bench_primitive_tree
// Memory: the 10^7 case holds about 1.2 GB of vertex data twice (the
// buffers and the driver's copy).

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "BenchSurface.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/platform/Glx.h"
#include "primdata/Mesh.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primitives/PrimitiveTree.h"
#include "render/Material.h"
#include "shading/MatPgmAllocators.h"

namespace {

using namespace primdata;
using namespace primitives;

constexpr std::uint64_t kMeshTriangles = 100000;
// 224 x 224 cells of two triangles: 100352 triangles, the first 10^5 used.
constexpr std::uint32_t kSide = 224;

std::unique_ptr<Mesh> gridMesh(std::uint32_t index, const PrimAttrSetRef& set) {
  Mesh::Positions positions((kSide + 1) * (kSide + 1));
  const float x0 = float(index % 10) * kSide;
  const float y0 = float(index / 10) * kSide;
  for (std::uint32_t y = 0; y <= kSide; ++y) {
    for (std::uint32_t x = 0; x <= kSide; ++x) {
      positions[y * (kSide + 1) + x] = {x0 + float(x), y0 + float(y),
                                        std::sin(0.05f * float(x)) * std::cos(0.07f * float(y))};
    }
  }
  Mesh::Indices indices(kMeshTriangles * 3);
  std::uint64_t k = 0;
  for (std::uint32_t y = 0; y < kSide && k < indices.size(); ++y) {
    for (std::uint32_t x = 0; x < kSide && k < indices.size(); ++x) {
      const std::uint32_t a = y * (kSide + 1) + x;
      for (std::uint32_t i : {a, a + 1, a + kSide + 2, a, a + kSide + 2, a + kSide + 1}) {
        if (k < indices.size()) indices[k++] = i;
      }
    }
  }
  Mesh::AttrSets sets(1);
  sets[0] = set;
  return std::make_unique<Mesh>(TriangleType, positions, indices, sets, MeshTexCoords{},
                                MeshNormals{}, MeshColors{}, MeshFlags{});
}

long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * 4096;
}

struct Meshes {
  explicit Meshes(std::uint64_t triangles) {
    const auto red = std::make_shared<render::Material>();
    red->setColor(render::materialprops::Diffuse, {1, 0, 0, 1});
    const auto grey = std::make_shared<render::Material>();
    grey->setColor(render::materialprops::Diffuse, {0.5f, 0.5f, 0.5f, 1});
    for (std::uint32_t m = 0; m < triangles / kMeshTriangles; ++m) {
      PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
      PrimAttrSetBuf::setPrimTypeRef(set, TriangleType);
      PrimAttrSetBuf::setMaterialRef(set, m % 2 ? red : grey);
      putBoolRef(set, PrimAttrSetBuf::HighlightKey, m % 10 == 9);
      meshes.push_back(gridMesh(m, set));
      auto drawable = std::make_unique<DrawablePrim>();
      drawable->source = meshes.back().get();
      drawable->primitives.resize(kMeshTriangles);
      for (std::uint64_t i = 0; i < kMeshTriangles; ++i) drawable->primitives[i] = i;
      drawables.push_back(std::move(drawable));
    }
  }
  std::vector<std::unique_ptr<Mesh>> meshes;
  std::vector<std::unique_ptr<DrawablePrim>> drawables;
};

struct Scene {
  Scene() {
    shading::installMaterialPrograms();
    setMaterialAllocatorLookup(&shading::allocatorsForMaterial);
    surface = std::make_unique<BenchSurface>();
    surface->makeCurrent();
    prepare.surface = surface.get();
    prepare.cullRegions->push_back(std::make_shared<render::irenderable::Region>());
    info.surface = surface.get();
  }
  std::unique_ptr<BenchSurface> surface;
  render::PrepareInfo prepare;
  render::irenderable::RInfo info;
};

Scene& scene() {
  static Scene* const made = new Scene;
  return *made;
}

std::unique_ptr<PrimitiveTree> buildTree(Scene& s, const Meshes& meshes) {
  auto tree = std::make_unique<PrimitiveTree>();
  tree->initAttributeKeys();
  for (const auto& drawable : meshes.drawables) tree->add(drawable.get());
  tree->prepare(s.prepare);
  return tree;
}

void BM_FileTree(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  const auto triangles = std::uint64_t(state.range(0));
  const Meshes meshes(triangles);
  const long before = residentBytes();
  long gained = -1;
  std::size_t buffers = 0;
  double dataBytes = 0;
  for (auto _ : state) {
    std::unique_ptr<PrimitiveTree> tree = buildTree(s, meshes);
    glFinish();
    state.PauseTiming();
    if (gained < 0) {
      gained = residentBytes() - before;
      buffers = 0;
      dataBytes = 0;
      for (PrimitiveTreeLeaf* leaf : tree->primitiveLeaves()) {
        for (const auto& buffer : leaf->buffers()) {
          ++buffers;
          dataBytes += double(buffer->vertexTotal()) * sizeof(Vertex);
          if (buffer->indexBuffer()) dataBytes += double(buffer->indexBuffer()->count()) * 2;
        }
      }
    }
    tree.reset();
    glFinish();
    state.ResumeTiming();
  }
  state.counters["triangles"] = double(triangles);
  state.counters["buffers"] = double(buffers);
  state.counters["data_bytes_per_triangle"] = dataBytes / double(triangles);
  state.counters["resident_bytes_per_triangle"] = double(gained) / double(triangles);
}

void BM_DrawFrame(benchmark::State& state) {
  Scene& s = scene();
  s.surface->makeCurrent();
  const auto triangles = std::uint64_t(state.range(0));
  const Meshes meshes(triangles);
  std::unique_ptr<PrimitiveTree> tree = buildTree(s, meshes);
  glViewport(0, 0, 256, 256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 2240, 0, 2240 * double(triangles / kMeshTriangles) / 100.0 + 224, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (std::uint32_t pass : {0u, 1u, 2u}) {
      s.info.pass = pass;
      tree->render(s.info);
    }
    glFinish();
  }
  state.counters["triangles"] = double(triangles);
}

BENCHMARK(BM_FileTree)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawFrame)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
