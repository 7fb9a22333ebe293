#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "NmtFileSupport.h"
#include "nmt/RecordReading.h"
#include "nmt/TopCursors.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_FileError.h"
#include "support/OperatorMeshBuild.h"
#include "support/TempDir.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::ModelPtr;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace recordfile_cases {

RefArray<int> idList(std::initializer_list<int> values) {
  return RefArray<int>::copyOf(values.begin(), values.size());
}

std::string idsOf(const TopObj& obj) {
  std::string s = "[";
  for (int id : obj.ids) s += std::to_string(id) + " ";
  return s + "]";
}

// Everything a reader must restore, in list and ring order.
std::string describe(const TopModel& model) {
  std::ostringstream out;
  out << "model " << model.id << " outer " << (model.outerRegion ? model.outerRegion->id : -1)
      << "\n";
  for (auto r = overRegions(model); r.more(); r.next()) {
    const TopRegion& region = *r.item();
    out << "region " << region.id << idsOf(region) << " parameters "
        << (region.parameters ? region.parameters->className() : "none") << "\n";
    for (auto s = overShells(region); s.more(); s.next()) {
      const Shell& shell = *s.item();
      out << " shell " << shell.id << " " << shell.vertexUses.size() << "/" << shell.edgeUses.size()
          << "/" << shell.faceUses.size() << "\n";
    }
  }
  for (auto v = overVertices(model); v.more(); v.next()) {
    const TopVertex& vertex = *v.item();
    out << "vertex " << vertex.id << idsOf(vertex) << " at " << vertex.position.x << ","
        << vertex.position.y << "," << vertex.position.z << " uses";
    for (auto u = overVertexUses(vertex); u.more(); u.next()) {
      out << " " << u.item()->id << "(";
      for (auto d = overDisks(*u.item()); d.more(); d.next()) {
        out << " disk " << d.item()->id << ":";
        for (auto l = TopRingCursor::aroundDisk(*d.item()); l.valid(); l.nextAroundDisk())
          out << " " << l.link()->id;
      }
      out << ")";
    }
    out << "\n";
  }
  for (auto e = overEdges(model); e.more(); e.next()) {
    const TopEdge& edge = *e.item();
    out << "edge " << edge.id << idsOf(edge) << " " << edge.startVertex()->id << "->"
        << edge.endVertex()->id << " curve " << !edge.curve.isNull() << " pcurves";
    for (const PCurve& p : edge.pcurves) out << " " << p.side << ":" << !p.curve2d.isNull();
    for (auto c = TopRingCursor::aroundEdge(edge); c.valid(); c.nextAroundEdge())
      out << " use " << c.current()->id;
    out << "\n";
  }
  for (auto f = overFaces(model); f.more(); f.next()) {
    const TopFace& face = *f.item();
    out << "face " << face.id << idsOf(face) << " surface " << !face.surface.isNull();
    for (int side = 0; side < 2; ++side) {
      out << " side " << face.use(side)->id << ":";
      for (auto l = overLoops(*face.use(side)); l.more(); l.next()) {
        out << " loop " << l.item()->id << "(";
        for (auto c = TopRingCursor::alongLoop(*l.item()); c.valid(); c.nextAlongLoop())
          out << " " << c.link()->id << "~" << c.link()->mate->id;
        out << ")";
      }
    }
    out << "\n";
  }
  return out.str();
}

