#pragma once

#include <cerrno>

// Runs call() again while it fails with EINTR (a signal arrived before it did
// anything), so that a handler installed without SA_RESTART cannot make a
// system call fail. call() returns the system's result, -1 on failure.
template <class Call>
auto retryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}
