/*
 * Hands a face's boundary curves to a callback in two ways. search descends the face's edge index
 * with the caller's box test and reports curves in tree order, whereas forEachLoopCurve follows
 * the loops link by link, so that successive curves join up. Both pick the curve that runs as the
 * face's front use walks the edge. The searcher keeps no state between calls beyond its face and
 * loop.
 */
#include "nmt/CurveSearcher.h"

#include "nmt/TopCursors.h"
#include "nmt/Topology.h"

namespace nmt {

namespace {

using Containment = themath::SearchEnums::Containment;
using Tree = KeyedRTree<TopEdge*>;

// Lives for one search only: test is held by reference and must outlast the walk.
struct Walk {
  TopFace* face;
  Loop* loop;
  const ITrimmedSurf::Test& test;
  ITrimmedSurf::Callback callback;

  // Every use around the edge whose first link lies on the face (or on the
  // searched loop, from either side) yields the curve of its side.
  void report(TopEdge* edge, Containment k) {
    // Checking only link1 of each use avoids reporting a boundary twice, once from each side of
    // the face. An edge that bounds the face twice still yields both its curves.
    for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
      const Link* l = c.current()->link1;
      const bool accepted = loop == nullptr
                                ? l->loop != nullptr && l->loop->faceUse->face == face
                                : l->loop == loop || (l->mate != nullptr && l->mate->loop == loop);
      if (!accepted) continue;
      // Where link1 lies on side 1, the front use walks the edge the other way, so curve 1 is
      // taken instead of 0.
      const int side = l->loop->faceUse->isSide1() ? 1 : 0;
      Curve2d* curve = edge->getCurve2d(face, side).get();
      callback(curve, k);
    }
  }

  // Used below a box found wholly inside; the test is not called again for anything beneath it.
  void reportAll(const Tree::Node* node) {
    if (node->isLeaf()) {
      const auto* leaf = static_cast<const Tree::Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) report(leaf->entries[i].payload, Containment::Inside);
      return;
    }
    const auto* branch = static_cast<const Tree::Branch*>(node);
    for (int i = 0; i < branch->count; ++i) reportAll(branch->entries[i].child);
  }

  void visit(const Tree::Node* node) {
    if (node->isLeaf()) {
      const auto* leaf = static_cast<const Tree::Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) {
        const Containment k = test(leaf->entries[i].box);
        if (k != Containment::Outside) report(leaf->entries[i].payload, k);
      }
      return;
    }
    const auto* branch = static_cast<const Tree::Branch*>(node);
    for (int i = 0; i < branch->count; ++i) {
      const Containment k = test(branch->entries[i].box);
      if (k == Containment::Inside) {
        reportAll(branch->entries[i].child);
      } else if (k == Containment::Intersects) {
        visit(branch->entries[i].child);
      }
    }
  }
};

}  // namespace

void CurveSearcher::search(const Test& test, const Callback& callback) {
  Walk walk{face_, loop_, test, callback};
  walk.visit(face_->edgeIndex.root());
}

// The loop given to the constructor plays no part here, so all loops are listed. A loop that is a
// lone vertex is passed over without a closing null, and a face without a front use gives no
// callback at all.
void CurveSearcher::forEachLoopCurve(const CurveCallback& callback) {
  if (face_->front == nullptr) return;
  for (auto loops = overLoops(*face_->front); loops.more(); loops.next()) {
    const Loop& loop = *loops.item();
    if (loop.isVertexOnly()) continue;
    for (auto c = TopRingCursor::alongLoop(loop); c.valid(); c.nextAlongLoop()) {
      const Link* l = c.link();
      Curve2d* curve = l->edgeUse->edge->getCurve2d(face_, l == l->edgeUse->link2 ? 1 : 0).get();
      callback(curve, Containment::Inside);
    }
    Curve2d* end = nullptr;
    callback(end, Containment::Inside);
  }
}

// The box must hold a valid or empty range on entry, since it is extended and not reset. The
// bounds cover the whole face even if the searcher was made for one loop.
themath::BoundingBox3<double>& CurveSearcher::paramBounds(themath::BoundingBox3<double>& box) {
  face_->edgeIndex.coverBox(box);
  return box;
}

}  // namespace nmt
