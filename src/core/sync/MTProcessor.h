#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/sync/CriticalSection.h"
#include "core/sync/Thread.h"

// How parallelFor hands out indices.
enum MTSchedule : int32_t {
  kScheduleDynamic = 0,  // one index at a time
  kScheduleGuided = 1,   // chunks of a participant's share of what is left
  kScheduleStatic = 2,   // one contiguous block per thread
};

// The loop body as the processor sees it: calls the caller's function for every
// index of [first, last) with the thread index. The function is invoked inline
// over each range, so the per-index cost is that of the function itself.
struct MTRangeBody {
  void* context;
  void (*call)(void* context, int64_t threadIndex, int64_t first, int64_t last);
};

// Starts a worker's thread. Pools use Thread::start; tests pass one that fails.
using MTThreadStarter = bool (*)(Thread& thread, uint64_t workerIndex);
bool startWorkerThread(Thread& thread, uint64_t workerIndex);

// One worker: a thread that runs each job handed to it with its index. After a
// job it watches for the next one for a short, bounded time (calls often come
// back to back), then sleeps on its own lock until it is handed another.
class MTProcessorThread {
 public:
  class IRunnable {
   public:
    virtual void run(uint64_t threadIndex) = 0;

   protected:
    ~IRunnable() = default;
  };

  // Creates the worker and starts its thread; check started() afterwards.
  MTProcessorThread(uint64_t index, bool stopOnDestroy, MTThreadStarter starter);
  ~MTProcessorThread();

  MTProcessorThread(const MTProcessorThread&) = delete;
  MTProcessorThread& operator=(const MTProcessorThread&) = delete;

  bool started() const { return started_; }
  uint64_t index() const { return index_; }
  // Hands the worker a job, which it runs as soon as it is done with the last.
  // Wakes the worker only when it sleeps.
  void post(IRunnable* job);
  // Whether the worker sleeps on its lock (or is just about to), so that it
  // uses no processor time until it is handed a job.
  bool asleep() const { return asleep_.load(std::memory_order_acquire); }

 private:
  static uint32_t loop(void* worker);
  // The job handed over within the worker's watch after its last job, or null.
  IRunnable* watchForJob();

  std::shared_ptr<Thread> thread_;
  uint64_t index_;
  // Written by the dispatcher, taken by the worker; the worker's lock is only
  // needed to put it to sleep and wake it.
  std::atomic<IRunnable*> job_{nullptr};
  std::atomic<bool> asleep_{false};
  std::unique_ptr<CriticalSection> workerLock_;
  bool running_ = true;
  bool stopOnDestroy_;
  bool exited_ = false;
  bool started_ = false;
};

// Workers of indices 0, 1, 2 … in order of creation.
class MTProcessorThreadPool {
 public:
  // Workers of detached pools are never stopped: their threads sleep until the
  // process ends, so such a pool must never be destroyed.
  MTProcessorThreadPool(uint64_t workers, bool detached, MTThreadStarter starter);

  // Adds workers up to `workers` in all. Stops at the first worker whose thread
  // cannot be started, so the pool holds only running workers with contiguous
  // indices. The pool never shrinks.
  void grow(uint64_t workers);
  size_t size() const { return workers_.size(); }
  MTProcessorThread& worker(size_t index) { return *workers_[index]; }

 private:
  std::vector<std::shared_ptr<MTProcessorThread>> workers_;
  bool detached_;
  MTThreadStarter starter_;
};

// The engine of parallelFor: a pool of workers plus the calling thread, one run
// at a time.
class MTProcessor : public MTProcessorThread::IRunnable {
 public:
  MTProcessor(uint64_t threadCount, bool detached, MTThreadStarter starter);
  ~MTProcessor();

  MTProcessor(const MTProcessor&) = delete;
  MTProcessor& operator=(const MTProcessor&) = delete;

  // Runs body over [begin, end) on threadCount threads including the caller
  // (fewer when workers could not be started). Rethrows the first exception of
  // the body once every thread has finished its share.
  void execute(int64_t begin, int64_t end, MTRangeBody body, int32_t mode, uint64_t threadCount);

  // The share of one thread, then its arrival at the end of the run.
  void run(uint64_t threadIndex) override;

