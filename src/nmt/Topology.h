#pragma once

// The records of the non-manifold boundary model. A TopModel lists its
// regions, faces, edges and vertices; a region lists its shells; a shell
// holds the face, edge and vertex uses of one connected boundary; a face has
// two face uses, each listing loops; a loop is a ring of links (loopNext); a
// link is a corner where a loop arrives at a vertex by an edge use, or a lone
// vertex; a disk is the ring of links (diskNext) at one vertex use on one
// sheet; a vertex lists its vertex uses. Records point at each other without
// owning anything: the operators and TopModel::deleteAll free them. The
// records but the model come from the object heap (core/os/ObjectHeap.h).
//
// Every kind but TopGroup counts its identifiers per process (the first
// record of a kind made after start-up registration gets 2) and, except
// TopModel, its live records.

#include <cstdint>
#include <vector>

#include "core/os/ObjectHeap.h"
#include "nmt/GeomRecords.h"
#include "nmt/KeyedRTree.h"
#include "nmt/KindCounter.h"
#include "nmt/TopList.h"
#include "nmt/UseSet.h"
#include "objdb/db_Persistent.h"

namespace nmt {

class TopModel;
class TopRegion;
class Shell;
class FaceUse;
class Loop;
class EdgeUse;
class VertexUse;
class Disk;
class Link;
class TopVertex;
class TopEdge;
class TopFace;
class EntityKeeper;

// The records that are their own nodes in the lists that hold them (a
// model's faces, edges and vertices, a face use's loops, a vertex use's
// disks, a vertex's uses): these are most of a model's list items, and a
// node of their own would take a block each.
template <>
struct ListedInRecord<TopFace> : std::true_type {};
template <>
struct ListedInRecord<TopEdge> : std::true_type {};
template <>
struct ListedInRecord<TopVertex> : std::true_type {};
template <>
struct ListedInRecord<Loop> : std::true_type {};
template <>
struct ListedInRecord<Disk> : std::true_type {};
template <>
struct ListedInRecord<VertexUse> : std::true_type {};

// Base of a region: the region's material parameters, carried unchanged.
class nmt_Region : public db_Persistent {
 public:
  db_Persistent* parameters = nullptr;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class nmt_Region"; }
};

class TopRegion : public nmt_Region, public TopObj, public PoolAllocated {
 public:
  TopRegion();
  ~TopRegion() override;

  int32_t id;
  TopList<Shell> shells;

  void addShell(Shell* shell);
  // addShell into a node made ahead: never fails.
  void addShell(Shell* shell, TopList<Shell>::Spare& node);
  void removeShell(Shell* shell) { shells.removeFirst(shell); }

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopRegion"; }

  inline static KindCounter counter;
};

class Shell : public db_Persistent, public PoolAllocated {
 public:
  Shell();
  ~Shell() override;

  int32_t id;
  TopRegion* region = nullptr;
  UseSet<VertexUse> vertexUses;
  UseSet<EdgeUse> edgeUses;
  UseSet<FaceUse> faceUses;
  themath::BoundingBox3<double>* cachedBounds = nullptr;

  // Insert a use and make it name this shell (with move, after taking it out
  // of the shell it named); false when it was already here.
  bool addVertexUse(VertexUse* use, bool move);
  bool addEdgeUse(EdgeUse* use, bool move);
  bool addFaceUse(FaceUse* use, bool move);
  void removeVertexUse(VertexUse* use);
  void removeEdgeUse(EdgeUse* use);
  void removeFaceUse(FaceUse* use);
  void dropBounds();
  int64_t useCount() const;

  // Takes every use of other (vertex, then edge, then face uses) and leaves
  // other empty; other itself stays for the caller to delete. Without memory
  // for the room it throws with both shells as they were.
  void mergeFrom(Shell& other);
  // Moves into this shell every use reachable from link through the rings:
  // around disks and loops, to every disk of a vertex use met and to every
  // loop of a face use met. Without memory for the walk or the room it
  // throws with nothing changed.
  void collectFrom(Link* link);
  // Empties the shell, then collects from link. Uses the fill does not reach
  // keep naming this shell, so it is meant for a new shell only.
  void rebuild(Link* link);
  // Grows box by the shell: the curves of its wire edges and the bounds of
  // its faces, or the points of its vertices when it has neither.
  void computeBounds(themath::BoundingBox3<double>& box, bool exact);
  // Grows box by the shell's box: computed exactly with recompute, else from
  // a cached box made from the faces' cached boxes and kept until the
  // membership changes.
  void expandBounds(themath::BoundingBox3<double>& box, bool recompute);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Shell"; }

