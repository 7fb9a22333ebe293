#include "core/notify/HearsChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/notify/Modifiable.h"
#include "support/LinkRaces.h"
#include "support/RandomRuns.h"

namespace {

// Modifiables by number; `hears(a, b)` makes a listen to b, as a holder listens to what it holds.
// Every listener stops listening before the net goes, as listeners must before they die.
class Net {
 public:
  explicit Net(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) nodes_.push_back(std::make_unique<Modifiable>());
  }
  ~Net() {
    for (const auto& holder : nodes_) {
      for (const auto& heard : nodes_) {
        // A two-entry set drops one entry at a time.
        for (int times = 0; times < 2; ++times) heard->removeListener(holder.get());
      }
    }
  }
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;
  Modifiable& operator[](std::size_t i) { return *nodes_[i]; }
  void hears(std::size_t holder, std::size_t heard) {
    nodes_[heard]->addListener(nodes_[holder].get());
  }
  void stops(std::size_t holder, std::size_t heard) {
    nodes_[heard]->removeListener(nodes_[holder].get());
  }
  HearingCheck check(std::size_t holder, const std::vector<std::size_t>& heard) {
    std::vector<const Modifiable*> list;
    for (std::size_t h : heard) list.push_back(nodes_[h].get());
    return checkHearing(*nodes_[holder], list);
  }
  std::vector<std::uint32_t> depths() const {
    std::vector<std::uint32_t> d;
    for (const auto& node : nodes_) d.push_back(node->hearingDepth());
    return d;
  }

 private:
  std::vector<std::unique_ptr<Modifiable>> nodes_;
};

// Each Modifiable knows how deep the chain of Modifiables it hears through goes, as links come
// and go in any order: a chain grown from either end, a branch joined and cut, duplicate
// entries.
TEST(HearingDepth, FollowsLinksAsTheyComeAndGo) {
  Net net(6);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0}));
  net.hears(1, 2);  // grown from the middle
  net.hears(0, 1);  // from the top
  net.hears(2, 3);  // from the bottom
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{3, 2, 1, 0, 0, 0}));
  // A shorter branch changes nothing, a longer one raises everything above it.
  net.hears(0, 4);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{3, 2, 1, 0, 0, 0}));
  net.hears(3, 5);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{4, 3, 2, 1, 0, 0}));
  // Twice heard: one entry gone leaves the other.
  net.hears(1, 2);
  net.stops(1, 2);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{4, 3, 2, 1, 0, 0}));
  // Cut in the middle: the top falls back on its short branches, the foot keeps its own.
  net.stops(1, 2);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{1, 0, 2, 1, 0, 0}));
  net.stops(0, 4);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{1, 0, 2, 1, 0, 0}));
  net.hears(1, 3);
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{3, 2, 2, 1, 0, 0}));
  // A copy hears nothing and is heard by nothing.
  const Modifiable copy(net[1]);
  EXPECT_EQ(copy.hearingDepth(), 0u);
  EXPECT_EQ(copy.listeners().tag(), Modifiable::Listeners::kNone);
}

// Links made and undone again and again in turn leave no depth behind: two Modifiables that
// hear each other in turn a thousand times (more than the limit) may still do so.
TEST(HearingDepth, LinksUndoneLeaveNothingBehind) {
  Net net(2);
  for (int round = 0; round < 1000; ++round) {
    const std::size_t holder = round % 2, heard = 1 - holder;
    ASSERT_TRUE(net.check(holder, {heard})) << round;
    net.hears(holder, heard);
    EXPECT_EQ(net[holder].hearingDepth(), 1u);
    net.stops(holder, heard);
  }
  EXPECT_EQ(net.depths(), (std::vector<std::uint32_t>{0, 0}));
}

