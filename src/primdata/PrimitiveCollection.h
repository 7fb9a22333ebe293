#pragma once

// The general-purpose primitive source: points, line segments, triangles and
// quads, each with its own attribute set, kept by value in one vector per
// kind. Adding demotes degenerate input (a triangle with two coincident
// corners becomes a line, a line with coincident ends a point) and gives
// every primitive a set that states its kind and whether it has hidden
// edges.
//
// The indexed sequence is points, then lines, then triangles, then quads.
// The primitives that demotion made (faceLines, linePoints) are not in it:
// they are not counted or reachable by index, but they take part in bounds
// (expandBounds), collection, picking and transformation.

#include "primdata/Primitives.h"

#include <memory>
#include <optional>
#include <vector>

namespace primdata {

class PrimitiveCollection : public IPrimitiveSource {
 public:
  // Two positions coincide when no coordinate differs by more than this
  // (absolute, whatever the coordinates' size).
  static constexpr float kCoincidence = 1.1920929e-7f;
  // finish caches the bounds of collections with more vertices than this.
  static constexpr uint64_t kCachedBoundsVertices = 100;

  PrimitiveCollection() = default;
  // Primitives copied (sets shared), absent vectors stay absent.
  PrimitiveCollection(const PrimitiveCollection& other);
  PrimitiveCollection& operator=(const PrimitiveCollection&) = delete;
  ~PrimitiveCollection() override;

  // Empties the collection, then makes room for the given counts.
  void reserve(uint64_t quads, uint64_t triangles, uint64_t lines, uint64_t points);
  bool isEmpty() const;

  // Each takes the set the caller wants (only read; empty means the default
  // set) and answers the primitive as stored, valid until its vector
  // changes. A demoted primitive is answered as null.
  PointPrim* addPoint(const PrimAttrSetRef& set, const Vertex& p);
  LineSegPrim* addLine(const PrimAttrSetRef& set, const Vertex& p, const Vertex& q);
  TriPrim* addTriangle(const PrimAttrSetRef& set, const Vertex& a, const Vertex& b,
                       const Vertex& c);
  QuadPrim* addQuad(const PrimAttrSetRef& set, const Vertex& a, const Vertex& b, const Vertex& c,
                    const Vertex& d);
  // Appends a copy as it is: no coincidence test, no change of its set.
  LineSegPrim* addLineSeg(const LineSegPrim& line);

  // Null for an empty collection; the single primitive (a copy of its own)
  // for a collection of one primitive and nothing demoted; otherwise the
  // collection, trimmed, with its bounds cached when it has more than 100
  // vertices.
  static std::shared_ptr<IPrimitiveSource> finish(std::shared_ptr<PrimitiveCollection> collection);

  // Widens the box by the cached bounds, or else by every vertex of all
  // six vectors. Bounds cached by finish do not see later adds.
  virtual void expandBounds(themath::BoundingBox3<float>& box) const;
  bool hasCachedBounds() const { return cachedBounds_.has_value(); }

  std::shared_ptr<IPrimitiveSource> clone() const override;
  void transform(const Transform4f& t) override;
  uint64_t primitiveCount() const override;
  PrimType primType(uint64_t i) const override;
  PrimAttrSetRef attrSet(uint64_t i) const override;
  void setAttrSet(uint64_t i, const PrimAttrSetRef& set) override;
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const override;
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void collectSegments(std::vector<LineSeg<double>>& segments) const override;
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;

  // The vectors; null until the first primitive of the kind (or reserve).
  const std::vector<QuadPrim>* quads() const { return quads_.get(); }
  const std::vector<TriPrim>* triangles() const { return triangles_.get(); }
  const std::vector<LineSegPrim>* faceLines() const { return faceLines_.get(); }
  const std::vector<LineSegPrim>* lines() const { return lines_.get(); }
  const std::vector<PointPrim>* points() const { return points_.get(); }
  const std::vector<PointPrim>* linePoints() const { return linePoints_.get(); }

 private:
  template <class P>
  using Vec = std::unique_ptr<std::vector<P>>;

  // The set a new primitive of the kind gets from the caller's set.
  // The answer stays valid until the next call.
  const PrimAttrSetRef& setFor(const PrimAttrSetRef& set, PrimType kind, bool hidden);
  LineSegPrim* addLineTo(Vec<LineSegPrim>& lines, const PrimAttrSetRef& set, const Vertex& p,
                         const Vertex& q);
  template <class F>
  decltype(auto) at(uint64_t i, F&& f) const;
  template <class F>
  void forEach(F&& f) const;

  Vec<QuadPrim> quads_;
  Vec<TriPrim> triangles_;
  Vec<LineSegPrim> faceLines_;
  Vec<LineSegPrim> lines_;
  Vec<PointPrim> points_;
  Vec<PointPrim> linePoints_;
  std::optional<themath::BoundingBox3<float>> cachedBounds_;

  // The last set given by the attribute rule for each kind and hidden flag,
  // with the caller's set (empty for the default) it came from: streams give
  // long runs of primitives with one set, and each would otherwise cost a
  // whole edit or at least the reference counts of a lookup.
  struct Derived {
    PrimAttrSetRef from;
    PrimAttrSetRef to;
  };
  Derived derived_[4][2];
};

}  // namespace primdata
