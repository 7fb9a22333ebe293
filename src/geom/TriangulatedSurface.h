#pragma once

// A surface made of triangles whose corners carry a model-space position and
// a point of the surface's parameter plane. A parameter point maps to model
// space by interpolation inside the triangle that holds it. Vertices and
// triangles never change once the surface is built or read; trimming makes a
// new surface.
//
// Point location goes through an R-tree of the triangles' parameter boxes,
// projection through one of their model-space boxes. Both trees are built
// together on first need, on the caller's thread and without a lock, so a
// surface is used from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Surface.h"
#include "themath/RTree.h"
#include "themath/RefArray.h"

class TriangulatedSurface : public Surface {
 public:
  struct Tri;

  struct Vertex {
    Point3d position;
    Point2d param;
    // The triangles that use the vertex, in triangle order.
    std::span<Tri* const> fan;
  };

  struct Tri {
    // Counter-clockwise in the parameter plane: the interior lies to the left
    // of each edge.
    Vertex* v[3] = {nullptr, nullptr, nullptr};
    // adj[e] lies across the edge from v[e] to v[(e + 1) % 3]; null on the
    // mesh boundary.
    Tri* adj[3] = {nullptr, nullptr, nullptr};
  };

  using Tree = themath::RTree<const Tri*>;
  using Box = themath::BoundingBox3<double>;

  // No vertices and no triangles: the state a body is read into.
  TriangulatedSurface();
  // Copies nv vertices and makes indexCount / 3 triangles from consecutive
  // index triples, then links neighbours. An index not below nv raises
  // std::out_of_range.
  TriangulatedSurface(const Point3d* positions, const Point2d* params, std::uint64_t nv,
                      const std::uint64_t* indices, std::uint64_t indexCount);
  ~TriangulatedSurface() override;
  TriangulatedSurface(const TriangulatedSurface&) = delete;
  TriangulatedSurface& operator=(const TriangulatedSurface&) = delete;

  // Body: int version (1), int vertex count, each vertex's position and
  // parameter point in place, int triangle count, three vertex indices per
  // triangle. Reading checks every count against the data left, every
  // coordinate for a finite number and every index against the vertex count
  // before anything is built, and raises
  // db_FileError naming the file for a damaged body; the surface is left as
  // it was then.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isPlanar() const override;
  Point2d sampleParam() const override;
  // Grows box by the positions of the triangle corners whose parameter points
  // lie in the trim's parameter bounds; with exact, by those of the mesh
  // vertices inside the trim's loops (boundsOfTrim).
  Box& getBounds(Box& box, ITrimmedSurf* trim, bool exact) const override;
  Point3d evaluate(const Point2d& uv) const override;
  // Finds the surface point at p: only points within the point tolerance of
  // a triangle are projected; it is not a nearest-point search.
  bool project(const Point3d& p, Point2d& uv, double& distance) const override;
  Vector mapDirection(const Point2d& uv, const Vector2d& d) const override;
  Vector normal(const Point2d& uv) const override;
  bool tryEvaluate(const Point2d& uv, Point3d& p) const override;
  bool tryNormal(const Point2d& uv, Vector& n) const override;
  bool tryMapDirection(const Point2d& uv, const Vector2d& d, Vector& out) const override;
  void sideDirections(std::vector<Vector2d>& directions, const Point2d& uv, const IPlane& plane,
                      std::vector<int>* sides) const override;
  // A new surface of the part inside the trim's loops (outer loops run
  // counter-clockwise; holes alone leave the mesh less the holes): the
  // triangles the loops cross re-tessellated, then the triangles wholly
  // inside copied. Null when the trim can be neither walked nor clipped.
  Surface* trimmed(ITrimmedSurf& trim) const override;
  // Grows box by the positions of the mesh vertices inside the trim's loops;
  // the trim curves themselves are not counted.
  Box& boundsOfTrim(Box& box, ITrimmedSurf& trim) const;

  const RefArray<Vertex>& vertices() const { return vertices_; }
  const RefArray<Tri>& triangles() const { return triangles_; }
  std::size_t vertexCount() const { return vertices_.size(); }
  std::size_t triangleCount() const { return triangles_.size(); }
  std::size_t indexOf(const Vertex* v) const {
    return static_cast<std::size_t>(v - vertices_.data());
  }
  std::size_t indexOf(const Tri* t) const {
    return static_cast<std::size_t>(t - triangles_.data());
  }

