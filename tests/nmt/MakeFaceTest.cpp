#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EulerOpsSupport.h"
#include "nmt/detail/WalkScratch.h"
#include "support/TopologyReference.h"

using namespace nmt;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace makeface_cases {
using namespace eulertest;
using eulertest::Model;

TEST(MakeFace, RingOfThreeWireEdgesMakesAFaceWithoutARegion) {
  Model m;
  TopVertex* a = m.vertex();
  TopVertex* b = m.vertex();
  TopVertex* c = m.vertex();
  TopEdge* ab = m.wire(a, b);
  TopEdge* bc = m.wire(b, c);
  TopEdge* ca = m.wire(c, a);
  m.recorder.take();
  TopRegion* region = nullptr;
  TopFace* f = m.face(a, {ab, bc, ca}, &region);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(region, nullptr);
  EXPECT_EQ(m.recorder.take(), std::vector<std::string>{ev("faceAdded", f->id)});
  EXPECT_EQ(f->front->shell, f->back->shell);
  ASSERT_EQ(f->front->loopCount(), 1);
  ASSERT_EQ(f->back->loopCount(), 1);
  EXPECT_EQ(f->front->loops.front()->linkCount(), 3);
  EXPECT_EQ(f->back->loops.front()->linkCount(), 3);
  EXPECT_EQ(m.outer->shells.count(), 1);
}

TEST(MakeFace, TetrahedronCountsAfterEachFaceAndTheRegionOfTheFourth) {
  Tetrahedron t;
  Model& m = t.m;
  ASSERT_TRUE(topologyHolds(*m.model));
  ASSERT_EQ(m.outer->shells.count(), 1);
  Shell* outerShell = m.outer->shells.front();
  EXPECT_EQ(useCounts(outerShell), (UseCounts{4, 6, 0}));
  m.recorder.take();

  struct Step {
    int a, b, c;
    UseCounts outer;
  };
  // Each face gives each of its three edges a use for its second side only
  // when the edge already bounds a face; the vertex shared by the first
  // three faces gets a second use once the third closes the cone around it.
  const Step steps[] = {
      {0, 1, 2, {4, 6, 2}},
      {0, 1, 3, {4, 7, 4}},
      {0, 2, 3, {5, 9, 6}},
  };
  for (const Step& s : steps) {
    TopRegion* region = nullptr;
    TopEdge* shared = t.e[s.a][s.b];
    EdgeUse* oldFirst = shared->firstUse;
    const bool bounded = oldFirst->link1->loop != nullptr;
    TopFace* f = t.face(s.a, s.b, s.c, &region);
    // An edge that already bounds a face gets a second use, and that new
    // use becomes its first.
    if (bounded) {
      EXPECT_NE(shared->firstUse, oldFirst);
      EXPECT_EQ(
          topFaceOfUse(shared->firstUse->link1) == f || topFaceOfUse(shared->firstUse->link2) == f,
          true);
    } else {
      EXPECT_EQ(shared->firstUse, oldFirst);
    }
    ASSERT_TRUE(topologyHolds(*m.model)) << "after face " << s.a << s.b << s.c;
    EXPECT_EQ(region, nullptr);
    EXPECT_EQ(m.recorder.take(), std::vector<std::string>{ev("faceAdded", f->id)});
    EXPECT_EQ(m.outer->shells.count(), 1);
    EXPECT_EQ(useCounts(outerShell), s.outer) << "after face " << s.a << s.b << s.c;
  }
  EXPECT_EQ(t.v[0]->uses.count(), 2);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(t.v[i]->uses.count(), 1);

  TopRegion* region = nullptr;
  TopFace* last = t.face(1, 2, 3, &region);
  ASSERT_TRUE(topologyHolds(*m.model));
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("faceAdded", last->id), ev("regionAdded", region->id)}));
  EXPECT_EQ(m->regions.count(), 2);
  ASSERT_EQ(region->shells.count(), 1);
  Shell* inner = region->shells.front();
  EXPECT_EQ(useCounts(inner), (UseCounts{4, 6, 4}));
  EXPECT_EQ(useCounts(outerShell), (UseCounts{4, 6, 4}));
  for (TopVertex* v : t.v) EXPECT_EQ(v->uses.count(), 2);
  EXPECT_EQ(last->back->shell, inner);
  EXPECT_EQ(last->front->shell, outerShell);
}

