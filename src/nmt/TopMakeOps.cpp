#include "nmt/EntityKeeper.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"

#include <memory>
#include <vector>

namespace nmt {

namespace {

// Records made by an operator and not yet part of the model: freed again
// when the operator throws before it hands them over.
template <class T>
using Made = std::unique_ptr<T>;

// Whether the first link of a vertex use's first disk marks an isolated
// vertex use: one disk whose one link has no edge and no face.
bool isIsolatedAt(const Link* link) {
  return link != nullptr && link->edgeUse == nullptr && link->loop == nullptr;
}

// Lists a new edge and its new vertex in the model (edges and vertices are
// their own list nodes: the appends need no memory).
void listEdgeAndVertex(TopList<TopEdge>& edges, TopEdge* edge, TopList<TopVertex>& vertices,
                       TopVertex* vertex) noexcept {
  edges.append(edge);
  vertices.append(vertex);
}

}  // namespace

// The operators below make every record and every room they need before
// their first change to the model; of their changes only the append of a new
// shell to its region's list needs memory (vertices, edges, loops and disks
// are their own list nodes), and it comes first, so that running out of
// memory throws with the model as it was. The listeners are told once the
// model is whole.

int TopModel::makeVertexInRegion(TopRegion* region, TopVertex*& vertex) {
  vertex = nullptr;
  if (region == nullptr) return 1;
  MadeEntity<TopVertex> made = makeOwnedEntity<TopVertex>(*this);
  Made<Shell> shell(new Shell);
  Made<VertexUse> use(new VertexUse);
  Made<Disk> disk(new Disk);
  Made<Link> link(new Link);
  disk->setFirstLink(link.get());
  use->addDisk(disk.get());
  shell->addVertexUse(use.get(), false);
  made->addUse(use.get());
  region->addShell(shell.get());
  vertices.append(made.get());
  link.release();
  disk.release();
  use.release();
  shell.release();
  vertex = made.release();
  tell(&TopModelListener::vertexAdded, vertex);
  return 0;
}

int TopModel::makeVertexOnFace(TopFace* face, TopVertex*& vertex) {
  sheetsKept = false;
  vertex = nullptr;
  if (face == nullptr || face->front == nullptr || face->back == nullptr ||
      face->front->shell == nullptr || face->back->shell == nullptr)
    return 1;
  MadeEntity<TopVertex> made = makeOwnedEntity<TopVertex>(*this);
  Made<Link> links[2];
  Made<Loop> loops[2];
  Made<Disk> disks[2];
  Made<VertexUse> uses[2];
  for (int side = 0; side < 2; ++side) {
    links[side].reset(new Link);
    loops[side].reset(new Loop);
    disks[side].reset(new Disk);
    uses[side].reset(new VertexUse);
    loops[side]->setFirstLink(links[side].get());
    disks[side]->setFirstLink(links[side].get());
    uses[side]->addDisk(disks[side].get());
    made->addUse(uses[side].get());
  }
  Shell* shell0 = face->front->shell;
  Shell* shell1 = face->back->shell;
  shell0->vertexUses.makeRoom(shell0 == shell1 ? 2 : 1);
  shell1->vertexUses.makeRoom(shell0 == shell1 ? 2 : 1);
  face->front->addLoop(loops[0].get());
  face->back->addLoop(loops[1].get());
  vertices.append(made.get());
  for (int side = 0; side < 2; ++side) {
    face->use(side)->shell->addVertexUse(uses[side].release(), false);
    loops[side].release();
    disks[side].release();
  }
  pairMates(links[0].release(), links[1].release());
  vertex = made.release();
  tell(&TopModelListener::vertexAdded, vertex);
  return 0;
}

int TopModel::m_e(TopRegion*, VertexUse* from, VertexUse* to, TopEdge*& edge) {
  edge = nullptr;
  if (from == nullptr || to == nullptr || from->shell == nullptr || to->shell == nullptr ||
      from->disks.empty() || to->disks.empty())
    return 1;
  // In a large model built in any order the ends' records are mostly out of
  // the cache, and each question below is a chain of reads (use, then
  // disk or shell, then link): the two ends' chains are read side by side,
  // so that their misses overlap.
  const Link* fromLink0 = from->disks.front()->firstLink;
  const Link* toLink0 = to->disks.front()->firstLink;
  const TopRegion* fromRegion = from->shell->region;
  const TopRegion* toRegion = to->shell->region;
  const bool fromIsolated = isIsolatedAt(fromLink0);
  const bool toIsolated = isIsolatedAt(toLink0);
  // A wire edge never joins two regions, and the lone link of an isolated
  // vertex can be only one end of an edge.
  if (fromRegion != toRegion) return 1;
  if (from == to && fromIsolated) return 1;

  Made<EdgeUse> use(new EdgeUse);
  MadeEntity<TopEdge> made = makeOwnedEntity<TopEdge>(*this);
  // The link at which the edge leaves each end: the lone link of an
  // isolated vertex is taken over; any other use gets a new disk and link.
  Made<Disk> fromDisk, toDisk;
  Made<Link> fromLink, toLink;
  if (!fromIsolated) {
    fromDisk.reset(new Disk);
    fromLink.reset(new Link);
    fromDisk->setFirstLink(fromLink.get());
  }
  if (!toIsolated) {
    toDisk.reset(new Disk);
    toLink.reset(new Link);
    toDisk->setFirstLink(toLink.get());
  }
  Shell* a = from->shell;
  Shell* b = to->shell;
  Shell* keep = a;
  Shell* gone = nullptr;
  if (a != b) {
    keep = a->useCount() > b->useCount() ? a : b;
    gone = keep == a ? b : a;
    keep->vertexUses.makeRoom(gone->vertexUses.size());
    keep->edgeUses.makeRoom(gone->edgeUses.size() + 1);
    keep->faceUses.makeRoom(gone->faceUses.size());
  } else {
    keep->edgeUses.makeRoom(1);
  }

  if (fromDisk != nullptr) from->addNewDisk(fromDisk.get());
  if (toDisk != nullptr) to->addNewDisk(toDisk.get());
  edges.append(made.get());
  Link* q = fromIsolated ? from->disks.front()->firstLink : fromLink.release();
  Link* r = toIsolated ? to->disks.front()->firstLink : toLink.release();
  fromDisk.release();
  toDisk.release();
  loopSplice(q, r);
  // Each end starts its disk (a new disk, or the isolated vertex's, whose
  // lone link it is already).
  if (q->disk->firstLink != q) q->disk->setFirstLink(q);
  if (r->disk->firstLink != r) r->disk->setFirstLink(r);
  use->setLinks(q, r);
  made->setFirstUse(use.get());

  if (gone != nullptr) {
    keep->mergeFrom(*gone);
    gone->region->removeShell(gone);
    delete gone;
  }
  keep->addEdgeUse(use.release(), false);
  edge = made.release();
  tell(&TopModelListener::edgeAdded, edge);
  return 0;
}

int TopModel::splitEdge(TopEdge* edge, TopVertex* end, TopEdge*& newEdge, TopVertex*& newVertex) {
  sheetsKept = false;
  newEdge = nullptr;
  newVertex = nullptr;
  if (edge == nullptr || edge->firstUse == nullptr || end == nullptr) return 1;
  const bool atStart = end == edge->startVertex();
  if (!atStart && end != edge->endVertex()) return 1;

  // The link of every use around the edge at the split end, in ring order.
  std::vector<Link*> ends;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge())
    ends.push_back(atStart ? c.current()->link1 : c.current()->link2);
  const bool wire = ends.size() == 1 && ends[0]->loop == nullptr;
  if (!wire) {
    for (const Link* h : ends) {
      if (h->loop == nullptr || h->diskNext->loop == nullptr) return 1;
    }
  }

