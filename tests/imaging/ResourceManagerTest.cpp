/*
 * Checks a cache that maps string keys to objects it does not keep alive: the tests hold the
 * owning pointers and reset them to make entries die. Lookups go through get, which may be given a
 * loader for misses, while add, remove and removeKey change the entries and the counts that are
 * asserted. Each test fills a cache of its own, so no entries pass between tests.
 */
#include "imaging/ResourceManager.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Thing {
  int id = 0;
};

using Cache = s3d::ResourceManager<std::string, Thing>;

// load hands out the same object on each call, so a test can tell a loaded result from a cached
// one by comparing pointers. The member made keeps that object alive for as long as the loader
// lives.
class CountingLoader : public s3d::ResourceLoader<std::string, Thing> {
 public:
  std::shared_ptr<Thing> load(const std::string&) override {
    ++loads;
    return made;
  }
  void reused(const std::string&, const std::shared_ptr<Thing>&) override { ++reuses; }

  std::shared_ptr<Thing> made = std::make_shared<Thing>(Thing{99});
  int loads = 0;
  int reuses = 0;
};

TEST(ResourceManager, GetFindsTheOldestLiveObjectAndFillsMisses) {
  Cache cache;
  CountingLoader loader;
  // Without a loader a miss simply yields null.
  EXPECT_EQ(cache.get("a", nullptr), nullptr);
  EXPECT_EQ(cache.get("a", &loader), loader.made);
  EXPECT_EQ(loader.loads, 1);
  EXPECT_EQ(cache.keyCount(), 0u) << "get never adds";

  auto first = std::make_shared<Thing>(Thing{1});
  auto second = std::make_shared<Thing>(Thing{2});
  EXPECT_TRUE(cache.add("a", first));
  EXPECT_TRUE(cache.add("a", second));
  EXPECT_TRUE(cache.add("a", first)) << "the same object twice stays one element";
  EXPECT_EQ(cache.get("a", &loader), first);
  EXPECT_EQ(loader.reuses, 1);

  // The test held the only owning pointer, so this kills the oldest element; the next get passes
  // over it and returns second.
  first.reset();
  EXPECT_EQ(cache.get("a", nullptr), second);
  second.reset();
  // The key's only objects died: the loader fills the miss, the key stays.
  EXPECT_EQ(cache.get("a", &loader), loader.made);
  EXPECT_EQ(loader.loads, 2);
  EXPECT_EQ(cache.keyCount(), 1u);
  EXPECT_FALSE(cache.add("a", nullptr));
}

TEST(ResourceManager, RemoveCleansOnlyTheKeyAddedLast) {
  Cache cache;
  auto thing = std::make_shared<Thing>();
  auto other = std::make_shared<Thing>();
  cache.add("old", thing);
  cache.add("new", thing);
  cache.add("new", other);
  // thing was added under two keys, "old" and then "new", and removal by address takes it out of
  // "new" alone.
  EXPECT_TRUE(cache.remove(thing.get()));
  EXPECT_EQ(cache.get("new", nullptr), other);
  EXPECT_EQ(cache.get("old", nullptr), thing) << "the earlier key keeps its element";
  EXPECT_FALSE(cache.remove(thing.get())) << "the address is no longer known";
  EXPECT_FALSE(cache.remove(nullptr));
  EXPECT_TRUE(cache.remove(other.get()));
  EXPECT_EQ(cache.keyCount(), 1u) << "the emptied key went, the other stays";
}

TEST(ResourceManager, RemoveKeyOfDeadObjectsSearchesTheReverseMapOnce) {
  Cache cache;
  auto first = std::make_shared<Thing>();
  auto second = std::make_shared<Thing>();
  auto live = std::make_shared<Thing>();
  auto other = std::make_shared<Thing>();
  cache.add("k", first);
  cache.add("k", second);
  cache.add("k", live);
  cache.add("other", other);
  EXPECT_EQ(cache.objectCount(), 4u);
  first.reset();
  second.reset();
  // The capture starts just before removeKey, so the text compared below comes from that call. Two
  // dead objects with a single message show that one search serves both.
  LogCapture capture;
  EXPECT_TRUE(cache.removeKey("k"));
  EXPECT_EQ(capture.messages(), "Performing brute-force ResourceManager reverse removal.\n");
  EXPECT_EQ(cache.objectCount(), 1u) << "only the other key's object is left";
  EXPECT_EQ(cache.keyCount(), 1u);
  EXPECT_FALSE(cache.removeKey("k"));
  EXPECT_EQ(cache.get("k", nullptr), nullptr);
}

TEST(ResourceManager, GrowsAtItsThreshold) {
  Cache cache;
  // Holds every object to the end; without it the entries would die and the lookups after the
  // growth would return null.
  std::vector<std::shared_ptr<Thing>> things;
  EXPECT_EQ(cache.keyBucketCount(), 103u);
  for (int i = 0; i < 77; ++i) {
    things.push_back(std::make_shared<Thing>(Thing{i}));
    cache.add("key" + std::to_string(i), things.back());
  }
  EXPECT_EQ(cache.keyBucketCount(), 103u);
  // 77 keys stay below three quarters of 103 buckets (77.25); the 78th passes it and the table
  // grows to 211.
  things.push_back(std::make_shared<Thing>());
  cache.add("key77", things.back());
  EXPECT_EQ(cache.keyBucketCount(), 211u);
  for (int i = 0; i < 78; ++i) {
    EXPECT_EQ(cache.get("key" + std::to_string(i), nullptr), things[static_cast<std::size_t>(i)]);
  }
}

TEST(ResourceManager, PathHashRotatesAndStopsAtZero) {
  using Ref = s3d::RMReferencer<std::string>;
  EXPECT_EQ(Ref::hash(""), 0u);
  EXPECT_EQ(Ref::hash("a"), std::uint64_t{'a'});
  // The hash so far is rotated left by 15 before the next character is xored in: 97 shifted by 15
  // is 3178496, and xor 98 gives 3178594.
  EXPECT_EQ(Ref::hash("ab"), std::uint64_t{'b'} ^ (std::uint64_t{'a'} << 15));
  // The explicit length 4 keeps the zero and the 'c' in the string, so equal hashes prove that
  // hashing ends at the zero.
  EXPECT_EQ(Ref::hash(std::string("ab\0c", 4)), Ref::hash("ab"));
  EXPECT_EQ(&Cache::instance(), &Cache::instance());
}

}  // namespace
