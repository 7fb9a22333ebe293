#pragma once

// Trimming a triangulated surface by the loops of a face's trim, and the
// exact bounds of the trimmed part. Both follow every loop through the
// triangles first and record where it crosses triangle edges: the trim
// graph. Each loop becomes a ring of nodes: the piece of a curve inside one
// triangle (CurveTNode), where it leaves that triangle (EdgeEnterTNode) and
// where it enters the next one (EdgeExitTNode). Walking counter-clockwise
// along a triangle's boundary from where a curve leaves it, the next entry
// found closes the part of the triangle on the left of the loops; outer
// loops therefore run counter-clockwise in the parameter plane.
//
// Loops that run clockwise overall (holes with no outer loop) keep the mesh
// less the holes: the surface itself is then the outer region.
//
// Failures are reported on standard error as "<code in hex> <text>" and do
// not stop the operation: a loop that cannot be followed is left out. A
// contour that cannot be closed, or a result whose area is not what the
// loops enclose (a walk that lost its way floods the mesh or keeps too
// little of it), makes the trim start again by clipping: each triangle near
// the loops is cut by all of them. A trim that clipping cannot make either
// has no result. Every vertex of a result lies on the mesh: a point is
// placed with the plane of the triangle that holds it, and only the points
// of the result's triangles are listed.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/util/util_HashMap.h"
#include "geom/TriangulatedSurface.h"
#include "themath/Tolerance.h"

class Curve2d;
class ITrimmedSurf;
class PolygonTessellator;

namespace tritrim {

using Tri = TriangulatedSurface::Tri;
using Vertex = TriangulatedSurface::Vertex;

// Diagnostic codes, printed in hexadecimal before their texts.
enum DiagnosticCode : unsigned {
  kExitNodeMismatch = 0x3349f,
  kMissingInnerTriangle = 0x334f9d,
  kNoExitNode = 0x834fe,
  kMissingAdjacentTriangle = 0x23384f,
  kLoopStartsOffMesh = 0x3349a0,
  kLoopMakesNoProgress = 0x3349a1,
  kContourDoesNotClose = 0x3349a2,
  kTrimNotTraced = 0x3349a3,
};

// Prints "<code> <text>\n" to standard error and flushes it.
void diagnostic(unsigned code, const char* text);

struct TrimNode {
  virtual ~TrimNode() = default;
  TrimNode* next = nullptr;
};

// The piece [t0, t1] of a trim curve that lies in tri.
struct CurveTNode : TrimNode {
  CurveTNode(const Curve2d* c, double from, double to, const Tri* t)
      : curve(c), t0(from), t1(to), tri(t) {}
  const Curve2d* curve;
  double t0;
  double t1;
  const Tri* tri;
};

// Where a curve leaves tri: at param along edge (0 at v[edge], 1 at the next
// corner).
struct EdgeEnterTNode : TrimNode {
  EdgeEnterTNode(const Tri* t, std::uint8_t e, double p) : tri(t), edge(e), param(p) {}
  const Tri* tri;
  std::uint8_t edge;
  double param;
};

// Where a curve enters the neighbour; next is the piece in that triangle.
struct EdgeExitTNode : TrimNode {};

// A triangle edge as the key of the crossing map, hashed as the triangle's
// address plus the edge index.
struct EdgeKey {
  const Tri* tri;
  std::uint8_t edge;
};

struct EdgeKeyTraits {
  static std::uint64_t hash(const EdgeKey& k) {
    return reinterpret_cast<std::uintptr_t>(k.tri) + k.edge;
  }
  static bool equal(const EdgeKey& a, const EdgeKey& b) {
    return a.tri == b.tri && a.edge == b.edge;
  }
};

// Per edge of a triangle: where loops enter the triangle through it, by
// parameter along the edge; parameters closer than the edge's parameter
// tolerance (edgeTolerance) are one entry, the first one registered.
using CrossingsOnEdge = std::map<double, EdgeExitTNode*>;

// The tolerance of parameters along edge i of t: the vector tolerance, or
// less on an edge longer than the point tolerance over it, so that two
// crossings of an edge count as one only within the point tolerance of each
// other. (On a long edge the vector tolerance of its parameter spans
// micrometres, and a loop that small across the edge would lose one of its
// crossings.)
double edgeTolerance(const Tri& t, int i);
using EdgeCrossings = util_HashMap<EdgeKey, CrossingsOnEdge, EdgeKeyTraits>;

// The curves of each loop of a trim, filled through forEachLoopCurve: a null
// curve closes a loop.
struct LoopResult {
  std::vector<std::vector<Curve2d*>>& loops;
  void operator()(Curve2d*& curve, themath::SearchEnums::Containment) const;
};

// The rings of all loops of one trim over one surface and their crossings.
// The graph owns its nodes; they live as long as the graph.
class TrimGraph {
 public:
  explicit TrimGraph(const TriangulatedSurface& surface) : surface_(surface) {}

