// Filling a primitive collection with 10^6 triangles (a bumpy 1000 x 500
// grid surface) and picking it with rays, side by side with a brute-force
// scan of the same triangles (a float vector, the ray-triangle test of
// Moeller and Trumbore) and with CGAL's AABB tree over them (double
// precision, all intersections of each ray's segment).
//
// Picking a collection tests every triangle for every ray (faces only: the
// kind filter refuses edges and corners), as the scan does; the AABB tree
// does not. So ours and the scan pick the first 100 of the 10^4 rays (the
// argument is the number of rays), the tree all 10^4 and the same 100;
// compare per-ray times ("per_ray", microseconds). "hits" counts the hits
// each side found, which should agree (the three differ only by rounding at
// shared edges). Each figure is the best of the repetitions ("_min").
//
// The fills: a collection with its vectors reserved (what the stream reader
// does) and finished, the scan's vector, and the AABB tree's build from its
// triangles.

#include <benchmark/benchmark.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "primdata/PrimitiveCollection.h"

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 500;
constexpr int kRays = 10000;

using F3 = themath::Scalar3<float>;
using primdata::PrimAttrSetBuf;
using primdata::PrimAttrSetRef;
using primdata::PrimitiveCollection;
using primdata::TriangleType;
using primdata::Vertex;

float height(int i, int j) {
  return 3.0f * std::sin(0.05f * float(i)) * std::cos(0.07f * float(j));
}

struct Scene {
  std::vector<std::array<F3, 3>> triangles;
  std::vector<themath::LineSeg3<float>> rays;

  Scene() {
    triangles.reserve(2u * kColumns * kRows);
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const F3 a{float(i), float(j), height(i, j)};
        const F3 b{float(i + 1), float(j), height(i + 1, j)};
        const F3 c{float(i + 1), float(j + 1), height(i + 1, j + 1)};
        const F3 d{float(i), float(j + 1), height(i, j + 1)};
        triangles.push_back({a, b, c});
        triangles.push_back({a, c, d});
      }
    }
    std::mt19937_64 rng(48);
    std::uniform_real_distribution<float> x(1, kColumns - 1), y(1, kRows - 1), tilt(-0.1f, 0.1f);
    for (int k = 0; k < kRays; ++k) {
      F3 dir{tilt(rng), tilt(rng), -1};
      const float n = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
      dir = {dir.x / n, dir.y / n, dir.z / n};
      rays.push_back({{x(rng), y(rng), 20}, dir, 40});
    }
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

Vertex vertexAt(const F3& p) {
  Vertex v;
  v.position = p;
  return v;
}

std::shared_ptr<PrimitiveCollection> fillCollection() {
  auto collection = std::make_shared<PrimitiveCollection>();
  collection->reserve(0, scene().triangles.size(), 0, 0);
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setPrimTypeRef(set, TriangleType);
  for (const auto& t : scene().triangles) {
    collection->addTriangle(set, vertexAt(t[0]), vertexAt(t[1]), vertexAt(t[2]));
  }
  PrimitiveCollection::finish(collection);
  return collection;
}

void BM_CollectionFill(benchmark::State& state) {
  for (auto _ : state) {
    auto collection = fillCollection();
    benchmark::DoNotOptimize(collection.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(scene().triangles.size()));
}

void BM_ScanFill(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::array<F3, 3>> copy;
    copy.reserve(scene().triangles.size());
    for (const auto& t : scene().triangles) copy.push_back(t);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(scene().triangles.size()));
}

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Triangles = std::vector<K::Triangle_3>;
using Primitive = CGAL::AABB_triangle_primitive<K, Triangles::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

Triangles cgalTriangles() {
  Triangles out;
  out.reserve(scene().triangles.size());
  auto p = [](const F3& v) { return K::Point_3(v.x, v.y, v.z); };
  for (const auto& t : scene().triangles) out.emplace_back(p(t[0]), p(t[1]), p(t[2]));
  return out;
}

