#pragma once

// Interval search over n ascending doubles: the index of the last value not
// greater than x, or -1 when x lies below the first value (and for n <= 0).
// Shared by grid lookups, one-dimensional tables and contour stacks.
inline int findInterval(double x, int n, const double* values) {
  int lo = -1;
  int hi = n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (x < values[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}
