#include "nmt/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EulerOpsSupport.h"
#include "ModelTestSupport.h"
#include "NmtFileSupport.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "objdb/util_String.h"
#include "support/TempDir.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using modeltest::BoxModel;
using Box = Model::Box;
using themath::SearchEnums;

namespace {

// Every key of an index with its box, by entity id: equal dumps mean equal
// indexes whatever the addresses of the entities.
template <class Handle>
std::vector<std::string> dump(const KeyedRTree<Handle>& index) {
  std::vector<Handle> keys;
  index.search([](const Box&) { return SearchEnums::Intersects; }, keys);
  std::vector<std::string> out;
  for (const Handle& key : keys) {
    const Box* box = index.boxOf(key);
    out.push_back(std::to_string(key->id) + "@" + std::to_string(box->minX) + "," +
                  std::to_string(box->minY) + "," + std::to_string(box->minZ) + "," +
                  std::to_string(box->maxX) + "," + std::to_string(box->maxY) + "," +
                  std::to_string(box->maxZ));
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct IndexDump {
  std::vector<std::string> vertices, edges, faces;
  bool operator==(const IndexDump&) const = default;
};

IndexDump dumpIndexes(const Model& m) {
  return {dump(m.vertexIndex()), dump(m.edgeIndex()), dump(m.faceIndex())};
}

template <class T>
std::vector<std::string> dumpLive(const TopList<T>& list) {
  std::vector<std::string> out;
  for (T* item : list) {
    const Box box = Model::boxOf(*item);
    if (!box.isValid()) continue;  // never indexed
    out.push_back(std::to_string(item->id) + "@" + std::to_string(box.minX) + "," +
                  std::to_string(box.minY) + "," + std::to_string(box.minZ) + "," +
                  std::to_string(box.maxX) + "," + std::to_string(box.maxY) + "," +
                  std::to_string(box.maxZ));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The indexes hold exactly the live entities of the model, each under its
// current box: no handle of a deleted entity, none missing.
void expectIndexesMatchModel(Model& m) {
  const TopModel& t = *m.topModel();
  EXPECT_EQ(dump(m.vertexIndex()), dumpLive(t.vertices));
  EXPECT_EQ(dump(m.edgeIndex()), dumpLive(t.edges));
  EXPECT_EQ(dump(m.faceIndex()), dumpLive(t.faces));
}

std::vector<int32_t> ids(const auto& handles) {
  std::vector<int32_t> out;
  for (const auto& h : handles) out.push_back(h->id);
  std::sort(out.begin(), out.end());
  return out;
}

const Box kEverything(-1e9, -1e9, -1e9, 1e9, 1e9, 1e9);

struct InitModel {
  Model m;
  InitModel() { m.init(); }
};

TEST(Model, ANewModelHasItsOuterRegionAndEmptyIndexes) {
  InitModel f;
  ASSERT_NE(f.m.topModel(), nullptr);
  EXPECT_TRUE(f.m.outerRegion());
  EXPECT_EQ(f.m.outerRegion().get(), f.m.topModel()->regions.front());
  std::vector<VertexId> v;
  std::vector<EdgeId> e;
  std::vector<FaceId> fa{FaceId()};
  f.m.findVertices(kEverything, v);
  f.m.findEdges(kEverything, e);
  f.m.findFaces(kEverything, fa);
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(e.empty());
  EXPECT_TRUE(fa.empty());
  for (bool exact : {false, true}) {
    Box box;
    EXPECT_EQ(f.m.getBounds(box, exact), Box()) << exact;
  }
}

TEST(Model, TheBoxIsIndexedAndBoundedByTheIndexesOrExactly) {
  InitModel f;
  BoxModel box(f.m, 2.0);
  EXPECT_TRUE(box.inside);
  EXPECT_TRUE(topotest::topologyHolds(*f.m.topModel()));
  EXPECT_EQ(f.m.vertexIndex().size(), 8u);
  EXPECT_EQ(f.m.edgeIndex().size(), 12u);
  EXPECT_EQ(f.m.faceIndex().size(), 6u);
  expectIndexesMatchModel(f.m);
  for (bool exact : {false, true}) {
    Box bounds;
    EXPECT_EQ(f.m.getBounds(bounds, exact), Box(0, 0, 0, 2, 2, 2)) << exact;
  }
  // A box around the corner 0 finds the corner, its three edges and faces.
  std::vector<VertexId> v;
  std::vector<EdgeId> e;
  std::vector<FaceId> fa;
  const Box nearCorner(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
  f.m.findVertices(nearCorner, v);
  f.m.findEdges(nearCorner, e);
  f.m.findFaces(nearCorner, fa);
  EXPECT_EQ(ids(v), (std::vector<int32_t>{box.corner[0]->id}));
  EXPECT_EQ(ids(e), ids(std::vector<EdgeId>{box.edgeOf(0, 1), box.edgeOf(0, 2), box.edgeOf(0, 4)}));
  EXPECT_EQ(ids(fa), ids(std::vector<FaceId>{box.faces[0], box.faces[2], box.faces[4]}));
  // searchFaces takes the caller's test: here the faces lying in z = 0
  // (the six faces fill one leaf, so the test sees face boxes only).
  f.m.searchFaces(
      [](const Box& b) { return b.maxZ <= 0 ? SearchEnums::Inside : SearchEnums::Outside; }, fa);
  EXPECT_EQ(ids(fa), (std::vector<int32_t>{box.faces[0]->id}));
}

// The query box [0, 1]^3 against entry boxes at a distance d beyond its
// maximum x (or reaching into it), under a given point tolerance.
TEST(SearchTester, AnswersByTheDistanceWithinThePointTolerance) {
  struct Case {
    const char* name;
    Box entry;
    double tolerance;
    SearchEnums::Containment expected;
  };
  const Case cases[] = {
      {"inside", Box(0.2, 0.2, 0.2, 0.8, 0.8, 0.8), 1e-8, SearchEnums::Inside},
      {"equal", Box(0, 0, 0, 1, 1, 1), 0, SearchEnums::Inside},
      {"sticking out less than tolerance", Box(0, 0, 0, 1 + 5e-9, 1, 1), 1e-8, SearchEnums::Inside},
      {"sticking out more than tolerance", Box(0, 0, 0, 1 + 2e-8, 1, 1), 1e-8,
       SearchEnums::Intersects},
      {"across", Box(0.5, 0.5, 0.5, 2, 2, 2), 1e-8, SearchEnums::Intersects},
      {"touching, no tolerance", Box(1, 0, 0, 2, 1, 1), 0, SearchEnums::Intersects},
      {"gap within tolerance", Box(1 + 5e-9, 0, 0, 2, 1, 1), 1e-8, SearchEnums::Intersects},
      {"gap, no tolerance", Box(1 + 5e-9, 0, 0, 2, 1, 1), 0, SearchEnums::Outside},
      {"gap beyond tolerance", Box(1 + 2e-8, 0, 0, 2, 1, 1), 1e-8, SearchEnums::Outside},
      {"below on z", Box(0, 0, -3, 1, 1, -1), 1e-8, SearchEnums::Outside},
      {"encloses the query", Box(-1, -1, -1, 2, 2, 2), 1e-8, SearchEnums::Intersects},
  };
  const SearchTester test(Box(0, 0, 0, 1, 1, 1));
  for (const Case& c : cases) {
    PointToleranceScope scope(c.tolerance);
    EXPECT_EQ(test(c.entry), c.expected) << c.name;
  }
}

TEST(SearchTester, FindsAVertexTouchedWithinTheToleranceOnly) {
  InitModel f;
  VertexId v;
  ASSERT_EQ(f.m.makeVertexInRegion(f.m.outerRegion(), v), 0);
  v->setPosition(Point3d(1 + 5e-9, 0.5, 0.5));
  f.m.vertexChanged(v, Model::Added);
  std::vector<VertexId> found;
  f.m.findVertices(Box(0, 0, 0, 1, 1, 1), found);
  EXPECT_EQ(found.size(), 1u);
  PointToleranceScope none(0);
  f.m.findVertices(Box(0, 0, 0, 1, 1, 1), found);
  EXPECT_TRUE(found.empty());
  f.m.findVertices(Box(0, 0, 0, 1 + 5e-9, 1, 1), found);
  EXPECT_EQ(found.size(), 1u);
}

TEST(ModelChanges, CodesAddMoveAndRemoveEntries) {
  InitModel f;
  VertexId a, b;
  ASSERT_EQ(f.m.makeVertexInRegion(f.m.outerRegion(), a), 0);
  ASSERT_EQ(f.m.makeVertexInRegion(f.m.outerRegion(), b), 0);
  a->setPosition(Point3d(1, 1, 1));
  b->setPosition(Point3d(3, 1, 1));
  const Box aroundOne(0.5, 0.5, 0.5, 1.5, 1.5, 1.5);
  const Box aroundFive(4.5, 0.5, 0.5, 5.5, 1.5, 1.5);
  std::vector<VertexId> found;

  // Added twice at one place: one entry.
  f.m.vertexChanged(a, Model::Added);
  f.m.vertexChanged(a, Model::Added);
  EXPECT_EQ(f.m.vertexIndex().size(), 1u);
  // A change of an entity never added adds nothing; any other code does nothing.
  f.m.vertexChanged(b, Model::Changed);
  f.m.vertexChanged(b, 3);
  f.m.vertexChanged(a, -1);
  EXPECT_EQ(f.m.vertexIndex().size(), 1u);
  EXPECT_EQ(f.m.vertexIndex().boxOf(b), nullptr);

  // Moved and reported changed: found at the new place only.
  a->setPosition(Point3d(5, 1, 1));
  f.m.vertexChanged(a, Model::Changed);
  f.m.findVertices(aroundOne, found);
  EXPECT_TRUE(found.empty());
  f.m.findVertices(aroundFive, found);
  EXPECT_EQ(ids(found), (std::vector<int32_t>{a->id}));

  // An edge: no curve, not indexed; with a curve, indexed; a new curve
  // reported as added replaces the box, and removal then finds it.
  EdgeId e;
  ASSERT_EQ(f.m.m_e(f.m.outerRegion(), a->uses.front(), b->uses.front(), e), 0);
  f.m.edgeChanged(e, Model::Added);
  EXPECT_EQ(f.m.edgeIndex().size(), 0u);
  f.m.edgeChanged(e, Model::Changed);
  EXPECT_EQ(f.m.edgeIndex().size(), 0u);
  e->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(3, 1, 1), Point3d(5, 1, 1)));
  f.m.edgeChanged(e, Model::Added);
  ASSERT_NE(f.m.edgeIndex().boxOf(e), nullptr);
  e->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(3, 1, 1), Point3d(5, 7, 1)));
  f.m.edgeChanged(e, Model::Added);
  EXPECT_EQ(*f.m.edgeIndex().boxOf(e), Box(3, 1, 1, 5, 7, 1));
  std::vector<EdgeId> edges;
  f.m.findEdges(Box(4, 6, 0, 6, 8, 2), edges);
  EXPECT_EQ(edges.size(), 1u);
  f.m.edgeChanged(e, Model::Removed);
  EXPECT_EQ(f.m.edgeIndex().size(), 0u);
  f.m.findEdges(kEverything, edges);
  EXPECT_TRUE(edges.empty());
  // Removing what is not indexed changes nothing.
  f.m.edgeChanged(e, Model::Removed);
  f.m.vertexChanged(b, Model::Removed);
  EXPECT_EQ(f.m.vertexIndex().size(), 1u);
  // A curve that adds nothing takes an indexed edge out.
  f.m.edgeChanged(e, Model::Added);
  e->curve = db_SmartPtr<Curve3d>();
  f.m.edgeChanged(e, Model::Changed);
  EXPECT_EQ(f.m.edgeIndex().size(), 0u);

  Box bounds;
  EXPECT_EQ(f.m.getBounds(bounds, false), Box(5, 1, 1, 5, 1, 1));
}

// What a wrapper did to a model: its records, the indexes and every edge's
// parameter-space curves.
struct State {
  std::vector<std::string> structure;
  IndexDump indexes;
  std::vector<size_t> pcurves;
  bool operator==(const State&) const = default;
};

State stateOf(Model& m) {
  State s{eulertest::structure(*m.topModel()), dumpIndexes(m), {}};
  for (TopEdge* e : m.topModel()->edges) s.pcurves.push_back(e->pcurves.size());
  return s;
}

// Three triangles a-b-c, a-b-d and a-b-e on one edge a-b: an edge with three
// uses, which k_e refuses.
struct Fan {
  Model& m;
  VertexId v[5];
  EdgeId ab;
  explicit Fan(Model& model) : m(model) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(m.makeVertexInRegion(m.outerRegion(), v[i]), 0);
      v[i]->setPosition(Point3d(i, i * i, 0));
      m.vertexChanged(v[i], Model::Added);
    }
    ab = wire(0, 1);
    for (int tip = 2; tip < 5; ++tip) {
      EdgeId bt = wire(1, tip), ta = wire(tip, 0);
      FaceId face;
      RegionId region;
      std::vector<Disk*> hanging;
      EXPECT_EQ(
          m.m_f(v[0], {ab->firstUse, bt->firstUse, ta->firstUse}, {0, 0, 0}, face, region, hanging),
          0);
      EXPECT_TRUE(hanging.empty());
      m.faceChanged(face, Model::Added);
    }
  }
  EdgeId wire(int a, int b) {
    EdgeId e;
    EXPECT_EQ(m.m_e(m.outerRegion(), v[a]->uses.front(), v[b]->uses.front(), e), 0);
    e->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(v[b]->position, v[a]->position));
    m.edgeChanged(e, Model::Added);
    return e;
  }
};

