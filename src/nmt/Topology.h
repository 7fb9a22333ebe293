#pragma once

// The records of the non-manifold boundary model. A TopModel lists its
// regions, faces, edges and vertices; a region lists its shells; a shell
// holds the face, edge and vertex uses of one connected boundary; a face has
// two face uses, each listing loops; a loop is a ring of links (loopNext); a
// link is a corner where a loop arrives at a vertex by an edge use, or a lone
// vertex; a disk is the ring of links (diskNext) at one vertex use on one
// sheet; a vertex lists its vertex uses. Records point at each other without
// owning anything: the operators and TopModel::deleteAll free them.
//
// Every kind but TopGroup counts its identifiers per process (the first
// record of a kind made after start-up registration gets 2) and, except
// TopModel, its live records.

#include <cstdint>
#include <vector>

#include "core/util/util_HashMap.h"
#include "nmt/GeomRecords.h"
#include "nmt/KindCounter.h"
#include "nmt/TopList.h"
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

// Base of a region: the region's material parameters, carried unchanged.
class nmt_Region : public db_Persistent {
 public:
  db_Persistent* parameters = nullptr;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class nmt_Region"; }
};

class TopRegion : public nmt_Region, public TopObj {
 public:
  TopRegion();
  ~TopRegion() override;

  int32_t id;
  TopList<Shell> shells;

  void addShell(Shell* shell);
  void removeShell(Shell* shell) { shells.removeFirst(shell); }

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopRegion"; }

  inline static KindCounter counter;
};

// Membership set of one use kind in a shell, iterated bucket by bucket.
template <class T>
using UseSet = util_HashMap<T*, char>;

class Shell : public db_Persistent {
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

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Shell"; }

  inline static KindCounter counter;
};

class FaceUse : public db_Persistent {
 public:
  FaceUse();
  ~FaceUse() override;

  int32_t id;
  Shell* shell = nullptr;
  TopList<Loop> loops;
  TopFace* face = nullptr;

  void addLoop(Loop* loop);
  void removeLoop(Loop* loop) { loops.removeFirst(loop); }
  int64_t loopCount() const { return loops.count(); }
  bool isSide1() const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class FaceUse"; }

  inline static KindCounter counter;
};

class Loop : public db_Persistent {
 public:
  Loop();
  ~Loop() override;

  int32_t id;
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

class EdgeUse : public db_Persistent {
 public:
  EdgeUse();
  ~EdgeUse() override;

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

class VertexUse : public db_Persistent {
 public:
  VertexUse();
  ~VertexUse() override;

  int32_t id;
  Shell* shell = nullptr;
  TopVertex* vertex = nullptr;
  TopList<Disk> disks;

  void addDisk(Disk* disk);
  void removeDisk(Disk* disk) { disks.removeFirst(disk); }

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class VertexUse"; }

  inline static KindCounter counter;
};

class Disk : public db_Persistent {
 public:
  Disk();
  ~Disk() override;

  int32_t id;
  VertexUse* vertexUse = nullptr;
  Link* firstLink = nullptr;

  void setFirstLink(Link* link);
  // Makes this disk the disk of every link of the ring from link; other
  // disks that had one of them as firstLink are appended to collected.
  void adoptRing(Link* link, TopList<Disk>* collected);
  bool contains(const Link* link) const;
  bool hasForeignMate() const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Disk"; }

  inline static KindCounter counter;
};

class Link : public db_Persistent {
 public:
  Link();
  ~Link() override;

  int32_t id;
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

class TopVertex : public Vertex, public TopObj {
 public:
  TopVertex();
  ~TopVertex() override;

  int32_t id;
  TopList<VertexUse> uses;

  void addUse(VertexUse* use);
  void removeUse(VertexUse* use) { uses.removeFirst(use); }
  // Appends the uses whose shell lies in region (every use for null).
  void usesInRegion(const TopRegion* region, std::vector<VertexUse*>& out) const;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopVertex"; }

  inline static KindCounter counter;
};

class TopEdge : public Edge, public TopObj {
 public:
  TopEdge();
  ~TopEdge() override;

  int32_t id;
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

class TopFace : public Face, public TopObj {
 public:
  TopFace();
  ~TopFace() override;

  int32_t id;
  FaceUse* front = nullptr;
  FaceUse* back = nullptr;

  FaceUse* use(int side) const { return side == 0 ? front : side == 1 ? back : nullptr; }
  void setUses(FaceUse* side0, FaceUse* side1);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopFace"; }

  inline static KindCounter counter;
};

// A record of older files: read, discarded, never written.
class TopGroup : public db_Persistent {
 public:
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream&) override {}
  const char* className() const override { return "class TopGroup"; }
};

class TopModel : public db_Persistent {
 public:
  TopModel();

  int32_t id;
  TopList<TopRegion> regions;
  TopList<TopFace> faces;
  TopList<TopEdge> edges;
  TopList<TopVertex> vertices;
  TopRegion* outerRegion = nullptr;

  void setOuterRegion(TopRegion* region) { outerRegion = region; }

  // Reading checks the whole model once every body of the file is read, and
  // fails the read when its structure is broken.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class TopModel"; }

  inline static KindCounter counter;
};

// Steps from a link to the records around it.
TopVertex* topVertexOfUse(const Link* link);
VertexUse* topVertexUseOfUse(const Link* link);
Shell* topShellOfUse(const Link* link);
TopEdge* topEdgeOfUse(const Link* link);
FaceUse* topFaceUseOfUse(const Link* link);
TopFace* topFaceOfUse(const Link* link);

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
