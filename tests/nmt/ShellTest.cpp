#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "geom/LinearCurve3d.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "nmt/detail/WalkScratch.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"
#include "support/TopologyReference.h"

using namespace nmt;
using topotest::ModelPtr;
using topotest::topologyHolds;
using Box = themath::BoundingBox3<double>;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace shell_cases {

Link* firstLinkOf(const TopVertex* v) {
  return v->uses.front()->disks.front()->firstLink;
}

std::vector<Link*> allLinks(const TopModel& model) {
  std::vector<Link*> links;
  for (const TopVertex* v : model.vertices) {
    for (const VertexUse* u : v->uses) {
      for (const Disk* d : u->disks) {
        for (auto c = TopRingCursor::aroundDisk(*d); c.valid(); c.nextAroundDisk())
          links.push_back(c.link());
      }
    }
  }
  return links;
}

// The uses reachable from a link, by a plain depth-first walk over the
// rings, every disk of a vertex use and every loop of a face use.
struct Reached {
  std::set<VertexUse*> vertexUses;
  std::set<EdgeUse*> edgeUses;
  std::set<FaceUse*> faceUses;
};

Reached reachedFrom(Link* from) {
  Reached out;
  std::set<Link*> seen;
  std::vector<Link*> stack{from};
  while (!stack.empty()) {
    Link* q = stack.back();
    stack.pop_back();
    if (!seen.insert(q).second) continue;
    stack.push_back(q->diskNext);
    stack.push_back(q->loopNext);
    if (out.vertexUses.insert(q->disk->vertexUse).second) {
      for (Disk* d : q->disk->vertexUse->disks) stack.push_back(d->firstLink);
    }
    if (q->edgeUse != nullptr) out.edgeUses.insert(q->edgeUse);
    if (q->loop != nullptr && out.faceUses.insert(q->loop->faceUse).second) {
      for (Loop* l : q->loop->faceUse->loops) stack.push_back(l->firstLink);
    }
  }
  return out;
}

template <class T>
std::set<T*> asSet(const UseSet<T>& uses) {
  return std::set<T*>(uses.begin(), uses.end());
}

std::vector<int64_t> useCounts(const TopModel& model) {
  std::vector<int64_t> counts;
  for (const TopRegion* r : model.regions) {
    for (const Shell* s : r->shells) counts.push_back(s->useCount());
  }
  return counts;
}

using OwnedModel = std::unique_ptr<TopModel, int (*)(TopModel*)>;

// A new empty model made by the model's own create, deleted by deleteAll.
OwnedModel ownedModel(TopRegion*& region) {
  return OwnedModel(topotest::createdModel(region), &TopModel::deleteAll);
}

// Parts y's side from x's, which must be apart: the new shell must hold
// exactly the uses the flood fill from y reaches, each once, and leave the
// old shell empty; it then takes the old one's place and the model is
// checked.
void partAndReplace(const TopModel& model, Link* x, Link* y) {
  SCOPED_TRACE("links " + std::to_string(x->id) + " and " + std::to_string(y->id));
  const Reached expected = reachedFrom(y);
  Shell* old = topShellOfUse(y);
  Shell* fresh = shellApart(x, y);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(asSet(fresh->vertexUses), expected.vertexUses);
  EXPECT_EQ(asSet(fresh->edgeUses), expected.edgeUses);
  EXPECT_EQ(asSet(fresh->faceUses), expected.faceUses);
  EXPECT_EQ(fresh->vertexUses.size(), expected.vertexUses.size());
  EXPECT_EQ(fresh->edgeUses.size(), expected.edgeUses.size());
  EXPECT_EQ(fresh->faceUses.size(), expected.faceUses.size());
  EXPECT_EQ(old->useCount(), 0) << "the old shell held exactly that side";
  TopRegion* home = old->region;
  home->removeShell(old);
  delete old;
  home->addShell(fresh);
  ASSERT_TRUE(topologyHolds(model));
}

TEST(ShellSets, AddingAUseAlreadyThereAnswersFalseAndKeepsTheCachedBox) {
  ModelPtr model(topotest::newModel());
  TopVertex* a = topotest::addIsolatedVertex(*model, *model->outerRegion, {0, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, *model->outerRegion, {1, 1, 1});
  TopEdge* e = topotest::addWireEdge(*model, *a, *b);
  Shell* shell = e->firstUse->shell;
  Box box;
  shell->expandBounds(box, false);
  ASSERT_NE(shell->cachedBounds, nullptr);
  EXPECT_FALSE(shell->addEdgeUse(e->firstUse, true));
  EXPECT_NE(shell->cachedBounds, nullptr);
  EXPECT_EQ(shell->useCount(), 3);
  EXPECT_TRUE(topologyHolds(*model));
}

TEST(ShellSets, MergingMovesEveryUseAndMergingAnEmptyShellChangesNothing) {
  ModelPtr model(topotest::newModel());
  TopRegion& region = *model->outerRegion;
  TopVertex* a = topotest::addIsolatedVertex(*model, region, {0, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, region, {2, 0, 0});
  Shell* keep = a->uses.front()->shell;
  Shell* other = b->uses.front()->shell;
  Box box;
  keep->expandBounds(box, false);
  Shell empty;
  keep->mergeFrom(empty);
  EXPECT_NE(keep->cachedBounds, nullptr) << "nothing came in";
  EXPECT_EQ(keep->useCount(), 1);

  other->expandBounds(box, false);
  keep->mergeFrom(*other);
  EXPECT_EQ(keep->cachedBounds, nullptr);
  EXPECT_EQ(other->cachedBounds, nullptr);
  EXPECT_EQ(other->useCount(), 0);
  EXPECT_EQ(b->uses.front()->shell, keep);
  region.removeShell(other);
  delete other;
  // The two vertices are now one shell's uses without anything joining them.
  EXPECT_FALSE(topologyHolds(*model));
  topotest::addWireEdge(*model, *a, *b);
  EXPECT_TRUE(topologyHolds(*model));
}

TEST(ShellBounds, VerticesAloneGiveTheirPointsAWireEdgeItsCurveAndFacesTheirBoxes) {
  ModelPtr model(topotest::newModel());
  TopRegion& region = *model->outerRegion;
  TopVertex* v = topotest::addIsolatedVertex(*model, region, {1, 2, 3});
  Box point;
  v->uses.front()->shell->expandBounds(point, false);
  EXPECT_EQ(point, Box(1, 2, 3, 1, 2, 3));

  // A wire edge whose curve runs beyond its vertices: the curve's box wins.
  TopVertex* a = topotest::addIsolatedVertex(*model, region, {0, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, region, {1, 0, 0});
  TopEdge* e = topotest::addWireEdge(*model, *a, *b);
  e->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(Point3d(-1, -1, 0), Point3d(3, 1, 0)));
  Shell* wireShell = e->firstUse->shell;
  Box wire;
  wireShell->expandBounds(wire, false);
  EXPECT_EQ(wire, Box(-1, -1, 0, 3, 1, 0));

  TopFace* face = topotest::addPolygonFace(*model, region, {{0, 0, 5}, {4, 0, 5}, {4, 2, 5}});
  Shell* faceShell = face->front->shell;
  Box cached(10, 10, 10, 10, 10, 10);
  faceShell->expandBounds(cached, false);
  EXPECT_EQ(cached, Box(0, 0, 5, 10, 10, 10)) << "the caller's box grows by the shell's";
  // Moving a vertex changes only what is recomputed.
  for (TopVertex* x : model->vertices) {
    if (topVertexOfUse(face->front->loops.front()->firstLink) == x) x->setPosition({-7, 0, 5});
  }
  Box again, exact;
  faceShell->expandBounds(again, false);
  faceShell->expandBounds(exact, true);
  EXPECT_EQ(again, Box(0, 0, 5, 4, 2, 5));
  EXPECT_EQ(exact.minX, -7);
  EXPECT_TRUE(topologyHolds(*model));
}

// The flood fill reaches exactly the uses of one connected boundary, from
// any of its links.
TEST(ShellFill, RebuildFromAnyLinkCollectsTheWholeBoundary) {
  struct Case {
    const char* name;
    size_t vertexUses, edgeUses, faceUses;
  };
  const Case cases[] = {
      {"isolated vertex", 1, 0, 0},
      {"wire edge", 2, 1, 0},
      {"triangle with a vertex on it", 5, 3, 2},
      {"two faces sharing an edge", 4, 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPtr model(topotest::newModel());
    TopRegion& region = *model->outerRegion;
    const std::string name = c.name;
    if (name == "isolated vertex") {
      topotest::addIsolatedVertex(*model, region, {0, 0, 0});
    } else if (name == "wire edge") {
      TopVertex* a = topotest::addIsolatedVertex(*model, region, {0, 0, 0});
      TopVertex* b = topotest::addIsolatedVertex(*model, region, {1, 0, 0});
      topotest::addWireEdge(*model, *a, *b);
    } else if (name == "two faces sharing an edge") {
      topotest::addBook(*model, region, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 1});
    } else {
      TopFace* f = topotest::addPolygonFace(*model, region, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
      topotest::addVertexOnFace(*model, *f, {1, 1, 0});
    }
    ASSERT_EQ(region.shells.count(), 1);
    Shell* old = region.shells.front();
    for (Link* start : allLinks(*model)) {
      auto* fresh = new Shell;
      fresh->rebuild(start);
      EXPECT_EQ(fresh->vertexUses.size(), c.vertexUses);
      EXPECT_EQ(fresh->edgeUses.size(), c.edgeUses);
      EXPECT_EQ(fresh->faceUses.size(), c.faceUses);
      EXPECT_TRUE(old->vertexUses.empty() && old->edgeUses.empty() && old->faceUses.empty())
          << "every use moved out of the shell it named";
      region.removeShell(old);
      region.addShell(fresh);
      delete old;
      old = fresh;
      ASSERT_TRUE(topologyHolds(*model));
    }
  }
}

TEST(LinksConnected, ALinkReachesItselfAndSeparateShellsDoNotMeet) {
  ModelPtr model(topotest::newModel());
  TopVertex* a = topotest::addIsolatedVertex(*model, *model->outerRegion, {0, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, *model->outerRegion, {1, 0, 0});
  EXPECT_TRUE(linksConnected(firstLinkOf(a), firstLinkOf(a)));
  EXPECT_FALSE(linksConnected(firstLinkOf(a), firstLinkOf(b)));
  topotest::addWireEdge(*model, *a, *b);
  EXPECT_TRUE(linksConnected(firstLinkOf(a), firstLinkOf(b)));
  EXPECT_TRUE(topologyHolds(*model));
}

// A closed surface separates its two sides; the same surface with one face
// left out does not, and the two sides meet around the hole's rim.
TEST(LinksConnected, ClosedSurfaceSeparatesItsSidesAnOpenOneDoesNot) {
  const topotest::SphereMesh sphere = topotest::latitudeSphere(8, 12);
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    ModelPtr model(topotest::newModel());
    auto triangles = sphere.triangles;
    if (!closed) triangles.pop_back();
    auto faces =
        topotest::addTriangleSurface(*model, *model->outerRegion, sphere.points, triangles);
    ASSERT_TRUE(topologyHolds(*model));
    EXPECT_EQ(model->regions.count(), closed ? 2 : 1);
    // Corners of the faces near the north pole, far from the missing face.
    for (size_t f = 0; f < 12; ++f) {
      Link* front = faces[f]->front->loops.front()->firstLink;
      EXPECT_EQ(linksConnected(front, front->mate), !closed);
      EXPECT_EQ(linksConnected(front->mate, front), !closed);
      EXPECT_TRUE(
          linksConnected(front, faces[faces.size() - 1 - f]->front->loops.front()->firstLink));
    }
  }
}

// The two-sided search answers what the whole-shell walk answers, on link
// pairs of a model with several shells, two regions and every kind of use.
TEST(LinksConnected, AgreesWithTheWholeShellWalkOnRandomPairs) {
  ModelPtr model(topotest::newModel());
  TopRegion& region = *model->outerRegion;
  const topotest::SphereMesh sphere = topotest::latitudeSphere(5, 6);
  topotest::addTriangleSurface(*model, region, sphere.points, sphere.triangles);
  auto open = sphere.triangles;
  open.resize(open.size() / 2);
  topotest::addTriangleSurface(*model, region, sphere.points, open);
  TopFace* f = topotest::addPolygonFace(*model, region, {{0, 0, 9}, {3, 0, 9}, {0, 3, 9}});
  topotest::addVertexOnFace(*model, *f, {1, 1, 9});
  topotest::addBook(*model, region, {0, 0, 7}, {1, 0, 7}, {0, 1, 7}, {0, -1, 8});
  TopVertex* a = topotest::addIsolatedVertex(*model, region, {0, 0, -5});
  TopVertex* b = topotest::addIsolatedVertex(*model, region, {1, 0, -5});
  topotest::addWireEdge(*model, *a, *b);
  topotest::addIsolatedVertex(*model, region, {0, 0, -9});
  ASSERT_TRUE(topologyHolds(*model));
  const std::vector<Link*> links = allLinks(*model);
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, links.size() - 1);
  int connected = 0;
  for (int i = 0; i < 3000; ++i) {
    Link* x = links[pick(rng)];
    Link* y = links[pick(rng)];
    const bool expected = topotest::linksConnectedWholeWalk(x, y);
    ASSERT_EQ(linksConnected(x, y), expected) << "links " << x->id << " and " << y->id;
    connected += expected;
  }
  EXPECT_GT(connected, 100);
  EXPECT_LT(connected, 2900);
}

// shellApart answers null and changes nothing for links that are connected;
// for links apart, it makes the shell the flood fill from the second link
// would: exactly the uses reachable from that link, each naming the new
// shell and gone from its old one. Random pairs over a model built through
// the operators with faces sharing an edge three ways, faces touching at a
// vertex, an open surface with holes, a closed one (two regions), a wire
// edge and an isolated vertex; each new shell replaces the old one and the
// model is checked.
TEST(ShellApart, MakesTheFloodFillsShellExactlyWhenTheLinksAreApart) {
  const topotest::SphereMesh sphere = topotest::latitudeSphere(5, 6);
  const int n = static_cast<int>(sphere.points.size());
  std::vector<std::array<int, 3>> triangles = sphere.triangles;
  auto holed = sphere.triangles;
  std::mt19937 rng(11);
  std::shuffle(holed.begin(), holed.end(), rng);
  holed.resize(holed.size() - 5);
  for (auto t : holed) triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
  const int m = 2 * n;
  // A fin: three triangles on the edge m, m + 1; then two triangles that
  // touch only at m + 5.
  for (std::array<int, 3> t :
       {std::array<int, 3>{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {5, 6, 7}, {5, 8, 9}})
    triangles.push_back({t[0] + m, t[1] + m, t[2] + m});

  TopRegion* region = nullptr;
  const OwnedModel model = ownedModel(region);
  topotest::OperatorMeshBuild build(*model, region, static_cast<size_t>(m + 10), triangles);
  for (size_t i = 0; i < triangles.size(); ++i) build.add(i, triangles[i]);
  TopVertex* a = nullptr;
  TopVertex* b = nullptr;
  TopVertex* alone = nullptr;
  TopEdge* wire = nullptr;
  ASSERT_EQ(model->makeVertexInRegion(region, a), 0);
  ASSERT_EQ(model->makeVertexInRegion(region, b), 0);
  ASSERT_EQ(model->makeVertexInRegion(region, alone), 0);
  ASSERT_EQ(model->m_e(region, a->uses.front(), b->uses.front(), wire), 0);
  ASSERT_TRUE(topologyHolds(*model));
  ASSERT_EQ(model->regions.count(), 2);

  const std::vector<Link*> links = allLinks(*model);
  std::uniform_int_distribution<size_t> pick(0, links.size() - 1);
  int apart = 0;
  for (int i = 0; i < 400; ++i) {
    Link* x = links[pick(rng)];
    Link* y = i == 0 ? x : links[pick(rng)];
    if (topotest::linksConnectedWholeWalk(x, y)) {
      const std::vector<int64_t> before = useCounts(*model);
      ASSERT_EQ(shellApart(x, y), nullptr) << "links " << x->id << " and " << y->id;
      ASSERT_EQ(useCounts(*model), before);
      continue;
    }
    ++apart;
    ASSERT_NO_FATAL_FAILURE(partAndReplace(*model, x, y));
  }
  EXPECT_GT(apart, 100);
}

// The search that parts the sides lists each use of the side it moves when
// it visits the first link of the first of the use's rings that it meets. A
// use of several rings is met at more than one first link, yet listed once;
// a use of one ring whose first link lies deep in its side is still listed.
// Two closed tetrahedra touching at one vertex (whose outer use has a disk
// for each), each with a vertex on one face (whose face uses have a second,
// vertex-only loop), built through the operators: every shell in turn is
// parted from each other one and must come out exactly as the flood fill
// from its link, every use once.
TEST(ShellApart, ListsEveryUseOfASideWithSeveralDisksOrLoopsOnce) {
  // Each tetrahedron is closed last, so that both meet vertex 0 while it
  // has one use.
  const std::vector<std::array<int, 3>> triangles = {
      {0, 2, 1}, {0, 1, 3}, {1, 2, 3},  // the first tetrahedron, open
      {0, 4, 5}, {0, 6, 4}, {4, 6, 5},  // the second, on vertex 0, open
      {2, 0, 3}, {5, 6, 0}};            // each closed
  TopRegion* region = nullptr;
  const OwnedModel model = ownedModel(region);
  topotest::OperatorMeshBuild build(*model, region, 7, triangles);
  std::vector<TopFace*> faces;
  for (size_t i = 0; i < triangles.size(); ++i) faces.push_back(build.add(i, triangles[i]));
  for (TopFace* face : {faces[2], faces[5]}) {
    TopVertex* onFace = nullptr;
    ASSERT_EQ(model->makeVertexOnFace(face, onFace), 0);
  }
  ASSERT_TRUE(topologyHolds(*model));
  ASSERT_EQ(model->regions.count(), 3);

  // A link of each shell, and whether the shell has a use of several rings.
  struct Side {
    Link* link;
    bool severalDisks;
    bool severalLoops;
  };
  std::vector<Side> sides;
  for (const TopRegion* r : model->regions) {
    for (const Shell* s : r->shells) {
      Side side{(*s->vertexUses.begin())->disks.front()->firstLink, false, false};
      for (const VertexUse* u : s->vertexUses) side.severalDisks |= u->disks.count() > 1;
      for (const FaceUse* u : s->faceUses) side.severalLoops |= u->loops.count() > 1;
      sides.push_back(side);
    }
  }
  ASSERT_EQ(sides.size(), 3u);
  EXPECT_EQ(std::count_if(sides.begin(), sides.end(), [](const Side& s) { return s.severalDisks; }),
            1)
      << "the outer side holds the vertex both tetrahedra touch";
  EXPECT_EQ(std::count_if(sides.begin(), sides.end(), [](const Side& s) { return s.severalLoops; }),
            3)
      << "every side holds a face with a vertex on it";

  for (const Side& moved : sides) {
    for (const Side& other : sides) {
      if (&moved == &other) continue;
      ASSERT_NO_FATAL_FAILURE(partAndReplace(*model, other.link, moved.link));
    }
  }
}

// The face operator decides with linksConnected whether a face closed off a
// volume. Spheres built face by face through the operators, in ring order
// and in shuffled orders (faces then close the fans of their vertices all
// through the build): after each face the decision is the whole-shell
// walk's, the model is valid, and random link pairs get the walk's answers.
TEST(LinksConnected, TheFaceOperatorClosesAVolumeExactlyWhenTheWalkSeparatesTheSides) {
  const topotest::SphereMesh sphere = topotest::latitudeSphere(6, 8);
  for (unsigned seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed == 0 ? "ring order" : "shuffled, seed " + std::to_string(seed));
    auto triangles = sphere.triangles;
    std::mt19937 rng(seed);
    if (seed != 0) std::shuffle(triangles.begin(), triangles.end(), rng);
    TopRegion* region = nullptr;
    const OwnedModel model = ownedModel(region);
    topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), triangles);
    int closedAt = -1;
    for (size_t i = 0; i < triangles.size(); ++i) {
      TopRegion* closed = nullptr;
      TopFace* face = build.add(i, triangles[i], &closed);
      ASSERT_TRUE(topologyHolds(*model)) << "face " << i;
      Link* front = face->front->loops.front()->firstLink;
      ASSERT_EQ(closed != nullptr, !topotest::linksConnectedWholeWalk(front, front->mate))
          << "face " << i;
      if (closed != nullptr) closedAt = static_cast<int>(i);
      const std::vector<Link*> links = allLinks(*model);
      std::uniform_int_distribution<size_t> pick(0, links.size() - 1);
      for (int k = 0; k < 20; ++k) {
        Link* x = links[pick(rng)];
        Link* y = links[pick(rng)];
        ASSERT_EQ(linksConnected(x, y), topotest::linksConnectedWholeWalk(x, y)) << "face " << i;
      }
    }
    EXPECT_EQ(closedAt, static_cast<int>(triangles.size()) - 1);
    EXPECT_EQ(model->regions.count(), 2);
  }
}

// The search that parts off a side leaves its marks on that side's links
// (a stamp no other walk is given) instead of reading them all again to
// clear them; once the stamps have run out, it clears them as the other
// walks do. Either way every later walk over those links must take them as
// unmarked: spheres built in a shuffled order (faces close off volumes and
// fans through the build), then the fill from random links, linksConnected
// on random pairs, shellApart on random pairs and the model's deletion
// (the address sanitizer's leak check finds a link it skipped).
TEST(ShellApart, LaterWalksIgnoreTheMarksAPartedSideKeeps) {
  struct Case {
    const char* name;
    uint64_t firstStamp;  // 0: as the process has them
  };
  const Case cases[] = {{"stamps left on the side", 0},
                        {"the stamps run out part way", std::numeric_limits<uint32_t>::max() - 2}};
  const topotest::SphereMesh sphere = topotest::latitudeSphere(6, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t saved = c.firstStamp != 0 ? WalkStamps::setNext(c.firstStamp) : 0;
    for (unsigned seed = 1; seed < 4; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      auto triangles = sphere.triangles;
      std::mt19937 rng(seed);
      std::shuffle(triangles.begin(), triangles.end(), rng);
      TopRegion* region = nullptr;
      const OwnedModel model = ownedModel(region);
      // Without the sheets every face asks the search, so that the build
      // takes many stamps and the last ones run out part way.
      model->sheetsKept = false;
      topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), triangles);
      for (size_t i = 0; i < triangles.size(); ++i) build.add(i, triangles[i]);
      ASSERT_EQ(model->regions.count(), 2);
      if (c.firstStamp != 0) {
        EXPECT_EQ(WalkStamps::take(), 0u) << "the stamps ran out";
      }

      const std::vector<Link*> links = allLinks(*model);
      std::uniform_int_distribution<size_t> pick(0, links.size() - 1);
      for (int k = 0; k < 20; ++k) {
        Link* x = links[pick(rng)];
        const Reached expected = reachedFrom(x);
        Shell* home = topShellOfUse(x);
        home->rebuild(x);
        EXPECT_EQ(asSet(home->vertexUses), expected.vertexUses);
        EXPECT_EQ(asSet(home->edgeUses), expected.edgeUses);
        EXPECT_EQ(asSet(home->faceUses), expected.faceUses);
        ASSERT_TRUE(topologyHolds(*model));
      }
      for (int k = 0; k < 200; ++k) {
        Link* x = links[pick(rng)];
        Link* y = links[pick(rng)];
        ASSERT_EQ(linksConnected(x, y), topotest::linksConnectedWholeWalk(x, y));
      }
      int apart = 0;
      for (int k = 0; k < 40; ++k) {
        Link* x = links[pick(rng)];
        Link* y = links[pick(rng)];
        if (topotest::linksConnectedWholeWalk(x, y)) {
          ASSERT_EQ(shellApart(x, y), nullptr);
          continue;
        }
        ++apart;
        ASSERT_NO_FATAL_FAILURE(partAndReplace(*model, x, y));
      }
      EXPECT_GT(apart, 5);
    }
    if (c.firstStamp != 0) WalkStamps::setNext(saved);
  }
}

