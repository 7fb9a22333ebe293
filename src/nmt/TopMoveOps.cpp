#include "nmt/Topology.h"
#include "nmt/detail/WalkScratch.h"

namespace nmt {

int TopModel::moveHangingDisk(Disk* disk, VertexUse* target) {
  if (disk == nullptr || target == nullptr || disk->vertexUse == nullptr) return 1;
  VertexUse* p = disk->vertexUse;
  if (target == p) return 0;
  // A disk belongs to its vertex: moving it to another vertex's use would
  // leave links that lead to the wrong point.
  if (p->vertex != target->vertex || target->shell == nullptr) return 1;
  // The node of the append and the walk that takes what the disk leads to
  // into target's shell, with room there, before the first change.
  TopList<Disk>::Spare node;
  if (!target->disks.contains(disk)) node.make();
  WalkLease scratch;
  Shell* into = p->shell != target->shell ? target->shell : nullptr;
  if (into != nullptr) gatherUses(scratch, *into, disk->firstLink, disk, target);
  p->removeDisk(disk);
  target->addDisk(disk, node);
  if (into != nullptr) moveGathered(scratch, *into);
  if (p->disks.empty()) {
    if (p->shell != nullptr) p->shell->removeVertexUse(p);
    p->vertex->removeUse(p);
    delete p;
  }
  return 0;
}

int TopModel::moveLoop(Loop* loop, FaceUse* target) {
  sheetsKept = false;
  if (loop == nullptr || target == nullptr || loop->faceUse == nullptr) return 1;
  FaceUse* source = loop->faceUse;
  TopList<Loop>::Spare node;
  node.make();
  // The loop's edges leave the index of a face whose side 0 it leaves and
  // join that of a face whose side 0 it joins.
  KeyedRTree<TopEdge*>::Room indexRoom;
  for (const FaceUse* use : {source, target}) {
    TopFace* face = use->face;
    if (face == nullptr || face->front != use) continue;
    size_t edits = 0;
    for (const Link* l = loop->firstLink;;) {
      if (l->edgeUse != nullptr) {
        TopEdge* edge = l->edgeUse->edge;
        if (!edge->pcurves.empty() || face->edgeIndex.boxOf(edge) != nullptr) ++edits;
      }
      l = l->loopNext;
      if (l == loop->firstLink) break;
    }
    indexRoom.add(face->edgeIndex, edits);
  }
  source->removeLoop(loop);
  target->addLoop(loop, node);
  for (const FaceUse* use : {source, target}) {
    if (use->face != nullptr && use->face->front == use) use->face->syncLoopEdges(loop);
  }
  return 0;
}

int TopModel::moveShell(Shell* shell, TopRegion* target) {
  if (shell == nullptr || target == nullptr || shell->region == nullptr) return 1;
  // The append first: it is the one step that can fail, and then nothing has
  // changed. The removal takes the shell's first entry, so a move within one
  // region puts it last.
  TopRegion* source = shell->region;
  target->addShell(shell);
  source->removeShell(shell);
  return 0;
}

}  // namespace nmt