// Every record kind: a square face with a vertex on it and a wire edge
// beside it, user identifiers on each entity kind, parameters on the region.
TopModel* buildSample() {
  TopModel* model = topotest::newModel();
  TopRegion& outer = *model->outerRegion;
  TopFace* face =
      topotest::addPolygonFace(*model, outer, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  topotest::addVertexOnFace(*model, *face, {1, 1, 0});
  TopVertex* a = topotest::addIsolatedVertex(*model, outer, {5, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, outer, {6, 1, 0.5});
  TopEdge* wire = topotest::addWireEdge(*model, *a, *b);
  topotest::addBook(*model, outer, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {10, -1, 1});
  face->setIds(idList({11, 12}));
  wire->setIds(idList({21}));
  a->setIds(idList({31, 32, 33}));
  outer.setIds(idList({41}));
  // The reservoir model keeps the region's material set here.
  auto* material = new AttributeSet();
  material->addDouble(util_String("PORO"), 0.25);
  outer.parameters = material;
  return model;
}

void freeModel(TopModel* model) {
  for (TopRegion* region : model->regions) delete region->parameters;
  topotest::deleteModel(model);
}

class TopologyFileTest : public ::testing::TestWithParam<db_FileForm> {
 protected:
  TempDir dir_;
  std::string path_ = dir_.file("model.obj");
};

TEST_P(TopologyFileTest, EveryRecordKindRoundTripsAndTheGraphHoldsItsInvariants) {
  TopModel* model = buildSample();
  ASSERT_TRUE(topotest::topologyHolds(*model));
  writeObjectFile(path_.c_str(), model, GetParam());
  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(topotest::topologyHolds(*read));
  EXPECT_EQ(describe(*read), describe(*model));
  EXPECT_EQ(topotest::countTopology(*read), topotest::countTopology(*model));
  freeModel(read);
  freeModel(model);
}

// Two triangles touching at one vertex (whose use holds a disk for each) and
// a vertex on one of them (whose face uses hold a second loop): each ring
// of a use with several rings is marked so, and reading marks it again.
TEST_P(TopologyFileTest, RingsOfAUseWithSeveralRingsReadBackMarkedSo) {
  TopModel* model = topotest::newModel();
  const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {0, 3, 4}};
  topotest::OperatorMeshBuild build(*model, model->outerRegion, 5, triangles);
  TopFace* face = build.add(0, triangles[0]);
  build.add(1, triangles[1]);
  TopVertex* onFace = nullptr;
  ASSERT_EQ(model->makeVertexOnFace(face, onFace), 0);
  ASSERT_TRUE(topotest::topologyHolds(*model));
  const auto severalRings = [](const TopModel& m) {
    std::pair<int, int> marked{0, 0};
    for (const TopVertex* v : m.vertices) {
      for (const VertexUse* u : v->uses) {
        for (const Disk* d : u->disks) marked.first += d->sharesUse;
      }
    }
    for (const TopFace* f : m.faces) {
      for (const FaceUse* u : {f->front, f->back}) {
        for (const Loop* l : u->loops) marked.second += l->sharesUse;
      }
    }
    return marked;
  };
  ASSERT_EQ(severalRings(*model), std::make_pair(2, 4));
  writeObjectFile(path_.c_str(), model, GetParam());
  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(topotest::topologyHolds(*read));
  EXPECT_EQ(severalRings(*read), std::make_pair(2, 4));
  EXPECT_EQ(describe(*read), describe(*model));
  freeModel(read);
  freeModel(model);
}

TEST_P(TopologyFileTest, StoredIdentifiersRaiseTheCountersOfTheirKinds) {
  TopModel* model = buildSample();
  model->vertices.front()->id = 900000;
  model->edges.front()->id = 800000;
  model->faces.front()->id = 700000;
  Link* link = model->vertices.front()->uses.front()->disks.front()->firstLink;
  link->id = 600000;
  writeObjectFile(path_.c_str(), model, GetParam());
  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->vertices.front()->id, 900000);
  TopVertex vertex;
  TopEdge edge;
  TopFace face;
  Link newLink;
  EXPECT_GT(vertex.id, 900000);
  EXPECT_GT(edge.id, 800000);
  EXPECT_GT(face.id, 700000);
  EXPECT_GT(newLink.id, 600000);
  freeModel(read);
  freeModel(model);
}

// The counters give identifiers up to the largest a file may hold, and every
// one of them reads back; past the top a kind refuses to make a record
// instead of writing a file no reader takes (or wrapping round to
// identifiers already given). The counters are restored afterwards (only a
// test may lower one).
static_assert(KindCounter::kLargestId == kLargestStoredId - 1);
TEST_P(TopologyFileTest, IdentifiersAtTheTopOfTheRangeReadBackAndTheNextIsRefused) {
  const int32_t savedVertex = TopVertex::counter.lastId, savedLink = Link::counter.lastId;
  constexpr int32_t kTop = KindCounter::kLargestId;
  TopVertex::counter.lastId = kTop - 2;
  TopModel* model = topotest::newModel();
  TopVertex* a = topotest::addIsolatedVertex(*model, *model->outerRegion, {0, 0, 0});
  Link::counter.lastId = kTop - 1;
  TopVertex* b = topotest::addIsolatedVertex(*model, *model->outerRegion, {1, 0, 0});
  EXPECT_EQ(a->id, kTop - 1);
  EXPECT_EQ(b->id, kTop);
  EXPECT_EQ(b->uses.front()->disks.front()->firstLink->id, kTop);
  writeObjectFile(path_.c_str(), model, GetParam());
  TopVertex::counter.lastId = savedVertex;
  Link::counter.lastId = savedLink;

  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(describe(*read), describe(*model));
  EXPECT_EQ(TopVertex::counter.lastId, kTop) << "reading raises the counter to the largest read";
  EXPECT_THROW(TopVertex vertex, std::overflow_error);
  EXPECT_THROW(Link link, std::overflow_error);
  EXPECT_EQ(TopVertex::counter.lastId, kTop);
  TopVertex::counter.lastId = savedVertex;
  Link::counter.lastId = savedLink;
  freeModel(read);
  freeModel(model);
}

