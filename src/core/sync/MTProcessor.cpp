#include "core/sync/MTProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/sync/detail/CpuRelax.h"
#include "core/text/Log.h"
#include "core/util/Runtime.h"

namespace {

// How long a thread watches for what it waits for before it sleeps: long
// enough to catch the next of calls made back to back (a wake-up from sleep
// costs tens of microseconds), short enough that idle workers hand their
// processors back almost at once.
constexpr std::chrono::microseconds kWatch{50};

using coresync::detail::cpuRelax;

// Polls ready() for at most kWatch; true as soon as it answers true. After a
// first short burst it yields the processor between polls: the thread it
// waits for may be waiting for this very processor (more threads than cores,
// or a loaded machine), and a pure spin would then last the whole watch.
template <class Ready>
bool watch(Ready ready) {
  for (int i = 0; i < 128; ++i) {
    if (ready()) return true;
    cpuRelax();
  }
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    std::this_thread::yield();
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

}  // namespace

bool startWorkerThread(Thread& thread, uint64_t) {
  return thread.start();
}

MTProcessorThread::MTProcessorThread(uint64_t index, bool stopOnDestroy, MTThreadStarter starter)
    : index_(index),
      workerLock_(std::make_unique<CriticalSection>(CriticalSection::kDefaultSpinCount)),
      stopOnDestroy_(stopOnDestroy) {
  thread_ = std::make_shared<Thread>(&MTProcessorThread::loop, this,
                                     L"MTListProcessor Thread: " + std::to_wstring(index));
  started_ = starter(*thread_, index);
}

MTProcessorThread::~MTProcessorThread() {
  if (stopOnDestroy_ && started_) {
    std::unique_lock guard(*workerLock_);
    running_ = false;
    workerLock_->notifyAll();
    while (!exited_) workerLock_->wait();
  }
}

// The job slot and the sleep flag are both sequentially consistent: either
// the dispatcher sees the worker asleep and wakes it under its lock, or the
// worker, about to sleep, finds the job.
void MTProcessorThread::post(IRunnable* job) {
  job_.store(job);
  if (asleep_.load()) {
    std::lock_guard guard(*workerLock_);
    workerLock_->notifyAll();
  }
}

MTProcessorThread::IRunnable* MTProcessorThread::watchForJob() {
  if (!watch([this] { return job_.load(std::memory_order_relaxed) != nullptr; })) return nullptr;
  return job_.exchange(nullptr, std::memory_order_acquire);
}

// The worker takes its job off the slot before it runs it: the next job can be
// handed over while this one is still ending, and the worker finds it at once.
uint32_t MTProcessorThread::loop(void* argument) {
  auto* self = static_cast<MTProcessorThread*>(argument);
  for (;;) {
    IRunnable* job = self->watchForJob();
    if (job == nullptr) {
      std::unique_lock guard(*self->workerLock_);
      self->asleep_.store(true);
      while (self->running_ && (job = self->job_.exchange(nullptr)) == nullptr)
        self->workerLock_->wait();
      self->asleep_.store(false, std::memory_order_relaxed);
      if (job == nullptr) {
        self->exited_ = true;
        self->workerLock_->notifyAll();
        return 0;
      }
    }
    job->run(self->index_);
  }
}

MTProcessorThreadPool::MTProcessorThreadPool(uint64_t workers, bool detached,
                                             MTThreadStarter starter)
    : detached_(detached), starter_(starter) {
  grow(workers);
}

void MTProcessorThreadPool::grow(uint64_t workers) {
  while (workers_.size() < workers) {
    auto worker = std::make_shared<MTProcessorThread>(workers_.size(), !detached_, starter_);
    if (!worker->started()) return;
    workers_.push_back(std::move(worker));
  }
}

MTProcessor::MTProcessor(uint64_t threadCount, bool detached, MTThreadStarter starter)
    : pool_(std::make_shared<MTProcessorThreadPool>(threadCount - 1, detached, starter)) {
  threadCount_ = pool_->size() + 1;
}

MTProcessor::~MTProcessor() = default;

void MTProcessor::execute(int64_t begin, int64_t end, MTRangeBody body, int32_t mode,
                          uint64_t threadCount) {
  if (threadCount != threadCount_) {
    threadCount_ = threadCount;
    if (pool_->size() < threadCount - 1) pool_->grow(threadCount - 1);
  }
  // Workers that could not be started take no part; the caller always does.
  participants_ = std::min<uint64_t>(threadCount - 1, pool_->size()) + 1;
  unfinished_.store(participants_, std::memory_order_relaxed);
  ended_.store(false, std::memory_order_relaxed);
  body_ = body;
  begin_ = begin;
  end_ = end;
  total_ = static_cast<uint64_t>(end) - static_cast<uint64_t>(begin);
  counter_.store(begin);
  cursor_ = 0;
  mode_ = mode;
  firstError_ = nullptr;

  // Only the workers this run uses are handed the job (and woken if asleep).
  for (uint64_t i = 0; i + 1 < participants_; ++i) pool_->worker(i).post(this);
  run(participants_ - 1);
  awaitEnd();

  if (firstError_) std::rethrow_exception(std::exchange(firstError_, nullptr));
}

void MTProcessor::run(uint64_t threadIndex) {
  share(threadIndex);
  arrive();
}

// A worker that is not the last touches nothing of the processor after its
// count; the last one sets ended_ under endLock_, and the caller takes that
// lock before it returns, so the processor is left alone by every worker by
// the time the caller reuses or destroys it.
void MTProcessor::arrive() {
  if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::lock_guard guard(endLock_);
  ended_.store(true, std::memory_order_release);
  endLock_.notifyAll();
}

void MTProcessor::awaitEnd() {
  watch([this] { return ended_.load(std::memory_order_acquire); });
  std::unique_lock guard(endLock_);
  while (!ended_.load(std::memory_order_acquire)) endLock_.wait();
}

size_t MTProcessor::sleepingWorkerCount() const {
  size_t count = 0;
  for (size_t i = 0; i < pool_->size(); ++i) count += pool_->worker(i).asleep() ? 1 : 0;
  return count;
}

void MTProcessor::rememberError(std::exception_ptr error) {
  std::lock_guard guard(cursorLock_);
  if (!firstError_) firstError_ = std::move(error);
}

// An exception from the body ends this thread's share; the rest of its block
// (static) or chunk (guided) is skipped, while other threads go on taking
// chunks (guided) and indices (dynamic).
void MTProcessor::share(uint64_t threadIndex) {
  const auto t = static_cast<int64_t>(threadIndex);
  try {
    switch (mode_) {
      case kScheduleDynamic:
        for (;;) {
          const int64_t i = counter_.fetch_add(1);
          if (i >= end_) break;
          body_.call(body_.context, t, i, i + 1);
        }
        break;
      case kScheduleGuided:
        for (;;) {
          uint64_t remaining;
          uint64_t chunk;
          uint64_t start;
          {
            std::lock_guard guard(cursorLock_);
            remaining = total_ - static_cast<uint64_t>(cursor_);
            chunk = (remaining + participants_ - 1) / participants_;
            start = static_cast<uint64_t>(cursor_);
            cursor_ += static_cast<int64_t>(chunk);
          }
          if (remaining == 0) break;
          const int64_t first = begin_ + static_cast<int64_t>(start);
          body_.call(body_.context, t, first, first + static_cast<int64_t>(chunk));
        }
        break;
      case kScheduleStatic: {
        const uint64_t q = total_ / participants_;
        const uint64_t r = total_ % participants_;
        const uint64_t size = threadIndex < r ? q + 1 : q;
        const uint64_t start = threadIndex < r ? size * threadIndex : size * threadIndex + r;
        const int64_t first = begin_ + static_cast<int64_t>(start);
        body_.call(body_.context, t, first, first + static_cast<int64_t>(size));
        break;
      }
      default:
        break;
    }
  } catch (...) {
    rememberError(std::current_exception());
  }
}

MTProcessorCache::MTProcessorCache(bool detached, MTThreadStarter starter)
    : detached_(detached), starter_(starter) {}

MTProcessorCache::~MTProcessorCache() = default;

MTProcessorCache& MTProcessorCache::instance() {
  // A service of the runtime. Made while a runtime exists, it stops its
  // workers when the runtime ends; made without one, it is never destroyed
  // and its workers sleep on their locks until the process ends.
  static constinit runtime::Service<MTProcessorCache> cache(runtime::Stage::Threads);
  return cache.get(
      [] { return new MTProcessorCache(!runtime::Runtime::exists(), &startWorkerThread); });
}

void MTProcessorCache::parallelForRange(int64_t begin, int64_t end, MTRangeBody body, int32_t mode,
                                        uint64_t threadCount) {
  if (begin >= end) return;
  if (threadCount == 0) throw std::invalid_argument("parallelFor: threadCount must be at least 1");

  std::unique_ptr<MTProcessor> processor = take(threadCount);
  struct GiveBack {
    MTProcessorCache& cache;
    std::unique_ptr<MTProcessor>& processor;
    ~GiveBack() { cache.giveBack(std::move(processor)); }
  } giveBack{*this, processor};
  processor->execute(begin, end, body, mode, threadCount);
}

std::unique_ptr<MTProcessor> MTProcessorCache::take(uint64_t threadCount) {
  {
    std::lock_guard guard(lock_);
    if (!idle_.empty()) {
      std::unique_ptr<MTProcessor> processor = std::move(idle_.front());
      idle_.pop_front();
      return processor;
    }
  }
  auto processor = std::make_unique<MTProcessor>(threadCount, detached_, starter_);
  logFormat(LogSeverity::debug, "creating new MTProcessor %p", static_cast<void*>(processor.get()));
  return processor;
}

void MTProcessorCache::giveBack(std::unique_ptr<MTProcessor> processor) {
  std::lock_guard guard(lock_);
  idle_.push_front(std::move(processor));
}

size_t MTProcessorCache::idleCount() {
  std::lock_guard guard(lock_);
  return idle_.size();
}

size_t MTProcessorCache::idleWorkerCount(size_t position) {
  std::lock_guard guard(lock_);
  return position < idle_.size() ? idle_[position]->workerCount() : 0;
}

size_t MTProcessorCache::idleSleepingWorkerCount(size_t position) {
  std::lock_guard guard(lock_);
  return position < idle_.size() ? idle_[position]->sleepingWorkerCount() : 0;
}
