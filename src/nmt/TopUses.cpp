/*
 * Keeps lists, rings and back pointers in step for the uses, loops, disks and links of the
 * boundary model, and stores and restores these records. The add and remove calls change a use's
 * list together with the sharesUse marks of its members. The rings are walked and relabelled here
 * but not spliced, so they must be closed before a call walks them: a walk that does not stop
 * early ends only when it is back at its start. Each read takes its fields in the order the
 * matching write puts them, so the two must change together.
 */
#include "nmt/RecordReading.h"
#include "nmt/Topology.h"
#include "objdb/db_ObjectStream.h"

namespace nmt {

// FaceUse --------------------------------------------------------------------

FaceUse::~FaceUse() {
  counter.died();
}

void FaceUse::addLoop(Loop* loop) {
  TopList<Loop>::Spare node;
  // Made before the first change, so that if this fails the use and the loop are as they were.
  node.make();
  addLoop(loop, node);
}

void FaceUse::addLoop(Loop* loop, TopList<Loop>::Spare& node) {
  loops.append(loop, node);
  loop->faceUse = this;
  loop->sharesUse = loops.count() > 1;
  // Only the step from one loop to two changes an older mark. The first loop gets false at count
  // 1; the second gets true at count 2 and the first is corrected here; a third finds both already
  // true.
  if (loops.count() == 2) loops.front()->sharesUse = true;
}

void FaceUse::removeLoop(Loop* loop) {
  // A loop not listed here keeps its mark. A removed one still names this use in faceUse until a
  // later addLoop overwrites it.
  if (!loops.removeFirst(loop)) return;
  loop->sharesUse = false;
  if (loops.count() == 1) loops.front()->sharesUse = false;
}

bool FaceUse::isSide1() const {
  // A use with no face yet also answers true, so the answer means side 1 only once the face has
  // its uses.
  return face == nullptr || face->front != this;
}

void FaceUse::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  stream.readRefAs(shell);
  // sharesUse is not in the record; appending through addLoop works it out again.
  for (int32_t n = readCount(stream, "loops"); n > 0; --n)
    addLoop(readListMember<Loop>(stream, "loops of a face use"));
  stream.readRefAs(face);
  finishRecord(stream, *this, "FaceUse");
}

void FaceUse::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  stream.writeRef(shell);
  stream.writeInt(static_cast<int32_t>(loops.count()));
  for (Loop* loop : loops) stream.writeRef(loop);
  stream.writeRef(face);
}

// Loop -----------------------------------------------------------------------

Loop::~Loop() {
  counter.died();
}

void Loop::setFirstLink(Link* link) {
  firstLink = link;
  // Null only clears firstLink: the links of the former ring go on naming this loop.
  if (link == nullptr) return;
  Link* l = link;
  do {
    l->loop = this;
    l = l->loopNext;
  } while (l != link);
}

int Loop::linkCount() const {
  if (firstLink == nullptr) return 0;
  int n = 0;
  const Link* l = firstLink;
  do {
    ++n;
    l = l->loopNext;
  } while (l != firstLink);
  return n;
}

Loop* Loop::mateLoop() const {
  return firstLink->mate->loop;
}
bool Loop::isVertexOnly() const {
  return firstLink->edgeUse == nullptr;
}
VertexUse* Loop::vertexUse() const {
  // For a loop with edges this is the vertex use at its first corner only.
  return firstLink->disk->vertexUse;
}

void Loop::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  stream.readRefAs(faceUse);
  stream.readRefAs(firstLink);
  finishRecord(stream, *this, "Loop");
}

void Loop::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  stream.writeRef(faceUse);
  stream.writeRef(firstLink);
}

// EdgeUse --------------------------------------------------------------------

EdgeUse::~EdgeUse() {
  counter.died();
}

void EdgeUse::setLinks(Link* a, Link* b) {
  link1 = a;
  link2 = b;
  // Links held before still name this use, and mates are not paired here.
  a->edgeUse = this;
  b->edgeUse = this;
}

void EdgeUse::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  stream.readRefAs(shell);
  stream.readRefAs(link1);
  stream.readRefAs(link2);
  stream.readRefAs(edge);
  finishRecord(stream, *this, "EdgeUse");
}

void EdgeUse::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  stream.writeRef(shell);
  stream.writeRef(link1);
  stream.writeRef(link2);
  stream.writeRef(edge);
}

// VertexUse ------------------------------------------------------------------

VertexUse::~VertexUse() {
  counter.died();
}

