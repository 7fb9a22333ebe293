#include "core/util/WeakPtrCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Value {
  int n = 0;
};

TEST(WeakPtrCache, StrongCacheKeepsEntriesWhileTheKeyLives) {
  WeakPtrCache<Value> cache(true);
  auto key = std::make_shared<int>(1);
  auto further = std::make_shared<int>(2);
  cache.entries[key.get()] = {key, std::make_shared<Value>(), further};
  further.reset();
  cache.purge();
  EXPECT_EQ(cache.entries.size(), 1u);  // its further object died, the key lives
  key.reset();
  cache.purge();
  EXPECT_TRUE(cache.entries.empty());
}

TEST(WeakPtrCache, WeakCacheDropsEntriesWhoseFurtherObjectDied) {
  WeakPtrCache<Value> cache(false);
  auto key = std::make_shared<int>(1);
  auto further = std::make_shared<int>(2);
  cache.entries[key.get()] = {key, std::make_shared<Value>(), further};
  cache.purge();
  EXPECT_EQ(cache.entries.size(), 1u);
  further.reset();
  cache.purge();
  EXPECT_TRUE(cache.entries.empty());
}

TEST(WeakPtrCache, EntryOfADeadKeyIsNotGivenToANewKeyAtTheSameAddress) {
  WeakPtrCache<Value> cache(true);
  auto key = std::make_shared<int>(1);
  const void* address = key.get();
  cache.getOrCreate(key, false)->n = 5;
  // The key dies and its entry stays until purged; a new object at that
  // address must not inherit it.
  std::weak_ptr<int> dead = key;
  key.reset();
  cache.entries[address].keyRef = dead;
  auto successor = std::shared_ptr<int>(std::shared_ptr<int>{},
                                        const_cast<int*>(static_cast<const int*>(address)));
  EXPECT_EQ(cache.getOrCreate(successor, false)->n, 0);
  cache.clear();
  EXPECT_TRUE(cache.entries.empty());
}

TEST(WeakPtrCache, GetOrCreate) {
  WeakPtrCache<Value> strong(true);
  auto key = std::make_shared<int>(1);
  auto v = strong.getOrCreate(key, false);
  v->n = 3;
  std::weak_ptr<Value> held = v;
  v.reset();
  EXPECT_EQ(strong.getOrCreate(key, false)->n, 3);  // the entry keeps the value alive
  EXPECT_EQ(strong.getOrCreate(key, true)->n, 0);   // reset makes a new one
  EXPECT_TRUE(held.expired());

  WeakPtrCache<Value> weak(false);
  auto w = weak.getOrCreate(key, false);
  w->n = 4;
  EXPECT_EQ(weak.getOrCreate(key, false)->n, 4);
  w.reset();  // nothing else holds the value
  weak.purge();
  EXPECT_TRUE(weak.entries.empty());
  EXPECT_EQ(weak.getOrCreate(key, false)->n, 0);
}

}  // namespace
