/*
 * Sets the ring cursors on a starting item and reads orientation from the link or face use they
 * stand on. Constructors step past a first link that has nothing to yield, and the orientation
 * methods follow the cursor's link unchecked, so callers test isValid first.
 */
#include "nmt/TopIterators.h"

namespace nmt {

namespace {

// The link must have an edge use; whatever is not link1 counts as the second.
int linkOrientation(const Link* link) {
  return link == link->edgeUse->link1 ? 0 : 1;
}

}  // namespace

EdgesInLoopIter::EdgesInLoopIter(const Loop* loop) : cursor_(TopRingCursor::alongLoop(*loop)) {
  if (cursor_.valid() && cursor_.link()->edgeUse == nullptr) cursor_.nextAlongLoop();
}

// A link without an edge use or edge reads as the end, which keeps current() from following a null
// edge use.
int EdgesInLoopIter::isValid() const {
  const Link* link = cursor_.link();
  return link != nullptr && link->edgeUse != nullptr && link->edgeUse->edge != nullptr ? 1 : 0;
}

int EdgesInLoopIter::orientation() const {
  return linkOrientation(cursor_.link());
}

VerticesInLoopIter::VerticesInLoopIter(const Loop* loop)
    : cursor_(TopRingCursor::alongLoop(*loop)) {}

EdgesInDiskIter::EdgesInDiskIter(const Disk* disk) : cursor_(TopRingCursor::aroundDisk(*disk)) {
  if (cursor_.valid() && cursor_.link()->edgeUse == nullptr) cursor_.nextAroundDisk();
}

int EdgesInDiskIter::orientation() const {
  const Link* link = cursor_.link();
  return link->edgeUse == nullptr ? 2 : linkOrientation(link);
}

FacesInDiskIter::FacesInDiskIter(const Disk* disk) : cursor_(TopRingCursor::aroundDisk(*disk)) {
  skipWire();
}

// Stops on a link with a loop, which orientation() relies on, or with the cursor invalid if only
// wire links remain.
void FacesInDiskIter::skipWire() {
  while (cursor_.valid() && cursor_.link()->loop == nullptr) cursor_.nextAroundDisk();
}

void FacesInDiskIter::reset() {
  cursor_.restart();
  skipWire();
}

void FacesInDiskIter::next() {
  cursor_.nextAroundDisk();
  skipWire();
}

int FacesInDiskIter::orientation() const {
  const FaceUse* use = cursor_.link()->loop->faceUse;
  return use->face->front == use ? 0 : 1;
}

FacesAboutEdgeIter::FacesAboutEdgeIter(const EdgeId& edge)
    : cursor_(TopRingCursor::aroundEdge(*edge)) {
  if (cursor_.valid() && cursor_.current()->link1->loop == nullptr) cursor_.nextAroundEdge();
}

void FacesAboutEdgeIter::reset() {
  cursor_.restartAroundEdge();
  if (cursor_.valid() && cursor_.current()->link1->loop == nullptr) cursor_.nextAroundEdge();
}

// A use on no loop also gives 0, so 0 alone does not prove there is a face.
int FacesAboutEdgeIter::orientation() const {
  const Loop* loop = cursor_.current()->link1->loop;
  if (loop == nullptr) return 0;
  return loop->faceUse->face->front == loop->faceUse ? 0 : 1;
}

}  // namespace nmt
