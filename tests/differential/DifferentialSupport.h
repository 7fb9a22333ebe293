#pragma once

// Shared pieces of the differential tests: the number of cases, seeded
// random numbers, the two places cases are put (the origin and map
// coordinates), exact rationals, and a tally of the outcomes.
//
// Each comparison sorts a case into one of three outcomes. "agree": the
// answer is the exact one. "band": the exact answer depends on which side of
// a tolerance a value lies, and that value is within the rounding of the
// inputs of the tolerance (the same case evaluated exactly with the
// tolerance slightly smaller and slightly larger gives different answers);
// either answer is right there. "disagree": a fault. A comparison passes
// when nothing disagrees.

#include <gtest/gtest.h>

#include <CGAL/Gmpq.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace differential {

using Q = CGAL::Gmpq;

inline long caseCount() {
  const char* text = std::getenv("VANDRILE_DIFFERENTIAL_CASES");
  if (text == nullptr || *text == '\0') return 10000;
  const long n = std::strtol(text, nullptr, 10);
  return n > 0 ? n : 10000;
}

// The one case to run when VANDRILE_DIFFERENTIAL_ONLY names one (a case
// number from a disagreement's sample): the cases before it are drawn but
// not computed, so it comes out as in the full run.
inline bool skipCase(long c) {
  static const long only = [] {
    const char* text = std::getenv("VANDRILE_DIFFERENTIAL_ONLY");
    if (text == nullptr || *text == '\0') return -1L;
    return std::strtol(text, nullptr, 10);
  }();
  return only >= 0 && c != only;
}

constexpr double kEps = 2.220446049250313e-16;

// Half of the cases are moved to map coordinates.
struct Place {
  double x, y, z;
  bool map;
};

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(engine_); }
  // 10^u for u uniform in [lo, hi].
  double logUniform(double lo, double hi) { return std::pow(10.0, uniform(lo, hi)); }
  int below(int n) { return std::uniform_int_distribution<>(0, n - 1)(engine_); }
  bool coin() { return below(2) == 1; }
  Place place() {
    if (coin()) return {0, 0, 0, false};
    return {5e5 + uniform(-1e3, 1e3), 6e6 + uniform(-1e3, 1e3), uniform(-100, 100), true};
  }

 private:
  std::mt19937_64 engine_;
};

class Tally {
 public:
  explicit Tally(std::string name) : name_(std::move(name)) {}

  void agree() { ++agree_; }
  void band(const std::string& reason) { ++band_[reason]; }
  void disagree(const std::string& what) {
    ++disagree_;
    if (samples_.size() < 10) samples_.push_back(what);
  }

  // Prints the counts and fails the test on any disagreement.
  void report(long cases) const {
    std::ostringstream line;
    line << "differential " << name_ << ": " << cases << " cases, " << agree_ << " agree";
    for (const auto& [reason, count] : band_) line << ", " << count << " " << reason;
    line << ", " << disagree_ << " disagree";
    std::cout << line.str() << std::endl;
    ::testing::Test::RecordProperty("counts", line.str());
    EXPECT_EQ(disagree_, 0) << [&] {
      std::string all;
      for (const std::string& s : samples_) all += s + "\n";
      return all;
    }();
  }

 private:
  std::string name_;
  long agree_ = 0;
  long disagree_ = 0;
  std::map<std::string, long> band_;
  std::vector<std::string> samples_;
};

// A value in full precision for the samples of disagreements.
inline std::string show(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// Numbers of CGAL's lazy exact kernel as doubles. CGAL::to_double answers
// from a number's interval whenever that is within 1e-5 of it relatively,
// which at map coordinates leaves a constructed length wrong in its sixth
// digit; these answer from the interval only when it is narrow enough, else
// from the exact value. (A default-constructed lazy number has an empty
// interval: start sums at 0.)
//
// Within two ulps.
template <class Lazy>
double toDouble(const Lazy& x) {
  const auto& interval = x.approx();
  const double lo = interval.inf();
  const double hi = interval.sup();
  if (lo <= hi && hi - lo <= 4 * kEps * std::max(std::fabs(lo), std::fabs(hi))) {
    return lo + (hi - lo) / 2;
  }
  return CGAL::to_double(x.exact());
}

// The square root of a non-negative x within the given distance (and two
// ulps).
template <class Lazy>
double sqrtWithin(const Lazy& x, double within) {
  const auto& interval = x.approx();
  const double lo = std::sqrt(std::max(0.0, interval.inf()));
  const double hi = std::sqrt(std::max(0.0, interval.sup()));
  if (lo <= hi && hi - lo <= within) return lo + (hi - lo) / 2;
  return std::sqrt(CGAL::to_double(x.exact()));
}

// Exact predicate answers at a tolerance slightly below and slightly above
// the one in use: equal answers are definite, different ones mean the case
// lies within rounding of the tolerance.
struct Bracket {
  bool below;
  bool above;
  bool definite() const { return below == above; }
};

}  // namespace differential
