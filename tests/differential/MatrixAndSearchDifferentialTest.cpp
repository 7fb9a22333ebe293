// invert3x3 against exact rational inverses, and the R-tree's plane and line
// searches against a brute-force scan with exact arithmetic.

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "themath/DenseMatrix.h"
#include "themath/RTree.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace matrixsearch_cases {

// The rule compared: refused when |det| < 1e-8 or |det| is at most 1e-8 of
// the product of the row lengths or of the column lengths (whichever is
// smaller); otherwise the inverse. The determinant's rounding is bounded by
// 16 ulps of the sum of the magnitudes of its six products; cases within
// that of a threshold are in the band.
TEST(Differential, Invert3x3) {
  const long n = caseCount();
  Tally tally("invert3x3 (exact rationals)");
  Random r(4001);
  for (long i = 0; i < n; ++i) {
    double m[3][3];
    // The determinant grows with the cube of the scale, so small scales test the absolute limit.
    // With a scale of 0.001 each of the six products is at most 1e-9, so before any row is
    // stretched the determinant stays under 6e-9 and the matrix must be refused.
    const double scale = r.logUniform(-3, 4);
    for (auto& row : m) {
      for (double& v : row) v = r.uniform(-scale, scale);
    }
    switch (r.below(5)) {
      case 0:  // a row that is a combination of the others
      case 1: {
        const double a = r.uniform(-3, 3), b = r.coin() ? r.uniform(-3, 3) : 0.0;
        // The combination is rounded to doubles, so the exact determinant is often tiny rather
        // than zero. With b at 0 the last row is just a multiple of the first.
        for (int j = 0; j < 3; ++j) m[2][j] = a * m[0][j] + b * m[1][j];
        // Half of these matrices get one entry pushed off the dependent row, which spreads
        // determinants over both sides of the thresholds.
        if (r.coin()) m[2][r.below(3)] += r.logUniform(-14, -4) * scale;
        break;
      }
      case 2:  // rows of very different lengths
        // Stretching one row changes the determinant and the product of row lengths by the same
        // factor, but not in general the product of column lengths, so the choice of the smaller
        // product matters here.
        for (double& v : m[r.below(3)]) v *= r.logUniform(-6, 6);
        break;
      default:
        break;
    }
    Q q[3][3];
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) q[a][b] = Q(m[a][b]);
    }
    // The first three products are added and the last three subtracted. They are kept apart
    // because the rounding bound needs the sum of their sizes, which stays large when the
    // determinant itself cancels to almost nothing.
    const Q products[6] = {q[0][1] * q[1][2] * q[2][0], q[0][0] * q[1][1] * q[2][2],
                           q[1][0] * q[0][2] * q[2][1], q[2][0] * q[1][1] * q[0][2],
                           q[2][1] * q[1][2] * q[0][0], q[1][0] * q[2][2] * q[0][1]};
    const Q det = products[0] + products[1] + products[2] - products[3] - products[4] - products[5];
    double magnitude = 0;
    for (const Q& p : products) magnitude += std::fabs(CGAL::to_double(p));
    const double detErr = 16 * kEps * magnitude;
    // Products of squared lengths, since the lengths themselves may be irrational and could not be
    // held exactly. The relative test below squares the determinant to match.
    Q rows2 = 1, cols2 = 1;
    for (int a = 0; a < 3; ++a) {
      rows2 *= q[a][0] * q[a][0] + q[a][1] * q[a][1] + q[a][2] * q[a][2];
      cols2 *= q[0][a] * q[0][a] + q[1][a] * q[1][a] + q[2][a] * q[2][a];
    }
    const Q lengths2 = std::min(rows2, cols2);
    const Q absDet = det < 0 ? -det : det;
    // The shift moves the determinant and the second argument moves the relative limit. A negative
    // shift can take d below zero, so the absolute test has to come before d is squared. For 0.001
    // times the identity the determinant is 1e-9: the relative test would pass, but the absolute
    // one refuses it.
    auto acceptedAt = [&](double shift, double relative) {
      const Q d = absDet + Q(shift);
      if (d < Q(1e-8)) return false;
      return d * d > Q(relative) * Q(relative) * lengths2;
    };
    // The first answer takes the smallest determinant and the stricter limit, the second the
    // largest and the looser one. When both agree, rounding cannot change the decision, and either
    // may be used as the expected result.
    const Bracket accepted{acceptedAt(-detErr, 1e-8 * (1 + 1e-6)),
                           acceptedAt(detErr, 1e-8 * (1 - 1e-6))};
    if (!accepted.definite()) {
      tally.band("determinant within rounding of a threshold");
      continue;
    }
    DenseMatrix a(3, 3);
    DenseMatrix inverse(3, 3);
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) a.at(x, y) = m[x][y];
    }
    const bool got = a.invert3x3(inverse, 1e-8);
    std::ostringstream what;
    for (const auto& row : m) {
      for (double v : row) what << show(v) << " ";
    }
    if (got != accepted.below) {
      tally.disagree(what.str() + "expected " + std::to_string(accepted.below));
      continue;
    }
    // An agreed refusal leaves no inverse to compare. Past this point the determinant is known to
    // be at least 1e-8 in size, so the divisions by it below are valid.
    if (!got) {
      tally.agree();
      continue;
    }
    // Each entry is a cofactor over the determinant: its error is that of the
    // cofactor (2 ulps of its two products) plus that of the determinant.
    bool close = true;
    const double fdet = std::fabs(CGAL::to_double(det));
    for (int x = 0; x < 3 && close; ++x) {
      for (int y = 0; y < 3 && close; ++y) {
        // Entry (x, y) of the inverse is the cofactor of element (y, x).
        const int r0 = (y + 1) % 3, r1 = (y + 2) % 3, c0 = (x + 1) % 3, c1 = (x + 2) % 3;
        // Taking the next two rows and columns cyclically builds the cofactor's sign in. For x =
        // 0, y = 1 this gives q[2][1] * q[0][2] - q[2][2] * q[0][1], already the negated minor.
        const Q cof = q[r0][c0] * q[r1][c1] - q[r0][c1] * q[r1][c0];
        const Q exactEntry = cof / det;
        const double cofMagnitude =
            std::fabs(m[r0][c0] * m[r1][c1]) + std::fabs(m[r0][c1] * m[r1][c0]);
        const double bound = 4 * kEps * cofMagnitude / fdet +
                             std::fabs(CGAL::to_double(exactEntry)) * (detErr / fdet + 4 * kEps);
        const double off = std::fabs(inverse.at(x, y) - CGAL::to_double(exactEntry));
        close = off <= 2 * bound + 1e-300;
        // The first bad entry clears the flag that both loops test, so the message names one entry
        // only.
        if (!close) what << "entry " << x << "," << y << " off by " << show(off);
      }
    }
    if (close) {
      tally.agree();
    } else {
      tally.disagree(what.str());
    }
  }
  // Each pass of the loop has recorded exactly one of band, disagreement or agreement; a new early
  // exit must do so too.
  tally.report(n);
}

