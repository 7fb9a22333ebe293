#include "nmt/RecordReading.h"
#include "nmt/Topology.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"

#include <vector>

namespace nmt {

namespace {

// Region, vertex, edge and face records begin with a marker: -2 in the
// current form; -1 (an extra owned reference after the base part, no user
// identifiers) or none at all (the first int is the identifier) in older ones.
struct Marker {
  int32_t c = 0;
  int32_t id = 0;
  bool current() const { return c <= -2; }
};

Marker readMarker(db_ObjectStream& stream, KindCounter& counter) {
  Marker m;
  stream.readInt(m.c);
  if (m.c < 0) {
    stream.readInt(m.id);
  } else {
    m.id = m.c;
  }
  readId(stream, counter, m.id);
  return m;
}

void readTail(db_ObjectStream& stream, const Marker& m, TopObj& obj) {
  if (m.current()) {
    obj.readIds(stream);
  } else if (m.c == -1) {
    readDiscardedRef(stream, true);
  }
}

}  // namespace

// Regions --------------------------------------------------------------------

void nmt_Region::read(db_ObjectStream& stream) {
  // The region's material set, or null. The reservoir model takes the set
  // over and deletes it as a set, so any other class here (a topology
  // record, a shared attribute or buffer that the stream would release at
  // close) is refused.
  AttributeSet* set = nullptr;
  stream.readRefAs(set);
  parameters = set;
}

void nmt_Region::write(db_ObjectStream& stream) {
  stream.writeRef(parameters);
}

TopRegion::TopRegion() : id(counter.born()) {}
TopRegion::~TopRegion() {
  counter.died();
}

void TopRegion::addShell(Shell* shell) {
  shells.append(shell);
  shell->region = this;
}

void TopRegion::addShell(Shell* shell, TopList<Shell>::Spare& node) {
  shells.append(shell, node);
  shell->region = this;
}

void TopRegion::read(db_ObjectStream& stream) {
  const Marker m = readMarker(stream, counter);
  id = m.id;
  for (int32_t n = readCount(stream, "shells"); n > 0; --n)
    addShell(readMember<Shell>(stream, "shells of a region"));
  nmt_Region::read(stream);
  readTail(stream, m, *this);
  finishRecord(stream, *this, "TopRegion");
}

void TopRegion::write(db_ObjectStream& stream) {
  stream.writeInt(-2);
  stream.writeInt(id);
  writeList(stream, shells);
  nmt_Region::write(stream);
  writeIds(stream);
}

// Vertices -------------------------------------------------------------------

TopVertex::~TopVertex() {
  counter.died();
}

void TopVertex::addUse(VertexUse* use) {
  uses.append(use);
  use->vertex = this;
}

void TopVertex::addUse(VertexUse* use, TopList<VertexUse>::Spare& node) {
  uses.append(use, node);
  use->vertex = this;
}

void TopVertex::usesInRegion(const TopRegion* region, std::vector<VertexUse*>& out) const {
  for (VertexUse* use : uses) {
    if (region == nullptr || use->shell->region == region) out.push_back(use);
  }
}

void TopVertex::read(db_ObjectStream& stream) {
  const Marker m = readMarker(stream, counter);
  id = m.id;
  for (int32_t n = readCount(stream, "vertex uses"); n > 0; --n)
    addUse(readListMember<VertexUse>(stream, "uses of a vertex"));
  Vertex::read(stream);
  readTail(stream, m, *this);
  finishRecord(stream, *this, "TopVertex");
}

void TopVertex::write(db_ObjectStream& stream) {
  stream.writeInt(-2);
  stream.writeInt(id);
  writeList(stream, uses);
  Vertex::write(stream);
  writeIds(stream);
}

// Edges ----------------------------------------------------------------------

TopEdge::~TopEdge() {
  counter.died();
}

TopVertex* TopEdge::startVertex() const {
  return topVertexOfUse(firstUse->link1);
}
TopVertex* TopEdge::endVertex() const {
  return topVertexOfUse(firstUse->link2);
}

bool TopEdge::isWire() const {
  const Link* end = firstUse->link2;
  return end->diskNext == end && end->loop == nullptr;
}

void TopEdge::setFirstUse(EdgeUse* use) {
  use->edge = this;
  firstUse = use;
}

void TopEdge::forgetUse(EdgeUse* use) {
  if (use != firstUse) return;
  const Link* mate = use->link1->mate;
  firstUse = (mate == nullptr || mate->edgeUse == use) ? nullptr : mate->edgeUse;
}

void TopEdge::usesInRegion(const TopRegion* region, std::vector<EdgeUse*>& out) const {
  // The walk of the ring cursor around the edge.
  const Link* start = firstUse->link1;
  const Link* l = start;
  while (l != nullptr) {
    EdgeUse* use = l->edgeUse;
    if (region == nullptr || use->shell->region == region) out.push_back(use);
    if (l->mate == nullptr) break;
    l = l->mate->loopNext->diskNext->loopNext;
    if (l == start) break;
  }
}

void TopEdge::read(db_ObjectStream& stream) {
  const Marker m = readMarker(stream, counter);
  id = m.id;
  if (!m.current()) readDiscardedRef(stream, false);
  stream.readRefAs(firstUse);
  Edge::read(stream);
  readTail(stream, m, *this);
  finishRecord(stream, *this, "TopEdge");
}

void TopEdge::write(db_ObjectStream& stream) {
  stream.writeInt(-2);
  stream.writeInt(id);
  stream.writeRef(firstUse);
  Edge::write(stream);
  writeIds(stream);
}

// Faces ----------------------------------------------------------------------

TopFace::~TopFace() {
  counter.died();
  delete cachedBounds;
}

void TopFace::read(db_ObjectStream& stream) {
  const Marker m = readMarker(stream, counter);
  id = m.id;
  if (!m.current()) readDiscardedRef(stream, false);
  stream.readRefAs(front);
  stream.readRefAs(back);
  Face::read(stream);
  readTail(stream, m, *this);
  finishRecord(stream, *this, "TopFace");
  // The edge index is built once the loops, links and edges are read.
  stream.addAfterRead(this, m.c);
  invalidateBounds();
}

void TopFace::write(db_ObjectStream& stream) {
  stream.writeInt(-2);
  stream.writeInt(id);
  stream.writeRef(front);
  stream.writeRef(back);
  Face::write(stream);
  writeIds(stream);
}

// Groups of older files --------------------------------------------------------

void TopGroup::read(db_ObjectStream& stream) {
  readDiscardedRef(stream, false);
  int32_t dropped = 0;
  stream.readInt(dropped);
  readDiscardedRef(stream, false);
  for (int list = 0; list < 4; ++list) {
    for (int32_t n = readCount(stream, "group members"); n > 0; --n)
      readDiscardedRef(stream, false);
  }
  finishRecord(stream, *this, "TopGroup");
}

}  // namespace nmt
