#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EulerOpsSupport.h"
#include "support/RandomRuns.h"

using namespace nmt;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace randomeulerops_cases {
using namespace eulertest;
using eulertest::Model;

bool hasFace(TopEdge* e) {
  return e->firstUse->link1->loop != nullptr;
}
int usesOf(TopEdge* e) {
  int n = 0;
  for (auto c = TopRingCursor::aroundEdge(*e); c.valid() && n < 3; c.nextAroundEdge()) ++n;
  return n;
}
TopEdge* edgeBetween(const TopModel& model, TopVertex* a, TopVertex* b) {
  for (TopEdge* e : model.edges) {
    if ((e->startVertex() == a && e->endVertex() == b) ||
        (e->startVertex() == b && e->endVertex() == a))
      return e;
  }
  return nullptr;
}
// An edge a face may still be put on: a wire edge, or an edge of one face
// whose two sides lie in one shell.
bool openEdge(TopEdge* e) {
  if (usesOf(e) != 1) return false;
  if (!hasFace(e)) return true;
  TopFace* f = topFaceOfUse(e->firstUse->link1);
  return f->front->shell == f->back->shell;
}
bool isTriangleFace(const TopModel& model, TopVertex* a, TopVertex* b, TopVertex* c) {
  for (TopFace* f : model.faces) {
    if (f->front->loopCount() != 1) continue;
    Loop* loop = f->front->loops.front();
    if (loop->linkCount() != 3) continue;
    std::set<TopVertex*> corners;
    Link* l = loop->firstLink;
    do {
      corners.insert(topVertexOfUse(l));
      l = l->loopNext;
    } while (l != loop->firstLink);
    if (corners == std::set<TopVertex*>{a, b, c}) return true;
  }
  return false;
}

// The change of the independent cycles that k_f of face brings, from the
// model before it. Without holes the face is a disk: where it separated two
// regions they become one, else its boundary is left a cycle that bounds
// nothing. Each hole is joined to the boundary by a bridge that goes with
// the face (a face with a vertex-only loop whose vertex carries a wire
// edge, say, is left by a random k_e of a dangling edge inside the face):
// the bridge's going either leaves the hole's piece apart or takes away a
// cycle that ran through the face.
int64_t faceKillCyclesChange(const TopModel& model, const TopFace* face) {
  const bool twoRegions = face->front->shell->region != face->back->shell->region;
  const int64_t holes = face->front->loopCount() - 1;
  const int64_t piecesApart = euler(model, face).c - euler(model).c;
  return (twoRegions ? 0 : 1) - (holes - piecesApart);
}

template <class T>
T* pick(const TopList<T>& list, std::mt19937& rng) {
  if (list.empty()) return nullptr;
  auto n = std::uniform_int_distribution<int64_t>(0, list.count() - 1)(rng);
  auto it = list.begin();
  while (n-- > 0) ++it;
  return *it;
}

// One random run: every step checked by the invariant checker and by the
// Euler-Poincare terms; refused operations must leave the model unchanged.
void randomRun(uint32_t seed, int steps, std::map<std::string, int>& done) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  Model m;
  Euler before = euler(*m.model);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    TopRegion* home = m->outerRegion != nullptr ? m->outerRegion : m->regions.front();
    const int op = std::uniform_int_distribution<int>(0, 12)(rng);
    const Snapshot was = snapshot(*m.model);
    const std::vector<std::string> wasWired = structure(*m.model);
    const std::vector<int32_t> wasGiven = lastIds();
    int64_t cyclesChange = 0;
    bool predicted = true;
    bool refused = false;
    std::string what;
    if (op <= 1 || m->vertices.count() < 3) {
      what = "makeVertexInRegion";
      if (m->vertices.count() >= 8) continue;
      TopVertex* v = nullptr;
      ASSERT_EQ(m->makeVertexInRegion(home, v), 0);
    } else if (op <= 3) {
      what = "m_e";
      TopVertex* a = pick(m->vertices, rng);
      TopVertex* b = pick(m->vertices, rng);
      if (a == b || edgeBetween(*m.model, a, b) != nullptr) continue;
      VertexUse* ua = a->uses.front();
      VertexUse* ub = b->uses.front();
      TopEdge* e = nullptr;
      const int result = m->m_e(home, ua, ub, e);
      if (ua->shell->region != ub->shell->region) {
        ASSERT_EQ(result, 1);
        refused = true;
      } else {
        ASSERT_EQ(result, 0);
        m.giveCurves(e);
        // A cycle when both ends were already connected.
        Euler now = euler(*m.model);
        cyclesChange = now.c == before.c ? 1 : 0;
      }
    } else if (op <= 7) {
      what = "m_f";
      // Every triangle of edges a face may still be put on, one at random.
      std::vector<std::array<TopVertex*, 3>> triangles;
      std::vector<TopVertex*> all;
      for (TopVertex* v : m->vertices) all.push_back(v);
      for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
          TopEdge* ij = edgeBetween(*m.model, all[i], all[j]);
          if (ij == nullptr || !openEdge(ij)) continue;
          for (size_t k = j + 1; k < all.size(); ++k) {
            TopEdge* jk = edgeBetween(*m.model, all[j], all[k]);
            TopEdge* ki = edgeBetween(*m.model, all[k], all[i]);
            if (jk == nullptr || ki == nullptr || !openEdge(jk) || !openEdge(ki)) continue;
            if (!isTriangleFace(*m.model, all[i], all[j], all[k]))
              triangles.push_back({all[i], all[j], all[k]});
          }
        }
      }
      if (triangles.empty()) continue;
      const auto& t =
          triangles[std::uniform_int_distribution<size_t>(0, triangles.size() - 1)(rng)];
      TopVertex* a = t[0];
      TopVertex* b = t[1];
      TopVertex* c = t[2];
      TopEdge* ab = edgeBetween(*m.model, a, b);
      TopEdge* bc = edgeBetween(*m.model, b, c);
      TopEdge* ca = edgeBetween(*m.model, c, a);
      TopRegion* region = nullptr;
      m.face(a, {ab, bc, ca}, &region);
      cyclesChange = region != nullptr ? 0 : -1;
      if (!m.hanging.empty()) what += " with hanging disks";
    } else if (op == 8) {
      what = "k_e";
      TopEdge* e = pick(m->edges, rng);
      if (e == nullptr) continue;
      const int uses = usesOf(e);
      const int result = m->k_e(e, nullptr, pick(m->faces, rng));
      if (uses > 2) {
        ASSERT_EQ(result, 1);
        refused = true;
      } else {
        ASSERT_EQ(result, 0);
        predicted = false;
      }
    } else if (op <= 10) {
      what = "k_f";
      TopFace* f = pick(m->faces, rng);
      if (f == nullptr) continue;
      const int64_t regions = m->regions.count();
      const bool twoRegions = f->front->shell->region != f->back->shell->region;
      cyclesChange = faceKillCyclesChange(*m.model, f);
      ASSERT_EQ(m->k_f(f, std::uniform_int_distribution<int>(0, 1)(rng)), 0);
      // A face between two regions takes one of them with it.
      ASSERT_EQ(m->regions.count(), regions - (twoRegions ? 1 : 0)) << what;
    } else if (op == 11) {
      what = "k_v";
      TopVertex* v = pick(m->vertices, rng);
      const bool isolated = v->uses.front()->disks.front()->firstLink->edgeUse == nullptr;
      const int result = m->k_v(v);
      if (!isolated) {
        ASSERT_EQ(result, 1);
        refused = true;
      } else {
        ASSERT_EQ(result, 0);
      }
    } else {
      what = "splitEdge, mm_e, k_e, joinEdges";
      TopEdge* e = pick(m->edges, rng);
      if (e == nullptr) continue;
      TopVertex* end = e->startVertex();
      TopEdge* ne = nullptr;
      TopVertex* nv = nullptr;
      ASSERT_EQ(m->splitEdge(e, end, ne, nv), 0);
      ASSERT_TRUE(topologyHolds(*m.model)) << what;
      m.giveCurves(ne);
      // A face on the split edge has four corners: split it across and join it back.
      if (hasFace(ne)) {
        TopFace* f = topFaceOfUse(ne->firstUse->link1);
        if (f->front->loopCount() == 1 && f->front->loops.front()->linkCount() == 4) {
          Link* at = f->front->loops.front()->firstLink;
          TopVertex* va = topVertexOfUse(at);
          TopVertex* vb = topVertexOfUse(at->loopNext->loopNext);
          TopEdge* cross = nullptr;
          TopFace* split = nullptr;
          ASSERT_EQ(m->mm_e(va, topEdgeOfUse(at), vb, topEdgeOfUse(at->loopNext->loopNext), f,
                            cross, split),
                    0);
          ASSERT_NE(split, nullptr);
          ASSERT_EQ(split->surface.get(), f->surface.get());
          ASSERT_TRUE(topologyHolds(*m.model)) << "mm_e";
          m.giveCurves(cross);
          ASSERT_EQ(m->k_e(cross, nullptr, f), 0);
          ASSERT_TRUE(topologyHolds(*m.model)) << "k_e after mm_e";
          what += " on a face";
        }
      }
      ASSERT_EQ(m->joinEdges(ne, end), 0);
      EXPECT_EQ(differences(snapshot(*m.model), was), "") << what;
    }
    ASSERT_TRUE(topologyHolds(*m.model)) << what;
    if (refused) {
      ASSERT_EQ(snapshot(*m.model), was) << what << " refused but changed the model";
      ASSERT_EQ(structure(*m.model), wasWired) << what << " refused but changed the model";
      ASSERT_EQ(lastIds(), wasGiven) << what << " refused but made records";
    }
    const Euler now = euler(*m.model);
    ASSERT_GE(now.cycles(), 0) << what;
    if (predicted) {
      ASSERT_EQ(now.cycles() - before.cycles(), cyclesChange) << what;
    }
    if (!refused)
      ++done[what + (now.r > before.r ? " closing" : now.r < before.r ? " opening" : "")];
    if (refused) ++done[what + " refused"];
    before = now;
  }
}

