#pragma once

#include <condition_variable>
#include <mutex>

// The system's recursive mutex with one condition variable that threads
// holding the mutex wait on.
class RecursiveMonitor {
 public:
  // A thread holding the mutex may take it again.
  bool tryLock() { return mutex_.try_lock(); }
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  // The caller holds the mutex exactly once. Releases it, blocks until woken
  // and takes it again; may return without a notify (spurious wake-up).
  void wait();
  void notifyAll() { condition_.notify_all(); }
  void notify() { condition_.notify_one(); }

 private:
  std::recursive_mutex mutex_;
  // Waited on with the system's call, which takes a recursive mutex held once.
  std::condition_variable condition_;
};
