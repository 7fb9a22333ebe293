#pragma once

// The fetched triangulation of a contour layer with a value at every node, and
// the two searches an evaluation needs: the triangle that holds a point (a
// uniform grid of cells, each listing the triangles whose boxes meet it) and
// the nearest node (a k-d tree). Both answer in about constant or logarithmic
// time, so evaluating a layer at many points never walks all its triangles.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace contour {

struct Node {
  double x = 0.0;
  double y = 0.0;
};

class ContourMesh {
 public:
  // One value per node; three node indices (each < nodes.size()) per triangle.
  ContourMesh(std::vector<Node> nodes, std::vector<double> values, std::vector<int32_t> triangles);

  // The value at (x, y): interpolated in the triangle that holds the point,
  // else the value of the nearest node (of equally near ones the first). False
  // when there is no node or the point is not a number.
  bool evaluate(double x, double y, double& f) const;
  // The first triangle (in output order) that holds (x, y), edges included;
  // -1 when none does. Triangles without area, or whose area overflows,
  // hold nothing.
  int findTriangle(double x, double y) const;
  // The node nearest to (x, y), the first of equally near ones; -1 when there
  // is none.
  int nearestNode(double x, double y) const;

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<double>& values() const { return values_; }
  const std::vector<int32_t>& triangles() const { return triangles_; }

 private:
  void buildCells();
  void buildTree(size_t lo, size_t hi, int axis);
  void nearest(size_t lo, size_t hi, int axis, double x, double y, double& best,
               int& bestNode) const;
  // The weights of the corners of triangle t at (x, y); false when the
  // triangle has no area or the point lies outside it.
  bool weights(int t, double x, double y, double w[3]) const;

  std::vector<Node> nodes_;
  std::vector<double> values_;
  std::vector<int32_t> triangles_;

  // The cell grid over the box of the triangles' nodes; the scales count
  // cells per half unit, since offsets from the low side are taken halved.
  double minX_ = 0.0, minY_ = 0.0, maxX_ = -1.0, maxY_ = -1.0;
  double scaleX_ = 0.0, scaleY_ = 0.0;
  int cellsX_ = 0, cellsY_ = 0;
  std::vector<uint32_t> cellStart_;  // cellsX_ * cellsY_ + 1 offsets into cellTriangles_
  std::vector<int32_t> cellTriangles_;

  // The k-d tree: node indices, each range split at its middle entry.
  std::vector<int32_t> tree_;
};

}  // namespace contour