// Extended rationals for boxes with infinite sides: inf is -1, 0 or +1.
struct XQ {
  // The value v counts only while inf is 0; infinite results carry v = 0, so comparing two equal
  // infinities by v still works.
  int inf = 0;
  Q v = 0;
};

// The factor c must not be zero, because zero times infinity has no sign to return; the plane
// search skips zero coefficients first. For c = -0.5 and x = +inf the signs differ, giving -1.
XQ times(double c, double x) {
  if (std::isinf(x)) return {(c > 0) == (x > 0) ? 1 : -1, 0};
  return {0, Q(c) * Q(x)};
}

// Sum; a sum of +inf and -inf is undefined (reported as nullopt-like flag).
XQ plus(const XQ& a, const XQ& b, bool& undefined) {
  // The flag is set but not cleared here, so one flag can collect the outcome of a whole chain of
  // sums.
  if (a.inf != 0 && b.inf != 0 && a.inf != b.inf) undefined = true;
  if (a.inf != 0) return a;
  if (b.inf != 0) return b;
  return {0, a.v + b.v};
}

bool atMost(const XQ& a, double limit) {
  return a.inf < 0 || (a.inf == 0 && a.v <= Q(limit));
}
bool atLeast(const XQ& a, double limit) {
  return a.inf > 0 || (a.inf == 0 && a.v >= Q(limit));
}