// Two faces over one long ring (longer than the face operator keeps in its
// plain lists) make a closed pillow: the first leaves both sides joined
// around the free rim, the second closes off the inside.
TEST(LinksConnected, TwoFacesOverALongRingCloseAPillow) {
  constexpr int n = 40;
  TopRegion* region = nullptr;
  const OwnedModel model = ownedModel(region);
  std::vector<TopVertex*> v(n);
  for (auto& vertex : v) ASSERT_EQ(model->makeVertexInRegion(region, vertex), 0);
  std::vector<EdgeUse*> ring;
  for (int i = 0; i < n; ++i) {
    TopEdge* e = nullptr;
    ASSERT_EQ(model->m_e(region, v[i]->uses.front(), v[(i + 1) % n]->uses.front(), e), 0);
    ring.push_back(e->firstUse);
  }
  const std::vector<int> sides(n, 0);
  std::vector<Disk*> hanging;
  for (int face = 0; face < 2; ++face) {
    TopFace* f = nullptr;
    TopRegion* closed = nullptr;
    ASSERT_EQ(model->m_f(v[0], ring, sides, f, closed, hanging), 0);
    EXPECT_TRUE(hanging.empty());
    ASSERT_TRUE(topologyHolds(*model)) << "face " << face;
    Link* front = f->front->loops.front()->firstLink;
    EXPECT_EQ(f->front->loops.front()->linkCount(), n);
    EXPECT_EQ(closed != nullptr, face == 1);
    EXPECT_EQ(linksConnected(front, front->mate), face == 0);
    EXPECT_EQ(topotest::linksConnectedWholeWalk(front, front->mate), face == 0);
  }
  EXPECT_EQ(model->regions.count(), 2);
}

