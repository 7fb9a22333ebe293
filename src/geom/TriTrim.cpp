#include "geom/detail/TriTrim.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <unordered_set>
#include <utility>

#include "core/text/Log.h"
#include "geom/ITrimmedSurf.h"
#include "geom/Intersect.h"
#include "geom/LinearCurve2d.h"
#include "geom/PolygonTessellator.h"
#include "geom/SegmentedCurve2d.h"
#include "themath/SearchTests.h"

namespace tritrim {

namespace {

using Box = TriangulatedSurface::Box;

int cornerOf(const Tri& t, const Vertex* v) {
  for (int j = 0; j < 3; ++j) {
    if (t.v[j] == v) return j;
  }
  return -1;
}

// The point at parameter f along edge i of t.
Point2d edgePoint(const Tri& t, int i, double f) {
  const Point2d& a = t.v[i]->param;
  return a + (t.v[(i + 1) % 3]->param - a) * f;
}

// Twice the signed area of the closed contour through points [from, to),
// summed relative to its first point: products of absolute coordinates near
// 6e6 would round away the area of a small loop.
double signedArea(const std::deque<PolygonTessellator::Point>& points, std::size_t from,
                  std::size_t to) {
  if (to - from < 3) return 0.0;
  const auto& o = points[from];
  double area = 0.0;
  for (std::size_t i = from + 1; i + 1 < to; ++i) {
    const double ax = points[i][0] - o[0];
    const double ay = points[i][1] - o[1];
    const double bx = points[i + 1][0] - o[0];
    const double by = points[i + 1][1] - o[1];
    area += ax * by - bx * ay;
  }
  return area;
}

// The curve's tangent at t scaled to unit length, however short the curve:
// Vector2d::normalize leaves vectors shorter than the vector tolerance as
// they are, and a loop side a few nanometres long still has a direction.
Vector2d unitDirection(const Curve2d& curve, double t, int reversed) {
  const Vector2d d = curve.direction(t, reversed, false);
  const double length = d.length();
  return length > 0.0 ? d * (1.0 / length) : d;
}

Box pointBox(const Point2d& p) {
  return Box(p.x, p.y, 0.0, p.x, p.y, 0.0);
}

// Twice the parameter-plane area of a triangle.
double twiceAreaOf(const Tri& t) {
  const Point2d& a = t.v[0]->param;
  return (t.v[1]->param - a).cross(t.v[2]->param - a);
}

// How deep uv lies in t: its least signed distance to t's edges, positive
// inside.
double depthIn(const Tri& t, const Point2d& uv) {
  double least = DBL_MAX;
  for (int i = 0; i < 3; ++i) {
    const Point2d& a = t.v[i]->param;
    const Vector2d e = t.v[(i + 1) % 3]->param - a;
    const double length = e.length();
    if (length > 0.0) least = std::min(least, e.cross(uv - a) / length);
  }
  return least;
}

// Twice the signed area of closed polygons, each summed relative to its
// first corner (see signedArea above), with their length, their largest
// coordinate, and what bounds the rounding of the area's sum.
struct LoopMeasure {
  double twiceArea = 0.0;
  double length = 0.0;
  double largest = 0.0;
  double rounding = 0.0;
};

LoopMeasure measure(const std::vector<std::vector<Point2d>>& loops) {
  LoopMeasure m;
  for (const std::vector<Point2d>& loop : loops) {
    if (loop.empty()) continue;
    const Point2d& o = loop.front();
    const double n = static_cast<double>(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point2d& a = loop[i];
      const Point2d& b = loop[(i + 1) % loop.size()];
      m.twiceArea += (a - o).cross(b - o);
      m.length += a.distance(b);
      m.largest = std::max({m.largest, std::fabs(a.x), std::fabs(a.y)});
      m.rounding += (n + 2.0) * DBL_EPSILON * (a - o).length() * (b - o).length();
    }
  }
  return m;
}

// The tolerance of twice an area compared with what the loops enclose: the
// trim moves loop points within the point tolerance onto corners and edges,
// and crossings round at the loops' coordinates.
double twiceBand(const LoopMeasure& m) {
  return 2.0 * m.length *
         (2.0 * getPointTolerance() + 64.0 * DBL_EPSILON * std::max(1.0, m.largest));
}

// How often the surface itself winds round every point: once when the loops
// run clockwise overall (holes alone, maybe with islands in them), where the
// mesh is the outer region; else never. Loops of no area (out and back along
// a line) enclose nothing.
int baseWinding(const LoopMeasure& m) {
  return m.twiceArea < -m.rounding ? 1 : 0;
}

// Inside by the loops' winding: counter-clockwise loops count one up,
// clockwise holes one down, from the surface's own winding.
bool insideLoops(const Point2d& p, const std::vector<std::vector<Point2d>>& loops, int base) {
  int winding = base;
  for (const std::vector<Point2d>& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point2d& a = loop[i];
      const Point2d& b = loop[(i + 1) % loop.size()];
      const double side = (b - a).cross(p - a);
      if (a.y <= p.y && b.y > p.y && side > 0.0) ++winding;
      if (a.y > p.y && b.y <= p.y && side < 0.0) --winding;
    }
  }
  return winding > 0;
}

}  // namespace

