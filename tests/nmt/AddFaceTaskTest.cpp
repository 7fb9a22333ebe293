// Adding a whole face from its boundary curves or a polygon: how the task
// reads its boundary, which boundaries it refuses, and what a face brings
// into an empty model and into one holding a face it crosses or covers.

#include "nmt/AddFaceTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FaceTaskSupport.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "nmt/PointLocation.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/detail/MergeSteps.h"
#include "support/GeometryInStep.h"
#include "support/LogCapture.h"
#include "support/MapFrames.h"
#include "support/ModelSnapshot.h"
#include "support/TopologyChecker.h"

using namespace nmt;

namespace {

db_SmartPtr<Surface> groundPlane() {
  return db_SmartPtr<Surface>(
      new PlanarSurface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)));
}

// The boundary of polygons on the plane z = 0 (x, y as its parameters),
// loop after loop.
struct Boundary {
  std::vector<db_SmartPtr<Curve3d>> curves;
  std::vector<db_SmartPtr<Curve2d>> pcurves;
  std::vector<size_t> starts;

  Boundary& loop(const std::vector<Point2d>& corners) {
    starts.push_back(curves.size());
    for (size_t i = 0; i < corners.size(); ++i) side(corners[i], corners[(i + 1) % corners.size()]);
    return *this;
  }
  void side(const Point2d& a, const Point2d& b) {
    curves.emplace_back(new LinearCurve3d(Point3d(a.x, a.y, 0), Point3d(b.x, b.y, 0)));
    pcurves.emplace_back(new LinearCurve2d(a, b));
  }
  AddFaceTask task(Model& model, int id, std::vector<size_t> loopStarts) const {
    return AddFaceTask(&model, id, groundPlane(), curves, pcurves, std::move(loopStarts));
  }
};

std::vector<Point2d> square(double x0, double y0, double size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

topotest::TopologyCounts countsOf(const Model& model) {
  return topotest::countTopology(*model.topModel());
}

}  // namespace

