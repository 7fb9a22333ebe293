#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A named system thread started on a function. A Thread must be owned by a
// std::shared_ptr before start(); while its thread runs, a process-wide registry
// keyed by thread id holds a strong reference, so the object outlives its
// function even when every other owner lets go.
class Thread : public std::enable_shared_from_this<Thread> {
 public:
  using Function = uint32_t (*)(void* argument);
  static constexpr uint32_t kNoThreadId = 0xFFFFFFFFu;

  Thread(Function function, void* argument, std::wstring name = {});
  virtual ~Thread();

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread, which runs function(argument) once. Returns false when
  // the Thread was already started or the system could not create a thread.
  // Throws std::bad_weak_ptr when no shared_ptr owns this Thread.
  bool start();

  const std::wstring& name() const { return name_; }
  // The system id of the thread; kNoThreadId until the thread has begun to run.
  uint32_t threadId() const { return threadId_.load(std::memory_order_acquire); }

 private:
  static void body(std::shared_ptr<Thread> self);

  std::wstring name_;
  Function function_;
  void* argument_;
  std::atomic<bool> started_{false};
  std::atomic<uint32_t> threadId_{kNoThreadId};
};

// The system id of the calling thread.
uint32_t currentThreadId();

// The number of processors the system reports (at least 1).
uint32_t processorCount();