using Box = themath::BoundingBox3<double>;
using Tree = themath::RTree<int, double>;

std::vector<Box> randomBoxes(Random& r, const Place& at) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Box> boxes;
  const double spread = r.logUniform(0, 3);
  // The searches pick a box with below(120), so that number must change together with this count.
  for (int k = 0; k < 120; ++k) {
    const double size = r.logUniform(-3, 0) * spread;
    const double x = at.x + r.uniform(-spread, spread);
    const double y = at.y + r.uniform(-spread, spread);
    const double z = at.z + r.uniform(-spread, spread);
    Box b(x, y, z, x + size * r.uniform(0, 1), y + size * r.uniform(0, 1),
          z + size * r.uniform(0, 1));
    // About one box in ten is open on one side, at times on two. A minimum only goes to -inf and a
    // maximum to +inf, so the sides stay in order.
    if (r.below(10) == 0) {
      double* sides[6] = {&b.minX, &b.minY, &b.minZ, &b.maxX, &b.maxY, &b.maxZ};
      const int side = r.below(6);
      *sides[side] = side < 3 ? -inf : inf;
      if (r.coin()) {
        const int other = r.below(6);
        *sides[other] = other < 3 ? -inf : inf;
      }
    }
    boxes.push_back(b);
  }
  return boxes;
}

// Infinite sides are left out because they would make the rounding allowance infinite and put
// every answer for the box in the band.
double finiteMagnitude(const Box& b) {
  double m = 0;
  for (double v : {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ}) {
    if (!std::isinf(v)) m = std::max(m, std::fabs(v));
  }
  return m;
}

// Compares one search with the exact answer for every box; a box whose
// answer depends on rounding is left out of the comparison.
template <class Truth>
void compareSearch(Tally& tally, const std::vector<int>& hits, std::size_t count, Truth truth,
                   const std::string& what) {
  // The hits are the integers stored in the tree, which must be indices below count. Their order
  // does not matter, and a repeated hit counts once.
  std::vector<bool> found(count, false);
  for (int h : hits) found[static_cast<std::size_t>(h)] = true;
  bool band = false;
  for (std::size_t k = 0; k < count; ++k) {
    const Bracket b = truth(k);
    // An undecided box does not end the scan: a clear mismatch in a later box still reports a
    // disagreement, and the band is recorded only if there is none.
    if (!b.definite()) {
      band = true;
      continue;
    }
    if (found[k] != b.below) {
      tally.disagree(what + " box " + std::to_string(k) + " expected " + std::to_string(b.below));
      return;
    }
  }
  if (band) {
    tally.band("a box within rounding of the tolerance");
  } else {
    tally.agree();
  }
}

struct Vec {
  double x, y, z;
};

// One direction in four lies along an axis, with exact zeros that reach the special cases for zero
// components. The others are drawn until the length is between 0.1 and 1, which favours no
// direction and avoids dividing by a tiny length.
Vec randomUnit(Random& r) {
  switch (r.below(4)) {
    case 0: {
      Vec v{0, 0, 0};
      double* c[3] = {&v.x, &v.y, &v.z};
      *c[r.below(3)] = r.coin() ? 1 : -1;
      return v;
    }
    default:
      for (;;) {
        const Vec v{r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)};
        const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len > 0.1 && len <= 1) return {v.x / len, v.y / len, v.z / len};
      }
  }
}

// A point on a random box's side, moved by a small amount or not at all.
Vec pointNearBox(Random& r, const Box& b, const Place& at) {
  // The result is finite even for an open box, as the plane offset and line origin need. For a
  // closed range, half the picks fall exactly on one of its two ends.
  auto pick = [&](double lo, double hi, double centre) {
    if (std::isinf(lo) && std::isinf(hi)) return centre;
    if (std::isinf(lo)) return hi;
    if (std::isinf(hi)) return lo;
    return r.coin() ? (r.coin() ? lo : hi) : r.uniform(lo, hi);
  };
  Vec p{pick(b.minX, b.maxX, at.x), pick(b.minY, b.maxY, at.y), pick(b.minZ, b.maxZ, at.z)};
  if (r.coin()) p.x += (r.coin() ? 1 : -1) * r.logUniform(-10, -6);
  return p;
}

