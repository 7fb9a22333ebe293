#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "nmt/OrderedSet.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace orderedset_cases {

// Against a plain list: random inserts of items met again and again, from
// empty to well past the length where the set starts its index, twice (a
// clear empties the set for another use).
TEST(OrderedSet, KeepsEachItemOnceInTheOrderFirstMet) {
  std::vector<int> pool(200);
  std::mt19937 rng(5);
  for (size_t distinct : {size_t{10}, nmt::OrderedSet<int>::kListed + 1, pool.size()}) {
    SCOPED_TRACE(distinct);
    nmt::OrderedSet<int> set;
    std::uniform_int_distribution<size_t> pick(0, distinct - 1);
    for (int round = 0; round < 2; ++round) {
      set.clear();
      std::vector<int*> twin;
      for (int step = 0; step < 600; ++step) {
        int* item = &pool[pick(rng)];
        const bool fresh = std::find(twin.begin(), twin.end(), item) == twin.end();
        ASSERT_EQ(set.insert(item), fresh) << "round " << round << ", step " << step;
        if (fresh) twin.push_back(item);
        ASSERT_EQ(std::vector<int*>(set.items().begin(), set.items().end()), twin)
            << "round " << round << ", step " << step;
        int* other = &pool[pick(rng)];
        ASSERT_EQ(set.contains(other), std::find(twin.begin(), twin.end(), other) != twin.end());
      }
    }
  }
}

}  // namespace orderedset_cases
