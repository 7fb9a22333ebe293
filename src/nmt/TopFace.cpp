#include "nmt/CurveSearcher.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"

#include <unordered_set>

namespace nmt {

namespace {

using Box = themath::BoundingBox3<double>;

// The box of the edge's parameter-space curve on face for side; the empty
// (invalid) box when the edge has no such curve, which leaves it unindexed.
Box curveBox(TopEdge* edge, const TopFace* face, int side) {
  Box box;
  const db_SmartPtr<Curve2d> curve = edge->getCurve2d(face, side);
  if (curve.get() != nullptr) curve->addToBounds(box);
  return box;
}

// The side of the face a link's parameter-space curve belongs to: 1 for the
// second link of its edge use.
int sideOf(const Link* link) {
  return link == link->edgeUse->link2 ? 1 : 0;
}

}  // namespace

void TopFace::setUses(FaceUse* side0, FaceUse* side1) {
  front = side0;
  back = side1;
  if (side0 != nullptr) side0->face = this;
  if (side1 != nullptr) side1->face = this;
}

TopFace::Box& TopFace::getBounds(Box& box, bool exact) {
  if (exact) {
    computeBounds(box, true);
    return box;
  }
  if (cachedBounds == nullptr) {
    auto* cached = new Box;
    computeBounds(*cached, false);
    cachedBounds = cached;
  }
  box.expandBox(*cachedBounds);
  return box;
}

void TopFace::invalidateBounds() {
  delete cachedBounds;
  cachedBounds = nullptr;
}

void TopFace::computeBounds(Box& box, bool exact) {
  if (front == nullptr && back == nullptr) return;
  if (front != nullptr) {
    for (auto loops = overLoops(*front); loops.more(); loops.next()) {
      for (auto c = TopRingCursor::alongLoop(*loops.item()); c.valid(); c.nextAlongLoop()) {
        const Link* link = c.link();
        if (link->edgeUse == nullptr) continue;
        const Curve3d* curve = link->edgeUse->edge->curve.get();
        if (curve == nullptr) continue;
        // A straight edge adds its end points, which its loop's corners give.
        if (curve->isLinear()) {
          topVertexOfUse(link)->expandBox(box);
        } else {
          curve->addToBounds(box);
        }
      }
    }
  }
  const Surface* surface = this->surface.get();
  if (surface != nullptr && !surface->isPlanar()) {
    CurveSearcher trim(this, nullptr);
    surface->getBounds(box, &trim, exact);
  }
}

void TopFace::addEdge(TopEdge* edge, int side) {
  edgeIndex.insertOrUpdate(curveBox(edge, this, side), edge);
}

void TopFace::updateEdge(TopEdge* edge, int side) {
  if (edgeIndex.boxOf(edge) == nullptr) return;
  edgeIndex.insertOrUpdate(curveBox(edge, this, side), edge);
}

void TopFace::removeEdge(TopEdge* edge) {
  edgeIndex.remove(edge);
}

void TopFace::indexCorner(TopEdge* edge, int side) {
  const Box box = curveBox(edge, this, side);
  if (box.isValid()) edgeIndex.insertOrUpdate(box, edge);
}

void TopFace::rebuildEdgeIndex() {
  edgeIndex.clear();
  if (front == nullptr) return;
  for (auto loops = overLoops(*front); loops.more(); loops.next()) {
    for (auto c = TopRingCursor::alongLoop(*loops.item()); c.valid(); c.nextAlongLoop()) {
      const Link* link = c.link();
      if (link->edgeUse == nullptr) break;
      indexCorner(link->edgeUse->edge, sideOf(link));
    }
  }
}

void TopFace::syncEdge(TopEdge* edge) {
  // An edge without parameter-space curves has no box on any face: its uses
  // need not be walked.
  if (edge->pcurves.empty()) {
    edgeIndex.remove(edge);
    return;
  }
  const Box* stored = edgeIndex.boxOf(edge);
  Box chosen;
  if (front != nullptr && edge->firstUse != nullptr) {
    for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
      const EdgeUse* use = c.current();
      for (const Link* link : {use->link1, use->link2}) {
        if (link->loop == nullptr || link->loop->faceUse != front) continue;
        const Box box = curveBox(edge, this, sideOf(link));
        if (!box.isValid()) continue;
        if (stored != nullptr && *stored == box) return;
        if (!chosen.isValid()) chosen = box;
      }
    }
  }
  if (chosen.isValid())
    edgeIndex.insertOrUpdate(chosen, edge);
  else
    edgeIndex.remove(edge);
}

void TopFace::syncLoopEdges(const Loop* loop) {
  for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) {
    if (c.link()->edgeUse != nullptr) syncEdge(c.link()->edgeUse->edge);
  }
}

// Runs before the read model's structural check (the stream runs the hooks
// queued last first), so the loops may still be damaged here: the walk stops
// at a missing pointer and at the first link met twice, and the check that
// follows rejects such a model.
void TopFace::afterRead(int) {
  edgeIndex.clear();
  if (front == nullptr) return;
  std::unordered_set<const Link*> met;
  for (const Loop* loop : front->loops) {
    const Link* link = loop->firstLink;
    while (link != nullptr && met.insert(link).second) {
      const EdgeUse* use = link->edgeUse;
      if (use == nullptr || use->edge == nullptr) break;
      indexCorner(use->edge, link == use->link2 ? 1 : 0);
      link = link->loopNext;
      if (link == loop->firstLink) break;
    }
  }
}

}  // namespace nmt
