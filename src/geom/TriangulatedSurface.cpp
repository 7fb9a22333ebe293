#include "geom/TriangulatedSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "geom/ITrimmedSurf.h"
#include "geom/Polyline.h"
#include "objdb/db_ObjectStream.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace {

// Least bytes a stored vertex (five coordinates) and a stored triangle
// (three ints) take in either file form.
constexpr std::size_t kVertexMinBytes = 5;
constexpr std::size_t kTriangleMinBytes = 3 * 2;

[[noreturn]] void bodyDamaged(const db_ObjectStream& stream, const std::string& what) {
  stream.damaged("damaged triangulated surface: " + what);
}

using Box = TriangulatedSurface::Box;
using Tri = TriangulatedSurface::Tri;
using Vertex = TriangulatedSurface::Vertex;

// Candidates of point and box queries, reused across calls.
std::vector<const Tri*>& scratchCandidates() {
  thread_local std::vector<const Tri*> candidates;
  candidates.clear();
  return candidates;
}

// The affine direction of d in tri: the model vector that the parameter
// vector d maps to.
Vector affineDirection(const Tri& tri, const Vector2d& d) {
  return TriangulatedSurface::baryMap(tri, tri.v[0]->param + d) - tri.v[0]->position;
}

// Position of the cell (x, y) of a 2^10 × 2^10 grid along a Hilbert curve.
// A finer grid would hardly change how triangles fall into nodes of 16.
std::uint32_t hilbertIndex(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t last = (1u << 10) - 1;
  std::uint32_t d = 0;
  for (std::uint32_t s = 1u << 9; s > 0; s >>= 1) {
    const std::uint32_t rx = (x & s) != 0 ? 1 : 0;
    const std::uint32_t ry = (y & s) != 0 ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = last - x;
        y = last - y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

// Triangle indices ordered along a Hilbert curve through the centres of
// their parameter boxes. Each item is the curve key in the high half and the
// triangle index in the low half; triangles with invalid boxes are left out.
// Both trees are packed in this order: the parameter plane maps onto the
// surface continuously, so triangles close in it are close in model space
// too, and their nodes stay compact in both.
// The cell (0 to cells) of c on an axis whose centres span lo to hi. Sound
// for any input: halves keep the differences of huge coordinates finite, a
// span too small to divide by and a position that is not finite (an infinite
// or NaN centre) fall into the first cell, and the result never leaves the
// range, so the conversion to an integer is always defined.
std::uint32_t cellOf(double c, double lo, double hi, double cells) {
  const double span = 0.5 * hi - 0.5 * lo;
  double t = span > 0 ? (0.5 * c - 0.5 * lo) / span : 0.0;
  if (!(t >= 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  return static_cast<std::uint32_t>(t * cells);
}

template <class BoxOf>
void hilbertOrder(std::size_t n, const BoxOf& boxOf, std::vector<std::uint64_t>& order) {
  // Centres as half the sum of halves: the sum of two huge coordinates
  // would overflow.
  auto centreOf = [](double lo, double hi) { return 0.5 * lo + 0.5 * hi; };
  Box centres;
  for (std::size_t i = 0; i < n; ++i) {
    const Box b = boxOf(i);
    if (!b.isValid()) continue;
    const double x = centreOf(b.minX, b.maxX);
    const double y = centreOf(b.minY, b.maxY);
    if (std::isfinite(x) && std::isfinite(y)) centres.expand(x, y, 0.0);
  }
  constexpr int kBits = 10;
  const double cells = static_cast<double>((1u << kBits) - 1);
  order.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const Box b = boxOf(i);
    if (!b.isValid()) continue;
    const std::uint32_t x = cellOf(centreOf(b.minX, b.maxX), centres.minX, centres.maxX, cells);
    const std::uint32_t y = cellOf(centreOf(b.minY, b.maxY), centres.minY, centres.maxY, cells);
    order.push_back(std::uint64_t{hilbertIndex(x, y)} << 32 | i);
  }
  // Radix sort on the 20-bit key, two digits of 10 bits.
  constexpr std::uint64_t kMask = (1u << kBits) - 1;
  std::vector<std::uint64_t> scratch(order.size());
  std::vector<std::size_t> count(kMask + 2);
  for (int shift = 32; shift < 32 + 2 * kBits; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (std::uint64_t item : order) ++count[((item >> shift) & kMask) + 1];
    for (std::size_t d = 0; d <= kMask; ++d) count[d + 1] += count[d];
    for (std::uint64_t item : order) scratch[count[(item >> shift) & kMask]++] = item;
    order.swap(scratch);
  }
}

}  // namespace

TriangulatedSurface::TriangulatedSurface() = default;

TriangulatedSurface::TriangulatedSurface(const Point3d* positions, const Point2d* params,
                                         std::uint64_t nv, const std::uint64_t* indices,
                                         std::uint64_t indexCount)
    : vertices_(nv), triangles_(indexCount / 3) {
  for (std::uint64_t i = 0; i < nv; ++i) {
    vertices_[i].position = positions[i];
    vertices_[i].param = params[i];
  }
  for (std::uint64_t t = 0; t < triangles_.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t index = indices[3 * t + k];
      if (index >= nv) {
        throw std::out_of_range("triangle " + std::to_string(t) + " names vertex " +
                                std::to_string(index) + " of " + std::to_string(nv));
      }
      triangles_[t].v[k] = &vertices_[index];
    }
  }
  buildAdjacency();
}

TriangulatedSurface::~TriangulatedSurface() = default;

void TriangulatedSurface::read(db_ObjectStream& stream) {
  std::int32_t version = 0;
  stream.readInt(version);
  std::int32_t nv = 0;
  stream.readInt(nv);
  if (stream.failed()) bodyDamaged(stream, "the body ends before its vertex count");
  stream.checkCount(nv, kVertexMinBytes);
  RefArray<Vertex> vertices(static_cast<std::uint64_t>(nv));
  for (std::int32_t i = 0; i < nv; ++i) {
    Vertex& v = vertices[static_cast<std::uint64_t>(i)];
    stream.readBody(&v.position);
    stream.readBody(&v.param);
    // Every search, projection and box of the surface works on finite
    // coordinates only.
    const double coordinates[] = {v.position.x, v.position.y, v.position.z, v.param.x, v.param.y};
    for (double c : coordinates) {
      if (!std::isfinite(c))
        bodyDamaged(stream, "vertex " + std::to_string(i) + " has a coordinate that is not finite");
    }
  }
  std::int32_t nt = 0;
  stream.readInt(nt);
  if (stream.failed()) bodyDamaged(stream, "the body ends in its vertices");
  stream.checkCount(nt, kTriangleMinBytes);
  RefArray<Tri> triangles(static_cast<std::uint64_t>(nt));
  for (std::int32_t t = 0; t < nt; ++t) {
    for (int k = 0; k < 3; ++k) {
      std::int32_t index = -1;
      stream.readInt(index);
      if (stream.failed()) bodyDamaged(stream, "the body ends in its triangles");
      if (index < 0 || index >= nv) {
        bodyDamaged(stream, "triangle " + std::to_string(t) + " names vertex " +
                                std::to_string(index) + " of " + std::to_string(nv));
      }
      triangles[static_cast<std::uint64_t>(t)].v[k] = &vertices[static_cast<std::uint64_t>(index)];
    }
  }
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  modelTree_.reset();
  paramTree_.reset();
  planarState_ = -1;
  buildAdjacency();
}

void TriangulatedSurface::write(db_ObjectStream& stream) {
  stream.writeInt(1);
  stream.writeInt(static_cast<std::int32_t>(vertices_.size()));
  for (Vertex& v : vertices_) {
    stream.writeBody(&v.position);
    stream.writeBody(&v.param);
  }
  stream.writeInt(static_cast<std::int32_t>(triangles_.size()));
  for (const Tri& t : triangles_) {
    for (const Vertex* v : t.v) stream.writeInt(static_cast<std::int32_t>(indexOf(v)));
  }
}

const char* TriangulatedSurface::className() const {
  return "class TriangulatedSurface";
}

void TriangulatedSurface::buildAdjacency() {
  const std::size_t nv = vertices_.size();
  // Fans in one block: count, place, then fill in triangle order. start[v]
  // ends up at the beginning of v's fan.
  std::vector<std::size_t> start(nv + 2, 0);
  for (const Tri& t : triangles_) {
    for (const Vertex* v : t.v) ++start[indexOf(v) + 2];
  }
  for (std::size_t i = 2; i < nv + 2; ++i) start[i] += start[i - 1];
  fans_.assign(3 * triangles_.size(), nullptr);
  for (Tri& t : triangles_) {
    for (int j = 0; j < 3; ++j) {
      fans_[start[indexOf(t.v[j]) + 1]++] = &t;
      t.adj[j] = nullptr;
    }
  }
  for (std::size_t i = 0; i < nv; ++i) {
    vertices_[i].fan = std::span<Tri* const>(fans_.data() + start[i], start[i + 1] - start[i]);
  }

  // Link each edge with the first fan triangle that runs along it the other
  // way; edges used the same way twice stay unlinked.
  for (Tri& t : triangles_) {
    for (int e = 0; e < 3; ++e) {
      if (t.adj[e] != nullptr) continue;
      const Vertex* a = t.v[e];
      const Vertex* b = t.v[(e + 1) % 3];
      bool linked = false;
      for (Tri* u : a->fan) {
        if (u == &t) continue;
        for (int k = 0; k < 3 && !linked; ++k) {
          if (u->adj[k] == nullptr && u->v[(k + 1) % 3] == a && u->v[k] == b) {
            t.adj[e] = u;
            u->adj[k] = &t;
            linked = true;
          }
        }
        if (linked) break;
      }
    }
  }
}

void TriangulatedSurface::buildIndexesIfNeeded() const {
  if (modelTree_ != nullptr && paramTree_ != nullptr) return;
  // The trees are packed from the triangles in space-filling-curve order
  // rather than grown one insertion at a time: far quicker for large meshes.
  // Triangles with NaN coordinates have inverted boxes, which the trees
  // refuse: such triangles are never found. Boxes are worked out where they
  // are needed rather than kept: fresh memory is slow to touch.
  auto paramBox = [this](std::size_t i) {
    Box box;
    for (const Vertex* v : triangles_[i].v) box.expand(v->param.x, v->param.y, 0.0);
    return box;
  };
  auto modelBox = [this](std::size_t i) {
    Box box;
    for (const Vertex* v : triangles_[i].v) box.expand(v->position);
    return box;
  };
  std::vector<std::uint64_t> order;
  order.reserve(triangles_.size());
  hilbertOrder(triangles_.size(), paramBox, order);
  // Both trees in one pass: the corners are loaded once for both boxes. A
  // triangle whose parameter box is invalid is left out of both trees.
  auto model = std::make_unique<Tree>();
  auto param = std::make_unique<Tree>();
  Tree::Packer modelPacker(*model);
  Tree::Packer paramPacker(*param);
  Tree::Entry entry;
  for (std::uint64_t item : order) {
    const auto i = static_cast<std::size_t>(item & UINT32_MAX);
    entry.payload = &triangles_[i];
    entry.box = paramBox(i);
    paramPacker.add(entry);
    entry.box = modelBox(i);
    modelPacker.add(entry);
  }
  paramPacker.finish();
  modelPacker.finish();
  modelTree_ = std::move(model);
  paramTree_ = std::move(param);
}

const TriangulatedSurface::Tree& TriangulatedSurface::modelTree() const {
  buildIndexesIfNeeded();
  return *modelTree_;
}

const TriangulatedSurface::Tree& TriangulatedSurface::paramTree() const {
  buildIndexesIfNeeded();
  return *paramTree_;
}

bool TriangulatedSurface::pointInTriangle(const Tri& tri, const Point2d& uv, int* edge,
                                          int* vertex) {
  if (edge != nullptr) *edge = -1;
  if (vertex != nullptr) *vertex = -1;
  const double tol = getPointTolerance();
  // Squared distances: this runs for every candidate of every point query.
  const double tolSquared = tol * tol;
  for (int i = 0; i < 3; ++i) {
    if (tri.v[i]->param.distanceSquared(uv) < tolSquared) {
      if (vertex != nullptr) *vertex = i;
      return true;
    }
  }
  // Signed distances of uv to the three edge lines, positive inside: each
  // cross product divided by its edge's length, so that the tolerance is a
  // distance on long and short edges alike.
  double dist[3];
  for (int i = 0; i < 3; ++i) {
    const Point2d& a = tri.v[i]->param;
    const Vector2d e = tri.v[(i + 1) % 3]->param - a;
    const double len = std::sqrt(e.x * e.x + e.y * e.y);
    // A zero-length edge bounds nothing: the other two decide.
    dist[i] = len > 0.0 ? e.cross(uv - a) / len : 0.0;
    if (dist[i] < -tol) return false;
  }
  if (edge != nullptr) {
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(dist[i]) <= tol) {
        *edge = i;
        break;
      }
    }
  }
  return true;
}

