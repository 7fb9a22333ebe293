#pragma once

namespace coresync::detail {

// Tells the processor that this thread spins on a value another thread will
// change, so it saves power and frees the core's shared resources for the
// other hardware thread.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace coresync::detail