  // The first triangle, in search order, that holds uv; null when none does.
  // edge and vertex (when given) receive the index of the edge or corner uv
  // lies on, -1 otherwise.
  const Tri* findTriangle(const Point2d& uv, int* edge = nullptr, int* vertex = nullptr) const;
  // Whether uv lies in tri, within the point tolerance; at a corner the
  // corner is reported (edge -1), on an edge the edge.
  static bool pointInTriangle(const Tri& tri, const Point2d& uv, int* edge, int* vertex);
  static bool pointInTriangle(const Tri& tri, const Point2d& uv);
  // Unit normal of the triangle's model-space plane.
  static Vector triNormal(const Tri& tri);
  // The model point of a parameter point by the triangle's affine map.
  static Point3d baryMap(const Tri& tri, const Point2d& uv);
  // The parameter point of a model point lying in the triangle's plane.
  static Point2d mapToParam(const Tri& tri, const Point3d& q);

  // Appends the triangles whose model-space boxes pass test, a function from
  // a box to themath::SearchEnums::Containment.
  template <class Test>
  void searchTriangles(Test&& test, std::vector<const Tri*>& out) const {
    buildIndexesIfNeeded();
    modelTree_->search(test, out);
  }

  // Plane-cut helpers of sideDirections. planeCutDir: false when the
  // triangle is parallel to the plane of unit normal n; otherwise d3 is the
  // model-space direction of the cut and d2 its parameter-plane image.
  static bool planeCutDir(const Tri& tri, const Vector& n, Vector2d& d2, Vector& d3);
  // For two triangles sharing an edge: in which sense the surface folds
  // across it (false when q is not a neighbour of p).
  static bool foldSide(const Tri& p, const Tri& q);

  // The outline of the mesh as curves: every loop of boundary edges (edges
  // without a neighbour), split where the boundary touches itself and where
  // it turns by more than angle (radians). Appends the new model-space
  // curves and their parameter-plane curves (owned by the caller) and, per
  // loop, the index in curves of its first curve.
  void boundaryCurves(std::vector<Curve3d*>& curves, std::vector<Curve2d*>& paramCurves,
                      std::vector<std::size_t>& loopStarts, double angle) const;
  // Walks the boundary loop through edge e of tri unless that edge has a
  // neighbour or is in visited already; marks every edge walked. True when a
  // loop was traced. A walk that cannot close (an inconsistent neighbour
  // relation) stops and gives no curves.
  bool traceBoundaryLoop(const Tri& tri, int e, std::vector<Curve3d*>& curves,
                         std::vector<Curve2d*>& paramCurves, double angle,
                         std::unordered_set<std::size_t>& visited) const;

  // The trees, built on first need.
  const Tree& modelTree() const;
  const Tree& paramTree() const;

  // Mesh patches. The marks of one split: which triangles are placed in a
  // patch already (shared by all its patches), which were examined for the
  // patch being grown and which vertices it uses already, by patch number,
  // with each used vertex's number in the patch. Sized once per split, so
  // growing a patch costs only the patch's own size.
  struct PatchMarks {
    explicit PatchMarks(const TriangulatedSurface& surface);
    std::vector<bool> placed;
    std::vector<std::uint32_t> examined;
    std::vector<std::uint32_t> usedBy;
    std::vector<std::uint64_t> number;
    std::uint32_t patch = 0;
  };
  // Cuts the mesh of n points and m / 3 index triples into patches of
  // edge-connected triangles whose normals stay below maxAngle (radians)
  // from the patch's mean normal, and appends one new surface per patch
  // (owned by the caller) in the order of the triangles that seeded them.
  // Each patch's parameter plane is a projection onto its mean plane.
  static void splitIntoPatches(std::vector<TriangulatedSurface*>& out, const Point3d* points,
                               std::uint64_t n, const std::uint64_t* indices, std::uint64_t m,
                               double maxAngle);
  // The patch grown depth first from seed, a triangle of this surface; null
  // when seed is placed already.
  TriangulatedSurface* growPatch(const Tri& seed, double maxAngle, PatchMarks& marks) const;

 private:
  void buildAdjacency();
  void buildIndexesIfNeeded() const;

  RefArray<Vertex> vertices_;
  RefArray<Tri> triangles_;
  // Storage of every vertex's fan, one block for the whole surface.
  std::vector<Tri*> fans_;
  mutable std::unique_ptr<Tree> modelTree_;
  mutable std::unique_ptr<Tree> paramTree_;
  mutable std::int32_t planarState_ = -1;  // -1 unknown, 0 no, 1 yes
};
