// 2D segments and polylines against CGAL's exact kernel and Boost.Geometry.
//
// The rules compared: two segments meet when they come within the point
// tolerance (1e-8) of each other, unless they are parallel (the sine of
// their angle at most 1e-8) or the second lies on the line of the first (an
// overlap, never reported). A linear curve against a polyline reports each
// segment's hit, hits within the point tolerance of the previous one merged.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#pragma GCC diagnostic pop

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <algorithm>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/CurveIntersect.h"
#include "geom/LinearCurve.h"
#include "geom/SegmentedCurve.h"
#include "themath/Tolerance.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace segments_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using FT = K::FT;
using P2 = K::Point_2;
using S2 = K::Segment_2;

constexpr double kTol = 1e-8;
// The parallel test compares a sine computed to a few ulps; the bracket is
// far wider than that.
constexpr double kSineSlack = 1e-6;

P2 exact(const Point2d& p) {
  return P2(p.x, p.y);
}

// Rounding of a point's coordinates near the largest coordinate in use.
double coordinateError(double largest) {
  return 8 * kEps * largest + 1e-15;
}

// What the segment rules answer, evaluated exactly, with the tolerances moved
// by the given factors.
struct SegmentTruth {
  Bracket parallel;
  Bracket collinear;
  Bracket contact;
  FT distance2;
};

bool onLineExact(const P2& a0, const P2& a1, const P2& q, double tol) {
  const FT dd = CGAL::squared_distance(a0, a1);
  // The rule of the line form: a direction shorter than 1e-4 has no line,
  // the point must then lie near a0.
  if (dd < FT(1e-8)) return CGAL::squared_distance(a0, q) < FT(tol) * FT(tol);
  return CGAL::squared_distance(K::Line_2(a0, a1), q) < FT(tol) * FT(tol);
}

SegmentTruth truthOf(const Point2d& a0, const Point2d& a1, const Point2d& b0, const Point2d& b1,
                     double err) {
  SegmentTruth t;
  const P2 ea0 = exact(a0), ea1 = exact(a1), eb0 = exact(b0), eb1 = exact(b1);
  const K::Vector_2 da = ea1 - ea0;
  const K::Vector_2 db = eb1 - eb0;
  const FT cross = da.x() * db.y() - da.y() * db.x();
  const FT scale2 = da.squared_length() * db.squared_length();
  auto parallelAt = [&](double s) { return cross * cross <= FT(s) * FT(s) * scale2; };
  t.parallel = {parallelAt(kTol * (1 - kSineSlack)), parallelAt(kTol * (1 + kSineSlack))};
  auto collinearAt = [&](double tol) {
    return onLineExact(ea0, ea1, eb0, tol) && onLineExact(ea0, ea1, eb1, tol);
  };
  t.collinear = {collinearAt(kTol - err), collinearAt(kTol + err)};
  t.distance2 = CGAL::squared_distance(S2(ea0, ea1), S2(eb0, eb1));
  auto contactAt = [&](double tol) { return t.distance2 < FT(tol) * FT(tol); };
  t.contact = {contactAt(kTol - err), contactAt(kTol + err)};
  return t;
}

// The exact answer of the segment rule, or a band reason.
const char* expectedHit(const SegmentTruth& t, bool& hit) {
  if (!t.parallel.definite()) return "near-parallel within rounding of the sine tolerance";
  if (t.parallel.below) {
    hit = false;
    return nullptr;
  }
  if (!t.collinear.definite()) return "near-collinear within rounding of the point tolerance";
  if (t.collinear.below) {
    hit = false;
    return nullptr;
  }
  if (!t.contact.definite()) return "gap within rounding of the point tolerance";
  hit = t.contact.below;
  return nullptr;
}

double sineOf(const Vector2d& a, const Vector2d& b) {
  return std::fabs(a.cross(b)) / (a.length() * b.length());
}

P2 clampedFoot(const S2& s, const P2& q) {
  const K::Vector_2 d = s.target() - s.source();
  const FT dd = d.squared_length();
  if (dd == 0) return s.source();
  FT t = ((q - s.source()) * d) / dd;
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return s.source() + d * t;
}

