#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/notify/HearsChanges.h"
#include "core/notify/Modifiable.h"

namespace linkraces {

// What two threads linking one pair of objects into each other answered:
// answers[0] for the first object hearing the second, answers[1] for the
// second hearing the first.
using Answers = std::array<HearingCheck, 2>;

// How many pairs each side's link was the one allowed.
struct Outcome {
  std::size_t firstLinked = 0;
  std::size_t secondLinked = 0;
};

// Two threads started together make a link on each of `pairs` fresh pairs:
// the first calls link(pair, 0) (the first object made to hear the second),
// the other link(pair, 1) (the second made to hear the first). The threads
// meet before every pair, each spinning until the other has come to it, so
// their calls overlap on every pair, not only on some, and neither sleeps
// between pairs (a busy machine would wake it late). The pairs are made by
// make() in batches before the threads start; after each batch,
// check(pair, answers) runs on every pair of it in turn, and the batch is
// dropped.
template <class Make, class Link, class Check>
Outcome race(std::size_t pairs, Make make, Link link, Check check) {
  constexpr std::size_t kBatch = 500;
  using Pair = decltype(make());
  Outcome outcome;
  for (std::size_t first = 0; first < pairs; first += kBatch) {
    std::vector<Pair> batch;
    for (std::size_t i = first; i < std::min(pairs, first + kBatch); ++i) batch.push_back(make());
    std::vector<Answers> answers(batch.size());
    // How many pairs each side has come to.
    std::array<std::atomic<std::size_t>, 2> reached{};
    auto side = [&](int which) {
      for (std::size_t i = 0; i < batch.size(); ++i) {
        reached[which].store(i + 1, std::memory_order_release);
        for (int spins = 0; reached[1 - which].load(std::memory_order_acquire) < i + 1; ++spins) {
          if (spins > 1000) std::this_thread::yield();
        }
        answers[i][which] = link(batch[i], which);
      }
    };
    std::thread other(side, 1);
    side(0);
    other.join();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (answers[i][0]) ++outcome.firstLinked;
      if (answers[i][1]) ++outcome.secondLinked;
      check(batch[i], answers[i]);
    }
  }
  return outcome;
}

// Whether `start` hears itself through the listeners of the Modifiables
// that hear it: a ring.
inline bool hearsItself(const Modifiable& start) {
  std::unordered_set<const Modifiable*> seen;
  std::vector<const Modifiable*> todo{&start};
  while (!todo.empty()) {
    const Modifiable* at = todo.back();
    todo.pop_back();
    for (IModifiedListener* listener : at->listeners().snapshot()) {
      const Modifiable* hearer = listener->asModifiable();
      if (hearer == &start) return true;
      if (hearer != nullptr && seen.insert(hearer).second) todo.push_back(hearer);
    }
  }
  return false;
}

}  // namespace linkraces