bool TriangulatedSurface::pointInTriangle(const Tri& tri, const Point2d& uv) {
  return pointInTriangle(tri, uv, nullptr, nullptr);
}

const Tri* TriangulatedSurface::findTriangle(const Point2d& uv, int* edge, int* vertex) const {
  if (edge != nullptr) *edge = -1;
  if (vertex != nullptr) *vertex = -1;
  buildIndexesIfNeeded();
  const Box query(uv.x, uv.y, 0.0, uv.x, uv.y, 0.0);
  std::vector<const Tri*>& candidates = scratchCandidates();
  paramTree_->search(themath::AABoxTest<double>{query, getPointTolerance()}, candidates);
  for (const Tri* t : candidates) {
    if (pointInTriangle(*t, uv, edge, vertex)) return t;
  }
  if (edge != nullptr) *edge = -1;
  if (vertex != nullptr) *vertex = -1;
  return nullptr;
}

Vector TriangulatedSurface::triNormal(const Tri& tri) {
  const Point3d& p0 = tri.v[0]->position;
  Vector n = (tri.v[1]->position - p0).cross(tri.v[2]->position - p0);
  n.normalize();
  return n;
}

Point3d TriangulatedSurface::baryMap(const Tri& tri, const Point2d& uv) {
  const Point2d& a0 = tri.v[0]->param;
  const Vector2d e1 = tri.v[1]->param - a0;
  const Vector2d e2 = tri.v[2]->param - a0;
  const Vector2d r = uv - a0;
  const double d = e1.cross(e2);
  const double l1 = r.cross(e2) / d;
  const double l2 = e1.cross(r) / d;
  const Point3d& p0 = tri.v[0]->position;
  return p0 + (tri.v[1]->position - p0) * l1 + (tri.v[2]->position - p0) * l2;
}

