#include "nmt/EntityKeeper.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "ModelTestSupport.h"
#include "geom/LinearCurve3d.h"
#include "nmt/Model.h"
#include "nmt/Task.h"
#include "support/ModelSnapshot.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::sameModel;
using topotest::snapshotModel;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace entitykeeper_cases {

// A task of two steps on a model, redone by running its first step again,
// as every task of the modeller is.
class StepTask : public Task {
 public:
  StepTask(Model& model, std::function<int()> forward, std::function<int()> back)
      : model_(model), forward_(std::move(forward)), back_(std::move(back)) {}
  int execute() override {
    auto session = keepRecords(model_);
    return forward_();
  }
  int undo() override {
    auto session = keepRecords(model_);
    return back_();
  }
  int redo() override { return execute(); }

 private:
  Model& model_;
  std::function<int()> forward_;
  std::function<int()> back_;
};

struct Made {
  TopVertex* vertex[2] = {nullptr, nullptr};
  int32_t vertexId[2] = {0, 0};
  TopEdge* edge = nullptr;
  int32_t edgeId = 0;
};

// Two tasks of one log: the first makes a wire edge between two new
// vertices, the second splits that edge, holding its handle.
struct Log {
  Model model;
  VertexId ends[2];
  EdgeId wire;
  EdgeId piece;
  VertexId middle;
  std::unique_ptr<StepTask> makeWire;
  std::unique_ptr<StepTask> split;

  Log() {
    model.init();
    makeWire = std::make_unique<StepTask>(
        model,
        [this] {
          for (int i = 0; i < 2; ++i) {
            if (model.makeVertexInRegion(model.outerRegion(), ends[i]) != 0) return 1;
            ends[i]->setPosition(Point3d(i, 0, 0));
            model.vertexChanged(ends[i], Model::Added);
          }
          if (model.m_e(model.outerRegion(), ends[1]->uses.front(), ends[0]->uses.front(), wire) !=
              0)
            return 1;
          wire->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(0, 0, 0), Point3d(1, 0, 0)));
          model.edgeChanged(wire, Model::Added);
          return 0;
        },
        [this] {
          if (model.k_e(wire, head(wire), FaceId()) != 0) return 1;
          for (const VertexId& v : ends) {
            if (model.k_v(v) != 0) return 1;
          }
          return 0;
        });
    split = std::make_unique<StepTask>(
        model,
        [this] {
          // The handle of the first task's edge, kept from its first run.
          const VertexId h = head(wire);
          if (model.splitEdge(wire, h, piece, middle) != 0) return 1;
          middle->setPosition(Point3d(0.5, 0, 0));
          model.vertexChanged(middle, Model::Added);
          return 0;
        },
        [this] { return model.joinEdges(piece, head(piece)); });
  }

  Made made() const {
    Made m;
    for (int i = 0; i < 2; ++i) {
      m.vertex[i] = ends[i].get();
      m.vertexId[i] = ends[i]->id;
    }
    m.edge = wire.get();
    m.edgeId = wire->id;
    return m;
  }
};

TEST(EntityKeeper, RedoBringsBackTheRecordsLaterTasksHold) {
  Log log;
  const auto empty = snapshotModel(log.model);
  ASSERT_EQ(log.makeWire->execute(), 0);
  const Made first = log.made();
  ASSERT_EQ(log.split->execute(), 0);
  const EdgeId piece = log.piece;
  const VertexId middle = log.middle;
  const int32_t pieceId = piece->id;
  const int32_t middleId = middle->id;
  const auto built = snapshotModel(log.model);
  ASSERT_TRUE(topologyHolds(*log.model.topModel()));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(log.split->undo(), 0);
    ASSERT_EQ(log.makeWire->undo(), 0);
    EXPECT_TRUE(topologyHolds(*log.model.topModel()));
    EXPECT_TRUE(sameModel(empty, snapshotModel(log.model)));

    ASSERT_EQ(log.makeWire->redo(), 0);
    const Made again = log.made();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(again.vertex[i], first.vertex[i]);
      EXPECT_EQ(again.vertexId[i], first.vertexId[i]);
    }
    EXPECT_EQ(again.edge, first.edge);
    EXPECT_EQ(again.edgeId, first.edgeId);
    // The second task splits the edge through the handle it kept.
    ASSERT_EQ(log.split->redo(), 0);
    EXPECT_EQ(log.piece.get(), piece.get());
    EXPECT_EQ(log.piece->id, pieceId);
    EXPECT_EQ(log.middle.get(), middle.get());
    EXPECT_EQ(log.middle->id, middleId);
    EXPECT_TRUE(topologyHolds(*log.model.topModel()));
    EXPECT_TRUE(sameModel(built, snapshotModel(log.model)));
  }
  // Deleting the tasks while executed leaves the model as it is.
  log.split.reset();
  log.makeWire.reset();
  EXPECT_TRUE(sameModel(built, snapshotModel(log.model)));
}