TEST(Differential, RTreePlaneSearch) {
  const long n = caseCount();
  Tally tally("R-tree plane search (brute force, exact)");
  Random r(4002);
  std::vector<Box> boxes;
  std::unique_ptr<Tree> tree;
  Place at{};
  for (long i = 0; i < n; ++i) {
    // One tree serves 100 searches. The first pass also enters here, so the tree exists before it
    // is used, and boxes and tree are replaced together to keep the stored indices valid.
    if (i % 100 == 0) {
      at = r.place();
      boxes = randomBoxes(r, at);
      tree = std::make_unique<Tree>();
      for (std::size_t k = 0; k < boxes.size(); ++k) tree->insert(boxes[k], static_cast<int>(k));
    }
    const Vec nrm = randomUnit(r);
    const Vec p = pointNearBox(r, boxes[static_cast<std::size_t>(r.below(120))], at);
    // This offset puts the plane through p, up to rounding, so that many planes just touch a box
    // side.
    const double d = -(nrm.x * p.x + nrm.y * p.y + nrm.z * p.z);
    std::vector<int> hits;
    tree->search(PlaneTest{nrm.x, nrm.y, nrm.z, d}, hits);
    const double tol = getPointTolerance();
    // Finds the exact range lo..hi of the plane expression over the box; the box is hit when that
    // range comes within the tolerance of zero. With normal (1, 0, 0), d = -2 and x from 3 to 5
    // the range is 1..3, so the box is missed.
    auto truth = [&](std::size_t k) {
      const Box& b = boxes[k];
      const double coef[3] = {nrm.x, nrm.y, nrm.z};
      const double mins[3] = {b.minX, b.minY, b.minZ};
      const double maxs[3] = {b.maxX, b.maxY, b.maxZ};
      bool undefined = false;
      XQ lo{0, Q(d)}, hi{0, Q(d)};
      double magnitude = std::fabs(d);
      for (int a = 0; a < 3; ++a) {
        if (coef[a] == 0) continue;
        XQ x = times(coef[a], mins[a]);
        XQ y = times(coef[a], maxs[a]);
        // A negative coefficient makes the maximum side give the smaller product, so the two are
        // ordered before being added to the ends of the range.
        const bool xLow = x.inf < y.inf || (x.inf == y.inf && x.v <= y.v);
        lo = plus(lo, xLow ? x : y, undefined);
        hi = plus(hi, xLow ? y : x, undefined);
        for (double v : {mins[a], maxs[a]}) {
          if (!std::isinf(v)) magnitude += std::fabs(coef[a] * v);
        }
      }
      if (undefined) return Bracket{true, true};  // cannot be ruled out
      const double e = 16 * kEps * magnitude;
      // When e exceeds tol, the first limits change sign, and a certain hit then requires the
      // plane to pass through the box by more than the excess.
      return Bracket{atMost(lo, tol - e) && atLeast(hi, -(tol - e)),
                     atMost(lo, tol + e) && atLeast(hi, -(tol + e))};
    };
    compareSearch(tally, hits, boxes.size(), truth,
                  "plane " + show(nrm.x) + "," + show(nrm.y) + "," + show(nrm.z) + "," + show(d));
  }
  tally.report(n);
}

XQ extended(double v) {
  if (std::isinf(v)) return {v > 0 ? 1 : -1, 0};
  return {0, Q(v)};
}
// Equal infinities count as less or equal, so an unbounded range compared with an unbounded slab
// is not taken as empty.
bool lessEq(const XQ& a, const XQ& b) {
  if (a.inf != b.inf) return a.inf < b.inf;
  return a.inf != 0 || a.v <= b.v;
}

