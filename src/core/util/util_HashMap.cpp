#include "core/util/util_HashMap.h"

#include <atomic>
#include <cmath>

namespace {

bool nearInteger(double x, double& rounded) {
  rounded = std::floor(x + 0.5);
  return std::fabs(x - rounded) < 0.01;
}

std::uint64_t makeOdd(std::uint64_t n) {
  return n % 2 == 0 ? n + 1 : n;
}

std::uint64_t computeTableSize(std::uint64_t n) {
  n = makeOdd(n);
  for (;;) {
    const auto x = static_cast<double>(n);
    double p;
    if (nearInteger(std::log10(x), p)) {
      n = makeOdd(static_cast<std::uint64_t>(std::ceil(std::pow(10.0, p + 0.01))));
      continue;
    }
    if (nearInteger(std::log(x) / std::log(2.0), p)) {
      n = makeOdd(static_cast<std::uint64_t>(std::ceil(std::pow(2.0, p + 0.01))));
      continue;
    }
    const auto limit = static_cast<std::uint64_t>(std::floor(std::sqrt(x)));
    bool divisible = false;
    for (std::uint64_t i = 3; i <= limit; i += 2) {
      if (n % i == 0) {
        divisible = true;
        break;
      }
    }
    if (!divisible) return n;
    n += 2;
  }
}

}  // namespace

std::uint64_t nextTableSize(std::uint64_t n) {
  // Small maps grow through the same few sizes again and again, and the
  // search above takes logarithms and trial divisions: the answers for small
  // requests are remembered (0: not yet known). Threads that race on an entry
  // store the same answer.
  static constexpr std::uint64_t kRemembered = 4096;
  static std::atomic<std::uint32_t> remembered[kRemembered];
  if (n >= kRemembered) return computeTableSize(n);
  std::uint32_t size = remembered[n].load(std::memory_order_relaxed);
  if (size == 0) {
    size = static_cast<std::uint32_t>(computeTableSize(n));
    remembered[n].store(size, std::memory_order_relaxed);
  }
  return size;
}
