#include "core/os/SystemInfo.h"

#include <unistd.h>

std::uint32_t systemThreadId() {
  return static_cast<std::uint32_t>(::gettid());
}

std::uint32_t onlineProcessorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::uint32_t>(count) : 1u;
}
