#pragma once

// A surface generator for the tests of the contour values: it keeps every
// point and edge it is given (one numbering over its life, like the real
// one) and triangulates as a fan from the first node, which is right for the
// few points in convex order the tests give. It can fail, and it can add a
// node of its own at the middle of the first edge, as a generator does that
// splits constraint edges.

#include <memory>
#include <utility>
#include <vector>

#include "values/SurfaceGenerator.h"

namespace contourtest {

struct FakeState {
  std::vector<std::pair<double, double>> points;
  std::vector<int> edges;
  int triangulations = 0;
  bool fail = false;
  bool splitFirstEdge = false;
};

class FakeSurfaceGenerator final : public SurfaceGenerator {
 public:
  explicit FakeSurfaceGenerator(std::shared_ptr<FakeState> state) : state_(std::move(state)) {}

  int addPoint(double x, double y) override {
    state_->points.emplace_back(x, y);
    return static_cast<int>(state_->points.size()) - 1;
  }
  int addEdge(int a, int b) override {
    state_->edges.push_back(a);
    state_->edges.push_back(b);
    return 1;
  }
  int triangulate() override {
    ++state_->triangulations;
    outNodes_.clear();
    outTriangles_.clear();
    if (state_->fail) return 0;
    outNodes_ = state_->points;
    const int n = static_cast<int>(outNodes_.size());
    if (state_->splitFirstEdge && !state_->edges.empty() && n >= 3) {
      // The node at the middle of edge (1, 2) splits the fan's triangle.
      const auto& a = outNodes_[1];
      const auto& b = outNodes_[2];
      outNodes_.emplace_back((a.first + b.first) / 2, (a.second + b.second) / 2);
      outTriangles_ = {0, 1, n, 0, n, 2};
      for (int i = 2; i + 1 < n; ++i) outTriangles_.insert(outTriangles_.end(), {0, i, i + 1});
      return 1;
    }
    for (int i = 1; i + 1 < n; ++i) outTriangles_.insert(outTriangles_.end(), {0, i, i + 1});
    return 1;
  }

  std::unique_ptr<NodeIter2D> newNodeIter() override { return std::make_unique<Nodes>(this); }
  std::unique_ptr<ElemIter2D> newElemIter() override { return std::make_unique<Elems>(this); }

 private:
  struct Nodes final : NodeIter2D {
    explicit Nodes(const FakeSurfaceGenerator* g) : g(g) {}
    bool next() override { return ++at < count(); }
    void reset() override { at = 0; }
    int count() const override { return static_cast<int>(g->outNodes_.size()); }
    bool hasMore() const override { return at < count(); }
    int index() const override { return at; }
    double x() const override { return g->outNodes_[static_cast<size_t>(at)].first; }
    double y() const override { return g->outNodes_[static_cast<size_t>(at)].second; }
    const FakeSurfaceGenerator* g;
    int at = 0;
  };
  struct Elems final : ElemIter2D {
    explicit Elems(const FakeSurfaceGenerator* g)
        : g(g), n(static_cast<int>(g->outTriangles_.size() / 3)) {}
    bool next() override { return ++at < n; }
    void reset() override { at = 0; }
    bool hasMore() const override { return at < n; }
    int index() const override { return at; }
    int count() const override { return n; }
    int node(int k) const override {
      return k >= 1 && k <= 3
                 ? g->outTriangles_[3 * static_cast<size_t>(at) + static_cast<size_t>(k) - 1]
                 : -1;
    }
    double nodeX(int k) const override { return g->outNodes_[static_cast<size_t>(node(k))].first; }
    double nodeY(int k) const override { return g->outNodes_[static_cast<size_t>(node(k))].second; }
    int set(int i) override {
      if (i < 0 || i >= n) return 0;
      at = i;
      return 1;
    }
    const FakeSurfaceGenerator* g;
    int n;
    int at = 0;
  };

  std::shared_ptr<FakeState> state_;
  std::vector<std::pair<double, double>> outNodes_;
  std::vector<int> outTriangles_;
};

// Installs a factory of fake generators for one test; each generator made
// records into a new state, listed in made() in the order they were made.
class FakeGenerators {
 public:
  FakeGenerators() {
    states().clear();
    setSurfaceGeneratorFactory(&make);
  }
  ~FakeGenerators() {
    setSurfaceGeneratorFactory(nullptr);
    states().clear();
  }
  FakeGenerators(const FakeGenerators&) = delete;
  FakeGenerators& operator=(const FakeGenerators&) = delete;

  static std::vector<std::shared_ptr<FakeState>>& made() { return states(); }

 private:
  static std::vector<std::shared_ptr<FakeState>>& states() {
    static std::vector<std::shared_ptr<FakeState>> all;
    return all;
  }
  static std::unique_ptr<SurfaceGenerator> make() {
    states().push_back(std::make_shared<FakeState>());
    return std::make_unique<FakeSurfaceGenerator>(states().back());
  }
};

}  // namespace contourtest
