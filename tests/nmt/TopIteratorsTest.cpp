// The iterators over loops, disks, edges and shells on models built by the
// operators: what each yields, in which order, with which orientation, and
// the walks that have nothing to yield.

#include "nmt/TopIterators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "nmt/PolyhedronBuild.h"
#include "support/OperatorMeshBuild.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace topiterators_cases {

using namespace nmt;

// Lets unique_ptr release a model through TopModel::deleteAll instead of a plain delete.
struct DeleteAll {
  void operator()(TopModel* model) const { TopModel::deleteAll(model); }
};

// The order of the members matters. They are initialised as declared, and creating the model
// writes the region into outer; were outer declared second, its own initialiser would then set it
// back to null.
struct Fixture {
  TopRegion* outer = nullptr;
  std::unique_ptr<TopModel, DeleteAll> model{topotest::createdModel(outer)};
};

// Collects from wherever the iterator stands and leaves it at its end, so a second drain yields
// nothing without a reset. Orientations are not kept.
template <class It>
auto drain(It& it) {
  std::vector<decltype(it.current())> out;
  for (; it.isValid(); it.next()) out.push_back(it.current());
  return out;
}

TEST(TopIteratorsTest, TriangleLoopYieldsItsEdgesAndVerticesInLinkOrderAndAgainAfterReset) {
  Fixture f;
  const auto built = querytest::buildPolyhedron(
      *f.model, f.outer, {{Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0)}, {{0, 1, 2}}});
  const Loop* loop = built.faces[0]->front->loops.front();

  EdgesInLoopIter edges(loop);
  VerticesInLoopIter vertices(loop);
  // The links are gathered with the ring cursor, independently of the iterators, and serve as the
  // reference for both the order and the number of items.
  std::vector<const Link*> links;
  for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop())
    links.push_back(c.link());
  ASSERT_EQ(links.size(), 3u);
  // The second pass runs after the resets at the bottom of the first and must repeat the same
  // sequence from the same starting link.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Link* link : links) {
      ASSERT_TRUE(edges.isValid());
      ASSERT_TRUE(vertices.isValid());
      EXPECT_EQ(edges.current().get(), link->edgeUse->edge);
      EXPECT_EQ(vertices.current().get(), topVertexOfUse(link));
      // The loop arrives at the link's vertex along its edge: at the head
      // when it runs along the edge's curve (orientation 0).
      const EdgeId e = edges.current();
      EXPECT_EQ(edges.orientation() == 0 ? head(e).get() : tail(e).get(), topVertexOfUse(link));
      edges.next();
      vertices.next();
    }
    // After three steps the iterators have to stop, although the ring of links itself goes round
    // without an end.
    EXPECT_FALSE(edges.isValid());
    EXPECT_FALSE(vertices.isValid());
    edges.reset();
    vertices.reset();
  }
}

TEST(TopIteratorsTest, VertexOnlyLoopHasNoEdgesBeforeOrAfterResetAndOneVertex) {
  Fixture f;
  const auto built = querytest::buildPolyhedron(
      *f.model, f.outer, {{Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0)}, {{0, 1, 2}}});
  TopFace* face = built.faces[0];
  TopVertex* lone = nullptr;
  ASSERT_EQ(f.model->makeVertexOnFace(face, lone), 0);
  const Loop* loop = nullptr;
  // The face now has its triangle loop and the new loop, so the one without edges is searched for
  // rather than assumed to be at a fixed place in the list.
  for (const Loop* l : face->front->loops) {
    if (l->isVertexOnly()) loop = l;
  }
  ASSERT_NE(loop, nullptr);

  EdgesInLoopIter edges(loop);
  EXPECT_FALSE(edges.isValid());
  // Reset must find the loop empty just as the constructor did; restarting at a link without
  // checking it for an edge would make the iterator valid here.
  edges.reset();
  EXPECT_FALSE(edges.isValid());
  VerticesInLoopIter vertices(loop);
  EXPECT_EQ(drain(vertices), std::vector<VertexId>{lone});
}