  // Follows every loop of the trim; a loop that cannot be followed is
  // reported and left out.
  void buildTrimGraph(ITrimmedSurf& trim);
  // The triangle in which the first curve of a loop starts, facing the way
  // the curve leaves its start point; null when there is none.
  const Tri* startTriangle(const Curve2d& first) const;
  // Follows one closed loop; the ring's first node, or null (after a
  // diagnostic, with nothing of the loop left registered) when the loop
  // starts off the mesh or its walk stops making progress.
  CurveTNode* traceLoop(const std::vector<Curve2d*>& curves);
  // Registers where a curve leaving through enter comes into the neighbour,
  // unless a loop already enters there; answers the new exit node.
  EdgeExitTNode* registerCrossing(EdgeEnterTNode& enter);

  const std::vector<CurveTNode*>& rings() const { return rings_; }
  // The corners of each loop followed, in order, as closed polygons.
  const std::vector<std::vector<Point2d>>& loopPolygons() const { return loopPolygons_; }
  const EdgeCrossings& edgeCrossings() const { return edgeCrossings_; }
  // The entry into tri through edge i nearest after parameter f (by more
  // than the edge's parameter tolerance); null when there is none.
  EdgeExitTNode* nextCrossing(const Tri* tri, int i, double f) const;

 private:
  template <class Node, class... Args>
  Node* make(Args&&... args) {
    auto node = std::make_unique<Node>(std::forward<Args>(args)...);
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    return raw;
  }

  struct Registered {
    CrossingsOnEdge* edge;
    CrossingsOnEdge::iterator at;
  };

  const TriangulatedSurface& surface_;
  std::vector<std::unique_ptr<TrimNode>> nodes_;
  std::vector<CurveTNode*> rings_;
  std::vector<std::vector<Point2d>> loopPolygons_;
  EdgeCrossings edgeCrossings_;
  // Crossings registered by the loop being traced, withdrawn when it fails.
  std::vector<Registered> registered_;
};

// Builds the trimmed surface: the crossed triangles re-tessellated, then
// the triangles wholly inside copied.
class TrimMesher {
 public:
  explicit TrimMesher(const TriangulatedSurface& surface);

  // The trimmed surface; null when neither the walk nor clipping makes it.
  TriangulatedSurface* trimmed(ITrimmedSurf& trim);
  // Every triangle the loops come near cut by all of them, the others
  // copied when inside; false when the result's area still differs from
  // what the loops enclose.
  bool clip(const std::vector<std::vector<Point2d>>& loops);
  // The result so far as a new surface (owned by the caller), without the
  // vertices no triangle uses.
  TriangulatedSurface* result() const;