// The exact line rule: the part of [t0, t1] inside the box enlarged by tol.
bool lineMeetsBox(const Vec& o, const Vec& dir, double t0, double t1, const Box& b, double tol,
                  double rangeShift) {
  // A positive shift lengthens the parameter range at both ends and a negative one shortens it;
  // infinite ends stay as they are.
  XQ lo = extended(t0), hi = extended(t1);
  if (lo.inf == 0) lo.v -= Q(rangeShift);
  if (hi.inf == 0) hi.v += Q(rangeShift);
  const double os[3] = {o.x, o.y, o.z};
  const double ds[3] = {dir.x, dir.y, dir.z};
  const double mins[3] = {b.minX, b.minY, b.minZ};
  const double maxs[3] = {b.maxX, b.maxY, b.maxZ};
  for (int a = 0; a < 3; ++a) {
    XQ low = extended(mins[a]), high = extended(maxs[a]);
    if (low.inf == 0) low.v -= Q(tol);
    if (high.inf == 0) high.v += Q(tol);
    // The line runs parallel to this pair of sides, so it is between them for all parameters or
    // for none, and dividing by the component would be impossible.
    if (ds[a] == 0) {
      const XQ origin = extended(os[a]);
      if (!lessEq(low, origin) || !lessEq(origin, high)) return false;
      continue;
    }
    auto param = [&](const XQ& bound) {
      // An infinite side is reached at an infinite parameter whose sign depends on the direction:
      // +inf with a component of -0.5 gives -inf.
      if (bound.inf != 0) return XQ{(bound.inf > 0) == (ds[a] > 0) ? 1 : -1, 0};
      return XQ{0, (bound.v - Q(os[a])) / Q(ds[a])};
    };
    XQ enter = param(low), leave = param(high);
    if (!lessEq(enter, leave)) std::swap(enter, leave);
    // Keeps the later start and the earlier end. From the origin along x with range 0..10 and
    // sides at 2 and 4, this leaves 2..4, leaving the tolerance aside. A range shrunk to one point
    // still counts as a hit.
    if (lessEq(lo, enter)) lo = enter;
    if (lessEq(leave, hi)) hi = leave;
    if (!lessEq(lo, hi)) return false;
  }
  return true;
}

TEST(Differential, RTreeLineSearch) {
  const long n = caseCount();
  Tally tally("R-tree line search (brute force, exact)");
  Random r(4003);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Box> boxes;
  std::unique_ptr<Tree> tree;
  Place at{};
  for (long i = 0; i < n; ++i) {
    if (i % 100 == 0) {
      at = r.place();
      boxes = randomBoxes(r, at);
      tree = std::make_unique<Tree>();
      for (std::size_t k = 0; k < boxes.size(); ++k) tree->insert(boxes[k], static_cast<int>(k));
    }
    const Vec dir = randomUnit(r);
    const Vec o = pointNearBox(r, boxes[static_cast<std::size_t>(r.below(120))], at);
    const double reach = r.logUniform(-3, 3);
    // The range contains 0 in every case, so the origin, chosen on or near a box, belongs to the
    // searched part of the line.
    const double t0 = r.below(3) == 0 ? -inf : -r.uniform(0, reach);
    const double t1 = r.below(3) == 0 ? inf : r.uniform(0, reach);
    const double tol = 1e-8;
    std::vector<int> hits;
    tree->search(themath::LineRTreeTest<double>(o, dir, t0, t1, tol), hits);
    auto truth = [&](std::size_t k) {
      double magnitude =
          std::max({finiteMagnitude(boxes[k]), std::fabs(o.x), std::fabs(o.y), std::fabs(o.z)});
      for (double t : {t0, t1}) {
        if (!std::isinf(t)) magnitude = std::max(magnitude, std::fabs(t));
      }
      // The direction has unit length, so a parameter is also a distance and one allowance serves
      // both the box sides and the range ends.
      const double e = 16 * kEps * magnitude + 1e-15;
      // The first answer shrinks the tolerance and shortens the range, the second widens both; a
      // box is compared only where they agree.
      return Bracket{lineMeetsBox(o, dir, t0, t1, boxes[k], tol - e, -e),
                     lineMeetsBox(o, dir, t0, t1, boxes[k], tol + e, e)};
    };
    compareSearch(tally, hits, boxes.size(), truth,
                  "line " + show(o.x) + "," + show(o.y) + "," + show(o.z) + " dir " + show(dir.x) +
                      "," + show(dir.y) + "," + show(dir.z) + " t " + show(t0) + ".." + show(t1));
  }
  tally.report(n);
}

}  // namespace matrixsearch_cases
}  // namespace differential
