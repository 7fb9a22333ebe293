#pragma once

// The two process-wide tolerances of every geometric comparison. Both are
// unsynchronised: geometry runs on the Java caller's thread only.

namespace themath_detail {
extern double vectorTolerance;
extern double pointTolerance;
}  // namespace themath_detail

// The smallest meaningful vector length: zero-length tests, vector equality,
// angles and curve parameter ranges. Never changes.
inline double getVectorTolerance() noexcept {
  return themath_detail::vectorTolerance;
}

// The distance below which two points are the same point.
inline double getPointTolerance() noexcept {
  return themath_detail::pointTolerance;
}

// Replaces the point tolerance while it lives. Scopes must be undone in
// reverse order of creation; a holder that keeps one across calls destroys
// the previous scope before making the next.
class PointToleranceScope {
 public:
  explicit PointToleranceScope(double tolerance) noexcept : saved_(themath_detail::pointTolerance) {
    themath_detail::pointTolerance = tolerance;
  }
  ~PointToleranceScope() { themath_detail::pointTolerance = saved_; }

  PointToleranceScope(const PointToleranceScope&) = delete;
  PointToleranceScope& operator=(const PointToleranceScope&) = delete;

 private:
  double saved_;
};

// Ordering of parameter keys: keys within the vector tolerance of each other
// are the same key, so an ordered container keeps the first one inserted.
struct ToleranceLess {
  bool operator()(double a, double b) const noexcept { return a < b - getVectorTolerance(); }
};