namespace {

// Appends disk to use's disks and keeps the disks' marks of a shared use.
void appendDisk(VertexUse& use, Disk* disk, TopList<Disk>::Spare& node) {
  use.disks.append(disk, node);
  disk->vertexUse = &use;
  disk->sharesUse = use.disks.count() > 1;
  if (use.disks.count() == 2) use.disks.front()->sharesUse = true;
}

void appendDisk(VertexUse& use, Disk* disk) {
  TopList<Disk>::Spare node;
  node.make();
  appendDisk(use, disk, node);
}

}  // namespace

void VertexUse::addDisk(Disk* disk) {
  if (disks.contains(disk)) {
    // The marks already count this disk, so only the back pointer is set.
    disk->vertexUse = this;
    return;
  }
  appendDisk(*this, disk);
}

void VertexUse::addDisk(Disk* disk, TopList<Disk>::Spare& node) {
  // Must agree with the caller's own test: moveHangingDisk leaves node unmade when the disk is
  // already listed.
  if (disks.contains(disk)) {
    disk->vertexUse = this;
    return;
  }
  appendDisk(*this, disk, node);
}

void VertexUse::addNewDisk(Disk* disk) {
  appendDisk(*this, disk);
}

void VertexUse::removeDisk(Disk* disk) {
  if (!disks.removeFirst(disk)) return;
  disk->sharesUse = false;
  if (disks.count() == 1) disks.front()->sharesUse = false;
}

void VertexUse::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  for (int32_t n = readCount(stream, "disks"); n > 0; --n) {
    // Skips the search addDisk makes, which would go through the growing list once per disk. The
    // shell and vertex are not in this record and stay as they were.
    appendDisk(*this, readListMember<Disk>(stream, "disks of a vertex use"));
  }
  finishRecord(stream, *this, "VertexUse");
}

void VertexUse::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  stream.writeInt(static_cast<int32_t>(disks.count()));
  for (Disk* disk : disks) stream.writeRef(disk);
}

// Disk -----------------------------------------------------------------------

Disk::~Disk() {
  counter.died();
}

void Disk::setFirstLink(Link* link) {
  firstLink = link;
  // Labels this one link, unlike Loop::setFirstLink; adoptRing labels the whole ring.
  link->disk = this;
}

void Disk::adoptRing(Link* link, std::vector<Disk*>* collected) {
  firstLink = link;
  Link* l = link;
  do {
    Disk* previous = l->disk;
    // Tested before the link is relabelled, and true at one link per disk, so none is collected
    // twice. With a ring a, d, c, b where d and c name a disk whose firstLink is c, d is only
    // relabelled and the disk is collected at c.
    if (collected != nullptr && previous != nullptr && previous != this && previous->firstLink == l)
      collected->push_back(previous);
    l->disk = this;
    l = l->diskNext;
  } while (l != link);
}

bool Disk::contains(const Link* link) const {
  if (firstLink == nullptr) return false;
  // Goes by the ring and not by link->disk, so the answer holds even while labels lag behind a
  // splice.
  const Link* l = firstLink;
  do {
    if (l == link) return true;
    l = l->diskNext;
  } while (l != firstLink);
  return false;
}

bool Disk::hasForeignMate() const {
  if (firstLink == nullptr) return false;
  const Link* l = firstLink;
  do {
    // Compares disk labels, so the ring and its mates must be labelled by now. A link without a
    // mate does not count as foreign.
    if (l->mate != nullptr && l->mate->disk != this) return true;
    l = l->diskNext;
  } while (l != firstLink);
  return false;
}

void Disk::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  // vertexUse and sharesUse are not stored here; the vertex use that lists this disk sets them
  // when it is read.
  stream.readRefAs(firstLink);
  finishRecord(stream, *this, "Disk");
}

void Disk::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  stream.writeRef(firstLink);
}

// Link -----------------------------------------------------------------------

Link::~Link() {
  counter.died();
}

void Link::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  stream.readRefAs(disk);
  stream.readRefAs(diskNext);
  stream.readRefAs(loopNext);
  stream.readRefAs(mate);
  stream.readRefAs(edgeUse);
  stream.readRefAs(loop);
  finishRecord(stream, *this, "Link");
}

void Link::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  stream.writeRef(disk);
  stream.writeRef(diskNext);
  stream.writeRef(loopNext);
  stream.writeRef(mate);
  stream.writeRef(edgeUse);
  stream.writeRef(loop);
}

}  // namespace nmt
