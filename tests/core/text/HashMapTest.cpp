#include "core/text/StringHash.h"
#include "core/util/util_HashMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A string key hashed like the program's strings, also found by C string.
struct TextKey {
  std::string text;
};

struct TextKeyTraits {
  static std::uint64_t hash(const TextKey& k) { return stringHash(k.text.c_str()); }
  static std::uint64_t hash(const char* k) { return stringHash(k); }
  static bool equal(const TextKey& a, const TextKey& b) { return a.text == b.text; }
  static bool equal(const TextKey& a, const char* b) { return std::strcmp(a.text.c_str(), b) == 0; }
};

template <typename Map>
std::vector<typename std::decay_t<decltype(std::declval<Map>().begin()->key)>> walk(
    const Map& map) {
  std::vector<typename std::decay_t<decltype(map.begin()->key)>> keys;
  for (const auto& node : map) keys.push_back(node.key);
  return keys;
}

TEST(NextTableSize, KnownValues) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 3},     {1, 3},     {2, 3},     {3, 3},       {8, 11},      {16, 17},    {100, 103},
      {103, 103}, {128, 131}, {206, 211}, {1000, 1033}, {1023, 1033}, {1024, 1033}};
  for (auto [n, expected] : cases) EXPECT_EQ(nextTableSize(n), expected) << "n = " << n;
}

TEST(NextTableSize, GrowthByDoubling) {
  std::vector<std::uint64_t> sizes;
  std::uint64_t size = 103;
  for (int i = 0; i < 7; ++i) sizes.push_back(size = nextTableSize(2 * size));
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{211, 431, 863, 1733, 3467, 6947, 13901}));
}

TEST(StringHash, KnownValues) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"", 0},
      {"a", 97},
      {"abc", 1601891},
      {"\xE9", 0xFFFFFFFFFFFFFFE9ull},  // bytes above 0x7F enter sign-extended
      {"\xFF", 35886212},               // the raw hash is all ones: replaced
  };
  for (auto [text, expected] : cases) EXPECT_EQ(stringHash(text), expected) << text;
}

TEST(HashMap, SizingAndThreshold) {
  util_HashMap<int, int> registry(103);
  EXPECT_EQ(registry.bucketCount(), 103u);
  EXPECT_EQ(registry.growthThreshold(), 77u);
  util_HashMap<int, int> attributes(1);
  EXPECT_EQ(attributes.bucketCount(), 3u);
  EXPECT_EQ(attributes.growthThreshold(), 2u);
}

TEST(HashMap, GrowsBeforeAssigningAtTheThreshold) {
  util_HashMap<int, int> map(103);
  for (int i = 0; i < 77; ++i) EXPECT_FALSE(map.set(i, i).existed);
  EXPECT_EQ(map.bucketCount(), 103u);

  auto pos = map.set(5, 500);  // an existing key, yet the map grows first
  EXPECT_TRUE(pos.existed);
  EXPECT_EQ(map.bucketCount(), 211u);
  EXPECT_EQ(map.growthThreshold(), 158u);
  EXPECT_EQ(map.size(), 77u);
  EXPECT_EQ(map.find(5).node->value, 500);
  for (int i = 0; i < 77; ++i) EXPECT_TRUE(map.find(i)) << i;
}

TEST(HashMap, WalkOrderFollowsPlacementRules) {
  util_HashMap<int, char> map(1);  // 3 buckets, grows at 2 entries
  map.set(0, 'a');
  map.set(21, 'b');  // same bucket: goes to the head
  EXPECT_EQ(walk(map), (std::vector<int>{21, 0}));

  // Growth to 7 buckets re-inserts 21 then 0 at the head of bucket 0, which
  // reverses them; 1 lands in bucket 1.
  map.set(1, 'c');
  EXPECT_EQ(map.bucketCount(), 7u);
  EXPECT_EQ(walk(map), (std::vector<int>{0, 21, 1}));

  util_HashMap<int, char> spread(103);
  for (int k : {200, 3, 1, 104}) spread.set(k, 'x');  // buckets 97, 3, 1, 1
  EXPECT_EQ(walk(spread), (std::vector<int>{104, 1, 3, 200}));
}