// Loop starts gain the leading 0 and the trailing curve count they lack.
TEST(AddFaceTaskTest, LoopStartsAreCompleted) {
  Model model;
  model.init();
  Boundary two;
  two.loop(square(0, 0, 4)).loop({{1, 1}, {1, 2}, {2, 1}});
  EXPECT_EQ(two.curves.size(), 7u);
  struct Case {
    std::vector<size_t> given;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {{4}, {0, 4, 7}},    {{}, {0, 7}},           {{0, 4}, {0, 4, 7}},
      {{4, 7}, {0, 4, 7}}, {{0, 4, 7}, {0, 4, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(two.task(model, 1, c.given).loopStarts(), c.expected);
  }
  // Six curves given as [3]: two loops of three.
  Boundary six;
  six.loop({{0, 0}, {1, 0}, {0, 1}}).loop({{2, 0}, {3, 0}, {2, 1}});
  EXPECT_EQ(six.task(model, 1, {3}).loopStarts(), (std::vector<size_t>{0, 3, 6}));
}

// A polygon becomes one loop of straight sides, the last one back to the
// first corner, each side on the surface and in its parameter plane.
TEST(AddFaceTaskTest, PolygonMakesOneClosedLoopOfSides) {
  Model model;
  model.init();
  const db_SmartPtr<Surface> plane(
      new PlanarSurface(Point3d(0, 0, 5), Vector(1, 0, 0), Vector(0, 1, 0)));
  const std::vector<Point2d> corners = {{0, 0}, {2, 0}, {0, 3}};
  AddFaceTask task(&model, 1, plane, corners);
  EXPECT_EQ(task.loopStarts(), (std::vector<size_t>{0, 3}));
  ASSERT_EQ(task.curves().size(), 3u);
  ASSERT_EQ(task.parameterCurves().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Point2d& a = corners[i];
    const Point2d& b = corners[(i + 1) % 3];
    EXPECT_TRUE(task.curves()[i]->evaluate(0).equals(Point3d(a.x, a.y, 5)));
    EXPECT_TRUE(task.curves()[i]->evaluate(1).equals(Point3d(b.x, b.y, 5)));
    EXPECT_TRUE(task.curves()[i]->isLinear());
    const Point2d pa = task.parameterCurves()[i]->evaluate(0);
    const Point2d pb = task.parameterCurves()[i]->evaluate(1);
    EXPECT_EQ(pa.x, a.x);
    EXPECT_EQ(pa.y, a.y);
    EXPECT_EQ(pb.x, b.x);
    EXPECT_EQ(pb.y, b.y);
  }
}

// A boundary that cannot make a face is refused before the target is
// touched, with a message saying why; a gap below the point tolerance is a
// join.
TEST(AddFaceTaskTest, BoundaryThatDoesNotJoinUpIsRefused) {
  struct Case {
    const char* name;
    void (*spoil)(Boundary& b);
    const char* says;  // empty: accepted
  };
  const Case cases[] = {
      {"a gap at one joint",
       [](Boundary& b) {
         b.curves[1] =
             db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(4, 1e-3, 0), Point3d(4, 4, 0)));
       },
       "does not join up: curves 0 and 1"},
      {"a last curve that does not return to the first",
       [](Boundary& b) {
         b.curves[3] = db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(0, 4, 0), Point3d(0, 1, 0)));
       },
       "does not join up: curves 3 and 0"},
      {"fewer parameter curves than curves", [](Boundary& b) { b.pcurves.pop_back(); },
       "4 boundary curves but 3 parameter curves"},
      {"a missing curve", [](Boundary& b) { b.curves[2] = db_SmartPtr<Curve3d>(); },
       "Boundary curve 2 is missing"},
      {"a gap below the point tolerance",
       [](Boundary& b) {
         b.curves[1] =
             db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(4, 1e-10, 0), Point3d(4, 4, 0)));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    model.init();
    Boundary b;
    b.loop(square(0, 0, 4));
    c.spoil(b);
    AddFaceTask task = b.task(model, 1, {});
    const int result = task.execute();
    if (std::string(c.says).empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(countsOf(model).vertices, 4);
      continue;
    }
    EXPECT_EQ(result, 1);
    ASSERT_EQ(task.messages().size(), 1u);
    EXPECT_NE(task.messages()[0].find(c.says), std::string::npos) << task.messages()[0];
    EXPECT_EQ(countsOf(model).vertices, 0);
    EXPECT_EQ(countsOf(model).edges, 0);
    // Nothing was merged, so there is nothing to take back.
    EXPECT_EQ(task.undo(), 0);
    EXPECT_EQ(task.redo(), 0);
  }
}

namespace {

struct Counts {
  int64_t vertices;
  int64_t edges;
  int64_t faces;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{" << c.vertices << " vertices, " << c.edges << " edges, " << c.faces << " faces}";
}
Counts entityCounts(const Model& model) {
  const topotest::TopologyCounts c = countsOf(model);
  return {c.vertices, c.edges, c.faces};
}

::testing::AssertionResult whole(Model& model) {
  if (auto r = facetest::modelHolds(model); !r) return r;
  return topotest::geometryInStep(*model.topModel());
}

// A rectangle in the plane y = y0, x from x0 to x1 and z from z0 to z1.
AddFaceTask upright(Model& model, int id, double y0, double x0, double x1, double z0, double z1) {
  const db_SmartPtr<Surface> plane(
      new PlanarSurface(Point3d(0, y0, 0), Vector(1, 0, 0), Vector(0, 0, 1)));
  return AddFaceTask(&model, id, plane,
                     std::vector<Point2d>{{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}});
}

AddFaceTask flat(Model& model, int id, const std::vector<Point2d>& polygon,
                 const RegionId& excluded = RegionId(), double z = 0) {
  const db_SmartPtr<Surface> plane(
      new PlanarSurface(Point3d(0, 0, z), Vector(1, 0, 0), Vector(0, 1, 0)));
  return AddFaceTask(&model, id, plane, polygon, excluded);
}

std::vector<int> idsOf(const TopObj& obj) {
  return std::vector<int>(obj.ids.begin(), obj.ids.end());
}

}  // namespace