double edgeTolerance(const Tri& t, int i) {
  const double length = t.v[i]->param.distance(t.v[(i + 1) % 3]->param);
  const double vtol = getVectorTolerance();
  return length > 0 ? std::min(vtol, getPointTolerance() / length) : vtol;
}

void diagnostic(unsigned code, const char* text) {
  logFormat(LogSeverity::warning, "%x %s", code, text);
}

void LoopResult::operator()(Curve2d*& curve, themath::SearchEnums::Containment) const {
  if (curve == nullptr) {
    loops.emplace_back();
  } else {
    loops.back().push_back(curve);
  }
}

void TrimGraph::buildTrimGraph(ITrimmedSurf& trim) {
  std::vector<std::vector<Curve2d*>> loops(1);
  trim.forEachLoopCurve(LoopResult{loops});
  for (const auto& loop : loops) {
    if (loop.empty()) continue;
    CurveTNode* ring = traceLoop(loop);
    if (ring == nullptr) continue;
    rings_.push_back(ring);
    std::vector<Point2d>& corners = loopPolygons_.emplace_back();
    for (const Curve2d* curve : loop) {
      if (const auto* polyline = dynamic_cast<const SegmentedCurve2d*>(curve)) {
        for (std::size_t i = 0; i + 1 < polyline->pointCount(); ++i)
          corners.push_back(polyline->point(i));
      } else {
        corners.push_back(curve->evaluate(0.0));
      }
    }
  }
}

const Tri* TrimGraph::startTriangle(const Curve2d& first) const {
  const double tol = getPointTolerance();
  const Point2d p = first.evaluate(0.0);
  const Vector2d d = unitDirection(first, 0.0, 0);
  int edge = -1;
  int vertex = -1;
  const Tri* t = surface_.findTriangle(p, &edge, &vertex);
  if (t == nullptr) return nullptr;
  if (vertex != -1) {
    // The fan triangle whose corner wedge the curve leaves through.
    const Vertex* v = t->v[vertex];
    const auto& fan = v->fan;
    if (fan.size() == 1) return fan.front();
    bool rim = false;
    for (std::size_t j = 0; j < fan.size(); ++j) {
      const Tri* f = fan[j];
      const int c = cornerOf(*f, v);
      const Vector2d next = f->v[(c + 1) % 3]->param - v->param;
      const Vector2d prev = f->v[(c + 2) % 3]->param - v->param;
      if (next.cross(d) >= -tol && prev.cross(d) < -tol) return f;
      rim = rim || f->adj[c] == nullptr || f->adj[(c + 2) % 3] == nullptr;
    }
    // Around an inner vertex the wedges close, and the last triangle takes
    // what falls between them; at the mesh's rim the curve may leave the
    // mesh at once.
    return rim ? nullptr : fan.back();
  }
  if (edge != -1) {
    const Point2d& from = t->v[edge]->param;
    const Point2d& to = t->v[(edge + 1) % 3]->param;
    const Vector2d along = to - from;
    // A start within the tolerance of the edge but off it, on the side the
    // curve leaves, whose curve still crosses the edge beyond the start (as
    // the walk sees crossings, farther than the vector tolerance along the
    // curve): the walk starts on the start's own side, or it would miss
    // that crossing and close the loop in the other triangle. A start
    // beyond the mesh's rim stays on the mesh's side.
    const double side = along.cross(p - from);
    const double a = along.cross(d);
    if (side != 0.0 && (side > 0.0) != (a > 0.0)) {
      std::vector<double> items;
      std::vector<double> ls;
      GeomUtil::intersect(LinearCurve2d(from, to), first, &items, &ls);
      const double vtol = getVectorTolerance();
      const Tri* own = side > 0.0 ? t : t->adj[edge];
      if (own != nullptr && std::any_of(ls.begin(), ls.end(), [&](double l) { return l > vtol; }))
        return own;
    }
    if (a > tol) return t;
    if (a < -tol) return t->adj[edge];
    return along.dot(d) > 0.0 ? t : t->adj[edge];
  }
  return t;
}

