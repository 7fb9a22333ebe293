#include "core/sync/CyclicBarrier.h"

#include <mutex>

CyclicBarrier::CyclicBarrier(int64_t parties)
    : parties_(parties),
      count_(parties),
      generation_(std::make_shared<Generation>()),
      condition_(std::make_shared<CriticalSection>(CriticalSection::kDefaultSpinCount)) {}

CyclicBarrier::~CyclicBarrier() {
  // Drop the generation under the lock: a waiter still holding the lock reads
  // the same record through its own reference.
  std::lock_guard guard(*condition_);
  generation_.reset();
}

void CyclicBarrier::reset(int64_t parties) {
  std::lock_guard guard(*condition_);
  parties_ = parties;
  count_ = parties;
}

int64_t CyclicBarrier::await() {
  // Waiters keep the condition alive through their own reference: the barrier
  // may be gone by the time they wake.
  const std::shared_ptr<CriticalSection> condition = condition_;
  std::unique_lock guard(*condition);
  const std::shared_ptr<Generation> myGeneration = generation_;
  const int64_t index = --count_;
  if (index <= 0) {
    myGeneration->ended = true;
    count_ = parties_;
    generation_ = std::make_shared<Generation>();
    // Notify before unlocking: once the lock is released a woken thread may
    // destroy the barrier.
    condition->notifyAll();
    return 0;
  }
  while (!myGeneration->ended) condition->wait();
  return index;
}
