#pragma once

#include <cstdint>

namespace nmt {

// Marks for the walks over a model's records that leave their marks behind
// instead of clearing them (a walk over a side too large for the cache,
// whose records would all have to be read again only to clear them). Each
// stamp is given once in the process and is never 1 or 2, the marks of the
// walks that clear theirs; since every walk knows its own records by a
// mark equal to its own, a record left with a stamp reads as unmarked to
// every later walk, on any thread.
class WalkStamps {
 public:
  // A stamp no walk has been given, or 0 once all have been given out: the
  // walk then marks as the others do and clears its marks.
  static uint32_t take();
  // Makes next the stamp take gives next (3 at the start), so that a test
  // can reach the end of the stamps; answers the one it would have given.
  static uint64_t setNext(uint64_t next);
};

}  // namespace nmt