CurveTNode* TrimGraph::traceLoop(const std::vector<Curve2d*>& c) {
  const double vtol = getVectorTolerance();
  const double ptol = getPointTolerance();
  registered_.clear();
  const Tri* s = startTriangle(*c.front());
  if (s == nullptr) {
    diagnostic(kLoopStartsOffMesh, "Trim loop does not start on the triangulated surface.");
    return nullptr;
  }
  const Tri* const startTri = s;
  const std::size_t n = c.size();
  std::size_t k = 0;
  double e = 0.0;
  const Tri* lastTri = nullptr;
  int lastEdge = -1;
  CurveTNode* first = nullptr;
  TrimNode* last = nullptr;
  // The triangles entered since the walk last moved on along its curves.
  // While it stands still every step depends on the triangle alone, so a
  // triangle entered twice means the walk circles for ever.
  std::vector<const Tri*> stalled{s};
  std::vector<double> items;
  std::vector<double> ls;
  auto append = [&](CurveTNode* piece, TrimNode* end) {
    if (last == nullptr) {
      first = piece;
    } else {
      last->next = piece;
    }
    last = end;
  };
  while (k < n) {
    const Curve2d& curve = *c[k];
    const Curve2d& nextCurve = *c[(k + 1) % n];
    int exitEdge = -1;
    double f = -1.0;
    double g = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
      if (s->adj[i] == nullptr) continue;
      const Point2d& a = s->v[i]->param;
      const Point2d& b = s->v[(i + 1) % 3]->param;
      const LinearCurve2d edge(a, b);
      // A crossing at the edge's end is the next edge's (at its start).
      const double edgeTol = edgeTolerance(*s, i);
      items.clear();
      ls.clear();
      GeomUtil::intersect(edge, curve, &items, &ls);
      // A curve ending on the edge crosses it there even when the
      // intersection missed the end.
      if (std::none_of(ls.begin(), ls.end(),
                       [&](double l) { return std::fabs(l - 1.0) <= vtol; })) {
        double t = 0.0;
        double distance = 0.0;
        if (edge.project(curve.evaluate(1.0), t, distance) && distance <= ptol) {
          items.push_back(t);
          ls.push_back(1.0);
        }
      }
      for (std::size_t j = 0; j < items.size(); ++j) {
        const double item = items[j];
        const double l = ls[j];
        if (std::fabs(item - 1.0) <= edgeTol || std::fabs(l) <= vtol || l < e - vtol || l >= g) {
          continue;
        }
        // Not out again where the walk last left.
        if (std::fabs(l - e) <= vtol && s == lastTri && i == lastEdge) continue;
        // The loop's last curve back in the triangle the walk started in
        // closes the loop there: its end is the loop's start, which
        // startTriangle placed on this side of an edge it lies within the
        // tolerance of.
        if (k + 1 == n && s == startTri && std::fabs(l - 1.0) <= vtol) continue;
        const Vector2d q =
            l < 1.0 - vtol ? unitDirection(curve, l, 0) : unitDirection(nextCurve, 0.0, 0);
        const Point2d o = curve.evaluate(l);
        // The curve runs on along the edge to its end corner.
        const double qq = q.dot(q);
        const double t = qq < vtol ? 0.0 : (b - o).dot(q) / qq;
        if (t > 0.0 && (o + q * t).distance(b) < ptol) continue;
        // Only a curve heading out of the triangle leaves it.
        const Vector2d back = unitDirection(curve, l, 1);
        if (!q.equals(back)) {
          Vector2d along = b - a;
          along.normalize();
          if (q.angleTo(along) - q.angleTo(back) >= -vtol) continue;
        }
        exitEdge = i;
        f = item;
        g = l;
      }
    }
    if (exitEdge == -1) {
      auto* piece = make<CurveTNode>(&curve, e, 1.0, s);
      append(piece, piece);
      ++k;
      e = 0.0;
      stalled.assign(1, s);
      continue;
    }
    auto* piece = make<CurveTNode>(&curve, e, g, s);
    auto* enter =
        make<EdgeEnterTNode>(s, static_cast<std::uint8_t>(exitEdge), std::clamp(f, 0.0, 1.0));
    EdgeExitTNode* exit = registerCrossing(*enter);
    piece->next = enter;
    enter->next = exit;
    append(piece, exit);
    const Tri* left = s;
    s = s->adj[exitEdge];
    if (std::fabs(e - g) > vtol) {
      lastTri = left;
      lastEdge = exitEdge;
      e = g;
      stalled.assign(1, s);
    } else if (std::find(stalled.begin(), stalled.end(), s) != stalled.end()) {
      diagnostic(kLoopMakesNoProgress, "Trim loop circles a vertex without going on.");
      for (const Registered& r : registered_) r.edge->erase(r.at);
      registered_.clear();
      return nullptr;
    } else {
      stalled.push_back(s);
    }
  }
  last->next = first;
  registered_.clear();
  return first;
}