TEST(HashMap, SetReportsPositionInChain) {
  util_HashMap<int, int> map(103);
  auto first = map.set(7, 1);
  auto second = map.set(110, 2);
  EXPECT_EQ(first.bucket, 7u);
  EXPECT_FALSE(first.existed);
  EXPECT_EQ(second.prev, nullptr);  // new entries are heads
  auto again = map.set(7, 3);
  EXPECT_TRUE(again.existed);
  EXPECT_EQ(again.node, first.node);
  EXPECT_EQ(again.prev, second.node);
  EXPECT_EQ(map.size(), 2u);
}

TEST(HashMap, EraseAtHeadMiddleAndTail) {
  for (int victim : {206, 103, 0}) {  // chain of bucket 0 is 206, 103, 0
    util_HashMap<int, int> map(103);
    for (int k : {0, 103, 206}) map.set(k, k);
    map.set(5, 5);
    map.erase(map.find(victim));
    std::vector<int> expected;
    for (int k : {206, 103, 0, 5}) {
      if (k != victim) expected.push_back(k);
    }
    EXPECT_EQ(walk(map), expected) << "erasing " << victim;
    EXPECT_EQ(map.size(), 3u);
    EXPECT_FALSE(map.find(victim));
  }
}

TEST(HashMap, EraseRejectsMissingAndStalePositions) {
  util_HashMap<int, int> map(103);
  map.set(1, 1);
  EXPECT_THROW(map.erase(map.find(2)), std::invalid_argument);
  auto pos = map.find(1);
  map.set(104, 104);  // a new head in the same chain: pos no longer fits
  EXPECT_THROW(map.erase(pos), std::invalid_argument);
  EXPECT_EQ(map.size(), 2u);
  map.erase(map.find(1));
  EXPECT_EQ(walk(map), std::vector<int>{104});
}

TEST(HashMap, StringKeysAndCStringLookup) {
  util_HashMap<TextKey, int, TextKeyTraits> map(103);
  map.set(TextKey{"class TopModel"}, 1);
  map.set(TextKey{"\xFF"}, 2);  // raw hash all ones, placed by 35886212
  map.set(TextKey{""}, 3);
  EXPECT_EQ(map.find("class TopModel").node->value, 1);
  EXPECT_EQ(map.find("\xFF").node->value, 2);
  EXPECT_EQ(map.find("\xFF").bucket, 35886212u % 103);
  EXPECT_EQ(map.find("").node->value, 3);
  EXPECT_FALSE(map.find("class TopMode"));
  EXPECT_FALSE(map.find(TextKey{"class Other"}));
}

TEST(HashMap, ClearReleaseAndReuse) {
  auto value = std::make_shared<int>(1);
  util_HashMap<int, std::shared_ptr<int>> map(1);
  for (int k = 0; k < 10; ++k) map.set(k, value);
  const auto buckets = map.bucketCount();
  EXPECT_EQ(value.use_count(), 11);

  map.clear();
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.bucketCount(), buckets);
  EXPECT_EQ(map.begin(), map.end());

  map.set(1, value);
  map.release();
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_FALSE(map.find(1));
  EXPECT_EQ(map.begin(), map.end());
  map.set(2, value);  // a released map is usable again
  EXPECT_EQ(walk(map), std::vector<int>{2});
}

TEST(HashMap, CopyWalksLikeTheOriginal) {
  util_HashMap<int, int> map(1);
  for (int k : {0, 21, 42, 7, 3}) map.set(k, k * 10);
  util_HashMap<int, int> copy(map);
  EXPECT_EQ(walk(copy), walk(map));
  EXPECT_EQ(copy.bucketCount(), map.bucketCount());
  copy.find(0).node->value = -1;
  EXPECT_EQ(map.find(0).node->value, 0);

  util_HashMap<int, int> moved(std::move(copy));
  EXPECT_EQ(walk(moved), walk(map));
  copy = moved;
  EXPECT_EQ(walk(copy), walk(map));
  EXPECT_EQ(copy.find(0).node->value, -1);
}

// A value that counts its live copies and can be made to fail its next copy.
struct Counted {
  static inline int live = 0;
  static inline int copiesLeft = -1;  // -1: never fail
  Counted() { ++live; }
  Counted(const Counted&) {
    if (copiesLeft == 0) throw std::runtime_error("copy failed");
    if (copiesLeft > 0) --copiesLeft;
    ++live;
  }
  Counted(Counted&&) noexcept { ++live; }
  Counted& operator=(Counted&&) noexcept { return *this; }
  ~Counted() { --live; }
};

