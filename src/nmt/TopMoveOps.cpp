#include "nmt/Topology.h"

namespace nmt {

int TopModel::moveHangingDisk(Disk* disk, VertexUse* target) {
  if (disk == nullptr || target == nullptr || disk->vertexUse == nullptr) return 1;
  VertexUse* p = disk->vertexUse;
  if (target == p) return 0;
  // A disk belongs to its vertex: moving it to another vertex's use would
  // leave links that lead to the wrong point.
  if (p->vertex != target->vertex || target->shell == nullptr) return 1;
  p->removeDisk(disk);
  target->addDisk(disk);
  if (p->shell != target->shell) target->shell->collectFrom(disk->firstLink);
  if (p->disks.empty()) {
    if (p->shell != nullptr) p->shell->removeVertexUse(p);
    p->vertex->removeUse(p);
    delete p;
  }
  return 0;
}

int TopModel::moveLoop(Loop* loop, FaceUse* target) {
  if (loop == nullptr || target == nullptr || loop->faceUse == nullptr) return 1;
  FaceUse* source = loop->faceUse;
  source->removeLoop(loop);
  target->addLoop(loop);
  // The loop's edges leave the index of a face whose side 0 it left and
  // join that of a face whose side 0 it joins.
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
