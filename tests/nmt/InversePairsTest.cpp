#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EulerOpsSupport.h"

using namespace nmt;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace inversepairs_cases {
using namespace eulertest;
using eulertest::Model;

// Runs make on the model, checks it, runs kill on what make made and
// expects the counts, the live record counts and the identifiers of every
// kind of record of before. Identifiers are never given twice in a process
// (stored files, the application's handles and the spatial indexes key on
// them), so where make merged two records into one and kill has to split
// them again, kill makes a new record under a new identifier: renewable
// names those kinds, whose new identifiers must then lie beyond every one
// given before the pair.
void expectInverse(Model& m, const std::function<void()>& make, const std::function<void()>& kill,
                   const char* what, const std::set<std::string>& renewable = {}) {
  SCOPED_TRACE(what);
  const Snapshot before = snapshot(*m.model);
  const std::vector<int32_t> live = liveRecords();
  const std::vector<int32_t> given = lastIds();
  make();
  ASSERT_TRUE(topologyHolds(*m.model));
  ASSERT_NE(snapshot(*m.model), before);
  kill();
  ASSERT_TRUE(topologyHolds(*m.model));
  const Snapshot after = snapshot(*m.model);
  EXPECT_EQ(after.counts, before.counts);
  EXPECT_EQ(liveRecords(), live);
  for (size_t k = 0; k < recordKinds().size(); ++k) {
    const RecordKind& kind = recordKinds()[k];
    const std::vector<int32_t>& was = before.*kind.ids;
    const std::vector<int32_t>& now = after.*kind.ids;
    if (now == was) continue;
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(renewable.count(kind.name), 1u) << "identifiers changed";
    EXPECT_EQ(now.size(), was.size());
    for (int32_t id : now) {
      if (std::find(was.begin(), was.end(), id) == was.end()) {
        EXPECT_GT(id, given[k]);
      }
    }
  }
}

// Where make merged records that kill splits again: m_e joins two shells
// (k_e makes the second anew); m_f gives an edge a second use, moves a
// corner to it and drops the disks it joins, and k_f keeps one use of the
// two, makes disks again where the face had joined rings and joins the
// vertex uses the face kept apart.
const std::set<std::string> kShellsJoined{"shells"};
const std::set<std::string> kRingsJoined{"edgeUses", "vertexUses", "disks"};
// mm_e joining two loops deletes one of them on each side; k_e splitting
// them makes the loops it splits off anew.
const std::set<std::string> kLoopsJoined{"loops"};

TEST(InversePairs, EachMakeOperatorFollowedByItsKillGivesTheModelBack) {
  Tetrahedron t;
  Model& m = t.m;
  TopVertex* v = nullptr;
  TopEdge* e = nullptr;
  TopFace* f = nullptr;
  TopRegion* r = nullptr;

  expectInverse(
      m, [&] { v = m.vertex(); }, [&] { ASSERT_EQ(m->k_v(v), 0); }, "makeVertexInRegion, k_v");
  // A wire edge joining two shells, then one closing a cycle inside a shell.
  expectInverse(
      m,
      [&] {
        v = m.vertex();
        e = m.wire(t.v[0], v);
      },
      [&] {
        ASSERT_EQ(m->k_e(e, nullptr, nullptr), 0);
        ASSERT_EQ(m->k_v(v), 0);
      },
      "m_e between shells, k_e", kShellsJoined);
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      // Faces each time on the wire frame and on the partly built solid.
      std::vector<TopFace*> made;
      for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 1, 3},
                              std::array<int, 3>{0, 2, 3}, std::array<int, 3>{1, 2, 3}}) {
        expectInverse(
            m, [&] { f = t.face(tri[0], tri[1], tri[2], &r); }, [&] { ASSERT_EQ(m->k_f(f, 1), 0); },
            "m_f, k_f", kRingsJoined);
        made.push_back(t.face(tri[0], tri[1], tri[2]));
        ASSERT_TRUE(topologyHolds(*m.model));
        TopEdge* edge = t.e[i][j];
        expectInverse(
            m,
            [&] {
              TopVertex* nv = nullptr;
              ASSERT_EQ(m->splitEdge(edge, t.v[i], e, nv), 0);
              m.giveCurves(e);
            },
            [&] { ASSERT_EQ(m->joinEdges(e, t.v[i]), 0); }, "splitEdge, joinEdges");
        expectInverse(
            m, [&] { ASSERT_EQ(m->makeVertexOnFace(made.back(), v), 0); },
            [&] { ASSERT_EQ(m->k_v(v), 0); }, "makeVertexOnFace, k_v");
        // A vertex on the face joined to a corner by mm_e (the loops merge),
        // then taken off again.
        expectInverse(
            m,
            [&] {
              ASSERT_EQ(m->makeVertexOnFace(made.back(), v), 0);
              TopFace* none = nullptr;
              TopVertex* corner = t.v[tri[1]];
              ASSERT_EQ(m->mm_e(corner, cornerEdge(made.back(), corner), v, nullptr, made.back(), e,
                                none),
                        0);
              ASSERT_EQ(none, nullptr);
              m.giveCurves(e);
            },
            [&] {
              ASSERT_EQ(m->k_e(e, nullptr, nullptr), 0);
              ASSERT_EQ(m->k_v(v), 0);
            },
            "mm_e joining loops, k_e");
      }
      for (auto it = made.rbegin(); it != made.rend(); ++it) {
        ASSERT_EQ(m->k_f(*it, 1), 0);
        ASSERT_TRUE(topologyHolds(*m.model));
      }
    }
  }

  // mm_e splitting a square face, k_e joining it back.
  Model sq;
  TopVertex* s[4];
  TopEdge* se[4];
  for (auto& vertex : s) vertex = sq.vertex();
  for (int i = 0; i < 4; ++i) se[i] = sq.wire(s[i], s[(i + 1) % 4]);
  TopFace* face = sq.face(s[0], {se[0], se[1], se[2], se[3]});
  for (int a : {0, 1}) {
    expectInverse(
        sq,
        [&] {
          ASSERT_EQ(sq->mm_e(s[a], cornerEdge(face, s[a]), s[a + 2], cornerEdge(face, s[a + 2]),
                             face, e, f),
                    0);
          ASSERT_NE(f, nullptr);
          sq.giveCurves(e);
        },
        [&] { ASSERT_EQ(sq->k_e(e, nullptr, face), 0); }, "mm_e splitting, k_e");
  }
  // mm_e joining a vertex-only loop to the square's loop, k_e splitting them.
  ASSERT_EQ(sq->makeVertexOnFace(face, v), 0);
  expectInverse(
      sq,
      [&] {
        ASSERT_EQ(sq->mm_e(s[0], cornerEdge(face, s[0]), v, nullptr, face, e, f), 0);
        ASSERT_EQ(f, nullptr);
        sq.giveCurves(e);
      },
      [&] { ASSERT_EQ(sq->k_e(e, nullptr, face), 0); }, "mm_e joining loops, k_e", kLoopsJoined);
  // An edge inside the face from a corner to v, split and joined back at
  // either end: at v the corners of the face's two sides go together.
  ASSERT_EQ(sq->mm_e(s[0], cornerEdge(face, s[0]), v, nullptr, face, e, f), 0);
  sq.giveCurves(e);
  TopEdge* inside = e;
  for (TopVertex* end : {v, s[0]}) {
    expectInverse(
        sq,
        [&] {
          TopVertex* nv = nullptr;
          ASSERT_EQ(sq->splitEdge(inside, end, e, nv), 0);
          sq.giveCurves(e);
        },
        [&] { ASSERT_EQ(sq->joinEdges(e, end), 0); },
        "splitEdge, joinEdges of an edge inside a face");
  }
}

}  // namespace inversepairs_cases
