#include "values/ValueContour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "objdb/Attribute.h"
#include "objdb/db_ObjectStream.h"
#include "values/detail/ContourMesh.h"

namespace {

// The first int of a layer record in the current form; older records begin
// with their node count, which is never negative.
constexpr int32_t kCurrentLayerRecord = -2;

bool finitePoint(const ContourPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.value);
}

// The value of an output node that is not an input node: a generator adds
// such nodes where it splits a constraint edge, so the node takes the value
// interpolated along the nearest edge; without edges, the nearest node's.
double valueOfAddedNode(const contour::Node& p, const std::vector<contour::Node>& nodes,
                        const std::vector<double>& values, const std::vector<int32_t>& edges) {
  double best = std::numeric_limits<double>::infinity();
  double value = values.empty() ? 0.0 : values[0];
  for (size_t e = 0; e + 1 < edges.size(); e += 2) {
    const size_t a = static_cast<size_t>(edges[e]);
    const size_t b = static_cast<size_t>(edges[e + 1]);
    const double dx = nodes[b].x - nodes[a].x, dy = nodes[b].y - nodes[a].y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - nodes[a].x) * dx + (p.y - nodes[a].y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = nodes[a].x + t * dx - p.x, ey = nodes[a].y + t * dy - p.y;
    const double d = ex * ex + ey * ey;
    if (d < best) {
      best = d;
      value = values[a] + t * (values[b] - values[a]);
    }
  }
  if (!edges.empty()) return value;
  for (size_t i = 0; i < values.size(); ++i) {
    const double d =
        (nodes[i].y - p.y) * (nodes[i].y - p.y) + (nodes[i].x - p.x) * (nodes[i].x - p.x);
    if (d < best) {
      best = d;
      value = values[i];
    }
  }
  return value;
}

}  // namespace

// --- ValueContour2D

ValueContour2D::ValueContour2D() : ValueContour2D(makeSurfaceGenerator()) {}

ValueContour2D::ValueContour2D(std::unique_ptr<SurfaceGenerator> generator)
    : generator_(std::move(generator)) {}

ValueContour2D::~ValueContour2D() {
  // Holders read nothing while the layers go (objdb/Holds.h).
  cutHolds();
}

void ValueContour2D::addNodeToGenerator(double x, double y) {
  const int32_t index = static_cast<int32_t>(nodes_.size());
  nodes_.push_back({x, y});
  if (generator_ != nullptr && generator_->addNode(x, y) != index) {
    // The values and edges of the layer are numbered as its nodes; a generator
    // that numbers them otherwise would join and value the wrong nodes.
    generator_.reset();
  }
}

void ValueContour2D::addContour(std::span<const ContourPoint> points) {
  if (!std::all_of(points.begin(), points.end(), finitePoint))
    throw std::invalid_argument("addContour: a contour point is not a finite number");
  mesh_.reset();
  failed_ = false;
  const int32_t first = static_cast<int32_t>(nodes_.size());
  for (const ContourPoint& p : points) {
    addNodeToGenerator(p.x, p.y);
    values_.push_back(p.value);
  }
  for (int32_t i = 1; i < static_cast<int32_t>(points.size()); ++i) {
    edges_.push_back(first + i - 1);
    edges_.push_back(first + i);
    if (generator_ != nullptr) generator_->addEdge(first + i - 1, first + i);
  }
}

const contour::ContourMesh* ValueContour2D::mesh() const {
  if (mesh_ != nullptr) return mesh_.get();
  if (generator_ == nullptr || nodes_.empty() || failed_) return nullptr;
  // Cleared again once the output is taken.
  failed_ = true;
  if (generator_->triangulate() == 0) return nullptr;

  std::vector<contour::Node> nodes;
  std::unique_ptr<NodeIter2D> nodeIter = generator_->newNodeIter();
  nodes.reserve(static_cast<size_t>(std::max(nodeIter->count(), 0)));
  for (nodeIter->reset(); nodeIter->hasMore(); nodeIter->next())
    nodes.push_back({nodeIter->x(), nodeIter->y()});
  if (nodes.empty()) return nullptr;

  std::vector<int32_t> triangles;
  std::unique_ptr<ElemIter2D> elemIter = generator_->newElemIter();
  triangles.reserve(3 * static_cast<size_t>(std::max(elemIter->count(), 0)));
  for (elemIter->reset(); elemIter->hasMore(); elemIter->next()) {
    for (int k = 1; k <= 3; ++k) {
      const int n = elemIter->node(k);
      // A triangle that names a node the output does not have is a fault of
      // the generator: nothing of this output is used.
      if (n < 0 || static_cast<size_t>(n) >= nodes.size()) return nullptr;
      triangles.push_back(n);
    }
  }

  std::vector<contour::Node> inputs(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) inputs[i] = {nodes_[i].x, nodes_[i].y};
  std::vector<double> values(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    values[i] =
        i < values_.size() ? values_[i] : valueOfAddedNode(nodes[i], inputs, values_, edges_);
  }
  mesh_ = std::make_unique<contour::ContourMesh>(std::move(nodes), std::move(values),
                                                 std::move(triangles));
  failed_ = false;
  return mesh_.get();
}

