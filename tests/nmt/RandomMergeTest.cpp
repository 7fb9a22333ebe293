// Random boxes (six square faces) and squares added to a model through
// AddFaceTask, each shape's tasks kept as one entry of an undo log, with the
// log undone and redone at random (newest first, as a log is). After every
// step: every task answered 0, the topology checker and the model's indexes
// hold, and the Euler-Poincare terms leave no negative count of cycles;
// after an undo the model is the one before the shape came, after a redo
// the one its first adding made (records, identifiers, id lists and indexes
// alike). Two kinds of runs: shapes at random positions and turned at
// random, and shapes on a half-unit lattice along the axes, whose faces,
// edges and corners meet and coincide everywhere. The address sanitizer tree
// runs this test too. A failure names its seed and step; runRandom(seed,
// lattice, steps) replays one run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "FaceTaskSupport.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/Model.h"
#include "nmt/PointLocation.h"
#include "nmt/TopCursors.h"
#include "support/ModelSnapshot.h"
#include "support/RandomRuns.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::ModelSnapshot;
using topotest::sameModel;
using topotest::snapshotModel;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace randommerge_cases {

// The terms of the Euler-Poincare relation of this representation,
//   V - E + F - H = C + R - G,
// with H the holes (loops of the faces' side-0 uses beyond the first), C the
// connected pieces (vertices joined by edges and by the loops of one face),
// R the enclosed volumes (regions beyond the first) and G >= 0 the
// independent cycles that bound no face.
struct EulerTerms {
  int64_t v = 0, e = 0, f = 0, h = 0, c = 0, r = 0;
  int64_t cycles() const { return c + r - (v - e + f - h); }
};

EulerTerms eulerTerms(const TopModel& model) {
  EulerTerms t;
  std::vector<const TopVertex*> vertices;
  for (auto v = overVertices(model); v.more(); v.next()) vertices.push_back(v.item());
  std::sort(vertices.begin(), vertices.end());
  std::vector<std::size_t> parent(vertices.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto index = [&](const TopVertex* v) {
    return static_cast<std::size_t>(std::lower_bound(vertices.begin(), vertices.end(), v) -
                                    vertices.begin());
  };
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto join = [&](const TopVertex* a, const TopVertex* b) {
    parent[root(index(a))] = root(index(b));
  };
  t.v = static_cast<int64_t>(vertices.size());
  for (auto e = overEdges(model); e.more(); e.next()) {
    ++t.e;
    join(e.item()->startVertex(), e.item()->endVertex());
  }
  for (auto f = overFaces(model); f.more(); f.next()) {
    ++t.f;
    const FaceUse& front = *f.item()->front;
    t.h += front.loopCount() - 1;
    const TopVertex* first = nullptr;
    for (auto l = overLoops(front); l.more(); l.next()) {
      for (auto c = TopRingCursor::alongLoop(*l.item()); c.valid(); c.nextAlongLoop()) {
        const TopVertex* v = topVertexOfUse(c.link());
        if (first == nullptr) first = v;
        join(first, v);
      }
    }
  }
  for (std::size_t i = 0; i < vertices.size(); ++i) t.c += root(i) == i ? 1 : 0;
  for (auto r = overRegions(model); r.more(); r.next()) ++t.r;
  t.r -= 1;
  return t;
}

// A square face of side s on the plane through origin with the unit axes u
// and v (its normal u × v), from the polygon (0, 0), (s, 0), (s, s), (0, s).
std::unique_ptr<AddFaceTask> squareTask(Model& model, int id, const Point3d& origin,
                                        const Vector& u, const Vector& v, double s) {
  db_SmartPtr<Surface> plane(new PlanarSurface(origin, u, v));
  std::vector<Point2d> polygon{Point2d(0, 0), Point2d(s, 0), Point2d(s, s), Point2d(0, s)};
  return std::make_unique<AddFaceTask>(&model, id, plane, polygon, RegionId());
}

// A square as its corner, its two unit sides and its side length.
struct Square {
  Point3d origin;
  Vector u;
  Vector v;
  double s;
};

std::string text(const Point3d& p) {
  return "(" + topotest::detail::num(p.x) + ", " + topotest::detail::num(p.y) + ", " +
         topotest::detail::num(p.z) + ")";
}

// A shape: a box along the axes from corner with sides of s, or the square
// from corner along u and v with sides of s.
struct ShapeSpec {
  bool box;
  Point3d corner;
  double s;
  Vector u = Vector(1, 0, 0);
  Vector v = Vector(0, 1, 0);

  std::vector<Square> squares() const {
    if (!box) return {{corner, u, v, s}};
    const Vector x(1, 0, 0);
    const Vector y(0, 1, 0);
    const Vector z(0, 0, 1);
    const Point3d far(corner.x + s, corner.y + s, corner.z + s);
    // Each face's normal points out of the box.
    return {{corner, y, x, s}, {Point3d(corner.x, corner.y, far.z), x, y, s},
            {corner, x, z, s}, {Point3d(corner.x, far.y, corner.z), z, x, s},
            {corner, z, y, s}, {Point3d(far.x, corner.y, corner.z), y, z, s}};
  }

  std::string what() const {
    const std::string at = " at " + text(corner) + " of side " + topotest::detail::num(s);
    if (box) return "box" + at;
    return "square" + at + " along " + text(Point3d(u.x, u.y, u.z)) + " and " +
           text(Point3d(v.x, v.y, v.z));
  }
};

// One entry of the log: the tasks of one shape, and the model before and
// after they first ran.
struct Shape {
  ShapeSpec spec;
  std::string what;
  std::vector<std::unique_ptr<AddFaceTask>> tasks;
  ModelSnapshot before;
  ModelSnapshot after;
};

// The model as a snapshot without the boxes its spatial indexes keep: a
// face's box is computed afresh after an undo and may differ from the one
// before in the last bit; the checks after each step see that the indexes
// hold the model's entities under their present boxes.
ModelSnapshot entitiesOf(const Model& model) {
  ModelSnapshot all = snapshotModel(model);
  std::erase_if(all.lines, [](const std::string& line) { return line.rfind("index ", 0) == 0; });
  return all;
}

// Whether p lies on a face of the model (inside it or on its boundary).
bool onSomeFace(const Model& model, const Point3d& p) {
  std::vector<FaceId> faces;
  model.findFaces(Model::Box(p.x, p.y, p.z, p.x, p.y, p.z), faces);
  for (const FaceId& f : faces) {
    if (pointOnFace(p, f)) return true;
  }
  return false;
}

class RandomRun {
 public:
  RandomRun(uint32_t seed, bool lattice) : random_(seed), lattice_(lattice) { model_.init(); }

  // A coordinate of a corner within the working space [0, 4].
  double place() {
    if (!lattice_) return uniform(0, 3);
    return 0.5 * std::uniform_int_distribution<int>(0, 6)(random_);
  }
  double size() {
    if (!lattice_) return uniform(0.4, 2);
    return 0.5 * std::uniform_int_distribution<int>(1, 4)(random_);
  }

  // A random box or square.
  ShapeSpec draw() {
    ShapeSpec spec{false, Point3d(place(), place(), place()), size()};
    spec.box = std::uniform_int_distribution<int>(0, 2)(random_) != 0;
    if (spec.box) return spec;
    if (lattice_) {
      const int axis = std::uniform_int_distribution<int>(0, 2)(random_);
      if (axis == 1) spec.v = Vector(0, 0, 1);
      if (axis == 2) spec.u = Vector(0, 0, 1);
    } else {
      spec.u = randomUnit();
      spec.v = spec.u.cross(randomUnit());
      spec.v.normalize();
    }
    return spec;
  }

  // Adds the shape as the log's newest; false when a task did not answer 0
  // or the shape is not on the model's faces.
  ::testing::AssertionResult add(const ShapeSpec& spec) {
    auto shape = std::make_unique<Shape>();
    shape->spec = spec;
    shape->what = spec.what();
    last_ = "adding the " + shape->what;
    shape->before = entitiesOf(model_);
    const int id = ++lastId_;
    for (const Square& q : spec.squares())
      shape->tasks.push_back(squareTask(model_, id, q.origin, q.u, q.v, q.s));
    int failed = 0;
    for (auto& task : shape->tasks) failed += task->execute() != 0 ? 1 : 0;
    shape->after = entitiesOf(model_);
    log_.push_back(std::move(shape));
    if (failed != 0)
      return ::testing::AssertionFailure()
             << failed << " tasks of the " << spec.what() << " failed";
    return covered(*log_.back());
  }

  // Whether random points inside each square of the shape lie on faces of
  // the model (off the lattice's lines, so on a face's inside).
  ::testing::AssertionResult covered(const Shape& shape) {
    for (const Square& q : shape.spec.squares()) {
      for (int k = 0; k < 3; ++k) {
        const double a = uniform(0.05, 0.95) * q.s;
        const double b = uniform(0.05, 0.95) * q.s;
        const Point3d p = q.origin + q.u * a + q.v * b;
        if (!onSomeFace(model_, p))
          return ::testing::AssertionFailure()
                 << "the " << shape.what << " left " << text(p) << " on no face";
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Undoes the newest shape in the log, its tasks newest first.
  ::testing::AssertionResult undo() {
    Shape& shape = *log_.back();
    int failed = 0;
    for (auto t = shape.tasks.rbegin(); t != shape.tasks.rend(); ++t)
      failed += (*t)->undo() != 0 ? 1 : 0;
    if (failed != 0)
      return ::testing::AssertionFailure() << failed << " undos of the " << shape.what << " failed";
    if (auto same = sameModel(shape.before, entitiesOf(model_)); !same)
      return ::testing::AssertionFailure()
             << "undo of the " << shape.what << ": " << same.message();
    undone_.push_back(std::move(log_.back()));
    log_.pop_back();
    return ::testing::AssertionSuccess();
  }

  // Redoes the shape undone last.
  ::testing::AssertionResult redo() {
    Shape& shape = *undone_.back();
    int failed = 0;
    for (auto& task : shape.tasks) failed += task->redo() != 0 ? 1 : 0;
    if (failed != 0)
      return ::testing::AssertionFailure() << failed << " redos of the " << shape.what << " failed";
    if (auto same = sameModel(shape.after, entitiesOf(model_)); !same)
      return ::testing::AssertionFailure()
             << "redo of the " << shape.what << ": " << same.message();
    log_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return covered(*log_.back());
  }

  // A step: mostly adding, else undoing the newest shape or redoing the one
  // undone last (a shape added after an undo drops what was undone).
  ::testing::AssertionResult step() {
    const int pick = std::uniform_int_distribution<int>(0, 9)(random_);
    if (pick < 2 && !log_.empty()) {
      last_ = "undo of the " + log_.back()->what;
      return undo();
    }
    if (pick < 4 && !undone_.empty()) {
      last_ = "redo of the " + undone_.back()->what;
      return redo();
    }
    undone_.clear();
    return add(draw());
  }

  // The checks after a step; a failure names the step.
  ::testing::AssertionResult holds() {
    ::testing::AssertionResult whole = checks();
    if (!whole)
      return ::testing::AssertionFailure() << "after " << last_ << ": " << whole.message();
    return whole;
  }

  ::testing::AssertionResult checks() {
    if (auto whole = facetest::modelHolds(model_); !whole) return whole;
    const EulerTerms t = eulerTerms(*model_.topModel());
    if (t.cycles() < 0)
      return ::testing::AssertionFailure()
             << "Euler-Poincare: V " << t.v << " - E " << t.e << " + F " << t.f << " - H " << t.h
             << " exceeds C " << t.c << " + R " << t.r;
    const bool anyBox =
        std::any_of(log_.begin(), log_.end(), [](const auto& s) { return s->spec.box; });
    if (anyBox && t.r == 0) return ::testing::AssertionFailure() << "no box encloses a region";
    return ::testing::AssertionSuccess();
  }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random_);
  }
  Vector randomUnit() {
    for (;;) {
      Vector w(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
      const double length = w.length();
      if (length > 0.2 && length <= 1) return w * (1 / length);
    }
  }

  std::mt19937 random_;
  bool lattice_;
  Model model_;
  int lastId_ = 0;
  std::vector<std::unique_ptr<Shape>> log_;
  std::vector<std::unique_ptr<Shape>> undone_;
  std::string last_;
};

// One run of the given number of steps; stops at the first step whose
// checks fail.
void runRandom(uint32_t seed, bool lattice, int steps) {
  SCOPED_TRACE("seed " + std::to_string(seed) + (lattice ? ", lattice" : ", anywhere"));
  RandomRun run(seed, lattice);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_TRUE(run.step());
    ASSERT_TRUE(run.holds());
  }
}

// Shapes added one after another with the checks after each.
void addAll(const std::vector<ShapeSpec>& shapes) {
  RandomRun run(1, true);
  for (const ShapeSpec& shape : shapes) {
    ASSERT_TRUE(run.add(shape));
    ASSERT_TRUE(run.holds());
  }
}

TEST(RandomMerge, ShapesAnywhereAddedUndoneAndRedone) {
  for (uint32_t seed : randomruns::SeedRange(1, randomruns::seeds(20))) runRandom(seed, false, 20);
}

TEST(RandomMerge, ShapesOnALatticeAddedUndoneAndRedone) {
  for (uint32_t seed : randomruns::SeedRange(101, randomruns::seeds(8))) runRandom(seed, true, 10);
}

// The smallest case of the lattice runs that once broke the model: an
// existing edge that runs from the boundary of a new face into its
// inside, ending at a corner there. The square in x = 3 has its side y = 3
// run from z = 0 to 2; the second square (z = 1) has its side y = 3 from
// x = 1.5 to 3.5, which that side crosses at (3, 3, 1); the third square
// (y = 3, the first two's shared side as its lower side) holds the piece of
// the side from (3, 3, 1) up to its corner (3, 3, 2). The new face passes
// (3, 3, 1) twice, and the two rings it leaves there swap the disks that
// held their first links: both stay with the vertex's use, none is left
// without a disk.
TEST(RandomMerge, AnEdgeEndingInsideANewFaceKeepsTheTopologyWhole) {
  addAll({{false, Point3d(3, 1, 0), 2, Vector(0, 0, 1), Vector(0, 1, 0)},
          {false, Point3d(1.5, 3, 1), 2, Vector(0, 1, 0), Vector(1, 0, 0)},
          {false, Point3d(1.5, 3, 1), 2, Vector(1, 0, 0), Vector(0, 0, 1)}});
}

}  // namespace randommerge_cases