TEST(EntityKeeper, TasksDeletedWhileUndoneFreeWhatTheyRetired) {
  Log log;
  const auto empty = snapshotModel(log.model);
  const int32_t liveEdges = TopEdge::counter.live;
  const int32_t liveVertices = TopVertex::counter.live;
  ASSERT_EQ(log.makeWire->execute(), 0);
  ASSERT_EQ(log.split->execute(), 0);
  ASSERT_EQ(log.split->undo(), 0);
  ASSERT_EQ(log.makeWire->undo(), 0);
  log.split.reset();
  log.makeWire.reset();
  EXPECT_EQ(TopEdge::counter.live, liveEdges);
  EXPECT_EQ(TopVertex::counter.live, liveVertices);
  EXPECT_TRUE(sameModel(empty, snapshotModel(log.model)));
}

TEST(EntityKeeper, KeepsOnlyWhatItMadeAndNeverRevivesALiveRecord) {
  Model model;
  model.init();
  VertexId before;
  ASSERT_EQ(model.makeVertexInRegion(model.outerRegion(), before), 0);
  EntityKeeper keeper;
  VertexId made;
  {
    EntityKeeper::Session session(*model.topModel(), keeper);
    ASSERT_EQ(model.makeVertexInRegion(model.outerRegion(), made), 0);
    // A record the keeper did not make is freed as usual.
    ASSERT_EQ(model.k_v(before), 0);
  }
  EXPECT_EQ(keeper.retiredCount(), 0u);
  VertexId other;
  {
    // Another run while the first record lives: its place is taken, so the
    // run gets a new record, which the keeper does not keep.
    EntityKeeper::Session session(*model.topModel(), keeper);
    ASSERT_EQ(model.makeVertexInRegion(model.outerRegion(), other), 0);
    EXPECT_NE(other.get(), made.get());
    ASSERT_EQ(model.k_v(other), 0);
    EXPECT_EQ(keeper.retiredCount(), 0u);
    ASSERT_EQ(model.k_v(made), 0);
    EXPECT_EQ(keeper.retiredCount(), 1u);
  }
  // Without a session the model's operators make and free records as ever.
  EXPECT_EQ(model.topModel()->keeper, nullptr);
  VertexId plain;
  ASSERT_EQ(model.makeVertexInRegion(model.outerRegion(), plain), 0);
  EXPECT_NE(plain->id, made->id);  // the retired record is still readable
  EXPECT_TRUE(topologyHolds(*model.topModel()));
}

TEST(EntityKeeper, SessionsNestAndRestoreTheOuterKeeper) {
  Model model;
  model.init();
  EntityKeeper outer;
  EntityKeeper inner;
  EntityKeeper::Session a(*model.topModel(), outer);
  {
    EntityKeeper::Session b(*model.topModel(), inner);
    EXPECT_EQ(model.topModel()->keeper, &inner);
  }
  EXPECT_EQ(model.topModel()->keeper, &outer);
}

// The faces an operator makes and kills are kept as the vertices and edges
// are: a face split off by an edge across a face comes back as itself.
TEST(EntityKeeper, FacesAndRegionsComeBackAsThemselves) {
  Model model;
  model.init();
  modeltest::BoxModel box(model, 1.0, {-1, -1}, Vector(0, 0, 0), 5);
  const auto open = snapshotModel(model);
  EntityKeeper keeper;
  auto closeBox = [&](FaceId& face, RegionId& region) {
    EntityKeeper::Session session(*model.topModel(), keeper);
    const auto& c = modeltest::BoxModel::kFaces[5];
    std::vector<EdgeUse*> ring;
    for (int k = 0; k < 4; ++k) ring.push_back(box.edgeOf(c[k], c[(k + 1) % 4])->firstUse);
    std::vector<Disk*> hanging;
    return model.m_f(box.corner[c[0]], ring, {0, 0, 0, 0}, face, region, hanging);
  };
  FaceId face;
  RegionId region;
  ASSERT_EQ(closeBox(face, region), 0);
  ASSERT_TRUE(region);
  const TopFace* firstFace = face.get();
  const int32_t faceId = face->id;
  const TopRegion* firstRegion = region.get();
  const int32_t regionId = region->id;
  {
    EntityKeeper::Session session(*model.topModel(), keeper);
    ASSERT_EQ(model.k_f(face, region), 0);
  }
  EXPECT_EQ(keeper.retiredCount(), 2u);
  EXPECT_TRUE(topologyHolds(*model.topModel()));
  EXPECT_TRUE(sameModel(open, snapshotModel(model)));
  FaceId again;
  RegionId regionAgain;
  ASSERT_EQ(closeBox(again, regionAgain), 0);
  EXPECT_EQ(again.get(), firstFace);
  EXPECT_EQ(again->id, faceId);
  EXPECT_EQ(regionAgain.get(), firstRegion);
  EXPECT_EQ(regionAgain->id, regionId);
  EXPECT_EQ(keeper.retiredCount(), 0u);
  EXPECT_TRUE(topologyHolds(*model.topModel()));
}

}  // namespace entitykeeper_cases