std::vector<ContourPoint> ValueContour2D::getPointVals() const {
  std::vector<ContourPoint> points;
  const contour::ContourMesh* m = mesh();
  if (m == nullptr) return points;
  const size_t count = std::min(m->nodes().size(), values_.size());
  points.reserve(count);
  for (size_t i = 0; i < count; ++i)
    points.push_back({m->nodes()[i].x, m->nodes()[i].y, values_[i]});
  return points;
}

const std::vector<int32_t>& ValueContour2D::getNativeTris() const {
  static const std::vector<int32_t> none;
  const contour::ContourMesh* m = mesh();
  return m != nullptr ? m->triangles() : none;
}

int ValueContour2D::getValue(double x, double y, double, double& out) const {
  return getValue(x, y, out);
}
int ValueContour2D::getValue(double x, double y, double& out) const {
  const contour::ContourMesh* m = mesh();
  double f = 0.0;
  if (m == nullptr || !m->evaluate(x, y, f)) return 1;
  out = scaled(f);
  return 0;
}
int ValueContour2D::getValue(double x, double& out) const {
  return getValue(x, 0.0, out);
}
int ValueContour2D::getValue(double& out) const {
  return getValue(0.0, 0.0, out);
}

Value* ValueContour2D::cloneValue() const {
  auto copy = std::make_unique<ValueContour2D>();
  for (const Node& node : nodes_) copy->addNodeToGenerator(node.x, node.y);
  copy->values_ = values_;
  copy->edges_ = edges_;
  if (copy->generator_ != nullptr) {
    for (size_t e = 0; e + 1 < edges_.size(); e += 2)
      copy->generator_->addEdge(edges_[e], edges_[e + 1]);
  }
  return copy.release();
}

void ValueContour2D::read(db_ObjectStream& stream) {
  int32_t first = 0;
  stream.readInt(first);
  const bool current = first == kCurrentLayerRecord;
  int32_t n = first;
  if (current) stream.readInt(n);
  // Three numbers per node.
  stream.checkCount(n, 3 * kMinIntBytes);
  std::vector<Node> nodes(static_cast<size_t>(n));
  std::vector<double> values(static_cast<size_t>(n));
  for (Node& node : nodes) {
    stream.readDouble(node.x);
    stream.readDouble(node.y);
  }
  for (double& value : values) stream.readDouble(value);
  std::vector<int32_t> edges;
  if (current) {
    int32_t m = 0;
    stream.readInt(m);
    stream.checkCount(m, 2 * kMinIntBytes);
    edges.resize(2 * static_cast<size_t>(m));
    for (int32_t& index : edges) {
      stream.readInt(index);
      if (index < 0 || index >= n)
        stream.damaged("a contour edge names a node the layer does not have");
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!finitePoint({nodes[i].x, nodes[i].y, values[i]}))
      stream.damaged("a contour node is not a finite number");
  }

  mesh_.reset();
  failed_ = false;
  nodes_.clear();
  for (const Node& node : nodes) addNodeToGenerator(node.x, node.y);
  values_ = std::move(values);
  edges_ = std::move(edges);
  if (generator_ != nullptr) {
    for (size_t e = 0; e + 1 < edges_.size(); e += 2) generator_->addEdge(edges_[e], edges_[e + 1]);
  }
}