TEST(HashMap, FailedCopyFreesWhatItMade) {
  {
    using CountedMap = util_HashMap<int, Counted>;
    CountedMap map(1);
    for (int k = 0; k < 2; ++k) map.set(k, Counted());
    const int before = Counted::live;
    Counted::copiesLeft = 1;
    EXPECT_THROW(CountedMap copy(map), std::runtime_error);
    Counted::copiesLeft = -1;
    EXPECT_EQ(Counted::live, before);
  }
  EXPECT_EQ(Counted::live, 0);
}

// Traits that name their own node memory: a heap block counted in and out.
struct CountedNodeTraits : util_HashTraits<int> {
  static inline int taken = 0;
  static inline int out = 0;
  static void* allocateNode(std::size_t bytes) {
    ++taken;
    ++out;
    return ::operator new(bytes);
  }
  static void releaseNode(void* node, std::size_t) noexcept {
    --out;
    ::operator delete(node);
  }
};

// Every node and bucket array of such a map, of its copies (one that fails
// half-way too) and of its growth comes from the traits and goes back to them
// when erased, cleared, replaced by growth or destroyed; where they come from
// changes no walk order. A copy takes one block for its buckets and nodes.
TEST(HashMap, NodesAndBucketsComeFromTheTraitsMemoryWhenItHasSome) {
  using OwnMemory = util_HashMap<int, Counted, CountedNodeTraits>;
  using Heap = util_HashMap<int, Counted>;
  {
    OwnMemory map(1);
    Heap twin(1);
    EXPECT_EQ(CountedNodeTraits::out, 1);  // the bucket array
    for (int k = 0; k < 40; ++k) {
      map.set(k * 7, Counted());
      twin.set(k * 7, Counted());
    }
    map.set(14, Counted());  // an assignment makes no node
    twin.set(14, Counted());
    // 40 nodes and five bucket arrays (3, 7, 17, 37 and 79 buckets), of
    // which the last is still held.
    EXPECT_EQ(map.bucketCount(), 79u);
    EXPECT_EQ(CountedNodeTraits::taken, 45);
    EXPECT_EQ(CountedNodeTraits::out, 41);
    for (int k : {0, 21, 273}) {
      map.erase(map.find(k));
      twin.erase(twin.find(k));
    }
    EXPECT_EQ(CountedNodeTraits::out, 38);
    EXPECT_EQ(walk(map), walk(twin));
    {
      OwnMemory copy(map);
      EXPECT_EQ(CountedNodeTraits::out, 39);
      EXPECT_EQ(walk(copy), walk(twin));
    }
    Counted::copiesLeft = 5;
    EXPECT_THROW(OwnMemory failed(map), std::runtime_error);
    Counted::copiesLeft = -1;
    EXPECT_EQ(CountedNodeTraits::out, 38);
    map.clear();  // keeps its bucket array
    EXPECT_EQ(CountedNodeTraits::out, 1);
    map.set(1, Counted());
    EXPECT_EQ(CountedNodeTraits::out, 2);
    map.release();
    EXPECT_EQ(CountedNodeTraits::out, 0);
    map.set(2, Counted());
    EXPECT_EQ(CountedNodeTraits::out, 2);
    OwnMemory moved(std::move(map));
    EXPECT_EQ(CountedNodeTraits::out, 2);
  }
  EXPECT_EQ(CountedNodeTraits::out, 0);
  EXPECT_EQ(Counted::live, 0);
}

// The keys of a map as (bucket, key of the node before it in the chain, or
// -1 at the head), which a walk alone would not tell.
template <typename Map>
std::vector<std::pair<std::uint64_t, std::int64_t>> chainPlaces(const Map& map) {
  std::vector<std::pair<std::uint64_t, std::int64_t>> places;
  for (const auto& node : map) {
    auto pos = map.find(node.key);
    places.emplace_back(pos.bucket, pos.prev ? std::int64_t{pos.prev->key} : -1);
  }
  return places;
}

template <typename A, typename B>
void expectSamePlacement(const A& map, const B& reference, const std::string& where) {
  ASSERT_EQ(walk(map), walk(reference)) << where;
  EXPECT_EQ(chainPlaces(map), chainPlaces(reference)) << where;
  EXPECT_EQ(map.bucketCount(), reference.bucketCount()) << where;
  EXPECT_EQ(map.growthThreshold(), reference.growthThreshold()) << where;
  EXPECT_EQ(map.size(), reference.size()) << where;
}