// Each wrapper handed arguments its operator refuses answers 1 and leaves
// the model, its indexes and its curves as they were, its out-handles too.
// Each case makes what it needs on the box first and answers the call.
TEST(ModelWrappers, ARefusalAnswersOneAndChangesNothing) {
  using Call = std::function<int()>;
  struct Case {
    const char* name;
    std::function<Call(Model&, BoxModel&)> prepare;
  };
  const Case cases[] = {
      {"k_v of a vertex on edges",
       [](Model& m, BoxModel& b) -> Call { return [&m, &b] { return m.k_v(b.corner[0]); }; }},
      {"k_e of an edge with three faces",
       [](Model& m, BoxModel&) -> Call {
         auto fan = std::make_shared<Fan>(m);
         return [&m, fan] { return m.k_e(fan->ab, fan->v[0], FaceId()); };
       }},
      {"mm_e with a corner off the face",
       [](Model& m, BoxModel& b) -> Call {
         return [&m, &b] {
           EdgeId e = b.edgeOf(0, 1);
           FaceId f = b.faces[1];
           const int code =
               m.mm_e(b.corner[0], b.edgeOf(0, 1), b.corner[7], b.edgeOf(7, 6), b.faces[0], e, f);
           EXPECT_EQ(e, b.edgeOf(0, 1));
           EXPECT_EQ(f, b.faces[1]);
           return code;
         };
       }},
      {"m_f of a ring that does not close",
       [](Model& m, BoxModel& b) -> Call {
         return [&m, &b] {
           FaceId f = b.faces[1];
           RegionId r;
           std::vector<Disk*> hanging;
           const int code = m.m_f(b.corner[0], {b.edgeOf(0, 1)->firstUse, b.edgeOf(1, 3)->firstUse},
                                  {0, 0}, f, r, hanging);
           EXPECT_EQ(f, b.faces[1]);
           EXPECT_FALSE(r);
           EXPECT_TRUE(hanging.empty());
           return code;
         };
       }},
      {"splitEdge at a vertex not its end",
       [](Model& m, BoxModel& b) -> Call {
         return [&m, &b] {
           EdgeId e;
           VertexId v = b.corner[5];
           const int code = m.splitEdge(b.edgeOf(0, 1), b.corner[7], e, v);
           EXPECT_FALSE(e);
           EXPECT_EQ(v, b.corner[5]);
           return code;
         };
       }},
      {"joinEdges keeping a vertex not its end",
       [](Model& m, BoxModel& b) -> Call {
         return [&m, &b] { return m.joinEdges(b.edgeOf(0, 1), b.corner[7]); };
       }},
      {"m_e between two regions",
       [](Model& m, BoxModel& b) -> Call {
         auto ends = std::make_shared<std::array<VertexId, 2>>();
         EXPECT_EQ(m.makeVertexInRegion(b.inside, (*ends)[0]), 0);
         EXPECT_EQ(m.makeVertexInRegion(m.outerRegion(), (*ends)[1]), 0);
         for (const VertexId& v : *ends) m.vertexChanged(v, Model::Added);
         return [&m, ends] {
           EdgeId e;
           const int code =
               m.m_e(m.outerRegion(), (*ends)[0]->uses.front(), (*ends)[1]->uses.front(), e);
           EXPECT_FALSE(e);
           return code;
         };
       }},
      {"moveLoopPair without a face",
       [](Model& m, BoxModel& b) -> Call {
         return [&m, &b] { return m.moveLoopPair(b.faces[0]->front->loops.front(), FaceId()); };
       }},
  };
  for (const Case& c : cases) {
    InitModel f;
    BoxModel box(f.m, 2.0);
    const Call call = c.prepare(f.m, box);
    const State before = stateOf(f.m);
    EXPECT_EQ(call(), 1) << c.name;
    EXPECT_EQ(stateOf(f.m), before) << c.name;
    expectIndexesMatchModel(f.m);
  }
}

