/*
 * Turns loose intersection segments into curves by way of a graph of links held in tree_.
 * connectLinks finds or creates the link at each segment end and records the joint on both sides;
 * once all segments are in, build has collectChains walk the graph into point chains. Each chain
 * is cut by splitAtTurns, and each run becomes one model-space curve and up to two parameter-plane
 * curves that share its parameterisation. The builder owns the links, while the curves are new
 * objects left to the caller.
 */
#include "geom/SurfIsectBuilder.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "core/text/Log.h"
#include "geom/LinearCurve.h"
#include "geom/Polyline.h"
#include "geom/SegmentedCurve.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"
#include "themath/Vector.h"

namespace {

constexpr double kPiValue = 3.141592653589793;

using Link = SurfIsectBuilder::SurfIsectLink;
using Visited = std::set<std::pair<const Link*, std::size_t>>;

// The fallback 0 is not reached for joined links, because connectLinks records every joint on both
// sides.
std::size_t indexOfNeighbour(const Link* link, const Link* other) {
  for (std::size_t k = 0; k < link->neighbours.size(); ++k) {
    if (link->neighbours[k] == other) return k;
  }
  return 0;
}

// Walks from start along neighbour k through links with exactly two
// neighbours, until an end, a branch or start itself; marks what it walks.
std::vector<const Link*> walkChain(const Link* start, std::size_t k, Visited& visited,
                                   std::size_t linkCount) {
  visited.insert({start, k});
  std::vector<const Link*> chain{start};
  const Link* prev = start;
  const Link* cur = start->neighbours[k];
  // Every link is passed at most once, which bounds the walk.
  for (std::size_t steps = 0; cur != start && cur->neighbours.size() == 2 && steps <= linkCount;
       ++steps) {
    chain.push_back(cur);
    visited.insert({cur, 0});
    visited.insert({cur, 1});
    // Leaves by the side it did not come in from; this works because no neighbour is listed twice.
    const Link* next = cur->neighbours[0] == prev ? cur->neighbours[1] : cur->neighbours[0];
    prev = cur;
    cur = next;
  }
  chain.push_back(cur);
  // Marks the way back from the last link, so the same chain is not walked again from its other
  // end.
  visited.insert({cur, indexOfNeighbour(cur, prev)});
  return chain;
}

}  // namespace

// The tree's payloads are the only owning pointers; neighbours merely refer to them.
SurfIsectBuilder::~SurfIsectBuilder() {
  for (const auto& entry : tree_) delete entry.payload;
}

SurfIsectBuilder::SurfIsectLink* SurfIsectBuilder::addLink(const Point3d& p, const Point2d& uv1,
                                                           const Point2d& uv2) {
  const double tol = getPointTolerance();
  const themath::BoundingBox3<double> box(p.x, p.y, p.z, p.x, p.y, p.z);
  std::vector<SurfIsectLink*> found;
  // The box search only narrows the candidates; the distance test below decides.
  tree_.search(themath::AABoxTest<double>{box, tol}, found);
  SurfIsectLink* best = nullptr;
  double bestDistance = tol;
  for (SurfIsectLink* link : found) {
    const double d = link->point.distance(p);
    // Strict comparison: a link exactly at the tolerance does not merge, and of two equally near
    // links the first found wins.
    if (d < bestDistance) {
      best = link;
      bestDistance = d;
    }
  }
  // On a merge the uv1 and uv2 passed in are discarded along with p.
  if (best != nullptr) return best;
  auto* link = new SurfIsectLink{p, uv1, uv2, {}};
  tree_.insert(box, link);
  return link;
}

void SurfIsectBuilder::connectLinks(const Point3d& p0, const Point2d& uv1_0, const Point2d& uv2_0,
                                    const Point3d& p1, const Point2d& uv1_1, const Point2d& uv2_1) {
  SurfIsectLink* l0 = addLink(p0, uv1_0, uv2_0);
  SurfIsectLink* l1 = addLink(p1, uv1_1, uv2_1);
  // Happens when a segment is shorter than the tolerance. The link itself stays, and if nothing
  // else joins it, it comes out as an isolated point.
  if (l0 == l1) {
    logFormat(LogSeverity::warning,
              "0x23fa Tried to create a segment between identical points (%f, %f, %f) -> (%f, "
              "%f, %f)",
              p0.x, p0.y, p0.z, p1.x, p1.y, p1.z);
    return;
  }
  // Checking one side is enough, since joints are always symmetric.
  for (const SurfIsectLink* n : l0->neighbours) {
    if (n == l1) return;
  }
  l0->neighbours.push_back(l1);
  l1->neighbours.push_back(l0);
}

