#pragma once

// A face trim for tests: loops of 2D curves, owned by the trim, with their
// parameter boxes in an R-tree. It stands in for a topology face wherever a
// geometry test needs a trim.

#include <initializer_list>
#include <memory>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/ITrimmedSurf.h"
#include "geom/LinearCurve2d.h"
#include "themath/RTree.h"

class LoopTrim : public ITrimmedSurf {
 public:
  using Box = themath::BoundingBox3<double>;

  // Adds one loop made of the curves given, in order; the trim owns them.
  void addLoop(std::vector<Curve2d*> curves) {
    std::vector<Curve2d*> loop;
    for (Curve2d* c : curves) {
      owned_.emplace_back(c);
      Box box;
      c->addToBounds(box);
      tree_.insert(box, c);
      bounds_.expandBox(box);
      loop.push_back(c);
    }
    loops_.push_back(std::move(loop));
  }

  // Adds the closed polygon through the points as a loop of segments.
  void addPolygon(std::initializer_list<Point2d> points) {
    addPolygon(std::vector<Point2d>(points));
  }
  void addPolygon(const std::vector<Point2d>& points) {
    std::vector<Curve2d*> curves;
    for (std::size_t i = 0; i < points.size(); ++i) {
      curves.push_back(new LinearCurve2d(points[i], points[(i + 1) % points.size()]));
    }
    addLoop(std::move(curves));
  }

  void search(const Test& test, const Callback& callback) override {
    tree_.search([&](const Box& b) { return test(b); },
                 [&](Curve2d* c) {
                   Box box;
                   c->addToBounds(box);
                   callback(c, test(box));
                 });
  }

  void forEachLoopCurve(const CurveCallback& callback) override {
    for (const auto& loop : loops_) {
      for (Curve2d* c : loop) callback(c, themath::SearchEnums::Inside);
      Curve2d* none = nullptr;
      callback(none, themath::SearchEnums::Inside);
    }
  }

  // Kept as curves are added: a face knows its box without visiting its
  // curves, and every ray test asks for it.
  Box& paramBounds(Box& box) override {
    box.expandBox(bounds_);
    return box;
  }

  const std::vector<std::vector<Curve2d*>>& loops() const { return loops_; }

 private:
  std::vector<std::unique_ptr<Curve2d>> owned_;
  std::vector<std::vector<Curve2d*>> loops_;
  themath::RTree<Curve2d*> tree_;
  Box bounds_;
};
