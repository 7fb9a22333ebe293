#pragma once

// The faces, edges and vertices of a whole model in list order, as the
// iterator interfaces of nmt/TopIterators.h, for the iterators Java makes
// over an NmtModel.

#include "nmt/TopCursors.h"
#include "nmt/TopId.h"
#include "nmt/TopIterators.h"
#include "nmt/Topology.h"

namespace nmtjni {

template <class T, class Interface, class Handle>
class ModelListWalk : public Interface {
 public:
  explicit ModelListWalk(const nmt::TopList<T>& list) : cursor_(list) {}
  void reset() override { cursor_.reset(); }
  void next() override {
    if (cursor_.more()) cursor_.next();
  }
  int isValid() const override { return cursor_.more() ? 1 : 0; }
  Handle current() const override { return cursor_.item(); }

 private:
  nmt::TopListCursor<T> cursor_;
};

// A model's list holds the entity itself, not a use of it: orientation 0.
class ModelFaceWalk : public ModelListWalk<nmt::TopFace, nmt::FaceIterImp, nmt::FaceId> {
 public:
  using ModelListWalk::ModelListWalk;
  int orientation() const override { return 0; }
};

class ModelEdgeWalk : public ModelListWalk<nmt::TopEdge, nmt::EdgeIterImp, nmt::EdgeId> {
 public:
  using ModelListWalk::ModelListWalk;
  int orientation() const override { return 0; }
};

using ModelVertexWalk = ModelListWalk<nmt::TopVertex, nmt::VertexIterImp, nmt::VertexId>;

}  // namespace nmtjni
