#pragma once

// The reservoir model: the topology model facade with the document's
// global parameter set (kept in the facade's second stored reference) and
// each region's material set (the parameters of its nmt_Region part). It
// adds picking, the parameter set at a point, removing a face with what it
// leaves free, and a point tolerance of its own, fitted to its size.
//
// The point tolerance: the geometry reads one process-wide tolerance, so
// each operation of this model installs the model's own tolerance for its
// duration and restores the one in force before it. The tolerance is 1e-10
// times the diagonal of the model's box (adaptPointTolerance, run after
// reading), or the process's tolerance while the model has no extent.
//
// Adding faces: each add builds the face alone and merges it into the
// model (nmt::AddFaceTask), cut against everything already there; userId
// becomes the id of every entity the face brings. With withOuterRegion set
// (and the model holding more than its outer region) the outer region takes
// no part: the face is kept only where it lies inside the model's closed
// volumes. Each answers 0 when the whole face was added and 1, with nothing
// added, when it was not; the reason goes to standard error.
//
// Stored as "class ResModel": the facade's record, then six doubles (0.0,
// read and dropped). The global parameter set and the region sets are not
// deleted with the model: the document's removeLegacyCxxData deletes them.
// What those sets hold (a material, a value) is their document's; a model
// read alone, with no document, keeps it instead (keepRead) and frees it
// with itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/Surface.h"
#include "geom/db_SmartPtr.h"
#include "nmt/Model.h"
#include "nmt/TopId.h"
#include "objdb/db_Persistent.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"

class AttributeSet;
class Plane;
class db_ProgressListener;

class ResModel : public nmt::Model {
 public:
  static constexpr const char* kClassKey = "class ResModel";

  // A face met by a pick: the side of the face that looks at the picking
  // segment's start (0 or 1) and the distance along the segment as a
  // fraction of its length.
  struct FaceHit {
    nmt::FaceId face;
    int side = 0;
    double distance = 0.0;
  };

  ResModel() = default;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
  // Rebuilds the indexes, finds the outer region again when the file did not
  // store it, and fits the point tolerance to the model.
  void afterRead(int argument) override;

  // The global parameter set; null while none was read or set.
  AttributeSet* getAttributes() const;
  void setAttributes(AttributeSet* set);
  // The objects a read of this model alone made that its sets hold and no
  // one else owns (VandrileDoc::settleModelRead): the model's from now on,
  // each once, freed with it after whoever frees its sets. A document's
  // model keeps none: the document owns what its sets hold.
  void keepRead(std::vector<std::unique_ptr<db_Persistent>> objects);

  // Whether the plane meets the model's box: a corner within the point
  // tolerance of it or corners on both sides, and a span of more than the
  // tolerance along both plane axes. The plane parameters of the box
  // corners span [uMin, uMax] x [vMin, vMax] (set whenever the box is not
  // empty).
  bool planeIntersectsModel(const Plane& plane, double& uMin, double& uMax, double& vMin,
                            double& vMax) const;
  // The plane's part over the model's box, with a margin of 5 percent of
  // the box's span on each side in plane parameters. A plane that misses
  // the box adds nothing ("Plane does not intersect model.").
  int addPlaneFace(int userId, const Plane& plane, bool withOuterRegion);
  // The polygon through n points, in the plane through its first point
  // whose normal is the fan sum of its corners. Fewer than three points,
  // or points on one line, add nothing.
  int addPolygonFace(int userId, const Point3d* points, size_t n, bool withOuterRegion);
  // A triangle mesh of n points and indexCount indices (three a triangle):
  // split into patches of triangles whose normals stay within a right angle
  // of the patch's mean, each patch added as one face bounded by the
  // patch's outline. The mesh is refused whole, with nothing added, when
  // the index count is not a multiple of three or an index is not below n.
  // The listener (when given) hears of each patch added: done patches of
  // total; one that raises stops the import there, with the patches added
  // before it kept, and the exception reaches the caller.
  int addTriangulatedFace(int userId, const Point3d* points, size_t n, const std::int32_t* indices,
                          size_t indexCount, bool withOuterRegion,
                          db_ProgressListener* listener = nullptr);

  // Appends a hit for each face the segment from -> to meets, at the
  // nearest meeting point inside the face, in the order of the face index
  // (not sorted). Nothing when from and to are the same point.
  void pickFaces(const Point3d& from, const Point3d& to, std::vector<FaceHit>& hits) const;
  // The region the ray from -> through enters at its first face: the region
  // holding the point halfway to the second face met, or, when the ray
  // meets one face only, a point beyond it by the model's diagonal. Null
  // without a hit, for a ray of no length, or when the region cannot be
  // told.
  nmt::RegionId pickRegion(const Point3d& from, const Point3d& through) const;
  // The parameter set of the one region holding the point; null when the
  // point lies in no region or on a face between regions.
  AttributeSet* regionAttributesAt(double x, double y, double z) const;
  // Kills the face (region names the region dissolved when it separated
  // two), then, as asked, the face's boundary edges that bound no face any
  // more and its vertices that touch no face.
  void removeFace(const nmt::FaceId& face, const nmt::RegionId& region, bool removeEdges,
                  bool removeVertices);
  // Whether no face touches the vertex.
  static bool isVertexFree(const nmt::TopVertex& vertex);

  // Fits the model's point tolerance to its box and answers it; with an
  // empty box the tolerance stays as it was.
  double adaptPointTolerance();
  // The model's point tolerance; 0 while it has none of its own.
  double pointTolerance() const { return pointTolerance_; }

 private:
  // Installs the model's tolerance while it lives.
  class ToleranceScope;

  // The region an add-face leaves out: the outer region when asked and the
  // model holds another; none otherwise.
  nmt::RegionId regionLeftOut(bool withOuterRegion) const;
  // Adds the face on surface bounded by the polygon in its parameter plane.
  int addPolygonOnSurface(int userId, db_SmartPtr<Surface> surface,
                          const std::vector<Point2d>& boundary, bool withOuterRegion);

  double pointTolerance_ = 0.0;
  std::vector<std::unique_ptr<db_Persistent>> keptRead_;
};

// Registers the creator of "class ResModel" (harmless when repeated).
void registerResModelCreator();