// The point of segment sk nearest to segment sa, whose squared distance is d2:
// their crossing, or the end of one nearest to the other.
P2 nearestOn(const S2& sk, const S2& sa, const FT& d2) {
  if (d2 == 0) {
    const auto x = CGAL::intersection(sa, sk);
    if (x) {
      if (const P2* q = boost::get<P2>(&*x)) return *q;
    }
  }
  const P2 candidates[] = {sk.source(), sk.target(), clampedFoot(sk, sa.source()),
                           clampedFoot(sk, sa.target())};
  P2 best = candidates[0];
  FT bestD2 = CGAL::squared_distance(sa, best);
  for (const P2& q : candidates) {
    const FT qd2 = CGAL::squared_distance(sa, q);
    if (qd2 < bestD2) {
      bestD2 = qd2;
      best = q;
    }
  }
  return best;
}

// Segment pairs: random, sharing ends, T-junctions, short, near-parallel,
// with small gaps, and collinear.
struct SegmentPair {
  Point2d a0, a1, b0, b1;
};

SegmentPair makePair(Random& r, const Place& at) {
  const double size = r.logUniform(-4, 3);
  auto point = [&](double s) { return Point2d(at.x + r.uniform(-s, s), at.y + r.uniform(-s, s)); };
  SegmentPair p{point(size), point(size), point(size), point(size)};
  const Vector2d ea = p.a1 - p.a0;
  auto onA = [&](double t) { return Point2d(p.a0.x + ea.x * t, p.a0.y + ea.y * t); };
  switch (r.below(8)) {
    case 0:
      break;
    case 1:  // shared end
      p.b0 = r.coin() ? p.a1 : p.a0;
      break;
    case 2:  // an end of B on A
      p.b1 = onA(r.uniform(0, 1));
      break;
    case 3: {  // a short B across or near A
      const Point2d c = onA(r.uniform(-0.01, 1.01));
      const double len = r.logUniform(-7, -3.5);
      const double angle = r.uniform(0, 6.283185307179586);
      const double off = r.coin() ? 0.0 : r.logUniform(-10, -6) * (r.coin() ? 1 : -1);
      p.b0 = Point2d(c.x - len * std::cos(angle) + off, c.y - len * std::sin(angle));
      p.b1 = Point2d(c.x + len * std::cos(angle) + off, c.y + len * std::sin(angle));
      break;
    }
    case 4: {  // nearly parallel to A, crossing it
      const double angle = r.logUniform(-12, -4) * (r.coin() ? 1 : -1);
      const Point2d c = onA(r.uniform(0, 1));
      const double ca = std::cos(angle), sa = std::sin(angle);
      const Vector2d d(ea.x * ca - ea.y * sa, ea.x * sa + ea.y * ca);
      const double half = r.uniform(0.05, 0.6);
      p.b0 = Point2d(c.x - d.x * half, c.y - d.y * half);
      p.b1 = Point2d(c.x + d.x * half, c.y + d.y * half);
      break;
    }
    case 5: {  // an end of B just beyond A's end
      const double gap = r.logUniform(-10, -6.5);
      const double len = ea.length();
      p.b0 = Point2d(p.a1.x + ea.x / len * gap, p.a1.y + ea.y / len * gap);
      break;
    }
    case 6: {  // B beside A's end, perpendicular, gap around the tolerance
      const double gap = r.uniform(0, 3e-8);
      const double len = ea.length();
      const Vector2d n(-ea.y / len, ea.x / len);
      const Point2d c(p.a1.x + ea.x / len * gap, p.a1.y + ea.y / len * gap);
      p.b0 = Point2d(c.x - n.x * size, c.y - n.y * size);
      p.b1 = Point2d(c.x + n.x * size, c.y + n.y * size);
      break;
    }
    default: {  // on one axis-parallel line: overlapping, touching or apart
      const double y = p.a0.y;
      p.a1.y = y;
      p.b0.y = y;
      p.b1.y = y;
      break;
    }
  }
  return p;
}