// A square into an empty model, then a second square standing across it:
// each splits the other along their common line. Undo, redo and undo again
// give the counts before and after.
TEST(AddFaceTaskTest, CrossingSquareSplitsBothFacesUndoably) {
  Model model;
  model.init();
  AddFaceTask first = flat(model, 1, square(0, 0, 4));
  ASSERT_EQ(first.execute(), 0) << first.messages().front();
  EXPECT_EQ(entityCounts(model), (Counts{4, 4, 1}));
  EXPECT_TRUE(whole(model));
  for (TopFace* f : model.topModel()->faces) EXPECT_EQ(idsOf(*f), std::vector<int>{1});
  for (TopEdge* e : model.topModel()->edges) EXPECT_EQ(idsOf(*e), std::vector<int>{1});

  // Standing on the line y = 2 from x = 0 to x = 4: its two upright sides
  // cross the first square's sides at (0, 2, 0) and (4, 2, 0).
  AddFaceTask second = upright(model, 2, 2, 0, 4, -1, 1);
  ASSERT_EQ(second.execute(), 0) << second.messages().front();
  const Counts crossed{10, 13, 4};
  EXPECT_EQ(entityCounts(model), crossed);
  EXPECT_TRUE(whole(model));

  second.undo();
  EXPECT_EQ(entityCounts(model), (Counts{4, 4, 1}));
  EXPECT_TRUE(whole(model));
  second.redo();
  EXPECT_EQ(entityCounts(model), crossed);
  EXPECT_TRUE(whole(model));
  second.undo();
  EXPECT_EQ(entityCounts(model), (Counts{4, 4, 1}));
  EXPECT_TRUE(whole(model));
  first.undo();
  EXPECT_EQ(entityCounts(model), (Counts{0, 0, 0}));
}

// The same square again is joined to the first: nothing new, and every
// entity of the square holds both ids.
TEST(AddFaceTaskTest, CoincidentSquareIsJoined) {
  Model model;
  model.init();
  AddFaceTask first = flat(model, 1, square(0, 0, 4));
  ASSERT_EQ(first.execute(), 0);
  AddFaceTask again = flat(model, 2, square(0, 0, 4));
  ASSERT_EQ(again.execute(), 0) << again.messages().front();
  EXPECT_EQ(entityCounts(model), (Counts{4, 4, 1}));
  EXPECT_TRUE(whole(model));
  const std::vector<int> both{1, 2};
  EXPECT_EQ(idsOf(*model.topModel()->faces.front()), both);
  for (TopEdge* e : model.topModel()->edges) EXPECT_EQ(idsOf(*e), both);
  for (TopVertex* v : model.topModel()->vertices) EXPECT_EQ(idsOf(*v), both);
  // Undo takes the joined ids back out.
  again.undo();
  EXPECT_EQ(idsOf(*model.topModel()->faces.front()), std::vector<int>{1});
  for (TopVertex* v : model.topModel()->vertices) EXPECT_EQ(idsOf(*v), std::vector<int>{1});
}

// With the outer region excluded a face is added only inside the model's
// closed volumes.
TEST(AddFaceTaskTest, ExcludedOuterRegionKeepsFacesOutsideVolumesOut) {
  Model model;
  model.init();
  querytest::buildPolyhedron(*model.topModel(), model.outerRegion().get(),
                             querytest::box(Point3d(0, 0, 0), Point3d(2, 2, 2)));
  model.rebuildIndexes();
  const Counts box = entityCounts(model);

  AddFaceTask outside = flat(model, 1, square(3, 3, 1), model.outerRegion(), 1);
  EXPECT_EQ(outside.execute(), 0);
  EXPECT_EQ(entityCounts(model), box);

  AddFaceTask inside = flat(model, 2, square(0.5, 0.5, 1), model.outerRegion(), 1);
  ASSERT_EQ(inside.execute(), 0) << inside.messages().front();
  EXPECT_EQ(entityCounts(model), (Counts{box.vertices + 4, box.edges + 4, box.faces + 1}));
  EXPECT_TRUE(whole(model));
  inside.undo();
  EXPECT_EQ(entityCounts(model), box);
}

