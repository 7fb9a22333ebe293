// 3D lines and segments, and polyline projection and evaluation, against
// exact rational arithmetic.
//
// The rules compared: two lines meet when they pass within the point
// tolerance of each other and are not parallel (sine of their angle at most
// 1e-8); a segment takes a hit up to the point tolerance beyond its ends.
// Projection onto a polyline gives the nearest point over its segments (a
// segment shorter than 1e-4 counts as its start point); evaluation gives the
// point on the segment whose parameters hold t.

#include <algorithm>
#include <type_traits>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/CurveIntersect.h"
#include "geom/InfiniteLine.h"
#include "geom/LinearCurve.h"
#include "geom/SegmentedCurve.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace lines_cases {

constexpr double kTol = 1e-8;

struct Q3 {
  Q x, y, z;
};

Q3 exact(const Point3d& p) {
  return {Q(p.x), Q(p.y), Q(p.z)};
}
Q3 exact(const Vector& v) {
  return {Q(v.x), Q(v.y), Q(v.z)};
}
Q3 operator-(const Q3& a, const Q3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Q3 operator+(const Q3& a, const Q3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Q3 operator*(const Q3& a, const Q& s) {
  return {a.x * s, a.y * s, a.z * s};
}
Q dot(const Q3& a, const Q3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
bool lessThanSquare(const Q& squared, double limit) {
  return limit > 0 && squared < Q(limit) * Q(limit);
}

Vector randomDirection(Random& r) {
  for (;;) {
    const Vector v(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    const double len = v.length();
    if (len > 0.1 && len <= 1) return v * (1.0 / len);
  }
}

Vector perpendicularTo(const Vector& d, Random& r) {
  Vector n = d.cross(randomDirection(r));
  n.normalize();
  return n;
}

// The exact closest points of the lines P + t·D and Q + s·E, and the rule's
// answers with the tolerances moved by the rounding of the computation.
struct Truth {
  Q3 dA, dB;
  Bracket parallel{false, false};
  Bracket meet{false, false};
  Q tA = 0, tB = 0;
  // Rounding of the computed distance between the lines and of the
  // positions of the closest points: both grow as the angle shrinks.
  double err = 0;

  const char* band() const {
    if (!parallel.definite()) return "near-parallel within rounding of the sine tolerance";
    if (!meet.definite()) return "distance within rounding of the point tolerance";
    return nullptr;
  }
};

Truth truthOf(const Q3& p, const Q3& dA, const Q3& q, const Q3& dB) {
  Truth t;
  t.dA = dA;
  t.dB = dB;
  const Q3 rr = q - p;
  const Q a = dot(dA, dA), b = dot(dA, dB), c = dot(dB, dB), d = dot(dA, rr), e = dot(dB, rr);
  const Q denom = a * c - b * b;  // |dA × dB|^2
  auto parallelAt = [&](double s) { return denom <= Q(s) * Q(s) * a * c; };
  t.parallel = {parallelAt(kTol * (1 - 1e-6)), parallelAt(kTol * (1 + 1e-6))};
  if (t.parallel.above) return t;
  const double sine = std::sqrt(CGAL::to_double(denom / (a * c)));
  const double reach = std::sqrt(CGAL::to_double(dot(rr, rr))) + std::sqrt(CGAL::to_double(a)) +
                       std::sqrt(CGAL::to_double(c));
  t.err = 64 * kEps * reach / sine;
  t.tA = (c * d - b * e) / denom;
  t.tB = (b * d - a * e) / denom;
  const Q3 gap = p + dA * t.tA - (q + dB * t.tB);
  const Q dist2 = dot(gap, gap);
  t.meet = {lessThanSquare(dist2, kTol - t.err), dist2 <= Q(kTol + t.err) * Q(kTol + t.err)};
  return t;
}

TEST(Differential, LineAndSegmentClosestPoints3d) {
  const long n = caseCount();
  Tally lines("3D line/line closest points (exact rationals)");
  Tally segments("3D segment/segment contact (exact rationals)");
  Random r(3001);
  for (long i = 0; i < n; ++i) {
    const Place at = r.place();
    const double size = r.logUniform(-4, 3);
    const Point3d pA(at.x + r.uniform(-size, size), at.y + r.uniform(-size, size),
                     at.z + r.uniform(-size, size));
    const Vector dA = randomDirection(r) * (r.coin() ? 1.0 : r.logUniform(-4, 3));
    Vector dB = randomDirection(r) * (r.coin() ? 1.0 : r.logUniform(-4, 3));
    if (r.below(4) == 0) {
      // Nearly parallel to A.
      const Vector u = dA * (1.0 / dA.length());
      const double angle = r.logUniform(-12, -3);
      const Vector w = perpendicularTo(u, r);
      dB = (u * std::cos(angle) + w * std::sin(angle)) * dB.length();
    }
    // B passes a chosen point of A (its end or beyond it at times) at a
    // chosen distance.
    const double tOnA = r.coin() ? r.uniform(-0.2, 1.2) : (r.coin() ? 1.0 : 0.0);
    const double along = r.coin() ? 0.0 : r.logUniform(-11, -6.5) / dA.length();
    const Point3d x = pA + dA * (tOnA + (tOnA >= 1 ? along : -along));
    const double apart = r.coin() ? 0.0 : r.logUniform(-10, -6);
    Vector normal = dA.cross(dB);
    normal.normalize();
    const double sB = r.uniform(-0.2, 1.2);
    const Point3d pB = x + (normal * apart - dB * sB);

    std::ostringstream what;
    what << "pA " << show(pA.x) << "," << show(pA.y) << "," << show(pA.z) << " dA " << show(dA.x)
         << "," << show(dA.y) << "," << show(dA.z) << " pB " << show(pB.x) << "," << show(pB.y)
         << "," << show(pB.z) << " dB " << show(dB.x) << "," << show(dB.y) << "," << show(dB.z);

    // Lines take the directions as given; segments are given by their ends,
    // so their directions are the exact differences of the rounded ends.
    const LinearCurve3d segA(pA, pA + dA);
    const LinearCurve3d segB(pB, pB + dB);
    const Truth lineTruth = truthOf(exact(pA), exact(dA), exact(pB), exact(dB));
    const Truth segTruth =
        truthOf(exact(pA), exact(segA.end()) - exact(pA), exact(pB), exact(segB.end()) - exact(pB));

    {
      std::vector<double> gotA, gotB;
      const bool got = GeomUtil::intersectLinear3d(Line(pA, dA), Line(pB, dB), &gotA, &gotB);
      if (const char* band = lineTruth.band()) {
        lines.band(band);
      } else if (got != lineTruth.meet.below) {
        lines.disagree(what.str() + " expected " + std::to_string(lineTruth.meet.below));
      } else if (got) {
        // The reported parameters place the points where the exact ones are.
        const double offA = std::fabs(gotA[0] - CGAL::to_double(lineTruth.tA)) * dA.length();
        const double offB = std::fabs(gotB[0] - CGAL::to_double(lineTruth.tB)) * dB.length();
        if (offA > lineTruth.err + kTol || offB > lineTruth.err + kTol) {
          lines.disagree(what.str() + " points off by " + show(offA) + ", " + show(offB));
        } else {
          lines.agree();
        }
      } else {
        lines.agree();
      }
    }

    // Segments: the closest points must also lie within the point tolerance
    // of both segments.
    {
      if (const char* band = segTruth.band()) {
        segments.band(band);
        continue;
      }
      const Truth& t = segTruth;
      auto within = [&](const Q& param, const Q3& dir, double slack) {
        if (slack <= 0) return param >= 0 && param <= 1;
        const Q beyond = param < 0 ? -param : (param > 1 ? param - 1 : Q(0));
        return beyond * beyond * dot(dir, dir) <= Q(slack) * Q(slack);
      };
      const Bracket inRange{
          t.meet.below && within(t.tA, t.dA, kTol - t.err) && within(t.tB, t.dB, kTol - t.err),
          t.meet.below && within(t.tA, t.dA, kTol + t.err) && within(t.tB, t.dB, kTol + t.err)};
      if (!inRange.definite()) {
        segments.band("end gap within rounding of the point tolerance");
        continue;
      }
      std::vector<double> gotA, gotB;
      const bool got = GeomUtil::intersectLinear3d(segA, segB, &gotA, &gotB);
      if (got != inRange.below) {
        segments.disagree(what.str() + " expected " + std::to_string(inRange.below));
      } else {
        segments.agree();
      }
    }
  }
  lines.report(n);
  segments.report(n);
}

// Polylines with long and very short segments, at the origin or at map
// coordinates.
std::vector<Point3d> randomPolyline(Random& r, const Place& at) {
  const int count = 2 + r.below(9);
  const double size = r.logUniform(-3, 4);
  std::vector<Point3d> points;
  Point3d p(at.x, at.y, at.z);
  for (int k = 0; k < count; ++k) {
    points.push_back(p);
    const double step = r.below(5) == 0 ? r.logUniform(-9, -3) * size : size;
    p = p + randomDirection(r) * step;
  }
  return points;
}

double largestOf(const std::vector<Point3d>& points) {
  double largest = 0;
  for (const Point3d& p : points) {
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  return largest;
}

TEST(Differential, PolylineProjection3d) {
  const long n = caseCount();
  Tally tally("3D polyline projection (exact rationals)");
  Random r(3002);
  for (long i = 0; i < n; ++i) {
    const std::vector<Point3d> points = randomPolyline(r, r.place());
    const SegmentedCurve3d curve(points.data(), points.size(), false);
    const double largest = largestOf(points);
    const double total = curve.totalLength();
    Point3d p =
        curve.evaluate(r.uniform(0, 1)) + randomDirection(r) * (total * r.logUniform(-9, 0));
    if (r.below(4) == 0) p = points[r.below(static_cast<int>(points.size()))];

    // Exact nearest distance, with the rule that a segment shorter than 1e-4
    // is its start point.
    Q best = -1;
    bool band = false;
    const Q3 ep = exact(p);
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      const Q3 a = exact(points[k]);
      const Q3 d = exact(points[k + 1]) - a;
      const Q dd = dot(d, d);
      const double ddd = CGAL::to_double(dd);
      if (std::fabs(ddd - 1e-8) <= 1e-8 * 1e-6) band = true;
      Q t = 0;
      if (dd >= Q(1e-8)) {
        t = dot(ep - a, d) / dd;
        if (t < 0) t = 0;
        if (t > 1) t = 1;
      }
      const Q3 gap = a + d * t - ep;
      const Q d2 = dot(gap, gap);
      if (best < 0 || d2 < best) best = d2;
    }
    if (band) {
      tally.band("segment length within rounding of the 1e-4 point rule");
      continue;
    }
    double t = 0, dist = 0;
    curve.project(p, t, dist);
    const double exactDist = std::sqrt(CGAL::to_double(best));
    const double slack = 32 * kEps * (largest + total);
    const double again = curve.evaluate(t).distance(p);
    if (std::fabs(dist - exactDist) > slack || std::fabs(again - exactDist) > slack) {
      tally.disagree("distance " + show(dist) + " evaluated " + show(again) + " exact " +
                     show(exactDist));
    } else {
      tally.agree();
    }
  }
  tally.report(n);
}

template <class P>
Q3 exactOf(const P& p) {
  if constexpr (std::is_same_v<P, Point2d>) {
    return {Q(p.x), Q(p.y), Q(0)};
  } else {
    return exact(p);
  }
}

template <class Curve, class P>
void evaluateAgainstExact(Random& r, Tally& tally, const Curve& curve, const std::vector<P>& points,
                          double largest) {
  const std::size_t k = static_cast<std::size_t>(r.below(static_cast<int>(points.size())));
  double t = r.uniform(-0.1, 1.1);
  switch (r.below(3)) {
    case 0:
      t = curve.paramOf(k) + (r.coin() ? 1 : -1) * r.logUniform(-13, -7);
      break;
    case 1:
      t = curve.paramOf(k);
      break;
    default:
      break;
  }
  // The exact point: clamped outside [0, 1], else on the segment whose
  // stored parameters hold t.
  Q3 expected;
  const std::size_t last = points.size() - 1;
  if (t <= 0) {
    expected = exactOf(points[0]);
  } else if (t >= 1) {
    expected = exactOf(points[last]);
  } else {
    std::size_t s = 0;
    while (s + 1 < last && !(Q(t) <= Q(curve.paramOf(s + 1)))) ++s;
    const Q t0 = Q(curve.paramOf(s)), t1 = Q(curve.paramOf(s + 1));
    const Q local = t1 == t0 ? Q(0) : (Q(t) - t0) / (t1 - t0);
    expected = exactOf(points[s]) + (exactOf(points[s + 1]) - exactOf(points[s])) * local;
  }
  const Q3 got = exactOf(curve.evaluate(t));
  const Q3 gap = got - expected;
  const double off = std::sqrt(CGAL::to_double(dot(gap, gap)));
  const double slack = 32 * kEps * (largest + curve.totalLength());
  if (off > slack) {
    tally.disagree("t " + show(t) + " off by " + show(off));
  } else {
    tally.agree();
  }
}

TEST(Differential, PolylineEvaluation) {
  const long n = caseCount();
  Tally tally2("2D polyline evaluation (exact rationals)");
  Tally tally3("3D polyline evaluation (exact rationals)");
  Random r(3003);
  for (long i = 0; i < n; ++i) {
    const Place at = r.place();
    const std::vector<Point3d> p3 = randomPolyline(r, at);
    const SegmentedCurve3d c3(p3.data(), p3.size(), false);
    evaluateAgainstExact(r, tally3, c3, p3, largestOf(p3));
    std::vector<Point2d> p2;
    for (const Point3d& p : p3) p2.emplace_back(p.x, p.y);
    const SegmentedCurve2d c2(p2.data(), p2.size(), nullptr, false);
    evaluateAgainstExact(r, tally2, c2, p2, largestOf(p3));
  }
  tally2.report(n);
  tally3.report(n);
}

}  // namespace lines_cases
}  // namespace differential