// A ring may walk an edge there and back: a slit into the face from one of
// its corners, which the face then bounds on both sides. The face over
// three wire edges of a tetrahedron's frame with a slit from vertex 1
// closes nothing; the same face as the tetrahedron's last closes off its
// inside (its slit is a wire edge too, but walked twice, so it is no
// evidence that the sides meet).
TEST(MakeFace, ARingThatWalksAnEdgeThereAndBackMakesAFaceWithASlit) {
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "the tetrahedron's last face" : "a face on wire edges");
    Tetrahedron t;
    Model& m = t.m;
    if (last) {
      t.face(0, 1, 2);
      t.face(0, 1, 3);
      t.face(0, 2, 3);
    }
    TopVertex* tip = m.vertex();
    TopEdge* slit = m.wire(t.v[1], tip);
    ASSERT_TRUE(topologyHolds(*m.model));
    TopRegion* region = nullptr;
    TopFace* f = m.face(t.v[1], {slit, slit, t.e[1][2], t.e[2][3], t.e[3][1]}, &region);
    ASSERT_TRUE(topologyHolds(*m.model));
    ASSERT_EQ(f->front->loopCount(), 1);
    EXPECT_EQ(f->front->loops.front()->linkCount(), 5);
    EXPECT_EQ(f->back->loops.front()->linkCount(), 5);
    Link* front = f->front->loops.front()->firstLink;
    EXPECT_EQ(region != nullptr, !topotest::linksConnectedWholeWalk(front, front->mate));
    EXPECT_EQ(region != nullptr, last);
    EXPECT_EQ(m->regions.count(), last ? 2 : 1);
  }
}