TEST(ModelWrappers, KillingAnEdgeTakesItAndTheMergedFaceOutOfTheIndexes) {
  InitModel f;
  BoxModel box(f.m, 2.0);
  const EdgeId gone = box.edgeOf(0, 1);
  const int32_t goneId = gone->id;
  // The edge between the faces z = 0 and y = 0: the one not kept goes.
  ASSERT_EQ(f.m.k_e(gone, box.corner[0], box.faces[0]), 0);
  EXPECT_EQ(f.m.topModel()->edges.count(), 11);
  EXPECT_EQ(f.m.topModel()->faces.count(), 5);
  expectIndexesMatchModel(f.m);
  std::vector<EdgeId> edges;
  f.m.findEdges(kEverything, edges);
  for (const EdgeId& e : edges) EXPECT_NE(e->id, goneId);
  // The kept face no longer indexes the edge in its boundary.
  EXPECT_EQ(box.faces[0]->edgeIndex.boxOf(gone.get()), nullptr);
}

TEST(ModelWrappers, KillingAFaceDropsItsBoundaryCurvesOnIt) {
  InitModel f;
  BoxModel box(f.m, 2.0);
  TopFace* face = box.faces[0].get();
  const Surface* plane = face->surface.get();
  std::vector<TopEdge*> boundary;
  for (int k = 0; k < 4; ++k) {
    const auto& c = BoxModel::kFaces[0];
    boundary.push_back(box.edgeOf(c[k], c[(k + 1) % 4]).get());
  }
  // Each boundary edge has a curve on the face's plane for either side; the
  // one its side-0 corner uses goes with the face, the rest stays.
  auto onPlane = [plane](const TopEdge* e) {
    return std::count_if(e->pcurves.begin(), e->pcurves.end(),
                         [plane](const PCurve& p) { return p.surface.get() == plane; });
  };
  std::vector<std::pair<size_t, long>> before;
  for (TopEdge* e : boundary) before.emplace_back(e->pcurves.size(), onPlane(e));
  // The face closes the box: killing it merges the inside into the outer region.
  ASSERT_EQ(f.m.k_f(face, box.inside), 0);
  EXPECT_EQ(f.m.topModel()->regions.count(), 1);
  expectIndexesMatchModel(f.m);
  for (size_t i = 0; i < boundary.size(); ++i) {
    EXPECT_EQ(before[i].second, 2);
    EXPECT_EQ(onPlane(boundary[i]), 1);
    EXPECT_EQ(boundary[i]->pcurves.size(), before[i].first - 1);
  }
}