// A torus of n by m points, its triangles each cell's two.
topotest::SphereMesh torusMesh(int n, int m) {
  topotest::SphereMesh mesh;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) mesh.points.push_back(Point3d(i, j, 0));
  }
  auto at = [&](int i, int j) { return (i % n) * m + (j % m); };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return mesh;
}

// A sphere with a fin of two triangles on one of its edges (which then
// bounds three faces), the fin's triangles first.
topotest::SphereMesh finnedSphere() {
  const topotest::SphereMesh sphere = topotest::latitudeSphere(4, 6);
  topotest::SphereMesh mesh = sphere;
  const auto& t = sphere.triangles[7];
  const int inside = static_cast<int>(mesh.points.size());
  mesh.points.push_back(Point3d(0, 0, 0));
  mesh.points.push_back(Point3d(0, 0.1, 0));
  mesh.triangles = {{t[0], t[1], inside}, {t[1], inside + 1, inside}};
  mesh.triangles.insert(mesh.triangles.end(), sphere.triangles.begin(), sphere.triangles.end());
  return mesh;
}

// Whether a face closes off a volume does not depend on the sheets the
// operators keep: built face by face in many orders, a model that keeps
// them closes off the same regions at the same faces, and ends with the
// same shells, as one that searches at every face.
TEST(ShellApart, FacesCloseOffTheSameVolumesWithOrWithoutTheSheets) {
  struct Case {
    const char* name;
    topotest::SphereMesh mesh;
    size_t first;  // triangles that keep their place at the front
  };
  const Case cases[] = {{"sphere", topotest::latitudeSphere(5, 8), 0},
                        {"torus", torusMesh(6, 5), 0},
                        {"sphere with a fin", finnedSphere(), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 0; seed < 12; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      auto triangles = c.mesh.triangles;
      if (seed != 0) {
        std::mt19937 rng(seed);
        std::shuffle(triangles.begin() + static_cast<std::ptrdiff_t>(c.first), triangles.end(),
                     rng);
      }
      TopRegion* keptRegion = nullptr;
      TopRegion* searchedRegion = nullptr;
      const OwnedModel kept = ownedModel(keptRegion);
      const OwnedModel searched = ownedModel(searchedRegion);
      searched->sheetsKept = false;
      const size_t points = c.mesh.points.size();
      topotest::OperatorMeshBuild keptBuild(*kept, keptRegion, points, triangles);
      topotest::OperatorMeshBuild searchedBuild(*searched, searchedRegion, points, triangles);
      for (size_t i = 0; i < triangles.size(); ++i) {
        TopRegion* keptClosed = nullptr;
        TopRegion* searchedClosed = nullptr;
        ASSERT_NE(keptBuild.add(i, triangles[i], &keptClosed), nullptr);
        ASSERT_NE(searchedBuild.add(i, triangles[i], &searchedClosed), nullptr);
        ASSERT_EQ(keptClosed != nullptr, searchedClosed != nullptr) << "face " << i;
      }
      EXPECT_TRUE(kept->sheetsKept);
      EXPECT_EQ(kept->regions.count(), 2);
      EXPECT_EQ(searched->regions.count(), 2);
      ASSERT_TRUE(topologyHolds(*kept));
      std::multiset<std::array<size_t, 3>> keptShells;
      std::multiset<std::array<size_t, 3>> searchedShells;
      for (TopRegion* r : kept->regions) {
        for (Shell* sh : r->shells)
          keptShells.insert({sh->vertexUses.size(), sh->edgeUses.size(), sh->faceUses.size()});
      }
      for (TopRegion* r : searched->regions) {
        for (Shell* sh : r->shells)
          searchedShells.insert({sh->vertexUses.size(), sh->edgeUses.size(), sh->faceUses.size()});
      }
      EXPECT_EQ(keptShells, searchedShells);
    }
  }
}

}  // namespace shell_cases
