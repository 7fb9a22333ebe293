#pragma once

// What a helper program (HelperProcess.h) does to itself before it reads
// anything it was sent: the limits the system then holds it to, which it
// cannot lift again.

#include <cstdint>

#include "core/os/OsResult.h"

// Whether this program was built with the address sanitizer: its helpers'
// address space cannot be limited (HelperLimits), their allocator's memory
// is, through their environment.
bool builtWithAddressSanitizer();

struct HelperLimits {
  // The address space; 0 for no limit. Not set in sanitizer builds, whose
  // shadow memory alone is terabytes of address space.
  std::uint64_t addressSpace = 0;
  // Processor time, a last stop behind the parent's deadline; 0 for none.
  std::uint64_t cpuSeconds = 0;
};

// Sets the limits, and forbids files to grow (no file may be written) and
// core files; a hard limit each, which the process cannot raise again.
OsStatus limitThisProcess(const HelperLimits& limits);

// Installs a system-call filter: files cannot be opened for writing,
// created, removed, renamed or truncated, no socket can be made or
// connected, no program started, no process made (threads may be), no
// limit raised, nothing traced. A call the filter forbids fails with
// EPERM. Fails when the kernel refuses the filter (or it cannot be built);
// the process's limits hold either way.
OsStatus forbidWritesAndNewPrograms();