  uint64_t threadCount() const { return threadCount_; }
  size_t workerCount() const { return pool_->size(); }
  // Workers of the pool that sleep on their locks.
  size_t sleepingWorkerCount() const;

 private:
  void share(uint64_t threadIndex);
  void rememberError(std::exception_ptr error);
  // Counts one participant done; the last one tells the caller.
  void arrive();
  // The caller waits until every participant has arrived.
  void awaitEnd();

  int32_t mode_ = kScheduleGuided;
  uint64_t threadCount_;
  uint64_t participants_ = 0;
  std::shared_ptr<MTProcessorThreadPool> pool_;
  std::exception_ptr firstError_;
  // The end of a run: participants not yet arrived, and whether the last has.
  // Workers do not wait for each other, only the caller waits for them all;
  // endLock_ puts it to sleep when the run takes longer than its watch.
  alignas(64) std::atomic<uint64_t> unfinished_{0};
  std::atomic<bool> ended_{false};
  CriticalSection endLock_{CriticalSection::kDefaultSpinCount};
  // The next index of the dynamic schedule, the begin index of the others. On a
  // cache line of its own: every thread of a dynamic run writes it.
  alignas(64) std::atomic<int64_t> counter_{0};
  alignas(64) CriticalSection cursorLock_{CriticalSection::kDefaultSpinCount};
  int64_t cursor_ = 0;
  int64_t begin_ = 0;
  int64_t end_ = 0;
  uint64_t total_ = 0;
  MTRangeBody body_{};
};

// Idle processors, most recently used first. parallelFor takes one for the
// length of a call, so concurrent and nested calls each get their own.
class MTProcessorCache {
 public:
  // With detached workers the cache must never be destroyed (their threads use
  // their workers until the process ends); a cache that stops its workers may.
  explicit MTProcessorCache(bool detached = true, MTThreadStarter starter = &startWorkerThread);
  ~MTProcessorCache();

  MTProcessorCache(const MTProcessorCache&) = delete;
  MTProcessorCache& operator=(const MTProcessorCache&) = delete;

  // The process-wide cache: created on first use. Made while a runtime
  // (core/util/Runtime.h) exists, it belongs to it and stops its workers when
  // the runtime ends; made without one, it is never destroyed and its workers
  // never stopped.
  static MTProcessorCache& instance();

  // Calls fn(threadIndex, i) for every i in [begin, end) with the given
  // schedule on threadCount threads (the caller included, at least 1) and
  // returns when all are done. Rethrows the first exception thrown by fn.
  template <class Fn>
  void parallelFor(int64_t begin, int64_t end, Fn&& fn, int32_t mode, uint64_t threadCount) {
    using Function = std::remove_reference_t<Fn>;
    MTRangeBody body{const_cast<void*>(static_cast<const void*>(std::addressof(fn))),
                     [](void* context, int64_t threadIndex, int64_t first, int64_t last) {
                       Function& function = *static_cast<Function*>(context);
                       for (int64_t i = first; i < last; ++i) function(threadIndex, i);
                     }};
    parallelForRange(begin, end, body, mode, threadCount);
  }
  void parallelForRange(int64_t begin, int64_t end, MTRangeBody body, int32_t mode,
                        uint64_t threadCount);

  size_t idleCount();
  // Worker count of the idle processor at `position` (0 = next to be reused).
  size_t idleWorkerCount(size_t position);
  // How many of those workers sleep on their locks.
  size_t idleSleepingWorkerCount(size_t position);

 private:
  std::unique_ptr<MTProcessor> take(uint64_t threadCount);
  void giveBack(std::unique_ptr<MTProcessor> processor);

  CriticalSection lock_{CriticalSection::kDefaultSpinCount};
  std::deque<std::unique_ptr<MTProcessor>> idle_;
  bool detached_;
  MTThreadStarter starter_;
};

// parallelFor on the process-wide processor cache. Every caller in the system
// passes begin 0, kScheduleGuided and processorCount() threads.
template <class Fn>
void parallelFor(int64_t begin, int64_t end, Fn&& fn, int32_t mode, uint64_t threadCount) {
  MTProcessorCache::instance().parallelFor(begin, end, std::forward<Fn>(fn), mode, threadCount);
}
