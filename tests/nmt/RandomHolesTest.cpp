// Randomized kills of faces with holes. Each seed builds, with the
// operators alone, faces whose holes hang on the rest of the model in many
// ways (vertices alone on the face, hole loops of edges, wires from a hole
// to nothing, to another hole, to the outer loop or to another face's hole,
// walls standing on a hole's rim, closed volumes tied to a hole by a wire,
// volumes on either side of the face), then kills such faces one after
// another with k_f (either side's region kept) or with k_e of an edge that
// bounds one alone. Before each kill an independent union-find over the
// links tells which connected pieces the model will fall into, each named
// by its region, vertices, edges and faces; after it the model's shells
// must be exactly those pieces, and the invariant checker must pass. Some
// kills first run with their nth allocation failing, n = 1, 2, ..., which
// must leave the model exactly as it was.
//
// VANDRILE_RANDOM_HOLES_SEEDS sets the number of seeds; VANDRILE_RANDOM_SCALE
// multiplies the default as in the other randomized tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EulerOpsSupport.h"
#include "nmt/detail/WalkScratch.h"
#include "support/FailingAllocationControl.h"
#include "support/RandomRuns.h"

using namespace nmt;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace randomholes_cases {
using namespace eulertest;
using eulertest::Model;

// One connected piece of a model: the region it bounds and the vertices,
// edges and faces it uses, each by identifier, sorted.
struct Piece {
  int32_t region = 0;
  std::vector<int32_t> vertices, edges, faces;
  auto operator<=>(const Piece&) const = default;
};

std::string describe(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    out += "\n  region " + std::to_string(p.region) + " vertices";
    for (int32_t v : p.vertices) out += " " + std::to_string(v);
    out += " edges";
    for (int32_t e : p.edges) out += " " + std::to_string(e);
    out += " faces";
    for (int32_t f : p.faces) out += " " + std::to_string(f);
  }
  return out;
}

