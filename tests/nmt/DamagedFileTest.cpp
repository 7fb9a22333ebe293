/*
 * Writes small topology models that carry a known defect, or files whose bytes are cut or changed,
 * and checks that reading them ends in a db_FileError or in a model that keeps its invariants.
 * Defects come from two sources: lambdas that rewire pointers in memory, and subclasses whose
 * write() puts wrong counts or references into the stream while their own pointers stay sound.
 * Where a model is damaged in memory, its records are collected after the damage and before the
 * write, and cleanup deletes them from that list. The tests run once for the binary form and once
 * for the text form.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "NmtFileSupport.h"
#include "nmt/RecordReading.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/db_FileError.h"
#include "objdb/util_String.h"
#include "support/TempDir.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"

using namespace nmt;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace damagedfile_cases {

// A triangle face with a vertex on it, a wire edge and an isolated vertex.
struct Sample {
  // Plain pointers without ownership. Damage that replaces the whole model stores the replacement
  // back here, so code that runs after a damage function must go through s.model and not through
  // an earlier copy.
  TopModel* model;
  TopFace* face;
  TopVertex* onFace;
  TopVertex* lone;
  TopEdge* wire;
};

// Each call builds a new model, because damage alters the sample in place and must not leak into
// the next case.
Sample buildSample() {
  Sample s;
  s.model = topotest::newModel();
  TopRegion& outer = *s.model->outerRegion;
  s.face = topotest::addPolygonFace(*s.model, outer, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
  s.onFace = topotest::addVertexOnFace(*s.model, *s.face, {1, 1, 0});
  TopVertex* a = topotest::addIsolatedVertex(*s.model, outer, {6, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*s.model, outer, {7, 0, 0});
  s.wire = topotest::addWireEdge(*s.model, *a, *b);
  // Some cases replace or drop the whole shell of this vertex, so they rely on it having a shell
  // to itself, apart from the face and the wire.
  s.lone = topotest::addIsolatedVertex(*s.model, outer, {9, 9, 9});
  s.face->setIds(RefArray<int>(3));
  return s;
}

// Every record reachable from a model, whatever damage it holds: each
// record is visited once, so broken rings end the walk too.
std::vector<db_Persistent*> recordsOf(TopModel& model) {
  std::unordered_set<db_Persistent*> seen;
  std::vector<db_Persistent*> stack{&model};
  auto push = [&](db_Persistent* r) {
    // A record is marked when it is pushed, not when it is popped, so it sits on the stack at most
    // once even if many others refer to it.
    if (r != nullptr && seen.insert(r).second) stack.push_back(r);
  };
  // The model is on the stack from the start without passing through push, so it is marked here;
  // otherwise a reference back to it would list it twice and it would be deleted twice.
  seen.insert(&model);
  while (!stack.empty()) {
    db_Persistent* r = stack.back();
    stack.pop_back();
    // The casts also match derived classes, so the records below that write damage are walked like
    // the classes they stand in for.
    if (auto* m = dynamic_cast<TopModel*>(r)) {
      for (auto* x : m->regions) push(x);
      for (auto* x : m->vertices) push(x);
      for (auto* x : m->faces) push(x);
      for (auto* x : m->edges) push(x);
      push(m->outerRegion);
    } else if (auto* g = dynamic_cast<TopRegion*>(r)) {
      // The region's parameters are not followed. An object that a test hangs there is missing
      // from the result unless it is reachable another way, and the test has to release it itself.
      for (auto* x : g->shells) push(x);
    } else if (auto* sh = dynamic_cast<Shell*>(r)) {
      // Walking down from the shells as well as from the vertices, faces and edges still finds a
      // record when one of its owners has dropped it, such as a vertex use taken off its vertex's
      // list.
      for (VertexUse* u : sh->vertexUses) push(u);
      for (EdgeUse* u : sh->edgeUses) push(u);
      for (FaceUse* u : sh->faceUses) push(u);
    } else if (auto* vu = dynamic_cast<VertexUse*>(r)) {
      for (auto* x : vu->disks) push(x);
      push(vu->vertex);
      push(vu->shell);
    } else if (auto* d = dynamic_cast<Disk*>(r)) {
      push(d->firstLink);
      push(d->vertexUse);
    } else if (auto* l = dynamic_cast<Link*>(r)) {
      for (db_Persistent* x :
           {static_cast<db_Persistent*>(l->disk), static_cast<db_Persistent*>(l->diskNext),
            static_cast<db_Persistent*>(l->loopNext), static_cast<db_Persistent*>(l->mate),
            static_cast<db_Persistent*>(l->edgeUse), static_cast<db_Persistent*>(l->loop)})
        push(x);
    } else if (auto* lp = dynamic_cast<Loop*>(r)) {
      push(lp->faceUse);
      push(lp->firstLink);
    } else if (auto* fu = dynamic_cast<FaceUse*>(r)) {
      for (auto* x : fu->loops) push(x);
      push(fu->shell);
      push(fu->face);
    } else if (auto* eu = dynamic_cast<EdgeUse*>(r)) {
      push(eu->shell);
      push(eu->edge);
      push(eu->link1);
      push(eu->link2);
    } else if (auto* v = dynamic_cast<TopVertex*>(r)) {
      for (auto* x : v->uses) push(x);
    } else if (auto* e = dynamic_cast<TopEdge*>(r)) {
      push(e->firstUse);
    } else if (auto* f = dynamic_cast<TopFace*>(r)) {
      push(f->front);
      push(f->back);
    }
  }
  // The order is that of a hash set and means nothing; callers may only rely on each record
  // appearing once.
  return {seen.begin(), seen.end()};
}

// Needs a vertex with at least one use and one disk, as every vertex of the sample has before
// damage.
Link* cornerAt(TopVertex* v) {
  return v->uses.front()->disks.front()->firstLink;
}

// Records that write what a damaged file might hold.
class WrongKindLink : public Link {
 public:
  // Slot 0 spoils the next link around the disk, slot 1 the edge use. Only the written reference
  // is wrong: the fields in memory stay valid, so swapLink can still check the model.
  explicit WrongKindLink(int slot) : slot_(slot) {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(id);
    stream.writeRef(disk);
    // The references must follow one another in the order the reader takes them, as nothing in the
    // stream says which field a reference belongs to.
    stream.writeRef(slot_ == 0 ? static_cast<db_Persistent*>(disk) : diskNext);
    stream.writeRef(loopNext);
    stream.writeRef(mate);
    stream.writeRef(slot_ == 1 ? static_cast<db_Persistent*>(disk->vertexUse) : edgeUse);
    stream.writeRef(loop);
  }

 private:
  int slot_;
};

class HugeCountShell : public Shell {
 public:
  void write(db_ObjectStream& stream) override {
    stream.writeInt(id);
    // Claims 2147483647 vertex uses while only the real ones follow. The reader has to compare the
    // count with what is left of the file before it makes room for the entries.
    stream.writeInt(0x7fffffff);
    for (VertexUse* u : vertexUses) stream.writeRef(u);
    // No edge uses and no face uses: this shell only replaces that of an isolated vertex.
    stream.writeInt(0);
    stream.writeInt(0);
  }
};

class OddModel : public TopModel {
 public:
  // Mode 0 writes a huge region count and mode 2 an edge in place of the outer region; modes 1 and
  // 3 are described in write().
  explicit OddModel(int mode) : mode_(mode) {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(-2);
    stream.writeInt(id);
    // In mode 0 the count says 1073741824, but the loop below still writes only the regions the
    // model has.
    stream.writeInt(mode_ == 0 ? 0x40000000 : static_cast<int32_t>(regions.count()));
    for (auto* r : regions) stream.writeRef(r);
    // Mode 1: a region where a vertex belongs; mode 3: the first vertex
    // listed again at the end.
    stream.writeInt(static_cast<int32_t>(vertices.count() + (mode_ == 3 ? 1 : 0)));
    for (auto* v : vertices)
      stream.writeRef(mode_ == 1 ? static_cast<db_Persistent*>(regions.front()) : v);
    // The count above is already one higher in mode 3, so the list is well formed and the repeated
    // vertex is its only defect.
    if (mode_ == 3) stream.writeRef(vertices.front());
    stream.writeInt(static_cast<int32_t>(faces.count()));
    for (auto* f : faces) stream.writeRef(f);
    stream.writeInt(static_cast<int32_t>(edges.count()));
    for (auto* e : edges) stream.writeRef(e);
    stream.writeRef(mode_ == 2 ? static_cast<db_Persistent*>(edges.front()) : outerRegion);
  }

 private:
  int mode_;
};

class HugeIdsVertex : public TopVertex {
 public:
  // Mode 0 spoils the count of user identifiers, mode 1 the vertex's own identifier.
  explicit HugeIdsVertex(int mode) : mode_(mode) {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(-2);
    // The table expects the read to refuse this very value, so it tests the edge of the range and
    // not some number far outside it.
    stream.writeInt(mode_ == 1 ? kLargestStoredId : id);
    stream.writeInt(static_cast<int32_t>(uses.count()));
    for (auto* u : uses) stream.writeRef(u);
    // The qualified call writes just the base part; an unqualified one would dispatch back to this
    // function and recurse without end.
    Vertex::write(stream);
    stream.writeInt(mode_ == 0 ? 1000000000 : 0);
    stream.writeRef(nullptr);
  }

 private:
  int mode_;
};

// A vertex of marker -1 whose discarded, stream-owned reference names a
// record the model holds: the stream would free it under the model.
class OwnedRecordVertex : public TopVertex {
 public:
  // Without an argument the record to name is chosen in write(), because the new vertex has no
  // uses yet when it is constructed.
  explicit OwnedRecordVertex(db_Persistent* owned = nullptr) : owned_(owned) {}
  void write(db_ObjectStream& stream) override {
    // After this marker the record ends in a single reference, where HugeIdsVertex, with marker
    // -2, ends in an identifier count and a reference.
    stream.writeInt(-1);
    stream.writeInt(id);
    stream.writeInt(static_cast<int32_t>(uses.count()));
    for (auto* u : uses) stream.writeRef(u);
    Vertex::write(stream);
    // Either a vertex use of this same vertex, or the record passed in, such as the curve that the
    // wire edge still shares.
    stream.writeRef(owned_ ? owned_ : uses.front());
  }

 private:
  db_Persistent* owned_;
};

// A vertex whose stored list of uses names, besides its own, a use that
// another vertex lists too.
class SharedUseVertex : public TopVertex {
 public:
  explicit SharedUseVertex(VertexUse* other) : other_(other) {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(-2);
    stream.writeInt(id);
    // The count includes the foreign use, so the list reads without a size error and the double
    // listing itself has to be noticed.
    stream.writeInt(static_cast<int32_t>(uses.count() + 1));
    for (auto* u : uses) stream.writeRef(u);
    stream.writeRef(other_);
    Vertex::write(stream);
    writeIds(stream);
  }

 private:
  VertexUse* other_;
};

// An edge whose parameter-space curve handles name the surface's rep.
class SurfaceAsCurveEdge : public TopEdge {
 public:
  void write(db_ObjectStream& stream) override {
    stream.writeInt(-2);
    stream.writeInt(id);
    stream.writeRef(firstUse);
    stream.writeBody(&curve);
    stream.writeInt(static_cast<int32_t>(pcurves.size()));
    for (PCurve& p : pcurves) {
      stream.writeBody(&p.surface);
      stream.writeInt(p.side);
      // The surface is written again where the curve of this entry belongs. An edge without
      // parameter-space curves would write no damage at all, so the case applies this to an edge
      // of the face.
      stream.writeBody(&p.surface);
    }
    stream.writeRef(nullptr);
    writeIds(stream);
  }
};

class HugePCurveEdge : public TopEdge {
 public:
  void write(db_ObjectStream& stream) override {
    stream.writeInt(-2);
    stream.writeInt(id);
    stream.writeRef(firstUse);
    stream.writeBody(&curve);
    // Claims 2147483632 curves and writes none; the next thing in the stream is already the
    // trailing reference.
    stream.writeInt(0x7ffffff0);
    stream.writeRef(nullptr);
    writeIds(stream);
  }
};

// Swaps a record of the sample for a record that writes damage.
void swapLink(Sample& s, Link* old, Link* fresh) {
  // The new link first copies every field of the old one; the neighbours are redirected
  // afterwards, while the old link can still be read.
  fresh->id = old->id;
  fresh->disk = old->disk;
  fresh->loop = old->loop;
  fresh->edgeUse = old->edgeUse;
  fresh->mate = old->mate;
  if (old->mate) old->mate->mate = fresh;
  // The rings are singly linked, so the predecessor is found by walking once around. In a ring
  // old, B, A the walk stops at A. Both rings must be closed, or the walk does not end properly.
  Link* diskPrev = old;
  while (diskPrev->diskNext != old) diskPrev = diskPrev->diskNext;
  Link* loopPrev = old;
  while (loopPrev->loopNext != old) loopPrev = loopPrev->loopNext;
  // In a ring of one link the old link points to itself, and the new one must then point to itself
  // too, not to the link about to be deleted.
  fresh->diskNext = old->diskNext == old ? fresh : old->diskNext;
  fresh->loopNext = old->loopNext == old ? fresh : old->loopNext;
  // When the predecessor is the old link itself the ring has one member and was closed above, so
  // there is nothing to redirect.
  if (diskPrev != old) diskPrev->diskNext = fresh;
  if (loopPrev != old) loopPrev->loopNext = fresh;
  if (old->disk->firstLink == old) old->disk->firstLink = fresh;
  if (old->loop && old->loop->firstLink == old) old->loop->firstLink = fresh;
  if (old->edgeUse) {
    // Both ends are tested separately, because the old link may stand at either end of its edge
    // use.
    if (old->edgeUse->link1 == old) old->edgeUse->link1 = fresh;
    if (old->edgeUse->link2 == old) old->edgeUse->link2 = fresh;
  }
  delete old;
  // The model in memory must still be sound here, so that a failing read can only come from what
  // the new link writes.
  ASSERT_TRUE(topotest::topologyHolds(*s.model));
}

struct DamageCase {
  const char* name;
  const char* message;  // a part of the error's text
  // Changes the sample in place and may replace s.model; it runs once on a sample built for this
  // case alone.
  std::function<void(Sample&)> damage;
};

// Built on the first call and shared by both file forms. The functions keep no state, so the table
// can be run again.
const std::vector<DamageCase>& damageCases() {
  static const std::vector<DamageCase> cases = {
      {"wrong kind: a disk as the next link around a disk", "stands where another class",
       [](Sample& s) { swapLink(s, cornerAt(s.lone), new WrongKindLink(0)); }},
      {"wrong kind: a vertex use as a link's edge use", "stands where another class",
       [](Sample& s) {
         swapLink(s, s.face->front->loops.front()->firstLink, new WrongKindLink(1));
       }},
      {"wrong kind: a region in the model's vertex list", "stands where another class",
       [](Sample& s) { s.model = topotest::transplantModel(s.model, new OddModel(1)); }},
      {"wrong kind: an edge as the outer region", "stands where another class",
       [](Sample& s) { s.model = topotest::transplantModel(s.model, new OddModel(2)); }},
      {"huge count: regions of the model", "exceeds what the rest",
       [](Sample& s) { s.model = topotest::transplantModel(s.model, new OddModel(0)); }},
      {"huge count: vertex uses of a shell", "exceeds what the rest",
       [](Sample& s) {
         // The new shell takes over the identifier and the vertex use before the old one goes. The
         // region is read through the old shell even after removeShell, so that call must leave
         // the field set and the delete must come last.
         Shell* old = s.lone->uses.front()->shell;
         auto* fresh = new HugeCountShell;
         fresh->id = old->id;
         fresh->addVertexUse(s.lone->uses.front(), true);
         old->region->removeShell(old);
         old->region->addShell(fresh);
         delete old;
       }},
      {"huge count: user identifiers", "exceeds what the rest",
       [](Sample& s) { topotest::transplant(*s.model, s.lone, new HugeIdsVertex(0)); }},
      {"huge count: parameter-space curves", "exceeds what the rest",
       [](Sample& s) { topotest::transplant(*s.model, s.wire, new HugePCurveEdge); }},
      {"identifier beyond the accepted range", "beyond the largest accepted",
       [](Sample& s) { topotest::transplant(*s.model, s.lone, new HugeIdsVertex(1)); }},
      {"a stream-owned reference naming a vertex use", "discarded reference",
       [](Sample& s) { topotest::transplant(*s.model, s.lone, new OwnedRecordVertex); }},
      {"a parameter-space curve handle holding a surface", "of another kind",
       [](Sample& s) {
         topotest::transplant(*s.model, s.model->edges.front(), new SurfaceAsCurveEdge);
       }},
      {"a stream-owned reference naming a shared curve", "discarded reference",
       [](Sample& s) {
         topotest::transplant(*s.model, s.lone, new OwnedRecordVertex(s.wire->curve.rep()));
       }},
      {"open disk ring", "ring is open", [](Sample& s) { cornerAt(s.lone)->diskNext = nullptr; }},
      {"disk ring running into another disk", "rings a link of another disk",
       [](Sample& s) {
         Link* a = s.face->front->loops.front()->firstLink;
         // The next corner of the triangle belongs to another vertex, so the walk around this disk
         // steps into a foreign disk.
         a->diskNext = a->loopNext;
       }},
      {"open loop ring", "ring leaves the model",
       [](Sample& s) { s.face->front->loops.front()->firstLink->loopNext = nullptr; }},
      {"loop ring that never returns to its start", "does not close",
       [](Sample& s) {
         Link* first = s.face->front->loops.front()->firstLink;
         // With corners L0, L1, L2 the last now points to L1, so a walk from L0 goes L0, L1, L2,
         // L1, L2 and so on. A reader that waits only for the start to come back would not end.
         first->loopNext->loopNext->loopNext = first->loopNext;
       }},
      {"loop ring leaving into a lone vertex", "rings a link of another loop",
       [](Sample& s) { s.face->back->loops.front()->firstLink->loopNext = cornerAt(s.lone); }},
      {"wire ends that do not ring each other", "neither lone nor a wire end",
       [](Sample& s) { s.wire->firstUse->link1->loopNext = s.wire->firstUse->link1; }},
      {"corner without mate", "without a mate",
       [](Sample& s) { s.face->front->loops.front()->firstLink->mate = nullptr; }},
      {"mates that do not pair back", "without a mate",
       [](Sample& s) {
         Link* a = s.face->front->loops.front()->firstLink;
         // The mate taken over still names the next corner as its partner, so the pairing holds in
         // one direction only.
         a->mate = a->loopNext->mate;
       }},
      {"a link naming another loop", "rings a link of another loop",
       [](Sample& s) { s.face->front->loops.front()->firstLink->loop = cornerAt(s.onFace)->loop; }},
      {"edge without first use", "no first use", [](Sample& s) { s.wire->firstUse = nullptr; }},
      {"edge use whose link names another use", "a link of another use",
       [](Sample& s) { s.wire->firstUse->link2 = s.model->edges.front()->firstUse->link2; }},
      {"a use held by two shells", "held by a shell it does not name",
       [](Sample& s) {
         auto* extra = new Shell;
         s.model->outerRegion->addShell(extra);
         // Inserted straight into the list, without addVertexUse, so that the use goes on naming
         // its own shell while two shells hold it.
         extra->vertexUses.insert(s.lone->uses.front());
       }},
      {"a shell that is not connected", "not connected",
       [](Sample& s) {
         Shell* lone = s.lone->uses.front()->shell;
         VertexUse* use = s.lone->uses.front();
         // Here addVertexUse is right: the use and its new shell agree, and what remains wrong is
         // that the shell holds two parts that do not touch.
         s.wire->firstUse->shell->addVertexUse(use, true);
         lone->region->removeShell(lone);
         delete lone;
       }},
      {"a face whose two uses are one", "two uses of its own",
       [](Sample& s) { s.face->back = s.face->front; }},
      {"a vertex listed twice", "listed twice",
       [](Sample& s) { s.model = topotest::transplantModel(s.model, new OddModel(3)); }},
      {"a vertex use listed by two vertices", "listed twice",
       [](Sample& s) {
         topotest::transplant(*s.model, s.lone, new SharedUseVertex(s.onFace->uses.front()));
       }},
      {"a vertex use its vertex does not list", "not listed by its vertex",
       [](Sample& s) { s.onFace->uses.removeFirst(s.onFace->uses.front()); }},
      {"an outer region outside the model", "outer region is not",
       [](Sample& s) { s.model->outerRegion = new TopRegion; }},
      {"region parameters naming a topology record", "where another class is expected",
       [](Sample& s) { s.model->outerRegion->parameters = s.lone; }},
  };
  return cases;
}

class DamagedTopologyFile : public ::testing::TestWithParam<db_FileForm> {
 protected:
  TempDir dir_;
  // Initialised from dir_, so it must stay declared after it; members are initialised in order of
  // declaration.
  std::string path_ = dir_.file("damaged.obj");
};

TEST_P(DamagedTopologyFile, EveryDamageInTheTableFailsTheReadWithAFileError) {
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.name);
    Sample s = buildSample();
    c.damage(s);
    // Taken after the damage, so that replaced and added records are included, and before anything
    // is freed, because the walk follows live pointers.
    std::vector<db_Persistent*> records = recordsOf(*s.model);
    writeObjectFile(path_.c_str(), s.model, GetParam());
    try {
      TopModel* read = topotest::readModel(path_, GetParam());
      ADD_FAILURE() << "read without error";
      if (read) {
        EXPECT_TRUE(topotest::topologyHolds(*read));
      }
    } catch (const db_FileError& e) {
      // The error must name the file as well as the defect. An exception of another type is not
      // caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The parameters point to a vertex that is in the list too, so the reference is dropped before
    // the list is deleted.
    if (s.model->outerRegion && s.model->outerRegion->parameters == s.lone)
      s.model->outerRegion->parameters = nullptr;
    // Deleting from the list frees each record once, however the rings between them are broken.
    for (db_Persistent* r : records) delete r;
  }
}

// The region keeps its parameters as a plain pointer and the reservoir model
// deletes them as a set: a shared object there would be released by the
// stream at close and freed again by the model, so the read is refused.
TEST_P(DamagedTopologyFile, RegionParametersOfASharedClassAreRefused) {
  registerObjdbCreators();
  registerAttributeCreators();
  AttributeSet material;
  material.addDouble(util_String("PORO"), 0.25);
  auto* attribute = new Attr<int>(util_String("N"), 3);
  StringBuffer* text = makeStringBuffer("sand");
  struct Case {
    const char* name;
    db_Persistent* shared;
  } cases[] = {
      {"an attribute", attribute},
      {"a string buffer", text},
      {"the buffer of a set", const_cast<AttributeSetBuf*>(&material.buffer())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample s = buildSample();
    s.model->outerRegion->parameters = c.shared;
    std::vector<db_Persistent*> records = recordsOf(*s.model);
    writeObjectFile(path_.c_str(), s.model, GetParam());
    // The shared object belongs to the test and is not among the records, so it outlives this
    // model.
    s.model->outerRegion->parameters = nullptr;
    for (db_Persistent* r : records) delete r;
    try {
      TopModel* read = topotest::readModel(path_, GetParam());
      ADD_FAILURE() << "read without error";
      if (read != nullptr) topotest::deleteModel(read);
    } catch (const db_FileError& e) {
      EXPECT_NE(std::string(e.what()).find("where another class is expected"), std::string::npos)
          << e.what();
    }
  }
  // Only these two are released by hand; the buffer of the third case goes with its set.
  attribute->releaseShare();
  text->releaseShare();

  // A set is carried.
  Sample s = buildSample();
  // The set lives on the stack, so it is detached again below before the model is deleted.
  s.model->outerRegion->parameters = &material;
  writeObjectFile(path_.c_str(), s.model, GetParam());
  s.model->outerRegion->parameters = nullptr;
  topotest::deleteModel(s.model);
  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  auto* set = dynamic_cast<AttributeSet*>(read->outerRegion->parameters);
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set->getAttribute("PORO"), nullptr);
  // The set that was read is a separate object, freed here by the caller. deleteModel must
  // therefore leave the parameters alone, or they would be freed twice.
  delete set;
  topotest::deleteModel(read);
}

// Leaves the undamaged file at the path as well; the callers overwrite it with each changed copy.
std::string fileOfSample(const std::string& path, db_FileForm form) {
  Sample s = buildSample();
  writeObjectFile(path.c_str(), s.model, form);
  topotest::deleteModel(s.model);
  return topotest::readBytes(path);
}

// Reads bytes as a model file: either a db_FileError, or a model that holds
// every invariant. Answers whether the read failed.
bool readFailsOrHolds(const std::string& path, const std::string& bytes, db_FileForm form) {
  topotest::writeBytes(path, bytes);
  TopModel* read = nullptr;
  try {
    read = topotest::readModel(path, form);
  } catch (const db_FileError&) {
    return true;
  }
  // A null result counts as a read that did not fail, so the cut test rejects it when data is
  // missing.
  if (read != nullptr) {
    EXPECT_TRUE(topotest::topologyHolds(*read));
    // The parameters are freed before the model, while its list of regions can still be walked.
    for (TopRegion* region : read->regions) delete region->parameters;
    topotest::deleteModel(read);
  }
  return false;
}

TEST_P(DamagedTopologyFile, AFileCutAtAnyByteFailsCleanly) {
  const std::string whole = fileOfSample(path_, GetParam());
  // Starts with an empty file and stops one byte short of the whole one.
  for (size_t length = 0; length < whole.size(); ++length) {
    // A text file may lose its final line end and still be whole.
    const bool wholeData = whole.find_first_not_of(" \r\n", length) == std::string::npos;
    // The read stands first in the condition, so it runs for every cut, even where success is
    // allowed. If the file ends in a digit and a line end, losing the line end may pass, but
    // losing the digit as well must fail.
    EXPECT_TRUE(readFailsOrHolds(path_, whole.substr(0, length), GetParam()) || wholeData)
        << "cut at " << length << " of " << whole.size();
  }
}

// Random changes of one to four bytes: every read ends, with an error or
// with a model that holds its invariants.
TEST_P(DamagedTopologyFile, RandomlyChangedBytesNeverBuildABrokenModel) {
  const std::string whole = fileOfSample(path_, GetParam());
  // Fixed seeds make a run repeatable with the same standard library, so a reported run number can
  // be found again.
  std::mt19937 rng(GetParam() == db_FileForm::Binary ? 17 : 29);
  std::uniform_int_distribution<size_t> at(0, whole.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), changes(1, 4);
  // The literal holds 14 characters before its terminator, and the index below is taken modulo 14:
  // a drawn value of 25 gives index 11, the line end. Values from 200 up go in as raw bytes, also
  // in text files.
  const char digits[] = "0123456789-\n 9";
  int failed = 0;
  const int runs = 3000;
  for (int run = 0; run < runs; ++run) {
    std::string bytes = whole;
    // Positions may repeat and a byte may be replaced by itself, so a run can leave the file
    // unchanged. That is why a failed read is counted and not required.
    for (int n = changes(rng); n > 0; --n) {
      const int b = byte(rng);
      // Text files mostly get characters a number could hold.
      bytes[at(rng)] = GetParam() == db_FileForm::Text && b < 200 ? digits[b % (sizeof digits - 1)]
                                                                  : static_cast<char>(b);
    }
    if (readFailsOrHolds(path_, bytes, GetParam())) ++failed;
    // Stops at the first broken model, so that the message names the run that caused it.
    if (HasFailure()) {
      ADD_FAILURE() << "run " << run;
      break;
    }
  }
  RecordProperty("runs", runs);
  RecordProperty("failedReads", failed);
  std::printf("%d changed files read, %d failed with a file error\n", runs, failed);
}

INSTANTIATE_TEST_SUITE_P(Forms, DamagedTopologyFile,
                         ::testing::Values(db_FileForm::Binary, db_FileForm::Text),
                         [](const auto& info) {
                           // The returned text becomes part of the test's name, where GoogleTest
                           // accepts only letters, digits and underscores.
                           return info.param == db_FileForm::Binary ? "Binary" : "Text";
                         });

}  // namespace damagedfile_cases