// A ring that does not walk back to its start is refused before anything
// changes: no record made, no ring spliced, no event told.
TEST(MakeFace, ARingThatDoesNotCloseAtItsStartIsRefusedUnchanged) {
  Tetrahedron t;
  Model& m = t.m;
  t.face(0, 1, 2);
  TopVertex* lone = m.vertex();
  EdgeUse* u01 = t.e[0][1]->firstUse;
  EdgeUse* u12 = t.e[1][2]->firstUse;
  EdgeUse* u23 = t.e[2][3]->firstUse;
  EdgeUse* u20 = t.e[2][0]->firstUse;
  EdgeUse* u30 = t.e[3][0]->firstUse;
  struct Case {
    const char* what;
    TopVertex* start;
    std::vector<EdgeUse*> ring;
  };
  const Case cases[] = {
      {"an empty ring", t.v[0], {}},
      {"an open ring", t.v[0], {u01, u12}},
      {"a ring with a gap", t.v[0], {u01, u23, u30}},
      {"a ring that closes at another vertex", t.v[1], {u01, u12, u20}},
      {"a ring from a vertex on none of its edges", lone, {u01, u12, u20}},
      {"a ring holding no edge use", t.v[0], {u01, nullptr, u20}},
      {"no start", nullptr, {u01, u12, u20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> was = structure(*m.model);
    const std::vector<int32_t> given = lastIds();
    m.recorder.take();
    TopFace* f = nullptr;
    TopRegion* region = nullptr;
    std::vector<Disk*> hanging;
    EXPECT_EQ(m->m_f(c.start, c.ring, std::vector<int>(c.ring.size(), 0), f, region, hanging), 1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(structure(*m.model), was);
    EXPECT_EQ(lastIds(), given);
    EXPECT_TRUE(m.recorder.take().empty());
    EXPECT_TRUE(topologyHolds(*m.model));
  }
}

// A model's rings written down with every link numbered in the order a walk
// of the faces' loops, the edges and the vertices' disks meets it, and each
// disk named by the vertex use that holds it and the number of its first
// link: two models built by the same calls read the same unless their links
// are joined otherwise, whichever disk records they keep.
std::vector<std::string> ringsByLink(const TopModel& model) {
  std::unordered_map<const Link*, size_t> number;
  std::vector<const Link*> links;
  auto meet = [&](const Link* l) {
    if (l != nullptr && number.emplace(l, links.size()).second) links.push_back(l);
  };
  for (const TopFace* f : model.faces) {
    for (const FaceUse* u : {f->front, f->back}) {
      for (const Loop* loop : u->loops) {
        for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) meet(c.link());
      }
    }
  }
  std::unordered_map<const VertexUse*, std::string> useName;
  for (const TopEdge* e : model.edges) {
    for (auto c = TopRingCursor::aroundEdge(*e); c.valid(); c.nextAroundEdge()) {
      meet(c.current()->link1);
      meet(c.current()->link2);
    }
  }
  size_t vertexAt = 0;
  for (const TopVertex* v : model.vertices) {
    size_t useAt = 0;
    for (const VertexUse* u : v->uses) {
      useName[u] = std::to_string(vertexAt) + "." + std::to_string(useAt++);
      for (const Disk* d : u->disks) {
        for (auto c = TopRingCursor::aroundDisk(*d); c.valid(); c.nextAroundDisk()) meet(c.link());
      }
    }
    ++vertexAt;
  }
  auto at = [&](const Link* l) {
    return l == nullptr ? std::string("-") : std::to_string(number.at(l));
  };
  std::vector<std::string> out;
  for (const auto& [use, name] : useName) {
    std::vector<size_t> firsts;
    for (const Disk* d : use->disks) firsts.push_back(number.at(d->firstLink));
    std::sort(firsts.begin(), firsts.end());
    std::string line = "use " + name + " disks";
    for (size_t first : firsts) line += " " + std::to_string(first);
    out.push_back(line);
  }
  for (const Link* l : links) {
    out.push_back(
        "link " + at(l) + " disk " + useName.at(l->disk->vertexUse) + "/" + at(l->disk->firstLink) +
        " next " + at(l->diskNext) + " " + at(l->loopNext) + " mate " + at(l->mate) + " edge use " +
        (l->edgeUse == nullptr ? "-" : at(l->edgeUse->link1) + "-" + at(l->edgeUse->link2)) +
        " loop " + (l->loop == nullptr ? "-" : at(l->loop->firstLink)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// m_f gives a ring that one splice of its corners joined from two whole
// rings one disk without walking the longer ring, and a ring no splice
// touched keeps its disk unwalked; rings that splices cut or joined more
// than once are walked. Built face by face beside a model whose every
// changed ring is walked, each model reads the same after each face, the
// disk records kept aside: meshes in ring and shuffled orders, fans closed
// from both sides, faces on edges of two faces and more, solids meeting at
// a vertex, the same triangle twice.
TEST(MakeFace, CornersJoinedWithoutAWalkMatchTheWalkedRings) {
  using Triangles = std::vector<std::array<int, 3>>;
  struct Case {
    std::string what;
    Triangles triangles;
  };
  const topotest::SphereMesh sphere = topotest::latitudeSphere(6, 8);
  std::vector<Case> cases = {
      {"a sphere in ring order", sphere.triangles},
      {"a book of four faces on one edge", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}, {2, 1, 3}}},
      {"two tetrahedra meeting at a vertex",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {0, 4, 5}, {0, 5, 6}, {0, 6, 4}, {1, 3, 2}, {4, 6, 5}}},
      {"a fan closed from both ends", {{0, 1, 2}, {0, 3, 4}, {0, 2, 3}, {0, 4, 5}, {0, 5, 1}}},
      {"the same triangle twice and a third on its edges", {{0, 1, 2}, {0, 1, 2}, {1, 0, 2}}},
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    Triangles shuffled = sphere.triangles;
    std::mt19937 rng(seed);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    cases.push_back({"a sphere shuffled, seed " + std::to_string(seed), shuffled});
  }
  bool& walked = operatorRoom().generalCornerWalks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int points = 0;
    for (const auto& t : c.triangles) points = std::max({points, t[0] + 1, t[1] + 1, t[2] + 1});
    Model fast;
    Model walks;
    topotest::OperatorMeshBuild fastBuild(*fast.model, fast.outer, static_cast<size_t>(points),
                                          c.triangles);
    topotest::OperatorMeshBuild walkBuild(*walks.model, walks.outer, static_cast<size_t>(points),
                                          c.triangles);
    for (size_t i = 0; i < c.triangles.size(); ++i) {
      SCOPED_TRACE("face " + std::to_string(i));
      TopRegion* fastRegion = nullptr;
      TopRegion* walkRegion = nullptr;
      walked = false;
      const bool fastMade = fastBuild.add(i, c.triangles[i], &fastRegion) != nullptr;
      walked = true;
      const bool walkMade = walkBuild.add(i, c.triangles[i], &walkRegion) != nullptr;
      walked = false;
      ASSERT_EQ(fastMade, walkMade);
      ASSERT_EQ(fastRegion != nullptr, walkRegion != nullptr);
      ASSERT_EQ(ringsByLink(*fast.model), ringsByLink(*walks.model));
    }
    EXPECT_TRUE(topologyHolds(*fast.model));
  }
}

}  // namespace makeface_cases