// Two passes. The first starts chains at ends and branches, which also consumes the two-neighbour
// links between them. The two-neighbour links still unvisited afterwards can only form pure loops,
// so the second pass may start anywhere on them. Starting at such links right away would cut open
// chains in the middle.
void SurfIsectBuilder::collectChains(std::vector<Point3d>* points, std::vector<Point2d>* points1,
                                     std::vector<Point2d>* points2,
                                     std::vector<std::vector<Point3d>>& chains,
                                     std::vector<std::vector<Point2d>>& chains1,
                                     std::vector<std::vector<Point2d>>& chains2,
                                     std::vector<bool>& closed) const {
  Visited visited;
  std::vector<const Link*> aside;
  std::size_t linkCount = 0;
  for (const auto& entry : tree_) {
    (void)entry;
    ++linkCount;
  }
  auto emit = [&](const std::vector<const Link*>& chain) {
    chains.emplace_back();
    chains1.emplace_back();
    chains2.emplace_back();
    for (const Link* l : chain) {
      chains.back().push_back(l->point);
      chains1.back().push_back(l->uv1);
      chains2.back().push_back(l->uv2);
    }
    // A loop that leaves and re-enters a branch also repeats its first link, but is not closed in
    // this sense: its start must stay at the branch.
    closed.push_back(chain.front() == chain.back() && chain.front()->neighbours.size() == 2);
  };
  for (const auto& entry : tree_) {
    const Link* link = entry.payload;
    const std::size_t degree = link->neighbours.size();
    if (degree == 0) {
      if (points != nullptr) points->push_back(link->point);
      if (points1 != nullptr) points1->push_back(link->uv1);
      if (points2 != nullptr) points2->push_back(link->uv2);
    } else if (degree == 2) {
      aside.push_back(link);
    } else {
      for (std::size_t k = 0; k < degree; ++k) {
        if (visited.count({link, k}) != 0) continue;
        emit(walkChain(link, k, visited, linkCount));
      }
    }
  }
  for (const Link* link : aside) {
    // A link passed during a walk has both directions marked, so testing one is enough.
    if (visited.count({link, 0}) != 0) continue;
    emit(walkChain(link, 0, visited, linkCount));
  }
}

bool SurfIsectBuilder::build(std::vector<Point3d>* points, std::vector<Point2d>* points1,
                             std::vector<Point2d>* points2, std::vector<Curve3d*>* curves,
                             std::vector<Curve2d*>* curves1, std::vector<Curve2d*>* curves2,
                             double angle) const {
  if (tree_.begin() == tree_.end()) return false;
  std::vector<std::vector<Point3d>> chains;
  std::vector<std::vector<Point2d>> chains1;
  std::vector<std::vector<Point2d>> chains2;
  std::vector<bool> closed;
  collectChains(points, points1, points2, chains, chains1, chains2, closed);
  for (std::size_t c = 0; c < chains.size(); ++c) {
    std::vector<Point3d>& pts = chains[c];
    std::vector<Point2d>& uv1 = chains1[c];
    std::vector<Point2d>& uv2 = chains2[c];
    std::vector<double> interior;
    // Computed before a loop's repeated last point is removed, so a loop has one parameter more
    // than it has points.
    chordParams(pts.data(), pts.size(), interior);
    std::vector<double> params{0.0};
    params.insert(params.end(), interior.begin(), interior.end());
    params.push_back(1.0);
    const Point3d& a = pts.front();
    const Point3d& b = pts.back();
    // Exact comparison suffices, because a loop's two ends are copies of the same link's point.
    const bool closedByPoints = a.x == b.x && a.y == b.y && a.z == b.z;
    if (closedByPoints) {
      pts.pop_back();
      uv1.pop_back();
      uv2.pop_back();
    }
    std::size_t start = 0;
    std::vector<std::size_t> runs;
    splitAtTurns(pts, closedByPoints, closed[c], angle, start, runs);
    for (std::size_t t : runs) {
      if (curves != nullptr) curves->push_back(makeRunCurve3d(pts, start, t));
      if (curves1 != nullptr) curves1->push_back(makeRunCurve2d(uv1, params, start, t));
      if (curves2 != nullptr) curves2->push_back(makeRunCurve2d(uv2, params, start, t));
      // The next run begins on the last point of this one: runs of 3 and 4 points from 0 cover 0
      // to 2 and 2 to 5.
      start += t - 1;
    }
  }
  return true;
}

