#pragma once

// The two tolerances of every geometric comparison. The vector tolerance
// never changes and serves every thread. The point tolerance is the calling
// thread's own: a model fits it to itself for the length of an operation
// (PointToleranceScope), and two threads may build, read and edit two models
// at once, each comparing with its own model's tolerance. Geometry never
// hands work to other threads, so an operation's comparisons all run on the
// thread that set its scope.

namespace themath_detail {
extern double vectorTolerance;
extern constinit thread_local double pointTolerance;
}  // namespace themath_detail

// The smallest meaningful vector length: zero-length tests, vector equality,
// angles and curve parameter ranges. Never changes.
inline double getVectorTolerance() noexcept {
  return themath_detail::vectorTolerance;
}

// The distance below which two points are the same point, on this thread.
inline double getPointTolerance() noexcept {
  return themath_detail::pointTolerance;
}

// Replaces the calling thread's point tolerance while it lives. Scopes must
// be undone in reverse order of creation, on the thread that made them; a
// holder that keeps one across calls destroys the previous scope before
// making the next.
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
