#pragma once

// Points and parameters on point-direction lines P + t·D (2D or 3D).

#include "themath/Tolerance.h"

template <class P, class V>
P linePoint(const P& p, const V& d, double t) {
  return p + d * t;
}

// t of the foot of q on the line, in units of d; 0 when d is degenerate (its
// squared length is compared with the vector tolerance). Always true.
template <class P, class V>
bool lineParam(const P& p, const V& d, const P& q, double& t) {
  const double dd = d.dot(d);
  t = dd < getVectorTolerance() ? 0.0 : (q - p).dot(d) / dd;
  return true;
}