TEST(TopIteratorsTest, WireOnlyDiskAndShellHaveNoFacesButTheirEdges) {
  Fixture f;
  TopVertex* a = nullptr;
  TopVertex* b = nullptr;
  f.model->makeVertexInRegion(f.outer, a);
  f.model->makeVertexInRegion(f.outer, b);
  TopEdge* wire = nullptr;
  ASSERT_EQ(f.model->m_e(f.outer, a->uses.front(), b->uses.front(), wire), 0);

  // Fetched once the edge exists, so that the disk around a has the wire to yield.
  const Disk* disk = a->uses.front()->disks.front();
  FacesInDiskIter faces(disk);
  EXPECT_FALSE(faces.isValid());
  faces.reset();
  EXPECT_FALSE(faces.isValid());
  EdgesInDiskIter diskEdges(disk);
  EXPECT_EQ(drain(diskEdges), std::vector<EdgeId>{wire});

  const Shell* shell = wire->firstUse->shell;
  FacesInShellIter shellFaces(shell);
  EXPECT_FALSE(shellFaces.isValid());
  EdgesInShellIter shellEdges(shell);
  ASSERT_TRUE(shellEdges.isValid());
  // Read before draining, which moves past the edge and discards orientations. The wire borders no
  // face, and the shell walk reports 2 for it.
  EXPECT_EQ(shellEdges.orientation(), 2);
  EXPECT_EQ(drain(shellEdges), std::vector<EdgeId>{wire});
  VerticesInShellIter shellVertices(shell);
  std::vector<VertexId> vertices = drain(shellVertices);
  // The test does not depend on the order in which a shell yields its vertices. Sorting by id puts
  // a first, as it was made before b.
  std::sort(vertices.begin(), vertices.end(),
            [](const VertexId& x, const VertexId& y) { return x->id < y->id; });
  EXPECT_EQ(vertices, (std::vector<VertexId>{a, b}));
  shellVertices.reset();
  EXPECT_EQ(drain(shellVertices).size(), 2u);
}

// On a closed tetrahedron every edge has two uses, one in each shell, each
// between two faces; every vertex a disk of three corners in each shell;
// the inner and outer shells hold each face once.
TEST(TopIteratorsTest, ClosedTetrahedronIsWalkedAroundEdgesDisksAndShells) {
  Fixture f;
  // The triangles are wound counter-clockwise seen from outside, so neighbours run along their
  // common edge in opposite directions: {0, 2, 1} closes from 1 to 0, while {0, 1, 3} goes from 0
  // to 1.
  const querytest::Polyhedron tet{
      {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(0, 0, 1)},
      {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}};
  const auto built = querytest::buildPolyhedron(*f.model, f.outer, tet);
  ASSERT_EQ(built.closed.size(), 1u);
  TopRegion* inner = built.closed[0];

  for (TopEdge* e : f.model->edges) {
    FacesAboutEdgeIter around(e);
    std::vector<std::pair<TopFace*, int>> seen;
    for (; around.isValid(); around.next())
      seen.emplace_back(around.current().get(), around.orientation());
    ASSERT_EQ(seen.size(), 2u) << "edge " << e->id;
    // Sorting a copy brings equal pairs together, as std::unique only finds neighbours; seen keeps
    // the order of the walk, which the check after the reset needs.
    std::vector<std::pair<TopFace*, int>> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (auto [face, side] : seen) {
      const bool bounds =
          std::find(built.faces.begin(), built.faces.end(), face) != built.faces.end();
      EXPECT_TRUE(bounds);
    }
    around.reset();
    EXPECT_EQ(around.current().get(), seen.front().first);
  }

  for (TopVertex* v : f.model->vertices) {
    ASSERT_EQ(v->uses.count(), 2);
    for (VertexUse* use : v->uses) {
      FacesInDiskIter faces(use->disks.front());
      std::vector<FaceId> met;
      std::vector<int> sides;
      for (; faces.isValid(); faces.next()) {
        met.push_back(faces.current());
        sides.push_back(faces.orientation());
        // The orientation serves as the side to pass to use(). The wrong side would give the face
        // use in the other shell, so this ties each corner to the shell of its vertex use.
        EXPECT_EQ(faces.current()->use(faces.orientation())->shell, use->shell);
      }
      EXPECT_EQ(met.size(), 3u);
      EdgesInDiskIter edges(use->disks.front());
      for (; edges.isValid(); edges.next()) {
        const EdgeId e = edges.current();
        // Either end will do, since the edges at a vertex may start or finish there.
        EXPECT_TRUE(head(e).get() == v || tail(e).get() == v);
      }
    }
  }

  for (TopRegion* region : {f.outer, inner}) {
    ASSERT_EQ(region->shells.count(), 1);
    const Shell* shell = region->shells.front();
    FacesInShellIter faces(shell);
    std::vector<TopFace*> met;
    for (; faces.isValid(); faces.next()) {
      met.push_back(faces.current().get());
      EXPECT_EQ(faces.current()->use(faces.orientation())->shell, shell);
    }
    std::sort(met.begin(), met.end());
    std::vector<TopFace*> all = built.faces;
    std::sort(all.begin(), all.end());
    // With both lists sorted by address, equality means that no face is missing and none is met
    // twice.
    EXPECT_EQ(met, all);
    EdgesInShellIter edges(shell);
    // Four triangles have twelve sides, and two meet at each edge, so there are six edges, and
    // each shell must yield that many.
    EXPECT_EQ(drain(edges).size(), static_cast<size_t>(f.model->edges.count()));
    VerticesInShellIter vertices(shell);
    EXPECT_EQ(drain(vertices).size(), 4u);
  }
}

}  // namespace topiterators_cases