  inline static KindCounter counter;
};

class FaceUse : public db_Persistent, public PoolAllocated {
 public:
  FaceUse();
  ~FaceUse() override;

  // The list first, so that the slot lies in its tail padding.
  [[no_unique_address]] TopList<Loop> loops;
  UseSlot setSlot;  // place in the shell set that holds it
  int32_t id;
  uint32_t walkMark = 0;  // as Link::walkMark
  Shell* shell = nullptr;
  TopFace* face = nullptr;

  void addLoop(Loop* loop);
  // addLoop into a node made ahead: never fails.
  void addLoop(Loop* loop, TopList<Loop>::Spare& node);
  void removeLoop(Loop* loop);
  int64_t loopCount() const { return loops.count(); }
  bool isSide1() const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class FaceUse"; }

  inline static KindCounter counter;
};

class Loop : public db_Persistent, public PoolAllocated, public TopListed<Loop> {
 public:
  Loop();
  ~Loop() override;

  int32_t id;
  // Whether the face use holding this loop holds other loops too; kept by
  // FaceUse::addLoop and removeLoop, so that a walk over the rings learns it
  // without reading the face use.
  bool sharesUse = false;
  FaceUse* faceUse = nullptr;
  Link* firstLink = nullptr;

  // Every link of the ring from link becomes this loop's.
  void setFirstLink(Link* link);
  int linkCount() const;
  Loop* mateLoop() const;
  bool isVertexOnly() const;
  VertexUse* vertexUse() const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Loop"; }

  inline static KindCounter counter;
};

class EdgeUse : public db_Persistent, public PoolAllocated {
 public:
  EdgeUse();
  ~EdgeUse() override;

  UseSlot setSlot;  // place in the shell set that holds it
  int32_t id;
  Shell* shell = nullptr;
  TopEdge* edge = nullptr;
  Link* link1 = nullptr;
  Link* link2 = nullptr;

  void setLinks(Link* a, Link* b);
  Link* linkAt(const TopVertex* vertex) const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class EdgeUse"; }

  inline static KindCounter counter;
};

class VertexUse : public db_Persistent, public PoolAllocated, public TopListed<VertexUse> {
 public:
  VertexUse();
  ~VertexUse() override;

  // As FaceUse: the slot in the list's tail padding.
  [[no_unique_address]] TopList<Disk> disks;
  UseSlot setSlot;  // place in the shell set that holds it
  int32_t id;
  uint32_t walkMark = 0;  // as Link::walkMark
  Shell* shell = nullptr;
  TopVertex* vertex = nullptr;

  void addDisk(Disk* disk);
  // addDisk for a disk no vertex use lists yet: nothing to look for.
  void addNewDisk(Disk* disk);
  // addDisk into a node made ahead (used only when the disk is not listed
  // here yet): never fails.
  void addDisk(Disk* disk, TopList<Disk>::Spare& node);
  void removeDisk(Disk* disk);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class VertexUse"; }

  inline static KindCounter counter;
};

class Disk : public db_Persistent, public PoolAllocated, public TopListed<Disk> {
 public:
  Disk();
  ~Disk() override;

  int32_t id;
  // Whether the vertex use holding this disk holds other disks too; kept by
  // the vertex use's disk calls, as Loop::sharesUse.
  bool sharesUse = false;
  VertexUse* vertexUse = nullptr;
  Link* firstLink = nullptr;

  void setFirstLink(Link* link);
  // Makes this disk the disk of every link of the ring from link; other
  // disks that had one of them as firstLink are appended to collected.
  void adoptRing(Link* link, std::vector<Disk*>* collected);
  bool contains(const Link* link) const;
  bool hasForeignMate() const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Disk"; }

  inline static KindCounter counter;
};

class Link : public db_Persistent, public PoolAllocated {
 public:
  Link();
  ~Link() override;

