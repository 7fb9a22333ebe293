#pragma once

// One face's boundary, in the parameter space of its surface, seen as the
// trim of that surface: the point-in-face tests, the bounds of trimmed
// surfaces and trimming ask for the boundary curves through it. A searcher
// is made on the stack around one call and never outlives its face.

#include "geom/ITrimmedSurf.h"

namespace nmt {

class TopFace;
class Loop;

class CurveSearcher : public ITrimmedSurf {
 public:
  // With a loop, search reports only the curves of that loop (on either
  // side of the face); with none, those of the whole face.
  CurveSearcher(TopFace* face, Loop* loop) : face_(face), loop_(loop) {}

  // Walks the face's edge index: an entry the test puts inside reports every
  // curve below it as inside, an intersecting one is descended (reported as
  // intersecting in a leaf), an outside one is skipped. An edge yields one
  // curve per accepted use around it. The callback runs during the walk; an
  // exception it throws (SearchHalt to stop early) reaches the caller.
  void search(const Test& test, const Callback& callback) override;
  // Each loop of the side-0 use that has edges, curve by curve, each loop
  // closed by a null curve.
  void forEachLoopCurve(const CurveCallback& callback) override;
  // Grows box by the box of the indexed boundary.
  themath::BoundingBox3<double>& paramBounds(themath::BoundingBox3<double>& box) override;

 private:
  TopFace* face_;
  Loop* loop_;
};

}  // namespace nmt