EdgeExitTNode* TrimGraph::registerCrossing(EdgeEnterTNode& enter) {
  auto* exit = make<EdgeExitTNode>();
  const Tri* r = enter.tri->adj[enter.edge];
  if (r == nullptr) return exit;
  std::uint8_t a = 255;
  for (int j = 0; j < 3; ++j) {
    if (r->adj[j] == enter.tri) {
      a = static_cast<std::uint8_t>(j);
      break;
    }
  }
  const EdgeKey key{r, a};
  auto pos = edgeCrossings_.find(key);
  if (!pos) pos = edgeCrossings_.set(key, CrossingsOnEdge());
  // r's edge runs the other way. A loop entering within the tolerance of an
  // entry already there enters there.
  const double param = 1.0 - enter.param;
  const double tol = edgeTolerance(*r, a);
  CrossingsOnEdge& onEdge = pos.node->value;
  const auto near = onEdge.lower_bound(param - tol);
  if (near != onEdge.end() && near->first <= param + tol) return exit;
  const auto at = onEdge.emplace_hint(near, param, exit);
  registered_.push_back({&onEdge, at});
  return exit;
}

EdgeExitTNode* TrimGraph::nextCrossing(const Tri* tri, int i, double f) const {
  const auto pos = edgeCrossings_.find(EdgeKey{tri, static_cast<std::uint8_t>(i)});
  if (!pos) return nullptr;
  const CrossingsOnEdge& onEdge = pos.node->value;
  const auto at = onEdge.upper_bound(f + edgeTolerance(*tri, i));
  return at == onEdge.end() ? nullptr : at->second;
}

TrimMesher::TrimMesher(const TriangulatedSurface& surface)
    : surface_(surface), marked_(surface.triangleCount(), false) {}

bool TrimMesher::mark(const Tri* t) {
  const std::size_t i = surface_.indexOf(t);
  if (marked_[i]) return false;
  marked_[i] = true;
  ++markedCount_;
  return true;
}

std::size_t TrimMesher::indexOfOriginal(const Vertex* v) {
  auto [at, fresh] = resultIndex_.emplace(v, positions_.size());
  if (fresh) {
    positions_.push_back(v->position);
    params_.push_back(v->param);
  }
  return at->second;
}

bool TrimMesher::traceContour(const TrimGraph& graph, const CurveTNode& start,
                              PolygonTessellator& tess,
                              std::unordered_set<const CurveTNode*>& visited) {
  const double vtol = getVectorTolerance();
  const Tri* t = start.tri;
  auto add = [&](const Point2d& p) { tess.addVertex(Point3d(p.x, p.y, 0.0)); };
  const TrimNode* node = &start;
  do {
    if (const auto* piece = dynamic_cast<const CurveTNode*>(node)) {
      if (piece->tri != t) {
        diagnostic(kExitNodeMismatch, "Exit node did not match trim triangle.");
        return false;
      }
      // A piece seen before that is not the start: the walk would circle
      // without closing this contour.
      if (!visited.insert(piece).second) {
        diagnostic(kContourDoesNotClose, "Trim contour does not close in its triangle.");
        return false;
      }
      if (std::fabs(piece->t0 - piece->t1) > vtol) {
        const std::unique_ptr<Curve2d> sub(piece->curve->subCurve(piece->t0, piece->t1));
        if (const auto* polyline = dynamic_cast<const SegmentedCurve2d*>(sub.get())) {
          for (std::size_t i = 0; i + 1 < polyline->pointCount(); ++i) add(polyline->point(i));
        } else {
          add(sub->evaluate(0.0));
        }
      }
      node = piece->next;
    } else if (const auto* enter = dynamic_cast<const EdgeEnterTNode*>(node)) {
      // Counter-clockwise along the boundary to the next place a loop
      // enters the triangle.
      double f = enter->param;
      const int x0 = enter->edge;
      node = nullptr;
      for (int j = x0; j <= x0 + 3; ++j) {
        const int i = j % 3;
        add(edgePoint(*t, i, f));
        if (const EdgeExitTNode* exit = graph.nextCrossing(t, i, f)) {
          node = exit->next;
          break;
        }
        if (j != x0) {
          if (t->adj[i] != nullptr) {
            seeds_.push_back(t->adj[i]);
          } else {
            diagnostic(kMissingInnerTriangle, "Missing inner triangle during triangle trace.");
          }
        }
        f = 0.0;
      }
      if (node == nullptr) {
        diagnostic(kNoExitNode, "Could not find exit node for triangle trace.");
        return false;
      }
    } else {
      node = node->next;
    }
  } while (node != &start);
  return true;
}