void ValueContour2D::write(db_ObjectStream& stream) {
  stream.writeInt(kCurrentLayerRecord);
  stream.writeInt(static_cast<int32_t>(nodes_.size()));
  for (const Node& node : nodes_) {
    stream.writeDouble(node.x);
    stream.writeDouble(node.y);
  }
  for (double value : values_) stream.writeDouble(value);
  stream.writeInt(static_cast<int32_t>(edges_.size() / 2));
  for (int32_t index : edges_) stream.writeInt(index);
}

// --- ValueContour3D

ValueContour3D::ValueContour3D() = default;
ValueContour3D::~ValueContour3D() {
  // Holders read nothing while the layers go (objdb/Holds.h).
  cutHolds();
}

void ValueContour3D::addContour(double depth, std::span<const ContourPoint> points) {
  if (!std::isfinite(depth))
    throw std::invalid_argument("addContour: the depth is not a finite number");
  if (!std::all_of(points.begin(), points.end(), finitePoint))
    throw std::invalid_argument("addContour: a contour point is not a finite number");
  auto at = std::lower_bound(depths_.begin(), depths_.end(), depth);
  const auto i = at - depths_.begin();
  if (at == depths_.end() || *at != depth) {
    auto layer = std::make_unique<ValueContour2D>();
    layers_.insert(layers_.begin() + i, std::move(layer));
    depths_.insert(at, depth);
  }
  layers_[static_cast<size_t>(i)]->addContour(points);
}

int ValueContour3D::getValue(double x, double y, double z, double& out) const {
  const size_t n = layers_.size();
  if (n == 0) return 1;
  if (n == 1 || z <= depths_[0]) return layers_[0]->getValue(x, y, out);
  if (z >= depths_[n - 1]) return layers_[n - 1]->getValue(x, y, out);
  // The layers k and k + 1 with depths[k] <= z < depths[k + 1]; a z that is
  // not a number finds none and leaves the value undefined.
  const auto above = std::upper_bound(depths_.begin(), depths_.end(), z);
  if (above == depths_.begin() || above == depths_.end()) return 1;
  const size_t k = static_cast<size_t>(above - depths_.begin()) - 1;
  double a = 0.0, b = 0.0;
  if (layers_[k]->getValue(x, y, a) != 0 || layers_[k + 1]->getValue(x, y, b) != 0) return 1;
  out = scaled((b - a) / (depths_[k + 1] - depths_[k]) * (z - depths_[k]) + a);
  return 0;
}
int ValueContour3D::getValue(double x, double y, double& out) const {
  return getValue(x, y, 0.0, out);
}
int ValueContour3D::getValue(double x, double& out) const {
  return getValue(x, 0.0, 0.0, out);
}
int ValueContour3D::getValue(double& out) const {
  return getValue(0.0, 0.0, 0.0, out);
}

Value* ValueContour3D::cloneValue() const {
  auto copy = std::make_unique<ValueContour3D>();
  copy->depths_ = depths_;
  for (const auto& layer : layers_)
    copy->layers_.emplace_back(static_cast<ValueContour2D*>(layer->cloneValue()));
  copy->name_ = name_;
  return copy.release();
}

void ValueContour3D::read(db_ObjectStream& stream) {
  int32_t n = 0;
  stream.readInt(n);
  // A depth and a reference per layer.
  stream.checkCount(n, 2 * kMinIntBytes);
  std::vector<double> depths(static_cast<size_t>(n));
  for (double& depth : depths) stream.readDouble(depth);
  for (size_t i = 0; i < depths.size(); ++i) {
    if (!std::isfinite(depths[i]) || (i > 0 && !(depths[i - 1] < depths[i])))
      stream.damaged("the depths of a contour stack are not finite and ascending");
  }
  depths_ = std::move(depths);
  layers_.clear();
  layers_.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // The stack owns its layers: the stream refuses a layer given to two
    // owners, or another class in its place.
    ValueContour2D* layer = nullptr;
    stream.readOwningRefAs(layer);
    if (layer == nullptr) stream.damaged("a contour stack holds null where a layer belongs");
    layers_.emplace_back(layer);
  }
  stream.readBody(&name_);
}

void ValueContour3D::write(db_ObjectStream& stream) {
  stream.writeInt(static_cast<int32_t>(layers_.size()));
  for (double depth : depths_) stream.writeDouble(depth);
  for (const auto& layer : layers_) stream.writeRef(layer.get());
  stream.writeBody(&name_);
}