TEST(ModelWrappers, MadeEntitiesComeBackAndStayOutOfTheIndexesUntilReported) {
  InitModel f;
  BoxModel box(f.m, 2.0);
  const IndexDump before = dumpIndexes(f.m);
  // Across the face z = 0 from corner 0 to corner 3: the face splits.
  EdgeId across;
  FaceId split;
  ASSERT_EQ(f.m.mm_e(box.corner[3], box.edgeOf(1, 3), box.corner[0], box.edgeOf(0, 2), box.faces[0],
                     across, split),
            0);
  EXPECT_TRUE(across);
  EXPECT_TRUE(split);
  EXPECT_EQ(dumpIndexes(f.m), before);
  EdgeId half;
  VertexId middle;
  ASSERT_EQ(f.m.splitEdge(box.edgeOf(0, 1), box.corner[1], half, middle), 0);
  EXPECT_TRUE(half);
  EXPECT_TRUE(middle);
  EXPECT_EQ(dumpIndexes(f.m), before);
  // Undoing the split deletes the new edge and vertex: reported or not, they
  // leave no handle behind.
  f.m.vertexChanged(middle, Model::Added);
  ASSERT_EQ(f.m.joinEdges(half, box.corner[1]), 0);
  EXPECT_EQ(dumpIndexes(f.m), before);
  // An isolated vertex, killed.
  VertexId lone;
  ASSERT_EQ(f.m.makeVertexInRegion(box.inside, lone), 0);
  lone->setPosition(Point3d(1, 1, 1));
  f.m.vertexChanged(lone, Model::Added);
  ASSERT_EQ(f.m.k_v(lone), 0);
  EXPECT_EQ(dumpIndexes(f.m), before);
  EXPECT_TRUE(topotest::topologyHolds(*f.m.topModel()));
}