TEST(Differential, SegmentIntersections2d) {
  const long n = caseCount();
  Tally tally("2D segment intersection (CGAL exact)");
  Random r(2001);
  for (long i = 0; i < n; ++i) {
    const SegmentPair p = makePair(r, r.place());
    const double largest =
        std::max({std::fabs(p.a0.x), std::fabs(p.a0.y), std::fabs(p.a1.x), std::fabs(p.a1.y),
                  std::fabs(p.b0.x), std::fabs(p.b0.y), std::fabs(p.b1.x), std::fabs(p.b1.y)});
    const SegmentTruth truth = truthOf(p.a0, p.a1, p.b0, p.b1, coordinateError(largest));
    bool expected = false;
    if (const char* reason = expectedHit(truth, expected)) {
      tally.band(reason);
      continue;
    }
    double tA = 0, tB = 0;
    const bool got =
        GeomUtil::intersectLinear2d(LinearCurve2d(p.a0, p.a1), LinearCurve2d(p.b0, p.b1), tA, tB);
    std::ostringstream what;
    what << "A " << show(p.a0.x) << "," << show(p.a0.y) << " " << show(p.a1.x) << ","
         << show(p.a1.y) << " B " << show(p.b0.x) << "," << show(p.b0.y) << " " << show(p.b1.x)
         << "," << show(p.b1.y) << " expected " << expected << " got " << got;
    if (got != expected) {
      tally.disagree(what.str());
      continue;
    }
    if (got) {
      // The reported points lie on their segments and within the tolerance
      // of each other, up to the rounding that a small angle magnifies.
      const Vector2d ea = p.a1 - p.a0;
      const Vector2d eb = p.b1 - p.b0;
      const double length = std::max(ea.length(), eb.length());
      const double slop = kTol + coordinateError(largest) + 32 * kEps * length / sineOf(ea, eb);
      const P2 pa = exact(p.a0) + (exact(p.a1) - exact(p.a0)) * FT(tA);
      const P2 pb = exact(p.b0) + (exact(p.b1) - exact(p.b0)) * FT(tB);
      const bool inRange = tA >= 0 && tA <= 1 && tB >= 0 && tB <= 1;
      if (!inRange || CGAL::squared_distance(pa, pb) > FT(slop) * FT(slop)) {
        tally.disagree(what.str() + " at tA " + show(tA) + " tB " + show(tB));
        continue;
      }
    }
    tally.agree();
  }
  tally.report(n);
}

// A segment against a polyline that wanders across it.
struct PolylineCase {
  Point2d a0, a1;
  std::vector<Point2d> b;
};

PolylineCase makePolylineCase(Random& r, const Place& at) {
  PolylineCase c;
  const double size = r.logUniform(-3, 3);
  c.a0 = Point2d(at.x - size, at.y + r.uniform(-size, size) * 0.1);
  c.a1 = Point2d(at.x + size, at.y + r.uniform(-size, size) * 0.1);
  const Vector2d ea = c.a1 - c.a0;
  auto onA = [&](double t) { return Point2d(c.a0.x + ea.x * t, c.a0.y + ea.y * t); };
  const int kind = r.below(4);
  if (kind == 3) {
    // Narrow U-turns: legs a tiny distance apart, far longer than that.
    const double gap = r.logUniform(-7, -3) * size;
    const double leg = r.logUniform(0, 4) * size;
    const Point2d m = onA(r.uniform(0.1, 0.9));
    const double up = r.logUniform(-7, -3) * size;
    c.b = {Point2d(m.x, m.y - leg), Point2d(m.x, m.y + up), Point2d(m.x + gap, m.y + up),
           Point2d(m.x + gap, m.y - leg)};
    return c;
  }
  const int count = 3 + r.below(6);
  Point2d p(at.x + r.uniform(-size, size), at.y + r.uniform(-size, size));
  for (int k = 0; k < count; ++k) {
    c.b.push_back(p);
    if (kind == 1 && r.coin()) {
      p = onA(r.uniform(0, 1));  // a polyline point on A
    } else if (kind == 2) {
      p = Point2d(p.x + r.uniform(-1, 1) * size * 0.3, p.y + r.uniform(-1, 1) * size);
    } else {
      p = Point2d(at.x + r.uniform(-size, size), at.y + r.uniform(-size, size));
    }
  }
  return c;
}

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgLine = bg::model::linestring<BgPoint>;