Point2d TriangulatedSurface::mapToParam(const Tri& tri, const Point3d& q) {
  const Point3d& p0 = tri.v[0]->position;
  const Vector x = q - p0;
  const Vector v = tri.v[1]->position - p0;
  const Vector w = tri.v[2]->position - p0;
  const Vector n = v.cross(w);
  const double len = n.length();
  const Vector xw = x.cross(w);
  const Vector vx = v.cross(x);
  double l1 = xw.length() / len;
  if (xw.dot(n) < 0.0) l1 = -l1;
  double l2 = vx.length() / len;
  if (vx.dot(n) < 0.0) l2 = -l2;
  const Point2d& a0 = tri.v[0]->param;
  return a0 + (tri.v[1]->param - a0) * l1 + (tri.v[2]->param - a0) * l2;
}

bool TriangulatedSurface::isPlanar() const {
  if (planarState_ == -1) {
    bool planar = true;
    if (triangles_.size() > 1) {
      const Vector first = triNormal(triangles_[0]);
      for (const Tri& t : triangles_) {
        if (!triNormal(t).equals(first)) {
          planar = false;
          break;
        }
      }
    }
    planarState_ = planar ? 1 : 0;
  }
  return planarState_ == 1;
}

Point2d TriangulatedSurface::sampleParam() const {
  if (triangles_.size() == 0) return Point2d(0.0, 0.0);
  const Tri& t = triangles_[0];
  return Point2d((t.v[0]->param.x + t.v[1]->param.x + t.v[2]->param.x) / 3.0,
                 (t.v[0]->param.y + t.v[1]->param.y + t.v[2]->param.y) / 3.0);
}

