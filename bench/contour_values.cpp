// Contour values side by side with CGAL. Both sides work on the same
// triangulation: CGAL's Delaunay triangulation of 10^4 contour points (100
// contour lines of 100 points over a wavy surface), handed to a contour layer
// through the surface generator interface.
// - Evaluate: 10^6 points in random order over the layer's box and a margin
//   around it (a tenth of them outside the triangulation). Ours is
//   ValueContour2D::getValue (the layer's triangle grid and nearest-node
//   tree, built once when the layer first triangulates and timed apart as
//   Build); CGAL's is locate with the same barycentric weights and
//   nearest_vertex outside, both started from a face taken from a grid of
//   hints as large as ours (about one cell per triangle, over the same box;
//   each cell holds the face at its centre), built before the timing like
//   ours and timed apart as Build_CgalHintGrid. Evaluate_CgalLastFace keeps
//   the last face as the hint instead (no index: each locate walks from
//   wherever the previous query ended).
// - Read: a contour file of 10^5 points (10 depths, 1000 contours of 100
//   points) from memory. Ours is ReaderContour3D::read into a stack (every
//   point checked against all before it); the peer reads the same numbers
//   with std::from_chars and keeps them, with no checks.
// Each figure is the best of several repetitions ("_min").

#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "values/ReaderContour3D.h"
#include "values/ValueContour.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, Tds>;

constexpr int kLines = 100;
constexpr int kPerLine = 100;
constexpr int kQueries = 1000000;

struct Data {
  std::vector<ContourPoint> points;
  std::vector<double> values;
  Delaunay delaunay;
  std::vector<std::pair<double, double>> nodes;
  std::vector<int> triangles;
  std::vector<std::pair<double, double>> queries;

  Data() {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int line = 0; line < kLines; ++line) {
      for (int i = 0; i < kPerLine; ++i) {
        const double x = i * 10.0 + jitter(rng);
        const double y = line * 10.0 + 4 * std::sin(i * 0.1 + line) + jitter(rng);
        points.push_back({x, y, line * 1.0});
      }
    }
    std::vector<std::pair<K::Point_2, int>> sites;
    for (size_t i = 0; i < points.size(); ++i)
      sites.emplace_back(K::Point_2(points[i].x, points[i].y), static_cast<int>(i));
    delaunay.insert(sites.begin(), sites.end());
    for (const ContourPoint& p : points) {
      nodes.emplace_back(p.x, p.y);
      values.push_back(p.value);
    }
    for (auto face = delaunay.finite_faces_begin(); face != delaunay.finite_faces_end(); ++face) {
      for (int k = 0; k < 3; ++k) triangles.push_back(face->vertex(k)->info());
    }
    std::uniform_real_distribution<double> qx(-50, 1040), qy(-50, 1040);
    for (int i = 0; i < kQueries; ++i) queries.emplace_back(qx(rng), qy(rng));
  }
};

const Data& data() {
  static const Data* d = new Data();
  return *d;
}

// A face of the triangulation for every cell of a uniform grid over the box
// of the vertices, sized and shaped as the layer's own triangle grid: a
// query starts its locate from the face that holds its cell's centre, so the
// walk is about as long as a cell is wide.
class HintGrid {
 public:
  explicit HintGrid(const Delaunay& delaunay) {
    minX_ = minY_ = std::numeric_limits<double>::max();
    double maxX = -minX_, maxY = -minY_;
    for (auto v = delaunay.finite_vertices_begin(); v != delaunay.finite_vertices_end(); ++v) {
      minX_ = std::min(minX_, v->point().x());
      minY_ = std::min(minY_, v->point().y());
      maxX = std::max(maxX, v->point().x());
      maxY = std::max(maxY, v->point().y());
    }
    const double width = maxX - minX_, height = maxY - minY_;
    const double aspect = height > 0 ? width / height : 1.0;
    const auto cells = static_cast<double>(delaunay.number_of_faces());
    cellsX_ = static_cast<int>(std::clamp(std::sqrt(cells * aspect), 1.0, 4096.0));
    cellsY_ = static_cast<int>(std::clamp(cells / cellsX_, 1.0, 4096.0));
    scaleX_ = width > 0 ? cellsX_ / width : 0.0;
    scaleY_ = height > 0 ? cellsY_ / height : 0.0;
    Delaunay::Face_handle hint;
    for (int j = 0; j < cellsY_; ++j) {
      for (int i = 0; i < cellsX_; ++i) {
        const K::Point_2 centre(minX_ + (i + 0.5) / scaleX_, minY_ + (j + 0.5) / scaleY_);
        hint = delaunay.locate(centre, hint);
        faces_.push_back(hint);
      }
    }
  }