void BM_CgalTreeFill(benchmark::State& state) {
  const Triangles triangles = cgalTriangles();
  for (auto _ : state) {
    Tree tree(triangles.begin(), triangles.end());
    tree.build();
    benchmark::DoNotOptimize(&tree);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(triangles.size()));
}

void reportRays(benchmark::State& state, int rays, std::size_t hits) {
  state.counters["hits"] = double(hits);
  state.counters["per_ray"] =
      benchmark::Counter(double(rays) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

void BM_CollectionPick(benchmark::State& state) {
  const int rays = int(state.range(0));
  const auto collection = fillCollection();
  std::size_t hits = 0;
  render::picking::PickRequest request;
  request.mode = render::picking::PickRequest::RayPick;
  request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const render::picking::ObjectPtr&, render::picking::GeomType kind) {
    return kind == render::picking::Triangle;
  };
  request.hitCallback = [&hits](const render::picking::ObjectPtr&, const F3&,
                                const themath::Matrix4x4<float>*, render::picking::GeomType,
                                const F3&) { ++hits; };
  for (auto _ : state) {
    hits = 0;
    for (int k = 0; k < rays; ++k) {
      request.ray = scene().rays[std::size_t(k)];
      collection->pick(nullptr, request);
    }
  }
  reportRays(state, rays, hits);
}

// Moeller-Trumbore in float, the ray's length bounding t.
bool scanHit(const std::array<F3, 3>& t, const themath::LineSeg3<float>& ray) {
  const F3 e1{t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z};
  const F3 e2{t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z};
  const F3& d = ray.direction;
  const F3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
  const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
  if (det == 0) return false;
  const float inv = 1.0f / det;
  const F3 s{ray.origin.x - t[0].x, ray.origin.y - t[0].y, ray.origin.z - t[0].z};
  const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
  if (u < 0 || u > 1) return false;
  const F3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
  const float v = (d.x * q.x + d.y * q.y + d.z * q.z) * inv;
  if (v < 0 || u + v > 1) return false;
  const float dist = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
  return dist >= 0 && dist <= ray.length;
}

void BM_ScanPick(benchmark::State& state) {
  const int rays = int(state.range(0));
  const auto& triangles = scene().triangles;
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int k = 0; k < rays; ++k) {
      const auto& ray = scene().rays[std::size_t(k)];
      for (const auto& t : triangles) hits += scanHit(t, ray) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  reportRays(state, rays, hits);
}

void BM_CgalTreePick(benchmark::State& state) {
  const int rays = int(state.range(0));
  const Triangles triangles = cgalTriangles();
  Tree tree(triangles.begin(), triangles.end());
  tree.build();
  tree.accelerate_distance_queries();
  std::vector<K::Segment_3> segments;
  for (int k = 0; k < rays; ++k) {
    const auto& r = scene().rays[std::size_t(k)];
    const K::Point_3 o(r.origin.x, r.origin.y, r.origin.z);
    const K::Vector_3 d(r.direction.x, r.direction.y, r.direction.z);
    segments.emplace_back(o, o + double(r.length) * d);
  }
  std::vector<Tree::Intersection_and_primitive_id<K::Segment_3>::Type> found;
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto& s : segments) {
      found.clear();
      tree.all_intersections(s, std::back_inserter(found));
      hits += found.size();
    }
  }
  reportRays(state, rays, hits);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  b->ComputeStatistics("min", best)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_CollectionFill)->Apply(settings);
BENCHMARK(BM_ScanFill)->Apply(settings);
BENCHMARK(BM_CgalTreeFill)->Apply(settings);
BENCHMARK(BM_CollectionPick)->Arg(100)->Apply(settings);
BENCHMARK(BM_ScanPick)->Arg(100)->Apply(settings);
BENCHMARK(BM_CgalTreePick)->Arg(100)->Arg(kRays)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
  scene();  // the input is made before anything is timed
  return runBenchmarks(argc, argv);
}