// A link is refused when it would close a ring: the holder itself, something that hears it
// directly, round a chain, or through a branch; a list is refused when any element would.
// A refusal changes nothing. Links that close no ring are taken, whichever way they point.
TEST(CheckHearing, RingsAreRefused) {
  // 0 hears 1 hears 2 hears 3; 4 hears 2 as well.
  Net net(6);
  net.hears(0, 1);
  net.hears(1, 2);
  net.hears(2, 3);
  net.hears(4, 2);
  const std::vector<std::uint32_t> before = net.depths();
  struct Case {
    std::string what;
    std::size_t holder;
    std::vector<std::size_t> heard;
    HearingCheck::Answer answer;
  };
  const std::vector<Case> cases = {
      {"itself", 3, {3}, HearingCheck::kRing},
      {"what hears it directly", 2, {1}, HearingCheck::kRing},
      {"the top of a chain", 3, {0}, HearingCheck::kRing},
      {"a branch", 3, {4}, HearingCheck::kRing},
      {"a list with one that hears it", 3, {5, 1}, HearingCheck::kRing},
      {"itself in a list", 5, {5, 0}, HearingCheck::kRing},
      {"null heard", 3, {}, HearingCheck::kAllowed},
      {"what it hears already", 0, {1}, HearingCheck::kAllowed},
      {"a shorter chain's foot", 0, {3}, HearingCheck::kAllowed},
      {"across the branches", 4, {0}, HearingCheck::kAllowed},
      {"the top below a new one", 5, {0, 4}, HearingCheck::kAllowed},
      {"the foot under the top", 3, {5}, HearingCheck::kAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(net.check(c.holder, c.heard).answer(), c.answer);
    EXPECT_EQ(net.depths(), before);
  }
  EXPECT_TRUE(checkHearing(net[3], nullptr));
}

// kMaxHearingDepth links in a chain are allowed, one more is refused, whichever end grows and
// wherever the holder lies; a ring is named as such also when it would be too deep.
TEST(CheckHearing, ChainsDeeperThanTheLimitAreRefused) {
  const std::size_t n = kMaxHearingDepth + 1;
  for (bool fromTop : {false, true}) {
    SCOPED_TRACE(fromTop ? "grown from the top" : "grown from the bottom");
    Net net(n + 2);
    // Node i hears node i + 1: node 0 is the top, n - 1 the foot.
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const std::size_t holder = fromTop ? k : n - 2 - k;
      ASSERT_TRUE(net.check(holder, {holder + 1})) << k;
      net.hears(holder, holder + 1);
    }
    ASSERT_EQ(net[0].hearingDepth(), kMaxHearingDepth);
    const std::vector<std::uint32_t> before = net.depths();
    EXPECT_EQ(net.check(n - 1, {n}).answer(), HearingCheck::kTooDeep);  // below the foot
    EXPECT_EQ(net.check(n, {0}).answer(), HearingCheck::kTooDeep);      // above the top
    EXPECT_EQ(net.check(n / 2, {n}).answer(), HearingCheck::kAllowed);  // a side branch
    EXPECT_EQ(net.check(n - 1, {n, 0}).answer(), HearingCheck::kRing);
    EXPECT_EQ(net.depths(), before);
  }
}

// The depths kept as links come and go at random, among Modifiables each hearing up to a few
// others, agree with the depths computed from scratch; checkHearing refuses exactly the links
// that would close a ring (here no chain comes near the limit).
TEST(HearingDepth, RandomLinksKeepTheDepthsOfTheLongestChains) {
  constexpr std::size_t kNodes = 40;
  for (uint32_t seed : randomruns::SeedRange(1, randomruns::seeds(20))) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Net net(kNodes);
    // links[a] lists what a hears, with repeats.
    std::vector<std::vector<std::size_t>> links(kNodes);
    auto reaches = [&](std::size_t from, std::size_t to) {
      // Whether `to` hears `from`, through the links.
      std::vector<bool> seen(kNodes);
      std::vector<std::size_t> todo{from};
      while (!todo.empty()) {
        const std::size_t at = todo.back();
        todo.pop_back();
        if (at == to) return true;
        if (seen[at]) continue;
        seen[at] = true;
        for (std::size_t holder = 0; holder < kNodes; ++holder) {
          if (std::count(links[holder].begin(), links[holder].end(), at) != 0) {
            todo.push_back(holder);
          }
        }
      }
      return false;
    };
    // The depths from scratch: the longest chain of links below each node.
    auto depthsFromScratch = [&] {
      std::vector<std::uint32_t> depth(kNodes);
      std::vector<bool> done(kNodes);
      auto visit = [&](auto& self, std::size_t at) -> std::uint32_t {
        if (done[at]) return depth[at];
        for (std::size_t heard : links[at]) depth[at] = std::max(depth[at], self(self, heard) + 1);
        done[at] = true;
        return depth[at];
      };
      for (std::size_t i = 0; i < kNodes; ++i) visit(visit, i);
      return depth;
    };
    for (int step = 0; step < 400; ++step) {
      const std::size_t a = random() % kNodes;
      if (!links[a].empty() && random() % 3 == 0) {
        const std::size_t b = links[a][random() % links[a].size()];
        net.stops(a, b);
        // As many entries stay as the listener set kept (a list drops them all).
        const auto kept = net[b].listeners().snapshot();
        std::erase(links[a], b);
        links[a].insert(links[a].end(), std::count(kept.begin(), kept.end(), &net[a]), b);
      } else {
        const std::size_t b = random() % kNodes;
        const bool ring = reaches(a, b);
        ASSERT_EQ(net.check(a, {b}).answer(), ring ? HearingCheck::kRing : HearingCheck::kAllowed)
            << a << " hearing " << b;
        if (!ring) {
          net.hears(a, b);
          links[a].push_back(b);
        }
      }
      ASSERT_EQ(net.depths(), depthsFromScratch()) << "step " << step;
    }
  }
}