// A merge that cannot place something answers failure through the task,
// with its messages: here two existing squares lie one on the other, so the
// second cut of the new face finds no face to hold it.
TEST(AddFaceTaskTest, MergeFailureReachesTheCaller) {
  Model model;
  model.init();
  for (int copy = 0; copy < 2; ++copy) {
    std::vector<VertexId> v;
    for (const Point2d& p : square(0, 0, 1))
      v.push_back(facetest::vertexAt(model, model.outerRegion(), Point3d(p.x, p.y, 0)));
    facetest::FaceBoundary b(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
    for (size_t i = 0; i < 4; ++i)
      b.walk(facetest::wireEdge(model, model.outerRegion(), v[i], v[(i + 1) % 4]), v[i]);
    ASSERT_EQ(b.task(model, {}, model.outerRegion()).execute(), 0);
  }
  AddFaceTask task = upright(model, 3, 0.5, 0.25, 0.75, -1, 1);
  LogCapture capture;
  EXPECT_EQ(task.execute(), 1);
  const std::string err = capture.messages();
  const std::string tagged = "0x5ffeb Could not find face for intersection curve.\n";
  EXPECT_NE(std::find(task.messages().begin(), task.messages().end(), tagged),
            task.messages().end());
  EXPECT_NE(err.find(tagged), std::string::npos);
  // What it placed before the failure was taken back: the model is as it
  // was, and undo has nothing to take back.
  EXPECT_EQ(entityCounts(model), (Counts{8, 8, 2}));
  EXPECT_TRUE(whole(model));
  EXPECT_EQ(task.undo(), 0);
  EXPECT_EQ(entityCounts(model), (Counts{8, 8, 2}));
}

// A task that fails leaves the model exactly as it was, whatever it had
// placed before the failure, and its undo and redo change nothing: a
// polygon whose corners lie on one line closes no area, so the merge finds
// no point inside it to place it from after its corners and sides are in.
TEST(AddFaceTaskTest, FailedTaskLeavesTheModelAsItWas) {
  for (const MapFrame& frame : kMapFrames) {
    SCOPED_TRACE(frame.name);
    Model model;
    model.init();
    const db_SmartPtr<Surface> plane(
        new PlanarSurface(at(frame, 0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)));
    AddFaceTask first(&model, 1, plane, square(0, 0, 4));
    ASSERT_EQ(first.execute(), 0) << first.messages().front();
    const topotest::ModelSnapshot before = topotest::snapshotModel(model);

    struct Case {
      const char* what;
      std::vector<Point2d> polygon;
    };
    const Case cases[] = {
        {"corners on one line, apart from the square", {{6, 1}, {7, 1}, {8, 1}}},
        {"corners on one line, across the square", {{-1, 1}, {2, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      AddFaceTask task(&model, 2, plane, c.polygon);
      LogCapture capture;
      const int result = task.execute();
      capture.messages();
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(task.messages().empty());
      EXPECT_TRUE(topotest::sameModel(before, topotest::snapshotModel(model)));
      EXPECT_TRUE(whole(model));
      EXPECT_EQ(task.undo(), 0);
      EXPECT_EQ(task.redo(), 0);
      EXPECT_TRUE(topotest::sameModel(before, topotest::snapshotModel(model)));
    }
  }
}

// The corners of a polygon may run either way round in the surface's
// parameters, and so may the loops of a boundary: the face is the same. A
// clockwise polygon was once placed as its corners and sides alone, the
// merge finding no point inside it ("0x9223fa3 Could not find point in
// face", then "0x223fe Could not add face to region").
TEST(AddFaceTaskTest, EitherOrientationMakesTheSameFace) {
  for (const MapFrame& frame : kMapFrames) {
    SCOPED_TRACE(frame.name);
    const db_SmartPtr<Surface> plane(
        new PlanarSurface(at(frame, 0, 0, 5), Vector(1, 0, 0), Vector(0, 1, 0)));
    struct Case {
      const char* what;
      std::vector<Point2d> polygon;
      Counts counts;
    };
    const Case cases[] = {
        {"a triangle", {{0, 0}, {2, 0}, {0, 3}}, {3, 3, 1}},
        {"a square", square(1, 1, 2), {4, 4, 1}},
        {"a pentagon with a reflex corner", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, {5, 5, 1}},
    };
    for (const Case& c : cases) {
      for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (clockwise ? ", clockwise" : ", counter-clockwise"));
        std::vector<Point2d> polygon = c.polygon;
        if (clockwise) std::reverse(polygon.begin(), polygon.end());
        Model model;
        model.init();
        AddFaceTask task(&model, 1, plane, polygon);
        LogCapture capture;
        const int result = task.execute();
        const std::string err = capture.messages();
        EXPECT_EQ(result, 0) << err;
        EXPECT_EQ(entityCounts(model), c.counts);
        EXPECT_TRUE(facetest::modelHolds(model));
        EXPECT_TRUE(topotest::geometryInStep(*model.topModel(), 1e-8));
        // The first two corners' middle, a little inside, is on the face;
        // the same point mirrored across that side is not.
        ASSERT_EQ(model.topModel()->faces.count(), 1u);
        const FaceId face = model.topModel()->faces.front();
        const Point2d a = c.polygon[0];
        const Point2d b = c.polygon[1];
        const Vector2d inward(-(b.y - a.y) * 0.01, (b.x - a.x) * 0.01);
        const Point2d middle((a.x + b.x) / 2, (a.y + b.y) / 2);
        EXPECT_EQ(classifyPointInFace(middle + inward, face), std::optional<bool>(true));
        EXPECT_EQ(classifyPointInFace(middle + -inward, face), std::optional<bool>(false));
        task.undo();
        EXPECT_EQ(entityCounts(model), (Counts{0, 0, 0}));
      }
    }

    // Boundary curves: an outer loop and a hole, each either way round.
    for (int turn = 0; turn < 4; ++turn) {
      const bool outerClockwise = (turn & 1) != 0;
      const bool holeCounterClockwise = (turn & 2) != 0;
      SCOPED_TRACE(std::string("outer loop ") +
                   (outerClockwise ? "clockwise" : "counter-clockwise") + ", hole " +
                   (holeCounterClockwise ? "counter-clockwise" : "clockwise"));
      std::vector<Point2d> outer = square(0, 0, 4);
      std::vector<Point2d> hole = {{1, 1}, {1, 2}, {2, 1}};
      if (outerClockwise) std::reverse(outer.begin(), outer.end());
      if (holeCounterClockwise) std::reverse(hole.begin(), hole.end());
      std::vector<db_SmartPtr<Curve3d>> curves;
      std::vector<db_SmartPtr<Curve2d>> params;
      for (const std::vector<Point2d>* loop : {&outer, &hole}) {
        for (size_t i = 0; i < loop->size(); ++i) {
          const Point2d& p = (*loop)[i];
          const Point2d& q = (*loop)[(i + 1) % loop->size()];
          curves.emplace_back(new LinearCurve3d(plane->evaluate(p), plane->evaluate(q)));
          params.emplace_back(new LinearCurve2d(p, q));
        }
      }
      Model model;
      model.init();
      AddFaceTask task(&model, 1, plane, curves, params, {0, 4, 7});
      LogCapture capture;
      const int result = task.execute();
      const std::string err = capture.messages();
      EXPECT_EQ(result, 0) << err;
      EXPECT_EQ(entityCounts(model), (Counts{7, 7, 1}));
      EXPECT_TRUE(facetest::modelHolds(model));
      ASSERT_EQ(model.topModel()->faces.count(), 1u);
      const FaceId face = model.topModel()->faces.front();
      EXPECT_EQ(classifyPointInFace(Point2d(3, 3), face), std::optional<bool>(true));
      EXPECT_EQ(classifyPointInFace(Point2d(1.2, 1.2), face), std::optional<bool>(false));
      EXPECT_EQ(classifyPointInFace(Point2d(5, 5), face), std::optional<bool>(false));
    }
  }
}

// Corners are shared by position as numbers: a hole touching the outer
// boundary at a corner given once as 0.0 and once as -0.0 meets it at one
// vertex.
TEST(AddFaceTaskTest, CornerGivenWithEitherZeroIsOneVertex) {
  for (const double zero : {0.0, -0.0}) {
    SCOPED_TRACE(std::signbit(zero) ? "-0.0" : "0.0");
    Model model;
    model.init();
    Boundary b;
    // The hole's first side heads to negative x and y, so its start keeps
    // the zero's sign.
    b.loop(square(-4, -4, 4)).loop({{zero, zero}, {-1, -2}, {-2, -1}});
    ASSERT_EQ(std::signbit(b.curves[4]->evaluate(0).x), std::signbit(zero));
    AddFaceTask task = b.task(model, 1, b.starts);
    ASSERT_EQ(task.execute(), 0) << task.messages().front();
    EXPECT_EQ(entityCounts(model), (Counts{6, 7, 1}));
    EXPECT_TRUE(whole(model));
  }
}

// Faces meeting the existing square along its surface: an existing vertex
// inside the new square becomes a vertex of it, and a square standing on
// the existing one with its lower side across it splits it along that side.
TEST(AddFaceTaskTest, FacesMeetingTheSquareInItsSurface) {
  {
    SCOPED_TRACE("a vertex inside the new square");
    Model model;
    model.init();
    const VertexId inside = facetest::vertexAt(model, model.outerRegion(), Point3d(1, 1, 0));
    AddFaceTask task = flat(model, 1, square(0, 0, 4));
    ASSERT_EQ(task.execute(), 0) << task.messages().front();
    EXPECT_EQ(entityCounts(model), (Counts{5, 4, 1}));
    EXPECT_TRUE(detail::vertexOnFace(inside, model.topModel()->faces.front()));
    EXPECT_TRUE(whole(model));
    task.undo();
    EXPECT_EQ(entityCounts(model), (Counts{1, 0, 0}));
    EXPECT_TRUE(whole(model));
  }
  {
    SCOPED_TRACE("an existing edge across the new square");
    Model model;
    model.init();
    facetest::wireEdge(model, model.outerRegion(),
                       facetest::vertexAt(model, model.outerRegion(), Point3d(0, 2, 0)),
                       facetest::vertexAt(model, model.outerRegion(), Point3d(4, 2, 0)));
    AddFaceTask task = flat(model, 1, square(0, 0, 4));
    ASSERT_EQ(task.execute(), 0) << task.messages().front();
    EXPECT_EQ(entityCounts(model), (Counts{6, 7, 2}));
    EXPECT_TRUE(whole(model));
    task.undo();
    EXPECT_EQ(entityCounts(model), (Counts{2, 1, 0}));
    EXPECT_TRUE(whole(model));
  }
  {
    SCOPED_TRACE("a square standing on the square");
    Model model;
    model.init();
    AddFaceTask first = flat(model, 1, square(0, 0, 4));
    ASSERT_EQ(first.execute(), 0);
    AddFaceTask standing = upright(model, 2, 2, 0, 4, 0, 1);
    ASSERT_EQ(standing.execute(), 0) << standing.messages().front();
    EXPECT_EQ(entityCounts(model), (Counts{8, 10, 3}));
    EXPECT_TRUE(whole(model));
    standing.undo();
    EXPECT_EQ(entityCounts(model), (Counts{4, 4, 1}));
    EXPECT_TRUE(whole(model));
  }
}