  int32_t id;
  // Where the walks over a model's rings have been (linksConnected,
  // shellApart, Shell::collectFrom, TopModel::deleteAll); never stored, and
  // 0 outside a walk that clears its marks.
  uint32_t walkMark = 0;
  Disk* disk = nullptr;
  Loop* loop = nullptr;
  EdgeUse* edgeUse = nullptr;
  Link* diskNext = this;
  Link* loopNext = this;
  Link* mate = nullptr;

  bool isLoneEnd() const { return diskNext == this && loop == nullptr; }
  bool isOtherUse(const EdgeUse* use) const { return edgeUse != use; }

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Link"; }

  inline static KindCounter counter;
};

class TopVertex : public Vertex, public TopObj, public PoolAllocated, public TopListed<TopVertex> {
 public:
  TopVertex();
  ~TopVertex() override;

  // The list first, so that the identifier lies in its tail padding.
  [[no_unique_address]] TopList<VertexUse> uses;
  int32_t id;

  void addUse(VertexUse* use);
  // addUse into a node made ahead: never fails.
  void addUse(VertexUse* use, TopList<VertexUse>::Spare& node);
  void removeUse(VertexUse* use) { uses.removeFirst(use); }
  // Appends the uses whose shell lies in region (every use for null).
  void usesInRegion(const TopRegion* region, std::vector<VertexUse*>& out) const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopVertex"; }

  inline static KindCounter counter;
};

class TopEdge : public Edge, public TopObj, public PoolAllocated, public TopListed<TopEdge> {
 public:
  TopEdge();
  ~TopEdge() override;

  int32_t id;
  // The faces on this edge, counted by m_f while the model keeps the faces'
  // sheets (TopModel::sheetsKept), so that m_f learns whether an edge bounds
  // one face without a walk around it; never stored, and of no meaning once
  // the sheets are not kept.
  uint32_t sheetFaces = 0;
  EdgeUse* firstUse = nullptr;

  TopVertex* startVertex() const;
  TopVertex* endVertex() const;
  bool isWire() const;
  void setFirstUse(EdgeUse* use);
  void forgetUse(EdgeUse* use);
  // Appends, in order around the edge, the uses whose shell lies in region
  // (every use for null).
  void usesInRegion(const TopRegion* region, std::vector<EdgeUse*>& out) const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopEdge"; }

  inline static KindCounter counter;
};

class TopFace : public Face, public TopObj, public PoolAllocated, public TopListed<TopFace> {
 public:
  using Box = themath::BoundingBox3<double>;

  TopFace();
  ~TopFace() override;

  int32_t id;
  // The faces reached from this one across edges that bound two faces each
  // form its sheet, kept by m_f as a union-find forest while the model is
  // built by operators that only add faces (TopModel::sheetsKept); never
  // stored. sheetUp leads towards the sheet's root face (the root itself
  // there); null for a face the forest does not know. At a root,
  // sheetBorder counts the sheet's edges that bound one face only, or is
  // -1 for a tangled sheet (one that holds an edge of more than two faces
  // or a face the forest does not know), about which nothing is known.
  int32_t sheetBorder = -1;
  TopFace* sheetUp = nullptr;
  FaceUse* front = nullptr;
  FaceUse* back = nullptr;
  // The edges of the boundary, each under the box of its parameter-space
  // curve on this face; the operators keep it in step as they move edges
  // between faces.
  KeyedRTree<TopEdge*> edgeIndex;
  // The face's box from its boundary and surface, computed on the first
  // request that need not be exact and kept until invalidateBounds.
  Box* cachedBounds = nullptr;

  FaceUse* use(int side) const { return side == 0 ? front : side == 1 ? back : nullptr; }
  void setUses(FaceUse* side0, FaceUse* side1);

  // Grows box by the face's box: computed afresh when exact, else the cached box.
  Box& getBounds(Box& box, bool exact);
  void invalidateBounds();

  // Indexes edge under the box of its parameter-space curve for side, moving
  // it when it is indexed under another box.
  void addEdge(TopEdge* edge, int side);
  // Re-boxes an edge already indexed; nothing for any other edge.
  void updateEdge(TopEdge* edge, int side);
  void removeEdge(TopEdge* edge);
  // Indexes afresh every edge along the loops of the side-0 use.
  void rebuildEdgeIndex();
  // Brings edge's entry in step with the side-0 loops after an operator
  // moved its corners: indexed under the box of one of its side-0 corners
  // on this face that has a parameter-space curve (the box it has when that
  // is still one of them), and out of the index when there is none.
  void syncEdge(TopEdge* edge);
  // syncEdge for every edge along loop.
  void syncLoopEdges(const Loop* loop);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopFace"; }
  void afterRead(int argument) override;

