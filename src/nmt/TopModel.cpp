#include "nmt/TopCursors.h"
#include "nmt/Topology.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace nmt {

namespace {

// The link at which a new wire edge leaves a vertex use: the lone link of an
// isolated vertex is taken over; any other use gets a new disk and link.
Link* wireEnd(VertexUse* use, bool isolated) {
  if (isolated) return use->disks.front()->firstLink;
  auto* disk = new Disk;
  auto* link = new Link;
  disk->setFirstLink(link);
  use->addNewDisk(disk);
  return link;
}

// An isolated vertex use: one disk whose one link has no edge and no face.
bool isIsolated(const VertexUse* use) {
  const Disk* disk = use->disks.front();
  if (disk == nullptr || disk->firstLink == nullptr) return false;
  const Link* link = disk->firstLink;
  return link->edgeUse == nullptr && link->loop == nullptr;
}

}  // namespace

template <class Event, class T>
void TopModel::tell(Event event, T* entity) {
  for (TopModelListener* listener : listeners) (listener->*event)(entity);
}

void TopModel::addListener(TopModelListener* listener) {
  if (listeners.contains(listener)) return;
  if (listeners.count() == std::numeric_limits<int64_t>::max())
    throw std::length_error("list too long");
  listeners.append(listener);
}

void TopModel::addRegion(TopRegion* region) {
  regions.append(region);
  tell(&TopModelListener::regionAdded, region);
}
void TopModel::addFace(TopFace* face) {
  faces.append(face);
  tell(&TopModelListener::faceAdded, face);
}
void TopModel::addEdge(TopEdge* edge) {
  edges.append(edge);
  tell(&TopModelListener::edgeAdded, edge);
}
void TopModel::addVertex(TopVertex* vertex) {
  vertices.append(vertex);
  tell(&TopModelListener::vertexAdded, vertex);
}
void TopModel::removeEdge(TopEdge* edge) {
  edges.removeFirst(edge);
  tell(&TopModelListener::edgeRemoved, edge);
}
void TopModel::removeVertex(TopVertex* vertex) {
  vertices.removeFirst(vertex);
  tell(&TopModelListener::vertexRemoved, vertex);
}
void TopModel::removeFace(TopFace* face) {
  faces.removeFirst(face);
  tell(&TopModelListener::faceRemoved, face);
}
void TopModel::removeRegion(TopRegion* region) {
  regions.removeFirst(region);
  if (outerRegion == region) outerRegion = nullptr;
  tell(&TopModelListener::regionRemoved, region);
}

int TopModel::create(TopModel*& model, TopRegion*& region) {
  model = new TopModel;
  region = new TopRegion;
  model->regions.append(region);
  return 0;
}

int TopModel::makeVertexInRegion(TopRegion* region, TopVertex*& vertex) {
  vertex = nullptr;
  if (region == nullptr) return 1;
  auto* made = new TopVertex;
  auto* shell = new Shell;
  auto* use = new VertexUse;
  auto* disk = new Disk;
  auto* link = new Link;
  disk->setFirstLink(link);
  use->addDisk(disk);
  shell->addVertexUse(use, false);
  region->addShell(shell);
  made->addUse(use);
  vertex = made;
  addVertex(made);
  return 0;
}

int TopModel::makeVertexOnFace(TopFace* face, TopVertex*& vertex) {
  vertex = nullptr;
  if (face == nullptr || face->front == nullptr || face->back == nullptr ||
      face->front->shell == nullptr || face->back->shell == nullptr)
    return 1;
  auto* made = new TopVertex;
  Link* corners[2];
  for (int side = 0; side < 2; ++side) {
    FaceUse* faceUse = face->use(side);
    auto* link = new Link;
    auto* loop = new Loop;
    loop->setFirstLink(link);
    faceUse->addLoop(loop);
    auto* disk = new Disk;
    disk->setFirstLink(link);
    auto* use = new VertexUse;
    use->addDisk(disk);
    faceUse->shell->addVertexUse(use, false);
    made->addUse(use);
    corners[side] = link;
  }
  pairMates(corners[0], corners[1]);
  vertex = made;
  addVertex(made);
  return 0;
}

int TopModel::m_e(TopRegion*, VertexUse* from, VertexUse* to, TopEdge*& edge) {
  edge = nullptr;
  if (from == nullptr || to == nullptr || from->shell == nullptr || to->shell == nullptr ||
      from->disks.empty() || to->disks.empty())
    return 1;
  // A wire edge never joins two regions, and the lone link of an isolated
  // vertex can be only one end of an edge.
  if (from->shell->region != to->shell->region) return 1;
  const bool fromIsolated = isIsolated(from);
  const bool toIsolated = isIsolated(to);
  if (from == to && fromIsolated) return 1;

  auto* use = new EdgeUse;
  auto* made = new TopEdge;
  Link* q = wireEnd(from, fromIsolated);
  Link* r = wireEnd(to, toIsolated);
  loopSplice(q, r);
  // Each end starts its disk (a new disk, or the isolated vertex's, whose
  // lone link it is already).
  if (q->disk->firstLink != q) q->disk->setFirstLink(q);
  if (r->disk->firstLink != r) r->disk->setFirstLink(r);
  use->setLinks(q, r);
  made->setFirstUse(use);
  edge = made;
  addEdge(made);

  Shell* a = from->shell;
  Shell* b = to->shell;
  if (a == b) {
    a->addEdgeUse(use, false);
    return 0;
  }
  Shell* keep = a->useCount() > b->useCount() ? a : b;
  Shell* gone = keep == a ? b : a;
  keep->mergeFrom(*gone);
  keep->addEdgeUse(use, false);
  gone->region->removeShell(gone);
  delete gone;
  return 0;
}

int TopModel::splitEdge(TopEdge* edge, TopVertex* end, TopEdge*& newEdge, TopVertex*& newVertex) {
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

  auto* madeEdge = new TopEdge;
  auto* madeVertex = new TopVertex;
  if (wire) {
    Link* h = ends[0];
    auto* a = new Link;
    auto* b = new Link;
    auto* t = new Disk;
    auto* u = new Disk;
    auto* nu = new VertexUse;
    auto* ne = new EdgeUse;
    Disk* m = h->disk;
    VertexUse* o = m->vertexUse;
    Shell* s = o->shell;
    loopSplice(a, b);
    o->removeDisk(m);
    madeVertex->addUse(nu);
    nu->addDisk(m);
    nu->addDisk(u);
    o->addDisk(t);
    ne->setLinks(a, b);
    t->setFirstLink(a);
    u->setFirstLink(b);
    s->addEdgeUse(ne, false);
    s->addVertexUse(nu, false);
    madeEdge->setFirstUse(ne);
  } else {
    for (Link* h : ends) {
      Link* l = h->diskNext;
      Shell* s = topShellOfUse(h);
      auto* a = new Link;
      auto* b = new Link;
      diskSplice(a, b);
      edgeSplice(l, b);
      edgeSplice(h, a);
      l->disk->adoptRing(a, nullptr);
      auto* d = new Disk;
      d->adoptRing(h, nullptr);
      auto* nu = new VertexUse;
      nu->addDisk(d);
      madeVertex->addUse(nu);
      s->addVertexUse(nu, false);
      h->loop->setFirstLink(a);
      l->loop->setFirstLink(b);
      auto* ne = new EdgeUse;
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
  newEdge = madeEdge;
  newVertex = madeVertex;
  addEdge(madeEdge);
  addVertex(madeVertex);
  return 0;
}

}  // namespace nmt