Box& TriangulatedSurface::getBounds(Box& box, ITrimmedSurf* trim, bool exact) const {
  if (exact) return trim != nullptr ? boundsOfTrim(box, *trim) : box;
  Box bounds;
  if (trim != nullptr) trim->paramBounds(bounds);
  buildIndexesIfNeeded();
  const double tol = getPointTolerance();
  std::vector<const Tri*>& candidates = scratchCandidates();
  paramTree_->search(themath::AABoxTest<double>{bounds, tol}, candidates);
  for (const Tri* t : candidates) {
    for (const Vertex* v : t->v) {
      if (bounds.containsPoint(v->param.x, v->param.y, 0.0, tol)) box.expand(v->position);
    }
  }
  return box;
}

bool TriangulatedSurface::tryEvaluate(const Point2d& uv, Point3d& p) const {
  int edge = -1;
  int vertex = -1;
  const Tri* t = findTriangle(uv, &edge, &vertex);
  if (t == nullptr) return false;
  if (vertex != -1) {
    p = t->v[vertex]->position;
  } else if (edge != -1) {
    const Vertex* a = t->v[edge];
    const Vertex* b = t->v[(edge + 1) % 3];
    const double s = segmentProjection(a->param, b->param, uv);
    p = a->position + (b->position - a->position) * s;
  } else {
    p = baryMap(*t, uv);
  }
  return true;
}