  MadeEntity<TopEdge> madeEdge = makeOwnedEntity<TopEdge>(*this);
  MadeEntity<TopVertex> madeVertex = makeOwnedEntity<TopVertex>(*this);
  if (wire) {
    Link* h = ends[0];
    Made<Link> a(new Link);
    Made<Link> b(new Link);
    Made<Disk> t(new Disk);
    Made<Disk> u(new Disk);
    Made<VertexUse> nu(new VertexUse);
    Made<EdgeUse> ne(new EdgeUse);
    // The disk at end moves with h to the new vertex; end keeps a new disk
    // for the new edge's link there.
    Disk* m = h->disk;
    VertexUse* o = m->vertexUse;
    Shell* s = o->shell;
    loopSplice(a.get(), b.get());
    madeVertex->addUse(nu.get());
    ne->setLinks(a.get(), b.get());
    t->setFirstLink(a.get());
    u->setFirstLink(b.get());
    madeEdge->setFirstUse(ne.get());
    s->edgeUses.makeRoom(1);
    s->vertexUses.makeRoom(1);
    // From here on nothing needs memory (disks, edges and vertices are
    // their own list nodes). m leaves end's use for nu's, where it shares
    // with u: only the disk that end's use keeps alone loses its mark.
    o->addDisk(t.get());
    o->disks.removeFirst(m);
    if (o->disks.count() == 1) o->disks.front()->sharesUse = false;
    nu->addDisk(m);
    nu->addDisk(u.get());
    listEdgeAndVertex(edges, madeEdge.get(), vertices, madeVertex.get());
    s->addEdgeUse(ne.release(), false);
    s->addVertexUse(nu.release(), false);
    a.release();
    b.release();
    t.release();
    u.release();
  } else {
    // Every record of every end first, in the order the ends take them.
    struct EndRecords {
      Made<Link> a, b;
      Made<Disk> d;
      Made<VertexUse> nu;
      Made<EdgeUse> ne;
    };
    std::vector<EndRecords> made(ends.size());
    for (EndRecords& r : made) {
      r.a.reset(new Link);
      r.b.reset(new Link);
      r.d.reset(new Disk);
      r.nu.reset(new VertexUse);
      r.ne.reset(new EdgeUse);
      r.nu->addDisk(r.d.get());
      madeVertex->addUse(r.nu.get());
    }
    for (const Link* h : ends) {
      Shell* s = topShellOfUse(h);
      s->vertexUses.makeRoom(ends.size());
      s->edgeUses.makeRoom(ends.size());
    }
    listEdgeAndVertex(edges, madeEdge.get(), vertices, madeVertex.get());
    for (size_t i = 0; i < ends.size(); ++i) {
      Link* h = ends[i];
      EndRecords& r = made[i];
      Link* l = h->diskNext;
      Shell* s = topShellOfUse(h);
      Link* a = r.a.release();
      Link* b = r.b.release();
      diskSplice(a, b);
      edgeSplice(l, b);
      edgeSplice(h, a);
      l->disk->adoptRing(a, nullptr);
      Disk* d = r.d.release();
      d->adoptRing(h, nullptr);
      s->addVertexUse(r.nu.release(), false);
      h->loop->setFirstLink(a);
      l->loop->setFirstLink(b);
      EdgeUse* ne = r.ne.release();
      ne->setLinks(a, b);
      s->addEdgeUse(ne, false);
      madeEdge->setFirstUse(ne);
    }
    Link* c = ends.back();
    for (Link* h : ends) {
      pairMates(c, h->diskNext);
      pairMates(h->loopNext->diskNext, c->loopNext);
      c = h;
    }
  }
  newEdge = madeEdge.release();
  newVertex = madeVertex.release();
  tell(&TopModelListener::edgeAdded, newEdge);
  tell(&TopModelListener::vertexAdded, newVertex);
  return 0;
}

}  // namespace nmt