TEST(Differential, LinearAgainstPolyline2d) {
  const long n = caseCount();
  Tally exactTally("2D segment against polyline (CGAL exact)");
  Tally bgTally("2D segment against polyline (Boost.Geometry)");
  Random r(2002);
  for (long i = 0; i < n; ++i) {
    const PolylineCase c = makePolylineCase(r, r.place());
    double largest =
        std::max({std::fabs(c.a0.x), std::fabs(c.a0.y), std::fabs(c.a1.x), std::fabs(c.a1.y)});
    for (const Point2d& p : c.b) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
    const double err = coordinateError(largest);

    // Exact hits, segment by segment, merged as the rule merges them.
    std::vector<P2> expected;
    const char* band = nullptr;
    bool allCrossings = true;
    bool overlap = false;
    for (std::size_t k = 0; k + 1 < c.b.size() && band == nullptr; ++k) {
      const SegmentTruth t = truthOf(c.a0, c.a1, c.b[k], c.b[k + 1], err);
      bool hit = false;
      band = expectedHit(t, hit);
      // Boost.Geometry reports the ends of an overlap, which the rule leaves
      // out.
      if (t.collinear.above) overlap = true;
      if (band != nullptr || !hit) continue;
      if (t.distance2 != 0) allCrossings = false;
      const P2 at = nearestOn(S2(exact(c.b[k]), exact(c.b[k + 1])), S2(exact(c.a0), exact(c.a1)),
                              t.distance2);
      if (!expected.empty()) {
        const FT d2 = CGAL::squared_distance(expected.back(), at);
        if (d2 < FT(kTol + err) * FT(kTol + err) && d2 > FT(kTol - err) * FT(kTol - err)) {
          band = "hits within rounding of the merge distance";
          break;
        }
        if (d2 <= FT(kTol) * FT(kTol)) continue;
      }
      expected.push_back(at);
    }
    if (band != nullptr) {
      exactTally.band(band);
      bgTally.band("not compared (band case)");
      continue;
    }

    const LinearCurve2d a(c.a0, c.a1);
    const SegmentedCurve2d b(c.b.data(), c.b.size(), nullptr, false);
    std::vector<double> tA, tB;
    GeomUtil::intersectLinearPolyline2d(a, b, &tA, &tB);
    std::ostringstream what;
    what << "A " << show(c.a0.x) << "," << show(c.a0.y) << " " << show(c.a1.x) << ","
         << show(c.a1.y) << " B";
    for (const Point2d& p : c.b) what << " " << show(p.x) << "," << show(p.y);
    what << " expected " << expected.size() << " hits, got " << tA.size();
    const double slop = 2 * kTol + err + 1e-9 * (c.a1 - c.a0).length();
    bool same = tA.size() == expected.size();
    for (std::size_t h = 0; same && h < tA.size(); ++h) {
      const Point2d onB = b.evaluate(tB[h]);
      same = CGAL::squared_distance(exact(onB), expected[h]) <= FT(slop) * FT(slop);
    }
    if (same) {
      exactTally.agree();
    } else {
      exactTally.disagree(what.str());
    }

    // Boost.Geometry has no tolerance: compared where every hit is a true
    // crossing or touch.
    if (!allCrossings) {
      bgTally.band("touching within the point tolerance (no tolerance in Boost.Geometry)");
      continue;
    }
    if (overlap) {
      bgTally.band("collinear overlap (reported by Boost.Geometry, not by the rule)");
      continue;
    }
    BgLine la{{c.a0.x, c.a0.y}, {c.a1.x, c.a1.y}};
    BgLine lb;
    for (const Point2d& p : c.b) lb.push_back({p.x, p.y});
    std::vector<BgPoint> points;
    bg::intersection(la, lb, points);
    // Boost.Geometry reports a crossing at a polyline point once; merge
    // repeats closer than the tolerance the same way.
    std::vector<BgPoint> merged;
    for (const BgPoint& q : points) {
      bool seen = false;
      for (const BgPoint& m : merged) seen = seen || bg::distance(m, q) <= kTol;
      if (!seen) merged.push_back(q);
    }
    // Where Boost.Geometry's own double arithmetic misses or adds a point
    // that the exact answer has not, the case says nothing about this code.
    bool bgExact = merged.size() == expected.size();
    for (std::size_t h = 0; bgExact && h < merged.size(); ++h) {
      bool found = false;
      for (const P2& e : expected) {
        found = found ||
                CGAL::squared_distance(P2(merged[h].x(), merged[h].y()), e) <= FT(slop) * FT(slop);
      }
      bgExact = found;
    }
    if (!bgExact) {
      bgTally.band("Boost.Geometry differs from the exact answer");
      continue;
    }
    bool matches = merged.size() == tA.size();
    for (std::size_t h = 0; matches && h < tA.size(); ++h) {
      const Point2d onB = b.evaluate(tB[h]);
      bool found = false;
      for (const BgPoint& m : merged) {
        found = found || std::hypot(m.x() - onB.x, m.y() - onB.y) <= slop;
      }
      matches = found;
    }
    if (matches) {
      bgTally.agree();
    } else {
      std::string listed;
      for (const BgPoint& m : merged) listed += " " + show(m.x()) + "," + show(m.y());
      for (std::size_t h = 0; h < tA.size(); ++h) {
        const Point2d onB = b.evaluate(tB[h]);
        listed += " ours " + show(onB.x) + "," + show(onB.y);
      }
      bgTally.disagree(what.str() + " (Boost.Geometry" + listed + ")");
    }
  }
  exactTally.report(n);
  bgTally.report(n);
}

}  // namespace segments_cases
}  // namespace differential