  Delaunay::Face_handle at(double x, double y) const {
    const int i = std::clamp(static_cast<int>((x - minX_) * scaleX_), 0, cellsX_ - 1);
    const int j = std::clamp(static_cast<int>((y - minY_) * scaleY_), 0, cellsY_ - 1);
    return faces_[static_cast<size_t>(j) * static_cast<size_t>(cellsX_) + static_cast<size_t>(i)];
  }

 private:
  double minX_, minY_, scaleX_, scaleY_;
  int cellsX_, cellsY_;
  std::vector<Delaunay::Face_handle> faces_;
};

// CGAL's value of a point: barycentric weights in the face that holds it,
// the nearest vertex's value outside the triangulation. face is the hint;
// it becomes the face located when the point lies inside.
double cgalValue(const Data& d, double x, double y, Delaunay::Face_handle& face) {
  const K::Point_2 p(x, y);
  Delaunay::Locate_type type;
  int li = 0;
  Delaunay::Face_handle found = d.delaunay.locate(p, type, li, face);
  if (type == Delaunay::OUTSIDE_CONVEX_HULL || type == Delaunay::OUTSIDE_AFFINE_HULL)
    return d.values[static_cast<size_t>(d.delaunay.nearest_vertex(p, found)->info())];
  face = found;
  double w[3], f = 0;
  for (int k = 0; k < 3; ++k) {
    const K::Point_2& a = found->vertex((k + 1) % 3)->point();
    const K::Point_2& b = found->vertex((k + 2) % 3)->point();
    w[k] = (a.x() - x) * (b.y() - y) - (a.y() - y) * (b.x() - x);
    f += w[k] * d.values[static_cast<size_t>(found->vertex(k)->info())];
  }
  return f / (w[0] + w[1] + w[2]);
}

// Hands CGAL's triangulation to the layer.
class CgalGenerator final : public SurfaceGenerator {
 public:
  int addPoint(double, double) override { return added_++; }
  int addEdge(int, int) override { return 1; }
  int triangulate() override { return 1; }
  std::unique_ptr<NodeIter2D> newNodeIter() override { return std::make_unique<Nodes>(); }
  std::unique_ptr<ElemIter2D> newElemIter() override { return std::make_unique<Elems>(); }

 private:
  struct Nodes final : NodeIter2D {
    bool next() override { return ++at < count(); }
    void reset() override { at = 0; }
    int count() const override { return static_cast<int>(data().nodes.size()); }
    bool hasMore() const override { return at < count(); }
    int index() const override { return at; }
    double x() const override { return data().nodes[static_cast<size_t>(at)].first; }
    double y() const override { return data().nodes[static_cast<size_t>(at)].second; }
    int at = 0;
  };
  struct Elems final : ElemIter2D {
    int n = static_cast<int>(data().triangles.size() / 3);
    bool next() override { return ++at < n; }
    void reset() override { at = 0; }
    bool hasMore() const override { return at < n; }
    int index() const override { return at; }
    int count() const override { return n; }
    int node(int k) const override {
      return k >= 1 && k <= 3
                 ? data().triangles[3 * static_cast<size_t>(at) + static_cast<size_t>(k - 1)]
                 : -1;
    }
    double nodeX(int k) const override { return data().nodes[static_cast<size_t>(node(k))].first; }
    double nodeY(int k) const override { return data().nodes[static_cast<size_t>(node(k))].second; }
    int set(int i) override {
      if (i < 0 || i >= n) return 0;
      at = i;
      return 1;
    }
    int at = 0;
  };
  int added_ = 0;
};

