#pragma once

// The single primitives: a point, a line segment, a triangle or a quad
// given by its own vertices, with a shared attribute set that says how it
// is drawn and picked. Each is a primitive source of exactly one primitive
// (index 0), and a plain value: collections keep them by value, and a copy
// shares the attribute set and owns its vertices.
//
// Vertex order is the winding order: counter-clockwise seen from the front
// unless the set's clockwise flag is on. The edge flag of vertex k belongs
// to the edge from vertex k to the next (the last vertex's to the edge back
// to vertex 0).

#include "primdata/IPrimitiveSource.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace primdata {

// The unit vector along (p1 - p0) x (p2 - p0), or along the opposite
// product when ccw is false; zero when the product is exactly zero.
themath::Scalar3<float> triangleNormal(const themath::Scalar3<float>& p0,
                                       const themath::Scalar3<float>& p1,
                                       const themath::Scalar3<float>& p2, bool ccw);

class Primitive : public IPrimitiveSource {
 public:
  // The set a primitive starts with: the default set.
  Primitive() : attrSetBuf(PrimAttrSetBuf::defaultRef()) {}
  // Starts with the given set (not empty), without taking the default first.
  explicit Primitive(PrimAttrSetRef set) : attrSetBuf(std::move(set)) {}

  // Flips the clockwise flag of its own set (a copy-on-write edit, so
  // primitives sharing the old set keep it) when t mirrors.
  void transform(const Transform4f& t) override;
  uint64_t primitiveCount() const override { return 1; }
  PrimAttrSetRef attrSet(uint64_t) const override { return attrSetBuf; }
  void setAttrSet(uint64_t, const PrimAttrSetRef& set) override { attrSetBuf = set; }

  // Never empty.
  PrimAttrSetRef attrSetBuf;
};

template <std::size_t N>
class NonIndexedPrim : public Primitive {
 public:
  static constexpr std::size_t kVertices = N;

  NonIndexedPrim() = default;
  explicit NonIndexedPrim(const std::array<Vertex, N>& v) : vertices(v) {}
  NonIndexedPrim(PrimAttrSetRef set, const std::array<Vertex, N>& v)
      : Primitive(std::move(set)), vertices(v) {}

  void transform(const Transform4f& t) override;
  const Vertex& vertexRef(uint64_t, uint64_t j, Vertex&) const override { return vertices[j]; }

  std::array<Vertex, N> vertices{};
};

class PointPrim final : public NonIndexedPrim<1> {
 public:
  PointPrim() = default;
  explicit PointPrim(const Vertex& p) : NonIndexedPrim({p}) {}
  PointPrim(PrimAttrSetRef set, const Vertex& p) : NonIndexedPrim(std::move(set), {p}) {}

  std::shared_ptr<IPrimitiveSource> clone() const override;
  PrimType primType(uint64_t) const override { return PointType; }
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;
};

class LineSegPrim final : public NonIndexedPrim<2> {
 public:
  LineSegPrim() = default;
  LineSegPrim(const Vertex& p, const Vertex& q) : NonIndexedPrim({p, q}) {}
  LineSegPrim(PrimAttrSetRef set, const Vertex& p, const Vertex& q)
      : NonIndexedPrim(std::move(set), {p, q}) {}

  std::shared_ptr<IPrimitiveSource> clone() const override;
  PrimType primType(uint64_t) const override { return LineType; }
  void collectSegments(std::vector<LineSeg<double>>& segments) const override;
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;
};

class TriPrim final : public NonIndexedPrim<3> {
 public:
  TriPrim() = default;
  TriPrim(const Vertex& a, const Vertex& b, const Vertex& c) : NonIndexedPrim({a, b, c}) {}
  TriPrim(PrimAttrSetRef set, const Vertex& a, const Vertex& b, const Vertex& c)
      : NonIndexedPrim(std::move(set), {a, b, c}) {}

  std::shared_ptr<IPrimitiveSource> clone() const override;
  PrimType primType(uint64_t) const override { return TriangleType; }
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;
};

class QuadPrim final : public NonIndexedPrim<4> {
 public:
  QuadPrim() = default;
  QuadPrim(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d)
      : NonIndexedPrim({a, b, c, d}) {}
  QuadPrim(PrimAttrSetRef set, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d)
      : NonIndexedPrim(std::move(set), {a, b, c, d}) {}

  std::shared_ptr<IPrimitiveSource> clone() const override;
  PrimType primType(uint64_t) const override { return QuadType; }
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;
};

extern template class NonIndexedPrim<1>;
extern template class NonIndexedPrim<2>;
extern template class NonIndexedPrim<3>;
extern template class NonIndexedPrim<4>;

}  // namespace primdata