// A presized map keeps its bucket array and the nodes of its first entries in
// one block. Checked against a map of plain heap nodes given the same bucket
// count and the same steps: inserts that fill the room, assignments, erasures
// in and out of the block, inserts past the room that grow the map, copies,
// clear and reuse of the room. Keys crowd a few buckets, so chains are long
// and growth reverses them.
TEST(HashMap, NodesInABlockPlaceWalkAndGrowLikeHeapNodes) {
  using BlockMap = util_HashMap<std::uint32_t, Counted, CountedNodeTraits>;
  using PlainMap = util_HashMap<std::uint32_t, int>;
  struct Case {
    std::uint32_t entries;
    std::uint32_t stride;  // keys are multiples of it
  };
  const Case cases[] = {{1, 1}, {2, 3}, {20, 1}, {20, 37}, {20, 79}, {77, 17}, {200, 211}};
  for (const Case& c : cases) {
    const std::string where =
        "entries " + std::to_string(c.entries) + ", stride " + std::to_string(c.stride);
    CountedNodeTraits::taken = 0;
    {
      BlockMap map(1);
      map.presize(c.entries);
      // One block replaces the first bucket array; the bucket count is the one
      // the insertions one by one grow to.
      EXPECT_EQ(CountedNodeTraits::taken, 2) << where;
      EXPECT_EQ(CountedNodeTraits::out, 1) << where;
      EXPECT_EQ(map.nodeRoom(), c.entries) << where;
      PlainMap grown(1);
      for (std::uint32_t i = 0; i < c.entries; ++i) grown.set(i * c.stride, 0);
      EXPECT_EQ(map.bucketCount(), grown.bucketCount()) << where;

      PlainMap reference(map.bucketCount());
      for (std::uint32_t i = 0; i < c.entries; ++i) {
        map.insert(i * c.stride, Counted());
        reference.insert(i * c.stride, 0);
      }
      EXPECT_EQ(CountedNodeTraits::taken, 2) << where << ": the entries took no memory";
      EXPECT_EQ(map.nodeRoom(), 0u) << where;
      expectSamePlacement(map, reference, where + ", filled");

      std::mt19937 rng(c.entries * 1000 + c.stride);
      const std::uint32_t keys = 3 * c.entries + 5;
      for (int step = 0; step < 400; ++step) {
        const std::uint32_t key = (rng() % keys) * c.stride;
        if (rng() % 3 == 0) {
          auto pos = map.find(key);
          auto twin = reference.find(key);
          ASSERT_EQ(bool(pos), bool(twin)) << where;
          if (pos) {
            map.erase(pos);
            reference.erase(twin);
          }
        } else {
          ASSERT_EQ(map.set(key, Counted()).existed, reference.set(key, step).existed) << where;
        }
        if (step % 50 == 0)
          expectSamePlacement(map, reference, where + ", step " + std::to_string(step));
      }
      expectSamePlacement(map, reference, where + ", after the steps");
      EXPECT_EQ(Counted::live, static_cast<int>(map.size())) << where;

      {
        BlockMap copy(map);
        const PlainMap referenceCopy(reference);
        expectSamePlacement(copy, referenceCopy, where + ", copy");
        EXPECT_EQ(copy.nodeRoom(), 0u) << where;
        if (!copy.empty()) copy.erase(copy.find(walk(copy).front()));
        EXPECT_EQ(walk(map), walk(reference)) << where << ": the original is untouched";
      }

      map.clear();
      reference.clear();
      EXPECT_EQ(Counted::live, 0) << where;
      const auto roomAfterClear = map.nodeRoom();
      for (std::uint32_t i = 0; i < c.entries; ++i) {
        map.set(i * c.stride + 1, Counted());
        reference.set(i * c.stride + 1, 0);
      }
      expectSamePlacement(map, reference, where + ", refilled");
      EXPECT_EQ(map.nodeRoom(), roomAfterClear - std::min<std::uint64_t>(roomAfterClear, c.entries))
          << where << ": a cleared map uses its room again";

      BlockMap moved(std::move(map));
      expectSamePlacement(moved, reference, where + ", moved");
      map = moved;
      expectSamePlacement(map, reference, where + ", copied back");
    }
    EXPECT_EQ(CountedNodeTraits::out, 0) << where;
    EXPECT_EQ(Counted::live, 0) << where;
  }
}

