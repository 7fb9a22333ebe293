/*
 * Runs a function on a detached system thread and keeps its Thread object alive meanwhile. start()
 * hands a shared_ptr to body(), which publishes the thread id, enters the object in a locked map,
 * calls the function and takes the entry out again. The function's return value is dropped.
 */
#include "core/sync/Thread.h"

#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/os/SystemInfo.h"
#include "core/sync/CriticalSection.h"

namespace {

// Running threads by system id. Created on first use and never destroyed, so a
// thread that ends while the process exits still finds it.
struct ThreadRegistry {
  ThreadRegistry() {
    threads.max_load_factor(1.0f);
    threads.rehash(8);
  }
  CriticalSection lock{CriticalSection::kDefaultSpinCount};
  std::unordered_map<uint32_t, std::shared_ptr<Thread>> threads;
};

ThreadRegistry& registry() {
  static ThreadRegistry* const instance = new ThreadRegistry;
  return *instance;
}

}  // namespace

Thread::Thread(Function function, void* argument, std::wstring name)
    : name_(std::move(name)), function_(function), argument_(argument) {}

Thread::~Thread() = default;

bool Thread::start() {
  // The exchange lets one of several racing callers through; the failure paths reset the flag, so
  // a failed start can be tried again.
  if (started_.exchange(true)) return false;
  std::shared_ptr<Thread> self;
  try {
    self = shared_from_this();
    std::thread(&Thread::body, std::move(self)).detach();
  } catch (const std::system_error&) {
    started_ = false;
    return false;
  } catch (...) {
    started_ = false;
    throw;
  }
  return true;
}

void Thread::body(std::shared_ptr<Thread> self) {
  const uint32_t id = currentThreadId();
  self->threadId_.store(id, std::memory_order_release);
  ThreadRegistry& threads = registry();
  {
    std::lock_guard guard(threads.lock);
    threads.threads[id] = self;
  }
  self->function_(self->argument_);
  {
    std::lock_guard guard(threads.lock);
    // self still holds a reference here, so the erase does not destroy the Thread while the lock
    // is held.
    threads.threads.erase(id);
  }
}

uint32_t currentThreadId() {
  return systemThreadId();
}

uint32_t processorCount() {
  return onlineProcessorCount();
}
