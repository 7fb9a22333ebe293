#pragma once

// What the kernel says of one of this process's threads, for tests that must
// know whether a thread is blocked without guessing from elapsed time.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// The scheduler state of the thread with kernel id `tid`, as /proc reports
// it: 'R' running, 'S' asleep, 'D' in an uninterruptible wait, ...; '\0'
// when the thread has ended.
inline char threadState(std::uint32_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return '\0';
  // The name in parentheses may hold blanks; the state follows its end.
  const std::string::size_type close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return '\0';
  return text[close + 2];
}

// Waits until the thread is blocked in the kernel ('S' or 'D') or has ended,
// polling for at most `limit`; answers the state last seen.
inline char waitUntilBlockedOrGone(std::uint32_t tid,
                                   std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const char state = threadState(tid);
    if (state == 'S' || state == 'D' || state == '\0') return state;
    if (std::chrono::steady_clock::now() >= deadline) return state;
    std::this_thread::yield();
  }
}

}  // namespace testsupport
