/*
 * Exercises a reference-counted array holder through sharing, assignment, adoption, borrowing and
 * resizing. Tracked elements report their destruction to whichever log is active, so the tests can
 * tell when a block is freed and not merely what the count says. A use count of 0 marks a holder
 * without a counted block, either empty or borrowing a caller's array.
 */
#include "themath/RefArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Element that records the order in which elements are destroyed.
std::vector<int>* destroyedLog = nullptr;

struct Tracked {
  int id = 0;
  Tracked() = default;
  ~Tracked() {
    if (destroyedLog != nullptr) destroyedLog->push_back(id);
  }
};

// Only one may be alive at a time, since the pointer is shared and the destructor sets it to null.
// Declare it before the holders, so that elements destroyed at the end of the scope still find a
// live vector.
struct DestroyLog {
  std::vector<int> order;
  DestroyLog() { destroyedLog = &order; }
  ~DestroyLog() { destroyedLog = nullptr; }
};

TEST(RefArray, DefaultAndZeroSizedHoldersOwnNothing) {
  RefArray<int> empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.flags(), RefArray<int>::kOwned);
  EXPECT_EQ(empty.data(), nullptr);

  RefArray<int> zero(0);
  EXPECT_EQ(zero.data(), nullptr);
  EXPECT_EQ(zero.useCount(), 0u);
  zero.clear();
  EXPECT_EQ(zero.size(), 0u);
  EXPECT_EQ(zero.flags(), RefArray<int>::kBorrowed);
}

TEST(RefArray, SizedHolderValueInitialisesElements) {
  RefArray<double> values(5);
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values.useCount(), 1u);
  for (double v : values) EXPECT_EQ(v, 0.0);
}

TEST(RefArray, CopiesShareOneBlockAndTheLastFreesIt) {
  DestroyLog log;
  {
    // Allocated on the heap so that the first holder can go away while the second still uses the
    // block.
    auto* first = new RefArray<Tracked>(3);
    for (int i = 0; i < 3; ++i) (*first)[i].id = i + 1;
    RefArray<Tracked> second(*first);
    EXPECT_EQ(second.useCount(), 2u);
    EXPECT_EQ(second.data(), first->data());

    second[0].id = 10;  // no copy-on-write
    EXPECT_EQ((*first)[0].id, 10);

    delete first;
    EXPECT_TRUE(log.order.empty());
    EXPECT_EQ(second.useCount(), 1u);
    EXPECT_EQ(second[2].id, 3);
  }
  // Elements are destroyed last to first, as with delete[]; 10 is element 0, whose id was changed
  // through the second holder.
  EXPECT_EQ(log.order, (std::vector<int>{3, 2, 10}));
}

TEST(RefArray, AssignmentFromTheSameBlockCopiesOnlyTheSize) {
  RefArray<int> a(4);
  RefArray<int> b(a);
  RefArray<int> shortView(a);
  shortView.resize(4);  // shared: gets a private block
  EXPECT_FALSE(shortView.sharesBlockWith(a));

  RefArray<int> c(a);
  // The holders are a, b and c; shortView left the block when it was resized.
  EXPECT_EQ(a.useCount(), 3u);
  c = b;
  EXPECT_EQ(a.useCount(), 3u);
  EXPECT_EQ(c.size(), 4u);
  c = a;
  // The temporary raises the count to 4 until it is gone, so 3 afterwards shows that no reference
  // leaked or was dropped twice.
  c = RefArray<int>(a);  // move from a temporary of the same block
  EXPECT_EQ(a.useCount(), 3u);
}

TEST(RefArray, AssignmentReleasesThePreviousBlock) {
  DestroyLog log;
  RefArray<Tracked> target(2);
  target[0].id = 1;
  target[1].id = 2;
  RefArray<Tracked> source(1);
  source[0].id = 7;
  target = source;
  // Target was the sole holder of its old block, so the assignment itself destroys those elements.
  EXPECT_EQ(log.order, (std::vector<int>{2, 1}));
  EXPECT_EQ(source.useCount(), 2u);
  EXPECT_EQ(target[0].id, 7);
}

TEST(RefArray, AdoptedArrayIsFreedByTheLastHolder) {
  DestroyLog log;
  auto* params = new Tracked[2];
  params[0].id = 5;
  params[1].id = 6;
  {
    // Adoption takes over the new[] array without copying it, so the test must not delete it.
    RefArray<Tracked> a(params, 2, RefArray<Tracked>::kAdopted);
    EXPECT_EQ(a.data(), params);
    RefArray<Tracked> b = a;
    EXPECT_EQ(b.useCount(), 2u);
    // Clearing gives up only this holder's reference; b keeps the elements alive until the scope
    // ends.
    a.clear();
    EXPECT_TRUE(log.order.empty());
  }
  EXPECT_EQ(log.order.size(), 2u);

  RefArray<double> none(nullptr, 0, RefArray<double>::kAdopted);
  EXPECT_EQ(none.useCount(), 0u);
}

TEST(RefArray, BorrowedArrayIsNeverFreed) {
  DestroyLog log;
  // A local array, which must never be passed to delete[]; its elements may die only when the test
  // returns.
  Tracked buffer[2];
  buffer[0].id = 1;
  buffer[1].id = 2;
  {
    RefArray<Tracked> a(buffer, 2, RefArray<Tracked>::kBorrowed);
    RefArray<Tracked> b = a;
    EXPECT_EQ(b.data(), buffer);
    EXPECT_EQ(b.useCount(), 0u);
  }
  EXPECT_TRUE(log.order.empty());

  // The inline form cannot be claimed for a caller's array.
  RefArray<Tracked> claimed(buffer, 2, RefArray<Tracked>::kOwned);
  EXPECT_EQ(claimed.flags(), RefArray<Tracked>::kBorrowed);
  RefArray<Tracked> copy = claimed;
  EXPECT_EQ(copy.useCount(), 0u);
  EXPECT_EQ(buffer[0].id, 1);
}

TEST(RefArray, ResizeKeepsAPrefixInAPrivateBlock) {
  const int src[] = {1, 2, 3, 4};
  RefArray<int> a = RefArray<int>::copyOf(src, 4);
  int* before = a.data();
  a.resize(4);  // sole owner, same size: nothing happens
  EXPECT_EQ(a.data(), before);

  RefArray<int> shared = a;
  shared.resize(4);  // same size but shared: private copy
  EXPECT_NE(shared.data(), a.data());
  EXPECT_EQ(a.useCount(), 1u);
  shared[0] = 9;
  EXPECT_EQ(a[0], 1);

  struct Case {
    std::uint64_t n;
    std::vector<int> expected;
  };
  // Each pass shares a's block afresh. Growing to 6 keeps 1, 2, 3, 4 and fills the tail with
  // zeros, while a keeps its four elements.
  for (const Case& c : {Case{2, {1, 2}}, Case{6, {1, 2, 3, 4, 0, 0}}, Case{0, {}}}) {
    RefArray<int> r = a;
    r.resize(c.n);
    EXPECT_EQ(std::vector<int>(r.begin(), r.end()), c.expected) << "n = " << c.n;
    EXPECT_EQ(a.size(), 4u);
  }

  int borrowedBuffer[3] = {7, 8, 9};
  RefArray<int> borrowed(borrowedBuffer, 3, RefArray<int>::kBorrowed);
  // Resizing stops the borrowing: 7 and 8 are copied into a block the holder owns.
  borrowed.resize(2);
  EXPECT_EQ(borrowed.flags(), RefArray<int>::kOwned);
  EXPECT_EQ(borrowed[1], 8);
}

}  // namespace