void sortUnique(std::vector<int32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Each id of the piece once, in order, so that pieces compare by content.
void settle(Piece& p) {
  sortUnique(p.vertices);
  sortUnique(p.edges);
  sortUnique(p.faces);
}

// The model's shells as pieces.
std::vector<Piece> shellPieces(const TopModel& model) {
  std::vector<Piece> out;
  for (const TopRegion* region : model.regions) {
    for (const Shell* shell : region->shells) {
      Piece p;
      p.region = region->id;
      for (const VertexUse* u : shell->vertexUses) p.vertices.push_back(u->vertex->id);
      for (const EdgeUse* u : shell->edgeUses) p.edges.push_back(u->edge->id);
      for (const FaceUse* u : shell->faceUses) p.faces.push_back(u->face->id);
      settle(p);
      out.push_back(std::move(p));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The pieces the model falls into once face is gone, and with it edge
// when not null (an edge that bounds face alone), the region of goneShell
// going over to keptShell's. Links are joined along their disk rings, along
// their loop rings (a step onto a link crosses the edge of that link's
// edge use, so no step crosses the gone edge), through the disks of one
// vertex use and the loops of one face use (not the gone face's), and at
// the gone face's corners with their mates, where its two sides meet.
std::vector<Piece> piecesWithout(const TopModel& model, const TopFace* face, const TopEdge* edge,
                                 const Shell* keptShell, const Shell* goneShell) {
  std::vector<Link*> links;
  std::unordered_map<const Link*, size_t> index;
  for (TopVertex* v : model.vertices) {
    for (VertexUse* u : v->uses) {
      for (Disk* d : u->disks) {
        Link* l = d->firstLink;
        do {
          index.emplace(l, links.size());
          links.push_back(l);
          l = l->diskNext;
        } while (l != d->firstLink);
      }
    }
  }
  std::vector<int64_t> parent(links.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int64_t>(i);
  auto join = [&](const Link* a, const Link* b) {
    parent[findRoot(parent, static_cast<int64_t>(index.at(a)))] =
        findRoot(parent, static_cast<int64_t>(index.at(b)));
  };
  for (Link* l : links) {
    join(l, l->diskNext);
    const Link* n = l->loopNext;
    if (n->edgeUse == nullptr || n->edgeUse->edge != edge) join(l, n);
    if (l->disk->firstLink == l) {
      for (Disk* d : l->disk->vertexUse->disks) join(l, d->firstLink);
    }
    if (l->loop != nullptr) {
      const FaceUse* fu = l->loop->faceUse;
      if (fu->face == face) {
        join(l, l->mate);
      } else if (l->loop->firstLink == l) {
        for (Loop* other : fu->loops) join(l, other->firstLink);
      }
    }
  }
  const int32_t goneRegion = goneShell != nullptr ? goneShell->region->id : 0;
  const int32_t keptRegion = keptShell != nullptr ? keptShell->region->id : 0;
  std::map<int64_t, Piece> byRoot;
  for (size_t i = 0; i < links.size(); ++i) {
    const Link* l = links[i];
    Piece& p = byRoot[findRoot(parent, static_cast<int64_t>(i))];
    const int32_t region = l->disk->vertexUse->shell->region->id;
    p.region = region == goneRegion ? keptRegion : region;
    p.vertices.push_back(l->disk->vertexUse->vertex->id);
    if (l->edgeUse != nullptr && l->edgeUse->edge != edge) p.edges.push_back(l->edgeUse->edge->id);
    if (l->loop != nullptr && l->loop->faceUse->face != face)
      p.faces.push_back(l->loop->faceUse->face->id);
  }
  std::vector<Piece> out;
  for (auto& [root, p] : byRoot) {
    settle(p);
    out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end());
  return out;
}

int usesOf(const TopEdge* e) {
  int n = 0;
  for (auto c = TopRingCursor::aroundEdge(*e); c.valid() && n < 3; c.nextAroundEdge()) ++n;
  return n;
}

template <class T>
T* pick(const std::vector<T*>& items, std::mt19937& rng) {
  if (items.empty()) return nullptr;
  return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
}

bool chance(std::mt19937& rng, int percent) {
  return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
}

// What the runs did, for the check that they reached the cases that matter.
struct Tally {
  std::map<std::string, int> kills;
  int64_t bridges = 0;
  int64_t bridgesSplitting = 0;
  int64_t failedRuns = 0;
};

// One seed's model and the steps that build it.
class Builder {
 public:
  Builder(Model& m, std::mt19937& rng) : m_(m), rng_(rng) {}

  std::vector<TopFace*> faces() const {
    std::vector<TopFace*> out;
    for (TopFace* f : m_->faces) out.push_back(f);
    return out;
  }

  TopVertex* vertexIn(TopRegion* region) {
    TopVertex* v = nullptr;
    EXPECT_EQ(m_->makeVertexInRegion(region, v), 0);
    return v;
  }
  TopEdge* wire(VertexUse* a, VertexUse* b) {
    TopEdge* e = nullptr;
    EXPECT_EQ(m_->m_e(a->shell->region, a, b, e), 0);
    if (e != nullptr) m_.giveCurves(e);
    return e;
  }

  // A square face in the outer region.
  void square() {
    TopVertex* v[4];
    for (auto& vertex : v) vertex = m_.vertex();
    std::vector<TopEdge*> ring;
    for (int i = 0; i < 4; ++i) ring.push_back(m_.wire(v[i], v[(i + 1) % 4]));
    m_.face(v[0], ring);
  }

  // A tetrahedron of new vertices in region: its last face closes off a
  // volume. Answers one of its vertices.
  TopVertex* tetrahedron(TopRegion* region) {
    TopVertex* v[4] = {vertexIn(region), vertexIn(region), vertexIn(region), vertexIn(region)};
    TopEdge* e[4][4] = {};
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j)
        e[i][j] = e[j][i] = wire(v[i]->uses.front(), v[j]->uses.front());
    }
    m_.face(v[0], {e[0][1], e[1][2], e[2][0]});
    m_.face(v[0], {e[0][1], e[1][3], e[3][0]});
    m_.face(v[0], {e[0][2], e[2][3], e[3][0]});
    m_.face(v[1], {e[1][2], e[2][3], e[3][1]});
    return v[0];
  }

  // A random side-0 corner of face, on a hole when asked and the face has
  // one.
  Link* corner(TopFace* face, bool onHole) {
    std::vector<Link*> links;
    size_t at = 0;
    for (Loop* loop : face->front->loops) {
      if (!onHole || at > 0 || face->front->loopCount() == 1) {
        Link* l = loop->firstLink;
        do {
          links.push_back(l);
          l = l->loopNext;
        } while (l != loop->firstLink);
      }
      ++at;
    }
    return pick(links, rng_);
  }
  // The vertex use of a side-0 corner on either side of its face.
  VertexUse* useOnSide(Link* corner, int side) {
    return topVertexUseOfUse(side == 0 ? corner : corner->mate);
  }
  VertexUse* randomUse(TopFace* face, bool onHole) {
    return useOnSide(corner(face, onHole), std::uniform_int_distribution<int>(0, 1)(rng_));
  }

  void vertexHole(TopFace* face) {
    TopVertex* v = nullptr;
    ASSERT_EQ(m_->makeVertexOnFace(face, v), 0);
  }

  // A triangle hole: three vertices on face joined by edges across it,
  // the last of which splits off the triangle inside as a face of its own.
  // The triangle stays (the hole's edges shared with it), goes with k_f, or
  // goes with k_e of one of its edges, which leaves the other two hanging
  // into the hole.
  void triangleHole(TopFace* face) {
    TopVertex* v[3];
    for (auto& vertex : v) ASSERT_EQ(m_->makeVertexOnFace(face, vertex), 0);
    TopEdge* ab = nullptr;
    TopEdge* bc = nullptr;
    TopEdge* ca = nullptr;
    TopFace* made = nullptr;
    ASSERT_EQ(m_->mm_e(v[0], nullptr, v[1], nullptr, face, ab, made), 0);
    m_.giveCurves(ab);
    ASSERT_EQ(m_->mm_e(v[1], ab, v[2], nullptr, face, bc, made), 0);
    m_.giveCurves(bc);
    ASSERT_EQ(m_->mm_e(v[2], bc, v[0], ab, face, ca, made), 0);
    ASSERT_NE(made, nullptr);
    m_.giveCurves(ca);
    made->rebuildEdgeIndex();
    face->rebuildEdgeIndex();
    TopFace* triangle =
        made->front->loopCount() == 1 && made->front->loops.front()->linkCount() == 3 ? made : face;
    TopFace* holed = triangle == made ? face : made;
    const int fate = std::uniform_int_distribution<int>(0, 2)(rng_);
    if (fate == 1) {
      ASSERT_EQ(m_->k_f(triangle, std::uniform_int_distribution<int>(0, 1)(rng_)), 0);
    } else if (fate == 2) {
      ASSERT_EQ(m_->k_e(ca, nullptr, holed), 0);
    }
  }

  // Two loops of face joined by an edge across it.
  void joinLoops(TopFace* face) {
    if (face->front->loopCount() < 2) return;
    Link* a = corner(face, true);
    Link* b = corner(face, false);
    if (a->loop == b->loop) return;
    TopEdge* e = nullptr;
    TopFace* made = nullptr;
    if (m_->mm_e(topVertexOfUse(a), topEdgeOfUse(a), topVertexOfUse(b), topEdgeOfUse(b), face, e,
                 made) == 0)
      m_.giveCurves(e);
  }

  // An edge that face's side 0 walks twice (one joining two loops, or one
  // of a tree of edges inside a hole) killed: its loop splits in two, which
  // may leave a vertex or a tree of edges alone as a hole.
  void splitLoop(TopFace* face) {
    std::map<TopEdge*, int> walked;
    for (Loop* loop : face->front->loops) {
      Link* l = loop->firstLink;
      do {
        if (TopEdge* e = topEdgeOfUse(l); e != nullptr) ++walked[e];
        l = l->loopNext;
      } while (l != loop->firstLink);
    }
    std::vector<TopEdge*> twice;
    for (const auto& [e, count] : walked) {
      if (count == 2 && usesOf(e) == 2) twice.push_back(e);
    }
    if (TopEdge* e = pick(twice, rng_); e != nullptr) {
      ASSERT_EQ(m_->k_e(e, nullptr, face), 0);
    }
  }

  // A chain of wire edges hanging from a corner into the region beyond
  // that side.
  void hangingWires(TopFace* face, bool onHole) {
    VertexUse* from = randomUse(face, onHole);
    const int length = std::uniform_int_distribution<int>(1, 2)(rng_);
    for (int i = 0; i < length; ++i) {
      TopVertex* v = vertexIn(from->shell->region);
      wire(from, v->uses.front());
      from = v->uses.front();
    }
  }

  // A wire edge from a corner of face to another of face or of any face,
  // refused when their sides lie in different regions.
  void link(TopFace* face) {
    const std::vector<TopFace*> all = faces();
    VertexUse* a = randomUse(face, chance(rng_, 80));
    VertexUse* b = randomUse(chance(rng_, 60) ? face : pick(all, rng_), chance(rng_, 60));
    TopEdge* e = nullptr;
    const int result = m_->m_e(a->shell->region, a, b, e);
    ASSERT_EQ(result, a->shell->region == b->shell->region ? 0 : 1);
    if (e != nullptr) m_.giveCurves(e);
  }

  // A triangular wall standing on an edge of face that bounds it alone,
  // when the face's two sides lie in one shell.
  void wall(TopFace* face) {
    if (face->front->shell != face->back->shell) return;
    Link* at = corner(face, chance(rng_, 80));
    TopEdge* e = topEdgeOfUse(at);
    if (e == nullptr || usesOf(e) != 1) return;
    TopVertex* a = e->startVertex();
    TopVertex* b = e->endVertex();
    if (a == b) return;
    TopVertex* d = vertexIn(face->front->shell->region);
    TopEdge* ad = wire(a->uses.front(), d->uses.front());
    TopEdge* db = wire(d->uses.front(), b->uses.front());
    m_.face(a, {e, db, ad});
  }

  // Takes one random step; answers its name.
  std::string randomStep() {
    const std::vector<TopFace*> all = faces();
    TopFace* face = pick(all, rng_);
    if (face == nullptr) return "none";
    const int step = std::uniform_int_distribution<int>(0, 12)(rng_);
    static const char* const names[] = {"vertex hole",
                                        "vertex hole",
                                        "triangle hole",
                                        "triangle hole",
                                        "loops joined",
                                        "hanging wires",
                                        "wire linking corners",
                                        "wire linking corners",
                                        "wire linking corners",
                                        "wall",
                                        "volume tied to a corner",
                                        "volume beyond a side",
                                        "loop split"};
    switch (step) {
      case 0:
      case 1:
        vertexHole(face);
        break;
      case 2:
      case 3:
        triangleHole(face);
        break;
      case 4:
        joinLoops(face);
        break;
      case 5:
        hangingWires(face, chance(rng_, 75));
        break;
      case 6:
      case 7:
      case 8:
        link(face);
        break;
      case 9:
        wall(face);
        break;
      case 10: {
        // A closed volume tied to a corner of face by a wire edge.
        VertexUse* from = randomUse(face, chance(rng_, 75));
        TopVertex* corner = tetrahedron(from->shell->region);
        for (VertexUse* u : corner->uses) {
          if (u->shell->region == from->shell->region) {
            wire(from, u);
            break;
          }
        }
        break;
      }
      case 12:
        splitLoop(face);
        break;
      default:
        // A closed volume inside the region beyond one side of face.
        tetrahedron(randomUse(face, false)->shell->region);
        break;
    }
    return names[step];
  }

 private:
  Model& m_;
  std::mt19937& rng_;
};

// Runs kill with its nth allocation failing for n = 1, 2, ... until it
// runs without meeting the failure; each failed run must leave the model
// exactly as it was.
void killWithFailures(Model& m, const std::function<int()>& kill, Tally& tally) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const std::vector<std::string> was = structure(*m.model);
    const std::vector<int32_t> live = liveRecords();
    releaseOperatorRoom();
    int answer = -1;
    const failalloc::FailedRun run = failalloc::runFailingAt(n, [&] { answer = kill(); });
    if (!run.failed || !run.threw) {
      ASSERT_EQ(answer, 0);
      return;
    }
    ++tally.failedRuns;
    ASSERT_EQ(structure(*m.model), was);
    ASSERT_EQ(liveRecords(), live) << "records made before the failure were left alive";
    ASSERT_TRUE(topologyHolds(*m.model));
  }
}

void randomRun(uint32_t seed, bool withFailures, Tally& tally) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  Model m;
  m->listeners.removeFirst(&m.recorder);
  Builder build(m, rng);
  const int squares = std::uniform_int_distribution<int>(1, 2)(rng);
  for (int i = 0; i < squares; ++i) build.square();
  const int volumes = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int i = 0; i < volumes; ++i) build.tetrahedron(m.outer);
  const int steps = std::uniform_int_distribution<int>(8, 24)(rng);
  for (int i = 0; i < steps; ++i) {
    const std::string step = build.randomStep();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_FALSE(::testing::Test::HasFailure()) << step;
    ASSERT_TRUE(topologyHolds(*m.model)) << step;
  }

  for (int kill = 0; kill < 6; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    std::vector<TopFace*> holed;
    for (TopFace* f : m->faces) {
      if (f->front->loopCount() > 1) holed.push_back(f);
    }
    TopFace* face = pick(holed, rng);
    if (face == nullptr) break;
    // Now and then a few more ties of its holes, to each other, to its outer
    // loop or to other faces.
    if (chance(rng, 50)) {
      const int ties = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int i = 0; i < ties; ++i) build.link(face);
      ASSERT_TRUE(topologyHolds(*m.model));
    }
    const int keep = std::uniform_int_distribution<int>(0, 1)(rng);
    // An edge that bounds the face alone, killed in place of the face.
    TopEdge* edge = nullptr;
    if (chance(rng, 30)) {
      std::vector<TopEdge*> alone;
      for (Loop* loop : face->front->loops) {
        Link* l = loop->firstLink;
        do {
          if (TopEdge* e = topEdgeOfUse(l); e != nullptr && usesOf(e) == 1) alone.push_back(e);
          l = l->loopNext;
        } while (l != loop->firstLink);
      }
      edge = pick(alone, rng);
    }
    Shell* s0 = face->front->shell;
    Shell* s1 = face->back->shell;
    const bool keepSide0 = edge == nullptr && keep != 0;
    Shell* kept = s0 == s1 ? nullptr : keepSide0 ? s0 : s1;
    Shell* gone = s0 == s1 ? nullptr : keepSide0 ? s1 : s0;
    const std::vector<Piece> expected = piecesWithout(*m.model, face, edge, kept, gone);
    const int64_t holes = face->front->loopCount() - 1;
    const int64_t regions = m->regions.count();
    const bool regionGoes = s0 != s1 && s0->region != s1->region;
    const Euler before = euler(*m.model);
    int64_t shellsBefore = 0;
    for (TopRegion* r : m->regions) shellsBefore += r->shells.count();

    std::function<int()> run = [&m, face, edge, keep] {
      return edge != nullptr ? m->k_e(edge, nullptr, nullptr) : m->k_f(face, keep);
    };
    if (withFailures && kill == 0) {
      killWithFailures(m, run, tally);
      if (::testing::Test::HasFatalFailure()) return;
    } else {
      ASSERT_EQ(run(), 0);
    }
    ASSERT_TRUE(topologyHolds(*m.model));
    const std::vector<Piece> pieces = shellPieces(*m.model);
    ASSERT_EQ(pieces, expected) << "shells:" << describe(pieces)
                                << "\nexpected pieces:" << describe(expected);
    ASSERT_EQ(m->regions.count(), regions - (regionGoes ? 1 : 0));

    // The bridges come and go: the face and its holes go, and the edge
    // when killed; nothing else is made or freed.
    const Euler now = euler(*m.model);
    EXPECT_EQ(now.v, before.v);
    EXPECT_EQ(now.e, before.e - (edge != nullptr ? 1 : 0));
    EXPECT_EQ(now.f, before.f - 1);
    EXPECT_EQ(now.h, before.h - holes);
    EXPECT_GE(now.cycles(), 0);

    // Every bridge's kill split off a shell or left its ends joined: the
    // shells beyond those the face's kill merges are the splits.
    const int64_t shellsAfter = static_cast<int64_t>(pieces.size());
    const int64_t merged = shellsBefore - (s0 != s1 ? 1 : 0);
    const int64_t wireSplit = edge != nullptr ? 1 : 0;
    const int64_t splits = shellsAfter - merged;
    EXPECT_GE(splits, 0);
    EXPECT_LE(splits, holes + wireSplit);
    tally.bridges += holes;
    tally.bridgesSplitting += std::min(splits, holes);
    std::string kind = edge != nullptr ? "k_e" : "k_f keeping side " + std::to_string(keep);
    kind += s0 == s1 ? ", one shell" : regionGoes ? ", two regions" : ", two shells";
    ++tally.kills[kind];
  }
}

