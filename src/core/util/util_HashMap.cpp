#include "core/util/util_HashMap.h"

#include <cmath>

namespace {

bool nearInteger(double x, double& rounded) {
  rounded = std::floor(x + 0.5);
  return std::fabs(x - rounded) < 0.01;
}

std::uint64_t makeOdd(std::uint64_t n) {
  return n % 2 == 0 ? n + 1 : n;
}

}  // namespace

std::uint64_t nextTableSize(std::uint64_t n) {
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