std::unique_ptr<ValueContour2D> newLayer() {
  auto layer = std::make_unique<ValueContour2D>(std::make_unique<CgalGenerator>());
  layer->addContour(data().points);
  return layer;
}

void BM_Evaluate_Ours(benchmark::State& state) {
  const Data& d = data();
  std::unique_ptr<ValueContour2D> layer = newLayer();
  double out = 0;
  layer->getValue(0, 0, out);  // triangulates and builds the search structures
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [x, y] : d.queries) {
      layer->getValue(x, y, out);
      sum += out;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_Evaluate_Cgal(benchmark::State& state) {
  const Data& d = data();
  const HintGrid grid(d.delaunay);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [x, y] : d.queries) {
      Delaunay::Face_handle hint = grid.at(x, y);
      sum += cgalValue(d, x, y, hint);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_Evaluate_CgalLastFace(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    double sum = 0;
    Delaunay::Face_handle hint;
    for (const auto& [x, y] : d.queries) sum += cgalValue(d, x, y, hint);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// The hint grid's build, the peer's counterpart of Build.
void BM_Build_CgalHintGrid(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    HintGrid grid(d.delaunay);
    benchmark::DoNotOptimize(grid.at(0, 0));
  }
}

void BM_Build_Ours(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<ValueContour2D> layer = newLayer();
    double out = 0;
    layer->getValue(0, 0, out);
    benchmark::DoNotOptimize(out);
  }
}

const std::string& contourFile() {
  static const std::string* text = [] {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::string s = "contours of the benchmark\n";
    for (int depth = 0; depth < 10; ++depth) {
      s += "<depth>\n" + std::to_string(depth * 100) + "\n";
      for (int line = 0; line < 100; ++line) {
        s += "<contour>\n" + std::to_string(line) + " 100\n";
        for (int i = 0; i < 100; ++i) {
          char row[64];
          const double x = i * 10.0 + jitter(rng);
          const double y = line * 10.0 + 4 * std::sin(i * 0.1 + line + depth) + jitter(rng);
          std::snprintf(row, sizeof row, "%.6f %.6f\n", x, y);
          s += row;
        }
      }
    }
    return new std::string(std::move(s));
  }();
  return *text;
}

void BM_ReadFile_Ours(benchmark::State& state) {
  const std::string& text = contourFile();
  setSurfaceGeneratorFactory(nullptr);
  for (auto _ : state) {
    std::istringstream in(text);
    ValueContour3D stack;
    ReaderContour3D reader;
    if (reader.read(in, stack) != 0) state.SkipWithError(reader.message().c_str());
    benchmark::DoNotOptimize(stack.getLayerCount());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_ReadFile_Numbers(benchmark::State& state) {
  const std::string& text = contourFile();
  for (auto _ : state) {
    std::istringstream in(text);
    std::vector<double> numbers;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '<') continue;
      const char* at = line.data();
      const char* end = at + line.size();
      while (at < end) {
        while (at < end && *at == ' ') ++at;
        double value = 0;
        const auto result = std::from_chars(at, end, value);
        if (result.ec != std::errc()) break;
        numbers.push_back(value);
        at = result.ptr;
      }
    }
    benchmark::DoNotOptimize(numbers.data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

}  // namespace

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void options(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5);
  b->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Evaluate_Ours)->Apply(options);
BENCHMARK(BM_Evaluate_Cgal)->Apply(options);
BENCHMARK(BM_Evaluate_CgalLastFace)->Apply(options);
BENCHMARK(BM_Build_CgalHintGrid)->Apply(options);
BENCHMARK(BM_Build_Ours)->Apply(options);
BENCHMARK(BM_ReadFile_Ours)->Apply(options);
BENCHMARK(BM_ReadFile_Numbers)->Apply(options);

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
