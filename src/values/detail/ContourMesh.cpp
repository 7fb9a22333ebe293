#include "values/detail/ContourMesh.h"

#include <algorithm>
#include <cmath>

namespace contour {

namespace {

// Twice the signed area of the triangle a, b, c.
double area2(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The largest number of cells along an axis.
constexpr double kMostCellsAlong = 4096;

// The count of cells wanted along an axis, 1 to kMostCellsAlong; a count
// that is not a number (from extents that overflowed) is 1.
int cellCount(double wanted) {
  if (!(wanted >= 1.0)) return 1;
  return wanted < kMostCellsAlong ? static_cast<int>(wanted) : static_cast<int>(kMostCellsAlong);
}

// The cell (0 to cells - 1) of a point whose offset from the grid's low side,
// halved, is offset, on an axis of scale cells per halved unit. Any offset
// falls in a cell, one that is not a number in the first, so the conversion
// to an integer is always defined.
int cellAt(double offset, double scale, int cells) {
  const double at = offset * scale;
  if (!(at >= 1.0)) return 0;
  return at < cells ? static_cast<int>(at) : cells - 1;
}

}  // namespace

ContourMesh::ContourMesh(std::vector<Node> nodes, std::vector<double> values,
                         std::vector<int32_t> triangles)
    : nodes_(std::move(nodes)), values_(std::move(values)), triangles_(std::move(triangles)) {
  buildCells();
  tree_.resize(nodes_.size());
  for (size_t i = 0; i < tree_.size(); ++i) tree_[i] = static_cast<int32_t>(i);
  buildTree(0, tree_.size(), 0);
}

void ContourMesh::buildCells() {
  const size_t count = triangles_.size() / 3;
  if (count == 0) return;
  for (int32_t n : triangles_) {
    const Node& p = nodes_[static_cast<size_t>(n)];
    if (maxX_ < minX_) {
      minX_ = maxX_ = p.x;
      minY_ = maxY_ = p.y;
    }
    minX_ = std::min(minX_, p.x);
    maxX_ = std::max(maxX_, p.x);
    minY_ = std::min(minY_, p.y);
    maxY_ = std::max(maxY_, p.y);
  }
  // About one cell per triangle, shaped like the box. The extents are
  // halved, so that the box of coordinates near the largest doubles keeps a
  // finite width; an extent too small to divide by (a few subnormal units)
  // gets one cell.
  const double width = 0.5 * maxX_ - 0.5 * minX_;
  const double height = 0.5 * maxY_ - 0.5 * minY_;
  const double aspect = height > 0 && width > 0 ? width / height : 1.0;
  const double cells = static_cast<double>(count);
  cellsX_ = cellCount(std::sqrt(cells * aspect));
  cellsY_ = cellCount(cells / cellsX_);
  scaleX_ = width > 0 ? cellsX_ / width : 0.0;
  scaleY_ = height > 0 ? cellsY_ / height : 0.0;
  if (!std::isfinite(scaleX_)) {
    cellsX_ = 1;
    scaleX_ = 0.0;
  }
  if (!std::isfinite(scaleY_)) {
    cellsY_ = 1;
    scaleY_ = 0.0;
  }

  auto cellX = [this](double x) { return cellAt(0.5 * x - 0.5 * minX_, scaleX_, cellsX_); };
  auto cellY = [this](double y) { return cellAt(0.5 * y - 0.5 * minY_, scaleY_, cellsY_); };
  // Two passes over the triangles' boxes: count per cell, then fill.
  cellStart_.assign(static_cast<size_t>(cellsX_) * static_cast<size_t>(cellsY_) + 1, 0);
  auto visit = [&](auto&& action) {
    for (size_t t = 0; t < count; ++t) {
      const Node& a = nodes_[static_cast<size_t>(triangles_[3 * t])];
      const Node& b = nodes_[static_cast<size_t>(triangles_[3 * t + 1])];
      const Node& c = nodes_[static_cast<size_t>(triangles_[3 * t + 2])];
      const int x0 = cellX(std::min({a.x, b.x, c.x})), x1 = cellX(std::max({a.x, b.x, c.x}));
      const int y0 = cellY(std::min({a.y, b.y, c.y})), y1 = cellY(std::max({a.y, b.y, c.y}));
      for (int j = y0; j <= y1; ++j) {
        for (int i = x0; i <= x1; ++i)
          action(static_cast<size_t>(j) * static_cast<size_t>(cellsX_) + static_cast<size_t>(i), t);
      }
    }
  };
  visit([&](size_t cell, size_t) { ++cellStart_[cell + 1]; });
  for (size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
  cellTriangles_.resize(cellStart_.back());
  std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  visit([&](size_t cell, size_t t) { cellTriangles_[fill[cell]++] = static_cast<int32_t>(t); });
}

void ContourMesh::buildTree(size_t lo, size_t hi, int axis) {
  if (hi - lo < 2) return;
  const size_t mid = lo + (hi - lo) / 2;
  auto begin = tree_.begin();
  std::nth_element(begin + static_cast<std::ptrdiff_t>(lo),
                   begin + static_cast<std::ptrdiff_t>(mid),
                   begin + static_cast<std::ptrdiff_t>(hi), [this, axis](int32_t a, int32_t b) {
                     const Node& p = nodes_[static_cast<size_t>(a)];
                     const Node& q = nodes_[static_cast<size_t>(b)];
                     return axis == 0 ? p.x < q.x : p.y < q.y;
                   });
  buildTree(lo, mid, 1 - axis);
  buildTree(mid + 1, hi, 1 - axis);
}

bool ContourMesh::weights(int t, double x, double y, double w[3]) const {
  const size_t at = 3 * static_cast<size_t>(t);
  const Node& p1 = nodes_[static_cast<size_t>(triangles_[at])];
  const Node& p2 = nodes_[static_cast<size_t>(triangles_[at + 1])];
  const Node& p3 = nodes_[static_cast<size_t>(triangles_[at + 2])];
  const double whole = area2(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  // An area that overflows (corners near the largest doubles) gives no
  // weights to interpolate with: such a triangle holds nothing either.
  if (whole == 0.0 || !std::isfinite(whole)) return false;
  w[0] = area2(x, y, p2.x, p2.y, p3.x, p3.y);
  w[1] = area2(p1.x, p1.y, x, y, p3.x, p3.y);
  w[2] = area2(p1.x, p1.y, p2.x, p2.y, x, y);
  if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2])) return false;
  if (whole > 0) return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
  return w[0] <= 0 && w[1] <= 0 && w[2] <= 0;
}

int ContourMesh::findTriangle(double x, double y) const {
  // The comparisons also turn away a coordinate that is not a number.
  if (cellStart_.empty() || !(x >= minX_ && x <= maxX_ && y >= minY_ && y <= maxY_)) return -1;
  const int i = cellAt(0.5 * x - 0.5 * minX_, scaleX_, cellsX_);
  const int j = cellAt(0.5 * y - 0.5 * minY_, scaleY_, cellsY_);
  const size_t cell =
      static_cast<size_t>(j) * static_cast<size_t>(cellsX_) + static_cast<size_t>(i);
  double w[3];
  for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
    if (weights(cellTriangles_[k], x, y, w)) return cellTriangles_[k];
  }
  return -1;
}