  inline static KindCounter counter;

 private:
  void computeBounds(Box& box, bool exact);
  // Indexes edge for the corner of side unless it has no curve there, so
  // that an edge met again without a curve keeps the box it has.
  void indexCorner(TopEdge* edge, int side);
};

// A record of older files: read, discarded, never written.
class TopGroup : public db_Persistent {
 public:
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream&) override {}
  const char* className() const override { return "class TopGroup"; }
};

// Told of every entity a TopModel adds to or removes from its lists, right
// after the change. The events do nothing unless overridden.
class TopModelListener {
 public:
  virtual ~TopModelListener() = default;
  virtual void vertexAdded(TopVertex*) {}
  virtual void vertexRemoved(TopVertex*) {}
  virtual void edgeAdded(TopEdge*) {}
  virtual void edgeRemoved(TopEdge*) {}
  virtual void faceAdded(TopFace*) {}
  virtual void faceRemoved(TopFace*) {}
  virtual void regionAdded(TopRegion*) {}
  virtual void regionRemoved(TopRegion*) {}
};

// One topology model: its entity lists, its listeners and the operators that
// edit it. Each operator changes the model by a fixed local pattern of
// records and ring splices and answers 0; an operator whose arguments do not
// allow it (a missing use or side, a vertex that is not an end) answers 1
// and leaves the model as it was. When memory runs out, makeVertexInRegion,
// makeVertexOnFace, m_e, splitEdge, m_f, mm_e, k_v, k_e of an edge with two
// uses or of a wire edge, joinEdges, moveHangingDisk, moveLoop and
// moveShell throw std::bad_alloc with the model as it was and no listener
// told: each makes its records, list nodes and room (in shells' use sets and
// in faces' boundary-edge indexes, which it brings in step after its
// splices) before its first change, or undoes the one change it made before
// a step that may fail. Where the counts depend on rings that earlier steps
// change, the operator makes as many as bounds taken from its input allow
// (m_f: from the ring, its vertices and their shells), in blocks the thread
// keeps for the next operator (detail/WalkScratch.h). k_f, and k_e of an
// edge that bounds one face alone (which runs k_f and then kills the wire
// edge left, with that kill's room made first), are all-or-nothing too: k_f
// of a face with holes makes the records of the bridges it joins them with
// and, from one walk per bridge over the shells as the face leaves them,
// the room of the shells that the bridges' kills split off.
class TopModel : public db_Persistent {
 public:
  TopModel();

  int32_t id;
  TopList<TopRegion> regions;
  TopList<TopFace> faces;
  TopList<TopEdge> edges;
  TopList<TopVertex> vertices;
  TopRegion* outerRegion = nullptr;
  TopList<TopModelListener> listeners;
  // While a task's session is open (EntityKeeper.h), the vertices, edges,
  // faces and regions the operators make and kill go through it; never
  // stored.
  EntityKeeper* keeper = nullptr;
  // Whether m_f keeps the faces' sheets (TopFace::sheetUp): set by create,
  // and cleared for good by every operator that may take a face off an
  // edge or move a boundary (all but makeVertexInRegion, m_e, m_f,
  // moveHangingDisk and moveShell). While they are kept, a face whose
  // sheet still has an edge of one face only after it is added cannot
  // close off a volume, and m_f need not search its shell to know it.
  bool sheetsKept = false;

  void setOuterRegion(TopRegion* region) { outerRegion = region; }
  // Registers a listener once; a second call with the same one does nothing.
  void addListener(TopModelListener* listener);