TEST(ModelWrappers, FrontLoopAlongEdgeFindsTheFacesSide0Loop) {
  InitModel f;
  BoxModel box(f.m, 2.0);
  Loop* loop = Model::frontLoopAlongEdge(box.edgeOf(0, 1), box.faces[0]);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->faceUse, box.faces[0]->front);
  EXPECT_EQ(Model::frontLoopAlongEdge(box.edgeOf(6, 7), box.faces[0]), nullptr);
}

// Written and read through both file forms, the model comes back with the
// same topology, and its indexes, rebuilt on reading, equal those written.
TEST(ModelFile, ReadsBackWithIndexesRebuiltInBothForms) {
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    TempDir dir;
    const std::string path = dir.file("model.dat");
    InitModel f;
    BoxModel box(f.m, 2.0, {0, 1});
    Point3d kept(4, 5, 6);
    f.m.setLegacyRef(&kept);
    writeObjectFile(path.c_str(), &f.m, form);
    std::unique_ptr<db_Persistent> root(readObjectFile(path.c_str(), form));
    auto* read = dynamic_cast<Model*>(root.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(eulertest::structure(*read->topModel()), eulertest::structure(*f.m.topModel()));
    EXPECT_EQ(dumpIndexes(*read), dumpIndexes(f.m));
    expectIndexesMatchModel(*read);
    EXPECT_EQ(read->outerRegion()->id, f.m.outerRegion()->id);
    auto* legacy = dynamic_cast<Point3d*>(read->legacyRef());
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->z, 6);
    delete legacy;  // the model does not own it
    // The read model is a working one: its wrappers keep its indexes.
    ASSERT_EQ(read->k_e(read->topModel()->edges.front(), VertexId(), FaceId()), 0);
    expectIndexesMatchModel(*read);
  }
}

