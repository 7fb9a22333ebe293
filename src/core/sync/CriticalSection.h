#pragma once

#include <cstdint>
#include <memory>

// The implementation behind a CriticalSection: a recursive lock paired with one
// condition that threads holding the lock wait on.
class ICriticalSectionImpl {
 public:
  virtual ~ICriticalSectionImpl() = default;
  // Recursive entry by the holding thread is allowed.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // The caller holds the lock exactly once. Releases it, blocks until woken and
  // takes it again. May return without a notify (spurious wake-up).
  virtual void wait() = 0;
  virtual void notifyAll() = 0;
  virtual void notify() = 0;
};

enum class CriticalSectionKind {
  // The platform's recursive mutex and condition variable.
  Native,
  // A condition built from one manual-reset event and two locks, for platforms
  // without condition variables.
  Emulated,
};

// The lock of the system: mutual exclusion plus a condition (a monitor). Hold it
// through std::unique_lock / std::lock_guard; callers of wait() re-test their
// own condition in a loop.
class CriticalSection {
 public:
  // Every lock of the system is built with a spin count of 2000: lock() tries
  // that many times before it blocks.
  static constexpr uint32_t kDefaultSpinCount = 2000;

  explicit CriticalSection(uint32_t spinCount = kDefaultSpinCount);
  CriticalSection(uint32_t spinCount, CriticalSectionKind kind);
  virtual ~CriticalSection();

  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void lock() { impl_->lock(); }
  void unlock() { impl_->unlock(); }
  void wait() { impl_->wait(); }
  void notifyAll() { impl_->notifyAll(); }
  void notify() { impl_->notify(); }

  CriticalSectionKind kind() const { return kind_; }

 private:
  std::unique_ptr<ICriticalSectionImpl> impl_;
  CriticalSectionKind kind_;
};
