#include "core/sync/CriticalSection.h"

#include <condition_variable>
#include <mutex>

#include "core/os/RecursiveMonitor.h"

#include "core/sync/detail/CpuRelax.h"

namespace {

using coresync::detail::cpuRelax;

// The system's recursive mutex and condition variable. The mutex is recursive
// so that a thread holding the lock may enter it again, as callers expect.
class CriticalSectionNative final : public ICriticalSectionImpl {
 public:
  explicit CriticalSectionNative(uint32_t spinCount) : spinCount_(spinCount) {}

  void lock() override {
    for (uint32_t i = 0; i < spinCount_; ++i) {
      if (monitor_.tryLock()) return;
      cpuRelax();
    }
    monitor_.lock();
  }
  void unlock() override { monitor_.unlock(); }
  void wait() override { monitor_.wait(); }
  void notifyAll() override { monitor_.notifyAll(); }
  void notify() override { monitor_.notify(); }

 private:
  uint32_t spinCount_;
  RecursiveMonitor monitor_;
};

// A manual-reset event: once set, every wait returns until it is reset.
class ManualResetEvent {
 public:
  void set() {
    std::lock_guard guard(mutex_);
    signalled_ = true;
    condition_.notify_all();
  }
  void reset() {
    std::lock_guard guard(mutex_);
    signalled_ = false;
  }
  void wait() {
    std::unique_lock guard(mutex_);
    condition_.wait(guard, [this] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};

// Condition variable emulated with a generation count over a manual-reset
// event. A waiter leaves only after a notify made after it started waiting (the
// generation check) and only while a release is left; it claims that release in
// the same step, under internalLock_, so one notify frees exactly one waiter and
// the release count never drops below zero.
//
// Lock order: a thread holding both locks took userLock_ first.
class CriticalSectionEmulated final : public ICriticalSectionImpl {
 public:
  explicit CriticalSectionEmulated(uint32_t spinCount) : spinCount_(spinCount) {}

  void lock() override {
    for (uint32_t i = 0; i < spinCount_; ++i) {
      if (userLock_.try_lock()) return;
      cpuRelax();
    }
    userLock_.lock();
  }
  void unlock() override { userLock_.unlock(); }

  void wait() override {
    uint64_t myGeneration;
    {
      std::lock_guard guard(internalLock_);
      ++waiters_;
      myGeneration = generation_;
    }
    userLock_.unlock();
    for (;;) {
      event_.wait();
      std::lock_guard guard(internalLock_);
      if (releases_ > 0 && generation_ != myGeneration) {
        --waiters_;
        if (--releases_ == 0) event_.reset();
        break;
      }
    }
    userLock_.lock();
  }

  void notifyAll() override {
    std::lock_guard guard(internalLock_);
    if (waiters_ > 0) {
      event_.set();
      ++generation_;
      releases_ = waiters_;
    }
  }

  void notify() override {
    std::lock_guard guard(internalLock_);
    if (releases_ < waiters_) {
      event_.set();
      ++releases_;
      ++generation_;
    }
  }

 private:
  uint32_t spinCount_;
  uint64_t waiters_ = 0;
  std::mutex internalLock_;
  uint64_t releases_ = 0;
  uint64_t generation_ = 0;
  ManualResetEvent event_;
  std::recursive_mutex userLock_;
};

std::unique_ptr<ICriticalSectionImpl> makeImpl(uint32_t spinCount, CriticalSectionKind kind) {
  if (kind == CriticalSectionKind::Native)
    return std::make_unique<CriticalSectionNative>(spinCount);
  return std::make_unique<CriticalSectionEmulated>(spinCount);
}

}  // namespace

// The platform always has condition variables, so the native form is the
// default; the emulation is chosen explicitly.
CriticalSection::CriticalSection(uint32_t spinCount)
    : CriticalSection(spinCount, CriticalSectionKind::Native) {}

CriticalSection::CriticalSection(uint32_t spinCount, CriticalSectionKind kind)
    : impl_(makeImpl(spinCount, kind)), kind_(kind) {}

CriticalSection::~CriticalSection() = default;