TEST(HashMap, PresizeOnlyAnEmptyMapAndFreeTheOldBlock) {
  using BlockMap = util_HashMap<int, Counted, CountedNodeTraits>;
  {
    BlockMap map(BlockMap::Deferred{}, 1);
    EXPECT_EQ(CountedNodeTraits::out, 0) << "a deferred map has no bucket array yet";
    EXPECT_EQ(map.bucketCount(), 3u);
    EXPECT_FALSE(map.find(1));
    EXPECT_EQ(map.begin(), map.end());
    map.presize(0);
    EXPECT_EQ(CountedNodeTraits::out, 0);
    map.presize(10);
    EXPECT_EQ(CountedNodeTraits::out, 1);
    EXPECT_EQ(map.bucketCount(), 17u);
    map.set(1, Counted());
    EXPECT_THROW(map.presize(30), std::logic_error);
    EXPECT_EQ(walk(map), std::vector<int>{1});
    map.clear();
    map.presize(30);  // the old block goes, all its nodes gone
    EXPECT_EQ(CountedNodeTraits::out, 1);
    EXPECT_EQ(map.nodeRoom(), 30u);
    map.release();
    EXPECT_EQ(CountedNodeTraits::out, 0);
    EXPECT_EQ(map.nodeRoom(), 0u);
    map.set(2, Counted());  // a plain bucket array and a heap node again
    EXPECT_EQ(CountedNodeTraits::out, 2);
  }
  EXPECT_EQ(CountedNodeTraits::out, 0);
  EXPECT_EQ(Counted::live, 0);
}

#ifdef UTIL_HASHMAP_POISON
// Under the address sanitizer the block's free and erased slots and the gap
// after each node are poisoned: a stray access to them is reported as one to
// freed or foreign heap memory would be.
TEST(HashMapDeathTest, SanitizerSeesStrayAccessesToBlockNodes) {
  using Map = util_HashMap<int, int>;
  auto filled = [] {
    auto map = std::make_unique<Map>(1);
    map->presize(4);
    for (int k = 0; k < 3; ++k) map->set(k, k);
    return map;
  };
  EXPECT_DEATH(
      {
        auto map = filled();
        Map::Node* node = map->find(1).node;
        map->erase(map->find(1));
        volatile int value = node->value;
        (void)value;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto map = filled();
        auto* bytes = reinterpret_cast<volatile char*>(map->find(2).node);
        bytes[sizeof(Map::Node)] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto map = filled();
        // Keys 0, 1 and 2 took the first three slots in order; the fourth
        // was never handed out.
        auto* second = reinterpret_cast<char*>(map->find(1).node);
        auto* third = reinterpret_cast<char*>(map->find(2).node);
        volatile int key = reinterpret_cast<Map::Node*>(third + (third - second))->key;
        (void)key;
      },
      "use-after-poison");
}
#endif

// Random inserts, assignments and erasures checked against std::map, with the
// load limit checked after every step.
TEST(HashMap, MatchesOrderedMapTwin) {
  std::mt19937 rng(12345);
  util_HashMap<std::uint32_t, int> map(1);
  std::map<std::uint32_t, int> twin;
  for (int step = 0; step < 20000; ++step) {
    std::uint32_t key = rng() % 3000;
    if (rng() % 4 == 0) {
      auto pos = map.find(key);
      ASSERT_EQ(bool(pos), twin.count(key) == 1);
      if (pos) map.erase(pos);
      twin.erase(key);
    } else {
      auto pos = map.set(key, step);
      ASSERT_EQ(pos.existed, twin.count(key) == 1);
      twin[key] = step;
      ASSERT_LE(map.size(), map.growthThreshold());
    }
    ASSERT_EQ(map.size(), twin.size());
  }
  std::map<std::uint32_t, int> walked;
  std::uint64_t lastBucket = 0;
  for (const auto& node : map) {
    std::uint64_t bucket = node.key % map.bucketCount();
    EXPECT_GE(bucket, lastBucket);
    lastBucket = bucket;
    walked[node.key] = node.value;
  }
  EXPECT_EQ(walked, twin);
}

}  // namespace