// The model keeps its second reference as a plain pointer, without a share:
// a shared object there would be released when the stream closes, so the
// read is refused before its body is read.
TEST(ModelFile, ASharedSecondReferenceIsRefusedInBothForms) {
  AttributeSet set;
  set.addDouble(util_String("PORO"), 0.25);
  auto* attribute = new Attr<int>(util_String("N"), 3);
  StringBuffer* text = makeStringBuffer("sand");
  const std::pair<const char*, db_Persistent*> cases[] = {
      {"an attribute", attribute},
      {"a string buffer", text},
      {"the buffer of a set", const_cast<AttributeSetBuf*>(&set.buffer())},
  };
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    for (const auto& [what, shared] : cases) {
      SCOPED_TRACE(what);
      TempDir dir;
      const std::string path = dir.file("model.dat");
      InitModel f;
      BoxModel box(f.m, 2.0);
      f.m.setLegacyRef(shared);
      writeObjectFile(path.c_str(), &f.m, form);
      f.m.setLegacyRef(nullptr);
      try {
        std::unique_ptr<db_Persistent> root(readObjectFile(path.c_str(), form));
        ADD_FAILURE() << "read without error";
      } catch (const db_FileError& error) {
        EXPECT_NE(std::string(error.what()).find("where another class is expected"),
                  std::string::npos)
            << error.what();
      }
    }
  }
  attribute->releaseShare();
  text->releaseShare();
}