  // Append to the list, then tell every listener.
  void addRegion(TopRegion* region);
  void addFace(TopFace* face);
  void addEdge(TopEdge* edge);
  void addVertex(TopVertex* vertex);
  // The same into a node made ahead: the append never fails.
  void addRegion(TopRegion* region, TopList<TopRegion>::Spare& node);
  void addFace(TopFace* face, TopList<TopFace>::Spare& node);
  void addEdge(TopEdge* edge, TopList<TopEdge>::Spare& node);
  // Unlink from the list (nothing when absent), then tell every listener.
  void removeEdge(TopEdge* edge);
  void removeVertex(TopVertex* vertex);
  void removeFace(TopFace* face);
  // Also clears the outer region when it is region.
  void removeRegion(TopRegion* region);

  // A new model with one region, listed but reported to no one.
  static int create(TopModel*& model, TopRegion*& region);
  // An isolated vertex in a new shell of region.
  int makeVertexInRegion(TopRegion* region, TopVertex*& vertex);
  // A vertex on a face: a vertex-only loop on each side, each with its own
  // vertex use in the shell of that side.
  int makeVertexOnFace(TopFace* face, TopVertex*& vertex);
  // A wire edge between two vertex uses of one region (region is not used);
  // joins their shells when they differ.
  int m_e(TopRegion* region, VertexUse* from, VertexUse* to, TopEdge*& edge);
  // A new vertex inside edge: the new edge runs from end to the new vertex,
  // edge from the new vertex to its other end.
  int splitEdge(TopEdge* edge, TopVertex* end, TopEdge*& newEdge, TopVertex*& newVertex);

  // A face closing the walk ring from start (one edge use per position, an
  // edge walked twice listed twice; a side value of 0 takes, for an edge use
  // met again, the use made for it the first time). region is the region
  // made when the face closes off a volume, else null; hangingDisks are the
  // disks split off into vertex uses of their own, for moveHangingDisk. 1
  // with nothing changed for a ring that is empty or does not walk back to
  // start.
  int m_f(TopVertex* start, const std::vector<EdgeUse*>& ring, const std::vector<int>& sides,
          TopFace*& face, TopRegion*& region, std::vector<Disk*>& hangingDisks);
  // An edge across face between its side-0 corner at vertexA on edgeA and
  // the one at vertexB on edgeB (a null edge names a vertex-only loop).
  // Splits the face when both corners lie on one loop (newFace is the split
  // off part), else joins their loops (newFace is null). 1 when a corner is
  // missing or the two sides of the face disagree on splitting.
  int mm_e(TopVertex* vertexA, TopEdge* edgeA, TopVertex* vertexB, TopEdge* edgeB, TopFace* face,
           TopEdge*& edge, TopFace*& newFace);
  // Kills an edge: a wire edge, a bridge inside one face, the edge between
  // two faces (the one that is not keepFace goes) or the edge bounding one
  // face (that face goes first). vertex is not used. 1 with nothing changed
  // for an edge with no use or more than two, or whose one face k_f refuses.
  int k_e(TopEdge* edge, TopVertex* vertex, TopFace* keepFace);
  // Kills a face, bridging its holes first; when the face separated two
  // regions, the region of side 0 stays when keepSide0Region is non-zero,
  // else that of side 1. 1 with nothing changed when a hole cannot be bridged.
  int k_f(TopFace* face, int keepSide0Region);
  // Kills an isolated vertex or a vertex-only loop pair; 1 with nothing
  // changed for a vertex on an edge.
  int k_v(TopVertex* vertex);
  // Undoes splitEdge: edge and its end other than keep go.
  int joinEdges(TopEdge* edge, TopVertex* keep);
  int moveHangingDisk(Disk* disk, VertexUse* target);
  int moveLoop(Loop* loop, FaceUse* target);
  int moveShell(Shell* shell, TopRegion* target);
  // Frees every record of model once, then model; reports nothing. The
  // operators' room on this thread and the object heap's pages the model
  // left empty are given back, as a program that is done with its models
  // wants.
  static int deleteAll(TopModel* model);
  // deleteAll without giving anything back: for a caller that builds or
  // reads the next model right away on this thread, in the room and pages
  // this one used.
  static int deleteKeepingRoom(TopModel* model);

  // Reading checks the whole model once every body of the file is read, and
  // fails the read when its structure is broken.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopModel"; }

  inline static KindCounter counter;

 private:
  // Tells every listener of an entity added or removed.
  template <class Event, class T>
  void tell(Event event, T* entity) {
    for (TopModelListener* listener : listeners) (listener->*event)(entity);
  }
};