void TrimMesher::tessellateCrossed(const TrimGraph& graph) {
  // Pieces grouped by triangle, the triangles in the order the rings first
  // reach them: the result's numbering follows the loops.
  std::unordered_map<const Tri*, std::size_t> groupOf;
  std::vector<std::vector<const CurveTNode*>> groups;
  for (const CurveTNode* ring : graph.rings()) {
    const TrimNode* node = ring;
    do {
      if (const auto* piece = dynamic_cast<const CurveTNode*>(node)) {
        const auto [at, fresh] = groupOf.emplace(piece->tri, groups.size());
        if (fresh) {
          groups.emplace_back();
          crossedOrder_.push_back(piece->tri);
        }
        groups[at->second].push_back(piece);
      }
      node = node->next;
    } while (node != ring);
  }

  std::unordered_set<const CurveTNode*> visited;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Tri* t = crossedOrder_[g];
    markCrossed(t);
    // Failures of the tessellator are not fatal: the triangles it made are
    // used.
    PolygonTessellator tess;
    tess.beginPolygon();
    visited.clear();
    bool leaves = false;
    double area = 0.0;
    for (const CurveTNode* piece : groups[g]) {
      leaves = leaves || dynamic_cast<const EdgeEnterTNode*>(piece->next) != nullptr;
      if (visited.count(piece) != 0) continue;
      const std::size_t from = tess.vertices().size();
      tess.beginContour();
      if (!traceContour(graph, *piece, tess, visited)) contourFailed_ = true;
      tess.endContour();
      area += signedArea(tess.vertices(), from, tess.vertices().size());
    }
    // Loops that never leave the triangle and turn clockwise overall are
    // holes in it: the triangle around them is inside, and so are its
    // neighbours.
    if (!leaves && area < 0.0) {
      tess.beginContour();
      for (const Vertex* v : t->v) tess.addVertex(Point3d(v->param.x, v->param.y, 0.0));
      tess.endContour();
      for (const Tri* f : t->adj) {
        if (f != nullptr) seeds_.push_back(f);
      }
    }
    tess.endPolygon();

    addTessellated(*t, tess);
  }
}

void TrimMesher::markCrossed(const Tri* t) {
  mark(t);
  for (const Vertex* v : t->v) {
    if (storedCorners_.insert(v).second)
      vertexTree_.insert(pointBox(v->param), surface_.indexOf(v));
  }
}

void TrimMesher::addTessellated(const Tri& t, const PolygonTessellator& tess) {
  // Only the points the triangles use become vertices, in the tessellator's
  // order: clipping hands every loop to each triangle it cuts, and the
  // corners lying outside that triangle are no part of its share.
  constexpr std::size_t kUnused = SIZE_MAX;
  const auto& points = tess.vertices();
  const auto& made = tess.triangles();
  mapped_.assign(points.size(), kUnused);
  for (std::size_t k : made) mapped_[k] = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (mapped_[i] != kUnused) mapped_[i] = vertexFor(t, Point2d(points[i][0], points[i][1]));
  }
  for (std::size_t k = 0; k + 2 < made.size(); k += 3) {
    std::uint64_t a = mapped_[made[k]];
    std::uint64_t b = mapped_[made[k + 1]];
    std::uint64_t c = mapped_[made[k + 2]];
    // Two points that are one vertex leave no triangle.
    if (a == b || b == c || c == a) continue;
    // Point location needs counter-clockwise triangles.
    double twiceArea = (params_[b] - params_[a]).cross(params_[c] - params_[a]);
    if (twiceArea < 0.0) {
      std::swap(b, c);
      twiceArea = -twiceArea;
    }
    twiceCut_ += twiceArea;
    indices_.insert(indices_.end(), {a, b, c});
  }
}

void TrimMesher::addWhole(const Tri& t) {
  for (const Vertex* v : t.v) indices_.push_back(indexOfOriginal(v));
  twiceWhole_ += twiceAreaOf(t);
}