TEST(ModelFile, AModelWithoutTopologyIsRefused) {
  TempDir dir;
  const std::string path = dir.file("empty.dat");
  Model empty;
  writeObjectFile(path.c_str(), &empty, db_FileForm::Binary);
  EXPECT_THROW(delete readObjectFile(path.c_str(), db_FileForm::Binary), db_FileError);
}

// A file cut short fails with every record freed once: the model lets go of
// its TopModel, whose records the stream frees.
TEST(ModelFile, ATruncatedFileFailsAndFreesEverythingOnce) {
  TempDir dir;
  const std::string path = dir.file("model.dat");
  const std::vector<int32_t> liveBefore = eulertest::liveRecords();
  {
    InitModel f;
    BoxModel box(f.m, 2.0);
    writeObjectFile(path.c_str(), &f.m, db_FileForm::Binary);
  }
  const std::string bytes = topotest::readBytes(path);
  topotest::writeBytes(path, bytes.substr(0, bytes.size() * 2 / 3));
  EXPECT_THROW(delete readObjectFile(path.c_str(), db_FileForm::Binary), db_FileError);
  EXPECT_EQ(eulertest::liveRecords(), liveBefore);
}

}  // namespace

namespace {

// The watch tells a holder of record pointers whether they still name live
// records: the stamp stands still until the model is edited, a killed
// record (and the loops of a killed face) is no longer held, a surviving one
// still is, and a deleted model holds nothing.
TEST(ModelWatch, TellsLiveRecordsFromKilledOnesAndOutlivesTheModel) {
  std::shared_ptr<ModelWatch> watch;
  {
    InitModel f;
    BoxModel box(f.m, 2.0);
    watch = f.m.watch();
    EXPECT_EQ(watch->model(), &f.m);
    TopEdge* edge = box.edgeOf(0, 1).get();
    TopFace* face = box.faces[2].get();  // y = 0, which the kill below merges away
    Loop* loop = face->front->loops.front();
    const int32_t edgeId = edge->id, faceId = face->id, loopId = loop->id;
    const uint64_t stamp = watch->stamp();
    EXPECT_TRUE(watch->holds(edge, RecordKind::Edge, edgeId));
    EXPECT_TRUE(watch->holds(loop, RecordKind::Loop, loopId));
    EXPECT_FALSE(watch->holds(edge, RecordKind::Face, edgeId));
    EXPECT_FALSE(watch->holds(edge, RecordKind::Edge, edgeId + 1));
    std::vector<EdgeId> found;
    f.m.findEdges(kEverything, found);
    EXPECT_EQ(watch->stamp(), stamp);  // queries are no edits

    ASSERT_EQ(f.m.k_e(edge, VertexId(), box.faces[0]), 0);
    EXPECT_NE(watch->stamp(), stamp);
    EXPECT_FALSE(watch->holds(edge, RecordKind::Edge, edgeId));
    EXPECT_FALSE(watch->holds(face, RecordKind::Face, faceId));
    EXPECT_FALSE(watch->holds(loop, RecordKind::Loop, loopId));
    EXPECT_TRUE(watch->holds(box.corner[0].get(), RecordKind::Vertex, box.corner[0]->id));
    Disk* disk = box.corner[0]->uses.front()->disks.front();
    EXPECT_TRUE(watch->holds(disk, RecordKind::Disk, disk->id));
    Shell* shell = f.m.outerRegion()->shells.front();
    EXPECT_TRUE(watch->holds(shell, RecordKind::Shell, shell->id));
    EXPECT_TRUE(watch->holds(f.m.outerRegion().get(), RecordKind::Region, f.m.outerRegion()->id));
  }
  EXPECT_EQ(watch->model(), nullptr);
  EXPECT_FALSE(watch->holds(watch.get(), RecordKind::Edge, 0));
}

}  // namespace