// A triangle face with a vertex-only loop, as the random runs leave one:
// the hole's vertex joined to a corner by a wire edge, or on the face alone.
// k_f bridges the hole and the bridge goes with the face: with the wire
// edge the cycle through the face is gone while the boundary's appears,
// without it the vertex is left as a piece of its own.
TEST(RandomEulerOps, KillingAFaceWithAVertexHoleKeepsTheCyclesCounted) {
  struct Case {
    const char* name;
    bool wired;
    int64_t cyclesChange;
    int64_t piecesChange;
  };
  const Case cases[] = {
      {"hole vertex wired to a corner", true, 0, 0},
      {"hole vertex on the face alone", false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tetrahedron t;
    Model& m = t.m;
    TopFace* f = t.face(0, 1, 2);
    TopVertex* inside = nullptr;
    ASSERT_EQ(m->makeVertexOnFace(f, inside), 0);
    if (c.wired) {
      TopEdge* wire = nullptr;
      ASSERT_EQ(m->m_e(m.outer, inside->uses.front(), t.v[0]->uses.front(), wire), 0);
      m.giveCurves(wire);
    }
    ASSERT_TRUE(topologyHolds(*m.model));
    const Euler before = euler(*m.model);
    const int64_t predicted = faceKillCyclesChange(*m.model, f);
    EXPECT_EQ(predicted, c.cyclesChange);
    ASSERT_EQ(m->k_f(f, 1), 0);
    ASSERT_TRUE(topologyHolds(*m.model));
    const Euler after = euler(*m.model);
    EXPECT_EQ(after.v, before.v);
    EXPECT_EQ(after.e, before.e);
    EXPECT_EQ(after.f, before.f - 1);
    EXPECT_EQ(after.h, before.h - 1);
    EXPECT_EQ(after.c - before.c, c.piecesChange);
    EXPECT_EQ(after.cycles() - before.cycles(), c.cyclesChange);
  }
}

TEST(RandomEulerOps, LongRandomSequencesKeepTheModelSound) {
  const std::vector<int32_t> live = liveRecords();
  std::map<std::string, int> done;
  for (uint32_t seed : randomruns::SeedRange(1, randomruns::seeds(60))) {
    randomRun(seed, 400, done);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(liveRecords(), live);
  // The runs reached the cases that matter: volumes closed and opened,
  // hanging disks placed, faces split, refusals.
  EXPECT_GT(done["m_f closing"] + done["m_f with hanging disks closing"], 0);
  EXPECT_GT(done["m_f with hanging disks"], 0);
  EXPECT_GT(done["k_f opening"], 0);
  EXPECT_GT(done["splitEdge, mm_e, k_e, joinEdges on a face"], 0);
  EXPECT_GT(done["k_v refused"], 0);
}

}  // namespace randomeulerops_cases