void SurfIsectBuilder::splitAtTurns(const std::vector<Point3d>& points, bool closedByPoints,
                                    bool closedChain, double angle, std::size_t& start,
                                    std::vector<std::size_t>& runs) {
  runs.clear();
  start = 0;
  const std::size_t n = points.size();
  if (n < 2) return;
  // An angle between two vectors cannot exceed pi, so no turn could split the chain.
  if (angle >= kPiValue) {
    // One run of the whole chain; a loop keeps its closing segment so that
    // its curve ends where it starts.
    runs.push_back(closedByPoints ? n + 1 : n);
    return;
  }
  std::size_t end = n - 1;
  // The loop's first point is arbitrary, so the start moves to the first corner; otherwise a
  // smooth stretch would be cut there. Without a corner it stays at 0.
  if (closedByPoints && closedChain) {
    const Vector v0 = points[1] - points[0];
    for (std::size_t k = 1; k < n; ++k) {
      const Vector w = points[(k + 1) % n] - points[k];
      if (v0.angleTo(w) > angle) {
        start = k;
        break;
      }
    }
    // Going n steps past start returns to it, so the closing segment is included.
    end = start + n;
  } else if (closedByPoints) {
    end = n;
  }
  // For a square with an angle of 0.5, start becomes 1 and runs {2, 2, 2, 2}. Four open points
  // with a corner at index 2 give {3, 2}, the corner being counted in both runs.
  runs.push_back(1);
  Vector v = points[(start + 1) % n] - points[start];
  for (std::size_t i = start + 1; i < end; ++i) {
    ++runs.back();
    const Vector w = points[(i + 1) % n] - points[i % n];
    // v changes only at a split, so gentle turns add up: with steps of 10 degrees and a limit of
    // 25, the third turn splits.
    if (v.angleTo(w) > angle) {
      runs.push_back(1);
      v = w;
    }
  }
  // Adds the final point, which the loop leaves out because no segment to compare follows it.
  ++runs.back();
}

Curve3d* SurfIsectBuilder::makeRunCurve3d(const std::vector<Point3d>& points, std::size_t start,
                                          std::size_t count) {
  const std::size_t n = points.size();
  if (count < 2 || n == 0) return nullptr;
  std::vector<Point3d> run;
  run.reserve(count);
  for (std::size_t k = 0; k < count; ++k) run.push_back(points[(start + k) % n]);
  if (count == 2) return new LinearCurve3d(run.front(), run.back());
  auto* curve = new SegmentedCurve3d(run.data(), run.size(), true);
  // Thinning may leave just the two ends, and a plain segment then replaces the polyline.
  if (curve->isLinear()) {
    delete curve;
    return new LinearCurve3d(run.front(), run.back());
  }
  return curve;
}

// Parameters come from model-space chord lengths, not from distances between uvs. Rescaled over
// the run they match the chord-length parameters of the run's 3D curve, which keeps equal t on
// corresponding points.
Curve2d* SurfIsectBuilder::makeRunCurve2d(const std::vector<Point2d>& uvs,
                                          const std::vector<double>& params, std::size_t start,
                                          std::size_t count) {
  const std::size_t n = uvs.size();
  if (count <= 1 || n == 0) return nullptr;
  std::vector<Point2d> run;
  std::vector<double> local;
  run.reserve(count);
  local.reserve(count);
  // Parameters are unwrapped: each pass over the start of a loop adds 1, so
  // a run going once round a loop spans a full unit instead of none.
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = start + k;
    const std::size_t idx = i % n;
    const double p = idx < params.size() ? params[idx] : 0.0;
    run.push_back(uvs[idx]);
    // On a loop of 4 evenly spaced points, a run of 3 from index 3 gets 0.75, 1, 1.25, which
    // rescales to 0, 0.5, 1.
    local.push_back(p + static_cast<double>(i / n));
  }
  // Both are copied out first, because the loop overwrites local.
  const double f = local.front();
  const double g = local.back() - f;
  for (std::size_t k = 0; k < count; ++k) {
    // Coincident run points have no chord parameters: spread them by index.
    local[k] =
        g > 0.0 ? (local[k] - f) / g : static_cast<double>(k) / static_cast<double>(count - 1);
  }
  local.front() = 0.0;
  local.back() = 1.0;
  if (count == 2) return new LinearCurve2d(run.front(), run.back());
  auto* curve = new SegmentedCurve2d(run.data(), run.size(), local.data(), true);
  // Here linear also requires even parameters. A straight run with uneven ones stays a polyline,
  // since a plain segment would lose the match with the 3D curve.
  if (curve->isLinear()) {
    delete curve;
    return new LinearCurve2d(run.front(), run.back());
  }
  return curve;
}