const Tri& TrimMesher::holder(const Tri& t, const Point2d& uv) {
  double deepest = depthIn(t, uv);
  if (deepest >= 0.0) return t;
  const Tri* best = &t;
  candidates_.clear();
  surface_.paramTree().search(themath::AABoxTest<double>{pointBox(uv), getPointTolerance()},
                              candidates_);
  for (const Tri* c : candidates_) {
    const double depth = depthIn(*c, uv);
    if (depth > deepest) {
      deepest = depth;
      best = c;
    }
  }
  return *best;
}

std::size_t TrimMesher::vertexFor(const Tri& t, const Point2d& uv) {
  const double tol = getPointTolerance();
  const std::size_t nv = surface_.vertexCount();
  const Box box = pointBox(uv);
  scratch_.clear();
  vertexTree_.search(themath::AABoxTest<double>{box, tol}, scratch_);
  for (std::size_t key : scratch_) {
    if (key < nv) {
      const Vertex* v = &surface_.vertices()[key];
      if (v->param.distance(uv) < tol) return indexOfOriginal(v);
    } else if (params_[key - nv].distance(uv) < tol) {
      return key - nv;
    }
  }
  // A point just outside t (a loop corner within the tolerance of its edge,
  // a crossing rounded across it) lies on the plane of the triangle that
  // holds it: where the mesh folds, t's plane would put it off the surface.
  const std::size_t index = positions_.size();
  positions_.push_back(TriangulatedSurface::baryMap(holder(t, uv), uv));
  params_.push_back(uv);
  vertexTree_.insert(box, nv + index);
  return index;
}

void TrimMesher::fillWhole(const Tri* seed, std::vector<const Tri*>& whole) {
  if (!mark(seed)) return;
  std::vector<const Tri*> stack{seed};
  while (!stack.empty()) {
    const Tri* q = stack.back();
    stack.pop_back();
    whole.push_back(q);
    for (const Tri* f : q->adj) {
      if (f != nullptr && mark(f)) stack.push_back(f);
    }
  }
}

void TrimMesher::fillInside() {
  std::vector<const Tri*> whole;
  for (const Tri* seed : seeds_) {
    if (markedCount_ >= surface_.triangleCount()) break;
    fillWhole(seed, whole);
  }
  for (const Tri* q : whole) addWhole(*q);
}

TriangulatedSurface* TrimMesher::trimmed(ITrimmedSurf& trim) {
  std::vector<std::vector<Point2d>> loops;
  {
    TrimGraph graph(surface_);
    graph.buildTrimGraph(trim);
    tessellateCrossed(graph);
    loops = graph.loopPolygons();
  }
  fillInside();
  if (contourFailed_ || !withinLoops(loops)) {
    // The walk lost its way (loops a fraction of a micrometre across that
    // run along an edge within the tolerance): its seeds may have flooded
    // the whole mesh, or reached too little of it. Cutting each triangle by
    // the loops needs no walk.
    TrimMesher clipper(surface_);
    if (!clipper.clip(loops)) {
      diagnostic(kTrimNotTraced, "Trim could not be traced or clipped; no trimmed surface.");
      return nullptr;
    }
    return clipper.result();
  }
  return result();
}

TriangulatedSurface* TrimMesher::result() const {
  // A point every triangle of which collapsed keeps no vertex; the others
  // keep their order.
  constexpr std::uint64_t kUnused = UINT64_MAX;
  std::vector<std::uint64_t> number(positions_.size(), kUnused);
  for (std::uint64_t i : indices_) number[i] = 0;
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (std::size_t i = 0; i < number.size(); ++i) {
    if (number[i] == kUnused) continue;
    number[i] = positions.size();
    positions.push_back(positions_[i]);
    params.push_back(params_[i]);
  }
  std::vector<std::uint64_t> indices;
  indices.reserve(indices_.size());
  for (std::uint64_t i : indices_) indices.push_back(number[i]);
  return new TriangulatedSurface(positions.data(), params.data(), positions.size(), indices.data(),
                                 indices.size());
}