  // Tessellates every crossed triangle. Crossed triangles are taken in the
  // order the rings first reach them.
  void tessellateCrossed(const TrimGraph& graph);
  // Copies the untouched triangles reachable from the seeds that
  // tessellateCrossed found.
  void fillInside();
  // Adds to the tessellator the closed contour through start, marking its
  // pieces in visited; false when it cannot be closed.
  bool traceContour(const TrimGraph& graph, const CurveTNode& start, PolygonTessellator& tess,
                    std::unordered_set<const CurveTNode*>& visited);
  // The result index of the point uv of triangle t: a stored vertex within
  // the point tolerance, else a new vertex.
  std::size_t vertexFor(const Tri& t, const Point2d& uv);
  // Collects the untouched triangles reachable from seed without passing a
  // crossed (or already collected) triangle.
  void fillWhole(const Tri* seed, std::vector<const Tri*>& whole);

  // Whether the result covers what the loops enclose, within the tolerance
  // along their length. Holes alone enclose the mesh less the holes. Where
  // a loop runs off the mesh, outer loops may keep less and holes take away
  // less than they enclose.
  bool withinLoops(const std::vector<std::vector<Point2d>>& loops) const;
  // Whether every loop lies on the mesh: each corner in a triangle, no side
  // across the mesh's outline by more than the tolerance.
  bool loopsOnMesh(const std::vector<std::vector<Point2d>>& loops) const;

  // Read by the tests after tessellateCrossed.
  const std::vector<const Tri*>& crossed() const { return crossedOrder_; }
  bool contourFailed() const { return contourFailed_; }
  const std::vector<const Tri*>& innerSeeds() const { return seeds_; }
  const std::vector<std::uint64_t>& indices() const { return indices_; }

 private:
  bool mark(const Tri* t);
  // Marks a triangle that is cut and enters its corners in vertexTree_.
  void markCrossed(const Tri* t);
  // Appends the tessellator's triangles, counter-clockwise, with the points
  // they use mapped to result vertices of triangle t.
  void addTessellated(const Tri& t, const PolygonTessellator& tess);
  // Appends an untouched triangle of the mesh as it is.
  void addWhole(const Tri& t);
  // The triangle whose plane places uv: t when uv lies in it, else the
  // mesh triangle that holds uv most deeply (t when none is near).
  const Tri& holder(const Tri& t, const Point2d& uv);
  std::size_t indexOfOriginal(const Vertex* v);

  const TriangulatedSurface& surface_;
  // The result's vertices and triangles.
  std::vector<Point3d> positions_;
  std::vector<Point2d> params_;
  std::vector<std::uint64_t> indices_;
  // Crossed and collected triangles, by triangle index.
  std::vector<bool> marked_;
  std::size_t markedCount_ = 0;
  std::vector<const Tri*> crossedOrder_;
  std::vector<const Tri*> seeds_;
  // A contour of a crossed triangle could not be closed.
  bool contourFailed_ = false;
  // Twice the parameter-plane area of the tessellated triangles and of the
  // copied ones.
  double twiceCut_ = 0.0;
  double twiceWhole_ = 0.0;
  // The result index of each original vertex used so far.
  std::unordered_map<const Vertex*, std::size_t> resultIndex_;
  // Corners of crossed triangles already in vertexTree_.
  std::unordered_set<const Vertex*> storedCorners_;
  // Original corners of crossed triangles (key: vertex index) and new
  // vertices (key: vertex count + result index), by parameter point. New
  // vertices are entered too, so that a crossing point shared by two crossed
  // triangles is one vertex of the result.
  themath::RTree<std::size_t> vertexTree_;
  std::vector<std::size_t> scratch_;
  std::vector<std::size_t> mapped_;
  std::vector<const Tri*> candidates_;
};

// Lists the vertices of the mesh inside the trim (repetitions allowed).
void collectTrimVertices(const TriangulatedSurface& surface, ITrimmedSurf& trim,
                         std::vector<const Vertex*>& out);
// Lists the corners of the untouched triangles reachable from seed.
void fillVertices(const Tri* seed, const TriangulatedSurface& surface, std::vector<bool>& visited,
                  std::size_t& visitedCount, std::vector<const Vertex*>& out);

}  // namespace tritrim
