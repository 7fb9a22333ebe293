#pragma once

// The process's resident memory as Linux reports it, for benchmarks that give
// a peak against the size of what they read.

#include <cstdint>
#include <fstream>
#include <string>

// Resident memory in kB from /proc/self/status: the current size ("VmRSS:")
// or the high-water mark ("VmHWM:"); -1 where the field is missing.
inline int64_t residentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  }
  return -1;
}

// Sets the high-water mark back to the present resident size (Linux 4.0 on),
// so that the peak of one case is not hidden by an earlier, larger one.
inline void resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