bool TrimMesher::withinLoops(const std::vector<std::vector<Point2d>>& loops) const {
  const LoopMeasure m = measure(loops);
  const int base = baseWinding(m);
  // What the result covers less what the surface itself does: for holes
  // alone, the triangles not copied whole less the part of them kept,
  // summed over those triangles only, since the whole mesh's area rounds
  // away a small hole at map coordinates.
  double twiceCovered = twiceCut_;
  // The cut triangles' areas round at their own size, however small the
  // loops inside them.
  double twiceCrossed = 0.0;
  if (base > 0) {
    const auto& triangles = surface_.triangles();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (!marked_[i]) twiceCovered -= twiceAreaOf(triangles[i]);
    }
    for (const Tri* t : crossedOrder_) twiceCrossed += twiceAreaOf(*t);
    twiceCovered -= twiceCrossed;
  } else {
    twiceCovered += twiceWhole_;
  }
  const double band = twiceBand(m) + 64.0 * DBL_EPSILON * (twiceCut_ + twiceCrossed);
  const bool notMore = twiceCovered <= m.twiceArea + band;
  const bool notLess = twiceCovered >= m.twiceArea - band;
  if (notMore && notLess) return true;
  // A loop running off the mesh encloses more than the mesh can give: outer
  // loops keep less, holes take away less.
  if (base > 0 ? !notLess : !notMore) return false;
  return !loopsOnMesh(loops);
}

