#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace noticeraces {

// Runs change(round) for `rounds` rounds on one thread while another calls
// notify() over and over until the rounds are done. The two start together,
// each spinning until the other has come, so that every round overlaps
// notices (neither sleeps: a busy machine would wake it late). Answers how
// many notices were sent.
template <class Notify, class Change>
std::size_t whileNotifying(std::size_t rounds, Notify notify, Change change) {
  std::atomic<int> arrived{0};
  std::atomic<bool> done{false};
  const auto meet = [&] {
    arrived.fetch_add(1, std::memory_order_acq_rel);
    for (int spins = 0; arrived.load(std::memory_order_acquire) < 2; ++spins) {
      if (spins > 1000) std::this_thread::yield();
    }
  };
  std::size_t notices = 0;
  std::thread notifier([&] {
    meet();
    while (!done.load(std::memory_order_acquire)) {
      notify();
      ++notices;
    }
  });
  meet();
  for (std::size_t round = 0; round < rounds; ++round) change(round);
  done.store(true, std::memory_order_release);
  notifier.join();
  return notices;
}

}  // namespace noticeraces
