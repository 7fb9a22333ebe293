#pragma once

// The process's resident memory as Linux reports it, for benchmarks that give
// a peak against the size of what they read.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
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

// The process's memory in large pages in kB ("AnonHugePages:" of
// /proc/self/smaps_rollup, Linux 4.14 on); -1 where it cannot be read.
inline int64_t largePageKb() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  const std::string field = "AnonHugePages:";
  while (std::getline(rollup, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return -1;
}

// Sets the high-water mark back to the present resident size (Linux 4.0 on),
// so that the peak of one case is not hidden by an earlier, larger one.
inline void resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The page faults the process met so far that needed no read from disk
// (minor faults: mostly first touches of fresh pages), from /proc/self/stat;
// -1 when it cannot be read.
inline int64_t minorFaults() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's closing bracket: state, ppid, pgrp,
  // session, tty, tpgid, flags, minflt.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int k = 0; k < 7; ++k) fields >> field;
  int64_t faults = -1;
  fields >> faults;
  return faults;
}