// Whether two links lie on one connected boundary: reachable from each other
// around disks and loops, through every disk of a vertex use and every loop
// of a face use. Searches from both links at once, a step from each in turn,
// and stops when the two searches meet or either one runs out, so the cost
// follows the nearer meeting point or the smaller side, not the shell.
bool linksConnected(Link* from, Link* to);
// When to cannot be reached from from (as linksConnected answers), a new
// shell holding every use reachable from to, each moved out of the shell it
// named: the shell that rebuild(to) makes, its sets in another order. Null,
// with nothing changed, when the two links are connected. The search is
// linksConnected's; the side of to is then finished and the uses it listed
// on the way move, so that no second walk runs. Its marks stay on the links,
// each one a mark no later walk takes for its own. Throws std::bad_alloc
// with nothing changed when memory runs out.
Shell* shellApart(Link* from, Link* to);
// shellApart for a side known to be apart from the rest of its shell: the
// walk from to alone, the same shell made. Throws std::bad_alloc with
// nothing changed when memory runs out.
Shell* shellOfSide(Link* to);

// The last side-0 corner of use (loops in list order, each from its first
// link) at vertex on edge (for a null edge: with no edge use); null when none.
Link* findLink(TopVertex* vertex, TopEdge* edge, FaceUse* use);
// The two new links p and r of an edge inserted between the corners a and b
// (the same corner for an edge from a corner to itself); a corner with no
// edge use is taken over as the new link.
void spliceLinks(Link* a, Link* b, Link*& p, Link*& r);
// Adds to shell, without moving, each edge use and then vertex use along
// loop that has no shell yet; throws when the shell's sets lack room, so
// that an operator that made the room first cannot fail here.
void adoptLoopUses(Loop* loop, Shell* shell);

// Steps from a link to the records around it (inline: the operators take
// them at every corner).
inline TopVertex* topVertexOfUse(const Link* link) {
  return link->disk->vertexUse->vertex;
}
inline VertexUse* topVertexUseOfUse(const Link* link) {
  return link->disk->vertexUse;
}
inline Shell* topShellOfUse(const Link* link) {
  return link->disk->vertexUse->shell;
}
inline TopEdge* topEdgeOfUse(const Link* link) {
  return link->edgeUse == nullptr ? nullptr : link->edgeUse->edge;
}
inline FaceUse* topFaceUseOfUse(const Link* link) {
  return link->loop == nullptr ? nullptr : link->loop->faceUse;
}
inline TopFace* topFaceOfUse(const Link* link) {
  return link->loop == nullptr ? nullptr : link->loop->faceUse->face;
}

inline Link* EdgeUse::linkAt(const TopVertex* vertex) const {
  if (topVertexOfUse(link1) == vertex) return link1;
  if (topVertexOfUse(link2) == vertex) return link2;
  return nullptr;
}

// The constructors of the records the operators make by the dozen, inline
// so that making one is a block of the object heap and a few stores.
inline Shell::Shell() : id(counter.born()) {}
inline FaceUse::FaceUse() : id(counter.born()) {}
inline Loop::Loop() : id(counter.born()) {}
inline EdgeUse::EdgeUse() : id(counter.born()) {}
inline VertexUse::VertexUse() : id(counter.born()) {}
inline Disk::Disk() : id(counter.born()) {}
inline Link::Link() : id(counter.born()) {}
inline TopVertex::TopVertex() : id(counter.born()) {}
inline TopEdge::TopEdge() : id(counter.born()) {}
inline TopFace::TopFace() : id(counter.born()) {}

// Ring splices: each exchanges two successors, joining two rings or cutting one.
inline void diskSplice(Link* a, Link* b) {
  Link* t = a->diskNext;
  a->diskNext = b->diskNext;
  b->diskNext = t;
}
inline void loopSplice(Link* a, Link* b) {
  Link* t = a->loopNext;
  a->loopNext = b->loopNext;
  b->loopNext = t;
}
inline void edgeSplice(Link* a, Link* b) {
  Link* A = a->loopNext;
  Link* B = b->loopNext;
  loopSplice(a, b);
  diskSplice(A->diskNext->loopNext, B->diskNext->loopNext);
}
inline void pairMates(Link* a, Link* b) {
  a->mate = b;
  b->mate = a;
}

}  // namespace nmt
