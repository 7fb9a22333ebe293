#pragma once

// Interval search over n ascending doubles: the index of the last value not
// greater than x, or -1 when x lies below the first value (and for n <= 0);
// a NaN x gives n - 1. Shared by grid lookups, one-dimensional tables and
// contour stacks.
//
// The search halves the range without a data-dependent branch: lookups at
// random positions would otherwise pay a mispredicted branch per step.
inline int findInterval(double x, int n, const double* values) {
  if (n <= 0) return -1;
  const double* base = values;
  int length = n;
  while (length > 1) {
    const int half = length / 2;
    base = x < base[half] ? base : base + half;
    length -= half;
  }
  return static_cast<int>(base - values) - (x < *base ? 1 : 0);
}