bool TrimMesher::loopsOnMesh(const std::vector<std::vector<Point2d>>& loops) const {
  const double ptol = getPointTolerance();
  Box around;
  for (const std::vector<Point2d>& loop : loops) {
    for (const Point2d& p : loop) {
      if (surface_.findTriangle(p) == nullptr) return false;
      around.expand(p.x, p.y, 0.0);
    }
  }
  // Corners on the mesh, sides across a notch of its outline.
  for (const Tri& t : surface_.triangles()) {
    for (int i = 0; i < 3; ++i) {
      if (t.adj[i] != nullptr) continue;
      const Point2d& p = t.v[i]->param;
      const Point2d& q = t.v[(i + 1) % 3]->param;
      if (std::max(p.x, q.x) < around.minX || std::min(p.x, q.x) > around.maxX ||
          std::max(p.y, q.y) < around.minY || std::min(p.y, q.y) > around.maxY)
        continue;
      const Vector2d e = q - p;
      const double length = e.length();
      if (length == 0.0) continue;
      for (const std::vector<Point2d>& loop : loops) {
        for (std::size_t k = 0; k < loop.size(); ++k) {
          const Point2d& a = loop[k];
          const Point2d& b = loop[(k + 1) % loop.size()];
          const double da = e.cross(a - p) / length;
          const double db = e.cross(b - p) / length;
          if (!((da > ptol && db < -ptol) || (da < -ptol && db > ptol))) continue;
          const Vector2d s = b - a;
          const double dp = s.cross(p - a);
          const double dq = s.cross(q - a);
          if ((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) return false;
        }
      }
    }
  }
  return true;
}

bool TrimMesher::clip(const std::vector<std::vector<Point2d>>& loops) {
  const double ptol = getPointTolerance();
  const int base = baseWinding(measure(loops));
  Box around;
  std::size_t corners = 0;
  for (const std::vector<Point2d>& loop : loops) {
    for (const Point2d& p : loop) around.expand(p.x, p.y, 0.0);
    corners += loop.size();
  }
  if (corners == 0) return true;
  // Each triangle within the loops' box is tested against every loop
  // corner: large loops are left to the walk, which follows them triangle
  // by triangle.
  constexpr double kMostWork = 5e7;
  std::size_t tested = 0;
  std::vector<const Tri*> near;
  std::vector<const Tri*> whole;
  for (const Tri& t : surface_.triangles()) {
    Box box;
    for (const Vertex* v : t.v) box.expand(v->param.x, v->param.y, 0.0);
    if (box.maxX < around.minX - ptol || box.minX > around.maxX + ptol ||
        box.maxY < around.minY - ptol || box.minY > around.maxY + ptol) {
      // Out there the loops wind round nothing: the surface's own winding
      // decides.
      if (base > 0) whole.push_back(&t);
      continue;
    }
    if (static_cast<double>(++tested) * static_cast<double>(corners) > kMostWork) return false;
    bool touched = false;
    for (const std::vector<Point2d>& loop : loops) {
      for (std::size_t i = 0; i < loop.size() && !touched; ++i) {
        const Point2d& a = loop[i];
        const Point2d& b = loop[(i + 1) % loop.size()];
        touched = std::max(a.x, b.x) >= box.minX - ptol && std::min(a.x, b.x) <= box.maxX + ptol &&
                  std::max(a.y, b.y) >= box.minY - ptol && std::min(a.y, b.y) <= box.maxY + ptol;
      }
    }
    if (touched) {
      near.push_back(&t);
    } else if (insideLoops(t.v[0]->param +
                               ((t.v[1]->param - t.v[0]->param) + (t.v[2]->param - t.v[0]->param)) *
                                   (1.0 / 3.0),
                           loops, base)) {
      whole.push_back(&t);
    }
  }
  for (const Tri* t : near) {
    markCrossed(t);
    crossedOrder_.push_back(t);
    PolygonTessellator tess;
    tess.setWinding(PolygonTessellator::Winding::AbsGeqTwo);
    tess.beginPolygon();
    // The triangle counted once for itself and once more for the surface's
    // own winding: what the loops less their holes cover inside it winds
    // twice.
    const bool turned =
        (t->v[1]->param - t->v[0]->param).cross(t->v[2]->param - t->v[0]->param) < 0.0;
    for (int copy = 0; copy <= base; ++copy) {
      tess.beginContour();
      for (int j = 0; j < 3; ++j) {
        const Point2d& p = t->v[turned ? 2 - j : j]->param;
        tess.addVertex(Point3d(p.x, p.y, 0.0));
      }
      tess.endContour();
    }
    for (const std::vector<Point2d>& loop : loops) {
      tess.beginContour();
      for (const Point2d& p : loop) tess.addVertex(Point3d(p.x, p.y, 0.0));
      tess.endContour();
    }
    tess.endPolygon();
    addTessellated(*t, tess);
  }
  for (const Tri* q : whole) {
    mark(q);
    addWhole(*q);
  }
  return withinLoops(loops);
}

void collectTrimVertices(const TriangulatedSurface& surface, ITrimmedSurf& trim,
                         std::vector<const Vertex*>& out) {
  TrimGraph graph(surface);
  graph.buildTrimGraph(trim);
  std::vector<bool> visited(surface.triangleCount(), false);
  std::size_t visitedCount = 0;
  std::vector<const Tri*> seeds;
  for (const CurveTNode* ring : graph.rings()) {
    const TrimNode* node = ring;
    do {
      if (const auto* piece = dynamic_cast<const CurveTNode*>(node)) {
        const std::size_t i = surface.indexOf(piece->tri);
        if (!visited[i]) {
          visited[i] = true;
          ++visitedCount;
        }
      } else if (const auto* enter = dynamic_cast<const EdgeEnterTNode*>(node)) {
        // The corners passed walking counter-clockwise from the exit to the
        // next entry lie inside.
        const Tri* s = enter->tri;
        const int x0 = enter->edge;
        double h = enter->param;
        for (int j = x0; j <= x0 + 3; ++j) {
          const int i = j % 3;
          const bool found = graph.nextCrossing(s, i, h) != nullptr;
          if (j != x0) {
            if (!found) {
              if (s->adj[i] != nullptr) {
                seeds.push_back(s->adj[i]);
              } else {
                diagnostic(kMissingAdjacentTriangle,
                           "Missing adjacent triangle during bounding box calculation.");
              }
            }
            out.push_back(s->v[i]);
          }
          if (found) break;
          h = 0.0;
        }
      }
      node = node->next;
    } while (node != ring);
  }
  for (const Tri* seed : seeds) {
    if (visitedCount >= surface.triangleCount()) break;
    fillVertices(seed, surface, visited, visitedCount, out);
  }
}

void fillVertices(const Tri* seed, const TriangulatedSurface& surface, std::vector<bool>& visited,
                  std::size_t& visitedCount, std::vector<const Vertex*>& out) {
  auto mark = [&](const Tri* t) {
    const std::size_t i = surface.indexOf(t);
    if (visited[i]) return false;
    visited[i] = true;
    ++visitedCount;
    return true;
  };
  if (!mark(seed)) return;
  std::vector<const Tri*> stack{seed};
  while (!stack.empty()) {
    const Tri* q = stack.back();
    stack.pop_back();
    // Every corner, though most are listed several times: leaving out the
    // corners whose neighbours were already marked loses any vertex whose
    // whole fan was marked before one of its triangles was expanded.
    for (int i = 0; i < 3; ++i) {
      out.push_back(q->v[i]);
      const Tri* f = q->adj[i];
      if (f != nullptr && mark(f)) stack.push_back(f);
    }
  }
}

}  // namespace tritrim

Surface* TriangulatedSurface::trimmed(ITrimmedSurf& trim) const {
  tritrim::TrimMesher mesher(*this);
  return mesher.trimmed(trim);
}

TriangulatedSurface::Box& TriangulatedSurface::boundsOfTrim(Box& box, ITrimmedSurf& trim) const {
  std::vector<const Vertex*> inside;
  tritrim::collectTrimVertices(*this, trim, inside);
  for (const Vertex* v : inside) box.expand(v->position);
  return box;
}