// Two Modifiables that each may come to hear the other; whichever link was made goes with them.
struct PlainPair {
  Modifiable a, b;
  ~PlainPair() {
    a.removeListener(&b);
    b.removeListener(&a);
  }
};

// Two threads started together link two fresh Modifiables into each other, 10^4 times: on every
// pair exactly one link is made and the other refused as a ring, with nothing of it left behind,
// and no ring is ever formed.
TEST(HearInstead, TwoThreadsLinkingAPairIntoEachOtherCloseNoRing) {
  const linkraces::Outcome outcome = linkraces::race(
      10000, [] { return std::make_unique<PlainPair>(); },
      [](const std::unique_ptr<PlainPair>& pair, int side) {
        return side == 0 ? hearInstead(pair->a, nullptr, &pair->b)
                         : hearInstead(pair->b, nullptr, &pair->a);
      },
      [](const std::unique_ptr<PlainPair>& pair, const linkraces::Answers& answers) {
        ASSERT_NE(bool(answers[0]), bool(answers[1]));
        const bool first = bool(answers[0]);
        EXPECT_EQ(answers[first ? 1 : 0].answer(), HearingCheck::kRing);
        Modifiable& holder = first ? pair->a : pair->b;
        Modifiable& heard = first ? pair->b : pair->a;
        EXPECT_EQ(heard.listeners().snapshot(), std::vector<IModifiedListener*>{&holder});
        EXPECT_EQ(holder.listeners().tag(), Modifiable::Listeners::kNone);
        EXPECT_EQ(holder.hearingDepth(), 1u);
        EXPECT_EQ(heard.hearingDepth(), 0u);
        EXPECT_FALSE(linkraces::hearsItself(holder));
        EXPECT_FALSE(linkraces::hearsItself(heard));
      });
  EXPECT_EQ(outcome.firstLinked + outcome.secondLinked, 10000u);
}

// A link moved from one Modifiable to another is one step too: two threads each moving a
// holder's link onto the other holder (a -> x becomes a -> b, b -> y becomes b -> a) close no
// ring, and the refused holder keeps what it heard.
TEST(HearInstead, TwoThreadsMovingLinksOntoEachOtherCloseNoRing) {
  struct Moving {
    PlainPair pair;
    Modifiable x, y;
    Moving() {
      x.addListener(&pair.a);
      y.addListener(&pair.b);
    }
    ~Moving() {
      x.removeListener(&pair.a);
      y.removeListener(&pair.b);
    }
  };
  linkraces::race(
      10000, [] { return std::make_unique<Moving>(); },
      [](const std::unique_ptr<Moving>& m, int side) {
        return side == 0 ? hearInstead(m->pair.a, &m->x, &m->pair.b)
                         : hearInstead(m->pair.b, &m->y, &m->pair.a);
      },
      [](const std::unique_ptr<Moving>& m, const linkraces::Answers& answers) {
        ASSERT_NE(bool(answers[0]), bool(answers[1]));
        const bool first = bool(answers[0]);
        // The holder that moved hears the other holder only; the refused one still hears its own.
        Modifiable& moved = first ? m->pair.a : m->pair.b;
        Modifiable& stayed = first ? m->pair.b : m->pair.a;
        Modifiable& left = first ? m->x : m->y;
        Modifiable& kept = first ? m->y : m->x;
        EXPECT_EQ(left.listeners().tag(), Modifiable::Listeners::kNone);
        EXPECT_EQ(kept.listeners().snapshot(), std::vector<IModifiedListener*>{&stayed});
        EXPECT_EQ(stayed.listeners().snapshot(), std::vector<IModifiedListener*>{&moved});
        EXPECT_EQ(moved.hearingDepth(), 2u);
        EXPECT_FALSE(linkraces::hearsItself(moved));
        EXPECT_FALSE(linkraces::hearsItself(stayed));
      });
}

}  // namespace