// The address sanitizer's runs are some thirty times slower: they take
// fewer seeds.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSeeds = 60;
#else
constexpr uint32_t kSeeds = 300;
#endif

uint32_t seedCount() {
  if (const char* text = std::getenv("VANDRILE_RANDOM_HOLES_SEEDS")) {
    const long n = std::strtol(text, nullptr, 10);
    if (n > 0) return static_cast<uint32_t>(n);
  }
  return randomruns::seeds(kSeeds);
}

TEST(RandomHoles, KilledFacesWithHolesLeaveTheirHolesInTheRightShells) {
  const std::vector<int32_t> live = liveRecords();
  Tally tally;
  for (uint32_t seed : randomruns::SeedRange(1, seedCount())) {
    randomRun(seed, seed % 10 == 0, tally);
    if (HasFatalFailure()) return;
  }
  releaseOperatorRoom();
  EXPECT_EQ(liveRecords(), live);
  std::string summary = "bridges " + std::to_string(tally.bridges) + ", splitting " +
                        std::to_string(tally.bridgesSplitting) + "; failed runs " +
                        std::to_string(tally.failedRuns);
  for (const auto& [kind, count] : tally.kills)
    summary += "; " + kind + " " + std::to_string(count);
  RecordProperty("tally", summary);
  std::cout << summary << "\n";
  // The runs reached the cases that matter: both sides' regions kept, faces
  // between two regions, kills through k_e, bridges that split and bridges
  // that do not.
  EXPECT_GT(tally.kills["k_f keeping side 0, two regions"], 0);
  EXPECT_GT(tally.kills["k_f keeping side 1, two regions"], 0);
  EXPECT_GT(
      tally.kills["k_f keeping side 0, one shell"] + tally.kills["k_f keeping side 1, one shell"],
      0);
  EXPECT_GT(tally.kills["k_e, one shell"], 0);
  EXPECT_GT(tally.bridgesSplitting, 0);
  EXPECT_GT(tally.bridges - tally.bridgesSplitting, 0);
  EXPECT_GT(tally.failedRuns, 0);
}

}  // namespace randomholes_cases
