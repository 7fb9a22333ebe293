#pragma once

// Contour values: a layer interpolates over the triangulation of its contour
// points (ValueContour2D), a stack interpolates in z between layers at
// ascending depths (ValueContour3D).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "objdb/util_String.h"
#include "valuebase/Value.h"
#include "values/SurfaceGenerator.h"

namespace contour {
class ContourMesh;
}

// A point of a contour line and the value there.
struct ContourPoint {
  double x = 0.0;
  double y = 0.0;
  double value = 0.0;
};

// A surface over (x, y) interpolated linearly in the triangles of the layer's
// contour points, with consecutive points of each contour joined by constraint
// edges; outside the triangulation it takes the value of the nearest node.
// The layer keeps its whole input (nodes, values, edges) itself, so its record
// and its clone hold everything that was added whether or not a generator was
// at hand, and give the generator the same input again. Evaluation answers 1
// (undefined) when the layer has no generator, no nodes, or its generator
// fails to triangulate.
class ValueContour2D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueContour2D";

  // A generator from the installed factory (none: undefined everywhere).
  ValueContour2D();
  explicit ValueContour2D(std::unique_ptr<SurfaceGenerator> generator);
  ~ValueContour2D() override;

  // One contour line: its points become nodes, consecutive ones joined by a
  // constraint edge (the line is not closed). Raises std::invalid_argument,
  // with the layer unchanged, for a coordinate or value that is not finite.
  void addContour(std::span<const ContourPoint> points);

  // The input nodes with their values, in the order they were added.
  int nodeCount() const { return static_cast<int>(nodes_.size()); }
  // The constraint edges: two node indices per edge.
  const std::vector<int32_t>& edges() const { return edges_; }
  bool hasGenerator() const { return generator_ != nullptr; }

  // (x, y, value) of the triangulation's output nodes that are input nodes;
  // empty when the layer cannot be triangulated.
  std::vector<ContourPoint> getPointVals() const;
  // Three output node indices per triangle; empty when the layer cannot be
  // triangulated. Valid until the layer changes.
  const std::vector<int32_t>& getNativeTris() const;

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  // The record: the marker -2, node count n, n positions (x, y), n values,
  // edge count m and m node index pairs. Records of older files (no marker:
  // n, positions, values) read as layers without edges.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  struct Node {
    double x;
    double y;
  };
  // Appends a node to the layer and to its generator.
  void addNodeToGenerator(double x, double y);
  // The current triangulation, fetched when the input changed; null when
  // the layer cannot be triangulated.
  const contour::ContourMesh* mesh() const;

  std::unique_ptr<SurfaceGenerator> generator_;
  std::vector<Node> nodes_;
  std::vector<double> values_;
  std::vector<int32_t> edges_;
  mutable std::unique_ptr<contour::ContourMesh> mesh_;
  // The generator failed on the current input: evaluations do not ask it
  // again until the input changes.
  mutable bool failed_ = false;
};

// Contour layers at ascending depths (z coordinates). Between two layers the
// value is interpolated linearly in z, with the stack's offset and
// multiplier; at or beyond the first or last depth it is that layer's value,
// unchanged. A stack without layers is undefined.
class ValueContour3D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueContour3D";

  ValueContour3D();
  ~ValueContour3D() override;

  // Adds the points to the layer at exactly this depth, or to a new layer
  // inserted in depth order. Raises std::invalid_argument, with the stack
  // unchanged, for a depth or point that is not finite.
  void addContour(double depth, std::span<const ContourPoint> points);

  int getLayerCount() const { return static_cast<int>(layers_.size()); }
  // Depth and layer i; std::out_of_range outside 0 <= i < getLayerCount().
  double getLayer(int i) const { return depths_.at(static_cast<size_t>(i)); }
  ValueContour2D& layer(int i) const { return *layers_.at(static_cast<size_t>(i)); }

  const util_String& getName() const { return name_; }
  void setName(const util_String& name) { name_ = name; }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  // The record: layer count n, n depths, n layer references, the name.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  std::vector<double> depths_;
  std::vector<std::unique_ptr<ValueContour2D>> layers_;
  util_String name_;
};
