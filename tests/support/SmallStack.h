#pragma once

// Runs work on a thread with a stack of a given size, as the threads that
// call the library have (a Java thread's stack is 1 MiB by default), for
// tests that show a walk holds in such a stack. std::thread cannot choose a
// stack size: the thread is made through POSIX attributes.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace testsupport {

// A Java thread's default stack. The chains of tests/scenebind/DeepLinksTest.cpp at the
// library's limit take at most about 150 KiB of it, and 430 KiB under the address sanitizer,
// whose checked frames are larger.
inline constexpr std::size_t kJavaThreadStack = std::size_t{1} << 20;

// Runs work on a new thread of `stackBytes` of stack and waits for it; what
// work throws is thrown here. A walk deeper than the stack ends the process.
inline void runWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  struct Run {
    const std::function<void()>* work;
    std::exception_ptr thrown;
  } run{&work, nullptr};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
  const int sized = pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const int made = sized != 0 ? sized
                              : pthread_create(
                                    &thread, &attributes,
                                    [](void* argument) -> void* {
                                      auto* r = static_cast<Run*>(argument);
                                      try {
                                        (*r->work)();
                                      } catch (...) {
                                        r->thrown = std::current_exception();
                                      }
                                      return nullptr;
                                    },
                                    &run);
  pthread_attr_destroy(&attributes);
  if (made != 0) throw std::runtime_error("no thread of " + std::to_string(stackBytes) + " bytes");
  pthread_join(thread, nullptr);
  if (run.thrown) std::rethrow_exception(run.thrown);
}

}  // namespace testsupport