Point3d TriangulatedSurface::evaluate(const Point2d& uv) const {
  Point3d p(0.0, 0.0, 0.0);
  tryEvaluate(uv, p);
  return p;
}

bool TriangulatedSurface::project(const Point3d& p, Point2d& uv, double& distance) const {
  buildIndexesIfNeeded();
  const double tol = getPointTolerance();
  const Box query(p.x, p.y, p.z, p.x, p.y, p.z);
  std::vector<const Tri*>& candidates = scratchCandidates();
  modelTree_->search(themath::AABoxTest<double>{query, tol}, candidates);
  double best = tol;
  bool found = false;
  Point2d answer;
  for (const Tri* t : candidates) {
    const Point3d& p0 = t->v[0]->position;
    const Vector n = triNormal(*t);
    const Point3d foot = p + n * -n.dot(p - p0);
    const double height = foot.distance(p);
    if (height > best) continue;
    const Point2d u = mapToParam(*t, foot);
    const Point2d& a0 = t->v[0]->param;
    const Point2d& a1 = t->v[1]->param;
    const Point2d& a2 = t->v[2]->param;
    const bool s0 = (a1 - a0).cross(u - a0) > 0.0;
    const bool s1 = (a2 - a1).cross(u - a1) > 0.0;
    const bool s2 = (a0 - a2).cross(u - a2) > 0.0;
    const int positive = int{s0} + int{s1} + int{s2};
    if (positive == 3) {
      best = height;
      answer = u;
      found = true;
    } else if (positive == 1) {
      // The corner opposite the two failing edges.
      const Vertex* corner = s1 ? t->v[0] : (s2 ? t->v[1] : t->v[2]);
      const double d = p.distance(corner->position);
      if (d < best) {
        best = d;
        answer = corner->param;
        found = true;
      }
    } else {
      int from = 1;
      if (!s0) {
        from = 0;
      } else if (s1) {
        from = 2;
      }
      const Vertex* a = t->v[from];
      const Vertex* b = t->v[(from + 1) % 3];
      const double s = segmentProjection(a->position, b->position, p);
      const double d = p.distance(segmentPoint(a->position, b->position, s));
      if (d < best) {
        best = d;
        answer = segmentPoint(a->param, b->param, s);
        found = true;
      }
    }
    if (found && best == 0.0) break;
  }
  if (!found) return false;
  uv = answer;
  distance = best;
  return true;
}