// Records of older files: vertices without marker and with marker -1, edges
// with the dropped reference (to a group record, read and discarded) in both
// older forms, a face and a region without marker, a model of version 1.
TEST_P(TopologyFileTest, OlderRecordFormsRead) {
  TopModel* model = buildSample();
  for (TopFace* f : model->faces) f->setIds({});
  for (TopEdge* e : model->edges) e->setIds({});
  for (TopVertex* v : model->vertices) v->setIds({});
  model->outerRegion->setIds({});
  std::vector<TopVertex*> vertices(model->vertices.begin(), model->vertices.end());
  std::vector<TopEdge*> edges(model->edges.begin(), model->edges.end());
  topotest::transplant(*model, vertices[0], new topotest::OldVertex(0));
  topotest::transplant(*model, vertices[1], new topotest::OldVertex(-1));
  topotest::OldGroup group(vertices[2]);
  topotest::transplant(*model, edges[0], new topotest::OldEdge(-1, &group));
  topotest::transplant(*model, edges[1], new topotest::OldEdge(0, &group));
  topotest::transplant(*model, model->faces.front(), new topotest::OldFace);
  TopRegion* outer = model->outerRegion;
  topotest::transplant(*model, outer, new topotest::OldRegion);
  model = topotest::transplantModel(model, new topotest::OldModel);
  ASSERT_TRUE(topotest::topologyHolds(*model));
  writeObjectFile(path_.c_str(), model, GetParam());

  // The group the older edges name is dropped: the stream frees it.
  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(topotest::topologyHolds(*read));
  EXPECT_EQ(read->outerRegion, nullptr) << "a version 1 model has no outer-region reference";
  model->outerRegion = nullptr;
  EXPECT_EQ(describe(*read), describe(*model));
  const int32_t lastVertex = TopVertex::counter.lastId;
  EXPECT_GE(lastVertex, read->vertices.front()->id);
  freeModel(read);
  freeModel(model);
}

// Records point at each other without owning anything; only their model
// frees them. A file whose root is a record other than the model would hand
// the caller a part it cannot free with what it reaches: the read is refused,
// and every record it made is freed.
TEST_P(TopologyFileTest, OnlyAModelMayBeTheRootOfAFile) {
  TopModel* model = buildSample();
  TopVertex* vertex = model->vertices.front();
  VertexUse* use = vertex->uses.front();
  TopEdge* wire = nullptr;
  for (TopEdge* edge : model->edges) {
    if (edge->firstUse->link1->loop == nullptr) wire = edge;
  }
  ASSERT_NE(wire, nullptr);
  const auto live = [] {
    return std::vector<int32_t>{
        TopRegion::counter.live, Shell::counter.live,     FaceUse::counter.live, Loop::counter.live,
        EdgeUse::counter.live,   VertexUse::counter.live, Disk::counter.live,    Link::counter.live,
        TopVertex::counter.live, TopEdge::counter.live,   TopFace::counter.live};
  };
  const std::vector<std::pair<const char*, db_Persistent*>> roots = {
      {"link", use->disks.front()->firstLink},
      {"disk", use->disks.front()},
      {"vertex use", use},
      {"vertex", vertex},
      {"shell", use->shell},
      {"region", model->outerRegion},
      {"edge", wire},
      {"edge use", wire->firstUse},
      {"face", model->faces.front()},
      {"face use", model->faces.front()->front},
  };
  for (const auto& [what, root] : roots) {
    SCOPED_TRACE(what);
    writeObjectFile(path_.c_str(), root, GetParam());
    const std::vector<int32_t> before = live();
    EXPECT_THROW(readObjectFile(path_.c_str(), GetParam()), db_FileError);
    EXPECT_EQ(live(), before) << "a record read from the refused file was not freed";
  }
  writeObjectFile(path_.c_str(), model, GetParam());
  TopModel* read = topotest::readModel(path_, GetParam());
  ASSERT_NE(read, nullptr);
  freeModel(read);
  freeModel(model);
}

INSTANTIATE_TEST_SUITE_P(Forms, TopologyFileTest,
                         ::testing::Values(db_FileForm::Binary, db_FileForm::Text),
                         [](const auto& info) {
                           return info.param == db_FileForm::Binary ? "Binary" : "Text";
                         });

}  // namespace recordfile_cases
