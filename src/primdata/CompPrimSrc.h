#pragma once

// Several primitive sources seen as one: the primitives of the parts, part
// after part, numbered from 0 without gaps. Parts without primitives are
// left out, so no two parts start at the same index. The parts are shared
// with whoever else holds them: a change through the composite (transform,
// setAttrSet) reaches them there too, while clone gives private copies.

#include "primdata/IPrimitiveSource.h"
#include "themath/RefArray.h"

#include <memory>

namespace primdata {

class CompPrimSrc final : public IPrimitiveSource {
 public:
  struct Entry {
    // Composite index of the part's first primitive.
    uint64_t first = 0;
    std::shared_ptr<IPrimitiveSource> src;
  };

  explicit CompPrimSrc(const RefArray<std::shared_ptr<IPrimitiveSource>>& sources);
  // A deep copy: each part replaced by its own clone.
  CompPrimSrc(const CompPrimSrc& other);
  CompPrimSrc& operator=(const CompPrimSrc&) = delete;

  const RefArray<Entry>& parts() const { return parts_; }
  // The entry of composite primitive i (i below primitiveCount, unchecked).
  const Entry& partOf(uint64_t i) const;

  std::shared_ptr<IPrimitiveSource> clone() const override;
  void transform(const Transform4f& t) override;
  uint64_t primitiveCount() const override { return count_; }
  PrimType primType(uint64_t i) const override;
  PrimAttrSetRef attrSet(uint64_t i) const override;
  void setAttrSet(uint64_t i, const PrimAttrSetRef& set) override;
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const override;
  void growBounds(themath::BoundingBox3<float>& box) const override;
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void collectSegments(std::vector<LineSeg<double>>& segments) const override;
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;
  // Every part reports its own hits.
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  // True at the first part that answers true; the rest are not asked.
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;

 private:
  uint64_t count_ = 0;
  RefArray<Entry> parts_;
};

}  // namespace primdata