bool TriangulatedSurface::tryNormal(const Point2d& uv, Vector& n) const {
  int edge = -1;
  int vertex = -1;
  const Tri* t = findTriangle(uv, &edge, &vertex);
  if (t == nullptr) return false;
  if (vertex != -1) {
    Vector sum(0.0, 0.0, 0.0);
    for (const Tri* f : t->v[vertex]->fan) sum += triNormal(*f);
    sum.normalize();
    n = sum;
  } else if (edge != -1) {
    n = triNormal(*t);
    if (t->adj[edge] != nullptr) {
      n += triNormal(*t->adj[edge]);
      n.normalize();
    }
  } else {
    n = triNormal(*t);
  }
  return true;
}

Vector TriangulatedSurface::normal(const Point2d& uv) const {
  Vector n(0.0, 0.0, 0.0);
  tryNormal(uv, n);
  return n;
}

bool TriangulatedSurface::tryMapDirection(const Point2d& uv, const Vector2d& d, Vector& out) const {
  int edge = -1;
  int vertex = -1;
  const Tri* t = findTriangle(uv, &edge, &vertex);
  if (t == nullptr) return false;
  const double tol = getPointTolerance();
  if (vertex != -1) {
    const Vertex* v = t->v[vertex];
    for (const Tri* f : v->fan) {
      int j = 0;
      while (j < 3 && f->v[j] != v) ++j;
      const Vertex* next = f->v[(j + 1) % 3];
      const Vertex* prev = f->v[(j + 2) % 3];
      const double ha = (next->param - v->param).cross(d);
      const double hb = (prev->param - v->param).cross(d);
      if (ha < -tol || hb > tol) continue;
      if (std::fabs(ha) <= tol) {
        out = next->position - v->position;
      } else if (std::fabs(hb) <= tol) {
        out = prev->position - v->position;
      } else {
        out = affineDirection(*f, d);
      }
      return true;
    }
    // The direction leaves the mesh at this vertex.
    return false;
  }
  if (edge != -1) {
    const Vertex* r = t->v[edge];
    const Vertex* s = t->v[(edge + 1) % 3];
    const Vector2d along = s->param - r->param;
    const double h = along.cross(d);
    if (std::fabs(h) <= tol) {
      const Vector e = s->position - r->position;
      out = along.dot(d) >= 0.0 ? e : -e;
    } else if (h < -tol) {
      if (t->adj[edge] == nullptr) return false;
      out = affineDirection(*t->adj[edge], d);
    } else {
      out = affineDirection(*t, d);
    }
    return true;
  }
  out = affineDirection(*t, d);
  return true;
}

Vector TriangulatedSurface::mapDirection(const Point2d& uv, const Vector2d& d) const {
  Vector out(0.0, 0.0, 0.0);
  tryMapDirection(uv, d, out);
  return out;
}
