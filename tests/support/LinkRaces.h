#pragma once

#include <array>
#include <barrier>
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
// the other link(pair, 1) (the second made to hear the first). One barrier
// releases both threads at once for every pair, so their calls overlap on
// every pair, not only on some. Between two pairs, while both threads wait
// at the barrier, check(pair, answers) runs on the pair just linked; then it
// is dropped and the next one is made by make().
template <class Make, class Link, class Check>
Outcome race(std::size_t pairs, Make make, Link link, Check check) {
  using Pair = decltype(make());
  Pair current = make();
  Answers answers{};
  Outcome outcome;
  std::size_t phase = 0;
  // Runs on the last thread to arrive, before either is released.
  auto between = [&]() noexcept {
    if (phase++ == 0) return;
    if (answers[0]) ++outcome.firstLinked;
    if (answers[1]) ++outcome.secondLinked;
    check(current, answers);
    current = phase <= pairs ? make() : Pair{};
  };
  std::barrier sync(2, between);
  auto side = [&](int which) {
    for (std::size_t i = 0; i < pairs; ++i) {
      sync.arrive_and_wait();
      answers[which] = link(current, which);
    }
    sync.arrive_and_wait();
  };
  std::thread other(side, 1);
  side(0);
  other.join();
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