void ContourMesh::nearest(size_t lo, size_t hi, int axis, double x, double y, double& best,
                          int& bestNode) const {
  if (lo >= hi) return;
  const size_t mid = lo + (hi - lo) / 2;
  const int32_t n = tree_[mid];
  const Node& p = nodes_[static_cast<size_t>(n)];
  const double d = (p.y - y) * (p.y - y) + (p.x - x) * (p.x - x);
  if (d < best || (d == best && n < bestNode)) {
    best = d;
    bestNode = n;
  }
  const double split = axis == 0 ? x - p.x : y - p.y;
  // The near side first; the far side while a node there could be as near
  // (as near, not only nearer: of equally near nodes the first one wins).
  if (split < 0) {
    nearest(lo, mid, 1 - axis, x, y, best, bestNode);
    if (split * split <= best) nearest(mid + 1, hi, 1 - axis, x, y, best, bestNode);
  } else {
    nearest(mid + 1, hi, 1 - axis, x, y, best, bestNode);
    if (split * split <= best) nearest(lo, mid, 1 - axis, x, y, best, bestNode);
  }
}

int ContourMesh::nearestNode(double x, double y) const {
  if (std::isnan(x) || std::isnan(y)) return -1;
  double best = INFINITY;
  int bestNode = -1;
  nearest(0, tree_.size(), 0, x, y, best, bestNode);
  if (bestNode < 0 && !tree_.empty()) bestNode = 0;  // every distance infinite
  return bestNode;
}

bool ContourMesh::evaluate(double x, double y, double& f) const {
  const int t = findTriangle(x, y);
  if (t >= 0) {
    double w[3];
    weights(t, x, y, w);
    const size_t at = 3 * static_cast<size_t>(t);
    const double interpolated = (w[0] * values_[static_cast<size_t>(triangles_[at])] +
                                 w[1] * values_[static_cast<size_t>(triangles_[at + 1])] +
                                 w[2] * values_[static_cast<size_t>(triangles_[at + 2])]) /
                                (w[0] + w[1] + w[2]);
    // Weights near the largest doubles may still overflow in the sums: the
    // nearest node answers then.
    if (std::isfinite(interpolated)) {
      f = interpolated;
      return true;
    }
  }
  const int n = nearestNode(x, y);
  if (n < 0) return false;
  f = values_[static_cast<size_t>(n)];
  return true;
}

}  // namespace contour
