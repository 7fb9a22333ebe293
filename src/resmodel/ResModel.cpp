/*
 * Adds faces to a topological model and removes them, picks faces and regions along a ray, and
 * derives the point tolerance from the model's size. Plane and polygon input becomes a planar
 * surface with a boundary in that surface's own u and v, and one shared method runs the task; a
 * triangle mesh is split into patches with one task per patch. Geometric work runs under a
 * ToleranceScope holding the tolerance known at its start, and after adding faces the tolerance is
 * computed again for later operations. The status results are 0 for success and 1 for refused
 * input or a failed patch.
 */
#include "resmodel/ResModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/os/Timer.h"
#include "core/text/Log.h"
#include "geom/Intersect.h"
#include "geom/Line.h"
#include "geom/PlanarSurface.h"
#include "geom/Plane.h"
#include "geom/Surface.h"
#include "geom/TriangulatedSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/PointLocation.h"
#include "nmt/RegionFinding.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_Progress.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

// The model's tolerance for one operation; the process's tolerance stays
// while the model has none of its own.
class ResModel::ToleranceScope {
 public:
  // A pointTolerance_ of zero or less counts as none. The value is taken once, so a
  // pointTolerance_ that changes while the scope is open takes effect with the next scope.
  explicit ToleranceScope(const ResModel& model)
      : tolerance_(model.pointTolerance_ > 0.0 ? model.pointTolerance_ : getPointTolerance()) {}

 private:
  PointToleranceScope tolerance_;
};

void ResModel::read(db_ObjectStream& stream) {
  nmt::Model::read(stream);
  // The global parameter set: an attribute set or nothing.
  db_Persistent* globals = legacyRef();
  // Null is a valid state. Another type has to be reported here, because getAttributes would
  // answer null for it, just as for a model without parameters.
  if (globals != nullptr && dynamic_cast<AttributeSet*>(globals) == nullptr)
    stream.damaged("a reservoir model whose parameters are not an attribute set");
  // These six values are dropped, but they must still be consumed: write puts six zeros at the
  // same place, and a different count on either side would shift whatever follows in the stream.
  for (int k = 0; k < 6; ++k) {
    double unused = 0.0;
    stream.readDouble(unused);
  }
}

void ResModel::write(db_ObjectStream& stream) {
  nmt::Model::write(stream);
  for (int k = 0; k < 6; ++k) stream.writeDouble(0.0);
}

void ResModel::afterRead(int argument) {
  nmt::Model::afterRead(argument);
  nmt::TopModel* top = topModel();
  // An outer region that is already set is kept. Otherwise the first region the test confirms is
  // taken; a test without an answer counts as no, so the model may end up with none.
  if (top != nullptr && top->outerRegion == nullptr) {
    ToleranceScope tolerance(*this);
    for (auto regions = nmt::overRegions(*top); regions.more(); regions.next()) {
      nmt::TopRegion* region = regions.item();
      const std::optional<bool> outer = nmt::isOuterRegion(*this, nmt::RegionId(region));
      if (outer.value_or(false)) {
        setOuterRegion(nmt::RegionId(region));
        break;
      }
    }
  }
  // Comes last, so the search above still runs under the tolerance held before the bounds were
  // measured.
  adaptPointTolerance();
}

AttributeSet* ResModel::getAttributes() const {
  return dynamic_cast<AttributeSet*>(legacyRef());
}

void ResModel::setAttributes(AttributeSet* set) {
  setLegacyRef(set);
}

// The model takes ownership of the objects. They are appended, so a second batch does not release
// the first.
void ResModel::keepRead(std::vector<std::unique_ptr<db_Persistent>> objects) {
  keptRead_.reserve(keptRead_.size() + objects.size());
  for (auto& object : objects) keptRead_.push_back(std::move(object));
}

AttributeSet* ResModel::regionAttributesAt(double x, double y, double z) const {
  if (topModel() == nullptr) return nullptr;
  ToleranceScope tolerance(*this);
  const std::vector<nmt::RegionId> regions = nmt::findRegions(*this, Point3d(x, y, z), true, true);
  // The point must lead to exactly one region. None or several give null, since there would be no
  // single set to return; parameters of another type also give null.
  if (regions.size() != 1) return nullptr;
  return dynamic_cast<AttributeSet*>(regions.front()->parameters);
}

// Projects the eight corners of the model's bounding box onto the plane to get the u and v ranges.
// The four outputs are written even when the answer is false, and then may hold the inverted start
// values or a partial range, so use them only after true.
bool ResModel::planeIntersectsModel(const Plane& plane, double& uMin, double& uMax, double& vMin,
                                    double& vMax) const {
  ToleranceScope tolerance(*this);
  constexpr double kLargest = std::numeric_limits<double>::max();
  uMin = vMin = kLargest;
  uMax = vMax = -kLargest;
  Box box;
  getBounds(box, false);
  if (!box.isValid()) return false;
  const Vector n = plane.normal();
  const Point3d& p = plane.origin();
  const double tol = getPointTolerance();
  bool touches = false;
  bool below = false;
  bool above = false;
  // The bits of k choose the corner: k = 5 (binary 101) gives maxX, minY, maxZ.
  for (int k = 0; k < 8; ++k) {
    const Point3d corner((k & 1) ? box.maxX : box.minX, (k & 2) ? box.maxY : box.minY,
                         (k & 4) ? box.maxZ : box.minZ);
    // Signed distance along the normal. For a box from z = 0 to 10 and the plane z = 4 with its
    // unit normal upward, the lower corners give -4 and the upper ones 6, so both flags are set.
    const double d = n.dot(corner - p);
    if (std::fabs(d) <= tol) touches = true;
    if (d < 0) {
      below = true;
    } else {
      above = true;
    }
    Point2d uv;
    double distance = 0.0;
    if (!plane.project(corner, uv, distance)) return false;
    uMin = std::min(uMin, uv.x);
    uMax = std::max(uMax, uv.x);
    vMin = std::min(vMin, uv.y);
    vMax = std::max(vMax, uv.y);
  }
  // Corners on one side only are enough when one of them lies within the tolerance, as for a plane
  // through a side of the box.
  if (!touches && !(below && above)) return false;
  // A range no wider than the tolerance in either direction would give a rectangle without area.
  return uMax - uMin > tol && vMax - vMin > tol;
}

// Gives the outer region only when the flag is set and there are at least two regions. A single
// region is not left out, as no other would remain; the empty id stands for that.
nmt::RegionId ResModel::regionLeftOut(bool withOuterRegion) const {
  const nmt::TopModel* top = topModel();
  if (!withOuterRegion || top == nullptr || top->regions.count() < 2) return {};
  return outerRegion();
}

int ResModel::addPolygonOnSurface(int userId, db_SmartPtr<Surface> surface,
                                  const std::vector<Point2d>& boundary, bool withOuterRegion) {
  int result = 1;
  {
    // The inner block ends the task and the tolerance scope before the tolerance is adapted. That
    // happens after a failed task too.
    ToleranceScope tolerance(*this);
    nmt::AddFaceTask task(this, userId, std::move(surface), boundary,
                          regionLeftOut(withOuterRegion));
    result = task.execute();
  }
  adaptPointTolerance();
  return result;
}

int ResModel::addPlaneFace(int userId, const Plane& plane, bool withOuterRegion) {
  if (topModel() == nullptr) return 1;
  double uMin = 0.0;
  double uMax = 0.0;
  double vMin = 0.0;
  double vMax = 0.0;
  if (!planeIntersectsModel(plane, uMin, uMax, vMin, vMax)) {
    logMessage(LogSeverity::warning, "Plane does not intersect model.");
    return 1;
  }
  // Widens the rectangle by 5 percent on each side so that it reaches past the box: a u range of 0
  // to 100 becomes -5 to 105.
  const double hu = (uMax - uMin) * 0.05;
  const double hv = (vMax - vMin) * 0.05;
  const Point3d corners[4] = {
      plane.pointAt(uMin - hu, vMin - hv), plane.pointAt(uMax + hu, vMin - hv),
      plane.pointAt(uMax + hu, vMax + hv), plane.pointAt(uMin - hu, vMax + hv)};
  db_SmartPtr<Surface> surface(
      new PlanarSurface(corners[0], corners[1] - corners[0], corners[3] - corners[0]));
  // The new surface starts at corners[0] with axes along two sides, so the u and v of the given
  // plane do not apply to it. The corners are projected again to get the boundary in its own
  // parameters.
  std::vector<Point2d> boundary;
  for (const Point3d& corner : corners) {
    Point2d uv;
    double distance = 0.0;
    surface->project(corner, uv, distance);
    boundary.push_back(uv);
  }
  return addPolygonOnSurface(userId, std::move(surface), boundary, withOuterRegion);
}

int ResModel::addPolygonFace(int userId, const Point3d* points, size_t n, bool withOuterRegion) {
  if (topModel() == nullptr || points == nullptr || n < 3) return 1;
  // The fan sum: right even when the first corners lie on one line.
  Vector normal(0, 0, 0);
  for (size_t k = 2; k < n; ++k) normal += (points[k - 1] - points[0]).cross(points[k] - points[0]);
  const Vector axisU = points[1] - points[0];
  // Lies in the polygon's plane, at a right angle to the first side. For (0,0,0), (2,0,0),
  // (2,1,0), (0,1,0) the fan sum is (0,0,4), axisU is (2,0,0) and axisV is (0,8,0). The negated
  // test below also refuses a length that is NaN.
  const Vector axisV = normal.cross(axisU);
  // Points on one line (or a first side of no length) give no plane.
  if (!(axisV.length() > 0.0) || !std::isfinite(axisV.length())) {
    logMessage(LogSeverity::warning, "The polygon's points give no plane");
    return 1;
  }
  db_SmartPtr<Surface> surface(new PlanarSurface(points[0], axisU, axisV));
  std::vector<Point2d> boundary;
  boundary.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    Point2d uv;
    double distance = 0.0;
    surface->project(points[k], uv, distance);
    boundary.push_back(uv);
  }
  return addPolygonOnSurface(userId, std::move(surface), boundary, withOuterRegion);
}

int ResModel::addTriangulatedFace(int userId, const Point3d* points, size_t n,
                                  const std::int32_t* indices, size_t indexCount,
                                  bool withOuterRegion, db_ProgressListener* listener) {
  if (topModel() == nullptr) return 1;
  // A mesh that cannot be read as triangles is refused before anything is
  // added.
  std::string fault;
  if (indexCount % 3 != 0) {
    fault =
        "The triangle indices number " + std::to_string(indexCount) + ", not a multiple of three";
  } else if (indexCount > 0 && (points == nullptr || indices == nullptr)) {
    fault = "The triangulated surface has no points or no indices";
  }
  // Stays empty once a fault is known, so the loop below does not read through null pointers.
  std::vector<std::uint64_t> wide(fault.empty() ? indexCount : 0);
  for (size_t k = 0; k < wide.size() && fault.empty(); ++k) {
    // The sign is tested before the cast, which would turn -1 into a huge number. With 4 points
    // the valid indices are 0 to 3; the first bad one ends the loop through the fault text.
    if (indices[k] < 0 || static_cast<std::uint64_t>(indices[k]) >= n) {
      fault = "Triangle index " + std::to_string(k) + " is " + std::to_string(indices[k]) +
              ", outside the " + std::to_string(n) + " points";
    }
    wide[k] = static_cast<std::uint64_t>(indices[k]);
  }
  // Tested last: no indices at all pass the checks above, even with null pointers, and are
  // reported here as a mesh without triangles.
  if (fault.empty() && wide.empty()) fault = "The triangulated surface has no triangles";
  if (!fault.empty()) {
    logMessage(LogSeverity::warning, fault);
    return 1;
  }

  logMessage(LogSeverity::info, "Adding triangulated surface...");
  const Timer timer(true);
  int result = 0;
  {
    ToleranceScope tolerance(*this);
    // Owns the patches until each is handed to its surface handle, so those not yet reached are
    // freed if a task or the listener throws.
    std::vector<std::unique_ptr<TriangulatedSurface>> patches;
    {
      std::vector<TriangulatedSurface*> made;
      TriangulatedSurface::splitIntoPatches(made, points, n, wide.data(), wide.size(),
                                            1.5707963267948966);
      for (TriangulatedSurface* patch : made) patches.emplace_back(patch);
    }
    size_t triangles = 0;
    for (const auto& patch : patches) triangles += patch->triangleCount();
    logFormat(LogSeverity::info, "num tris = %zu", triangles);
    // Decided once, before the first patch, so regions that earlier patches create do not change
    // the choice for later ones.
    const nmt::RegionId leftOut = regionLeftOut(withOuterRegion);
    for (size_t j = 0; j < patches.size(); ++j) {
      logFormat(LogSeverity::debug, "adding surf %zu/%zu", j + 1, patches.size());
      std::vector<Curve3d*> rawCurves;
      std::vector<Curve2d*> rawParameterCurves;
      std::vector<size_t> loopStarts;
      patches[j]->boundaryCurves(rawCurves, rawParameterCurves, loopStarts, 0.5235987755983);
      std::vector<db_SmartPtr<Curve3d>> curves;
      std::vector<db_SmartPtr<Curve2d>> parameterCurves;
      makeCurveHandles(rawCurves, curves);
      makeCurveHandles(rawParameterCurves, parameterCurves);
      // Ownership moves to the handle and patches[j] is null from here on, which is why the
      // triangles were counted before this loop.
      db_SmartPtr<Surface> surface(patches[j].release());
      nmt::AddFaceTask task(this, userId, std::move(surface), std::move(curves),
                            std::move(parameterCurves), std::move(loopStarts), leftOut);
      // A patch that fails does not stop the others; the answer says so.
      if (task.execute() != 0) result = 1;
      // Called after failed patches as well, counting from one: three patches report 1, 2 and 3 of
      // 3.
      if (listener != nullptr) {
        try {
          listener->progress(j + 1, patches.size());
        } catch (...) {
          // The patches added so far stay: the tolerance must fit them.
          adaptPointTolerance();
          throw;
        }
      }
    }
  }
  logFormat(
      LogSeverity::info, "done (%f s)",
      static_cast<double>(timer.ticks() - timer.start) / static_cast<double>(timer.frequency));
  adaptPointTolerance();
  return result;
}

// Appends at most one hit per face, the nearest one, in the order the search returns the faces.
// The list is neither cleared nor sorted by distance.
void ResModel::pickFaces(const Point3d& from, const Point3d& to, std::vector<FaceHit>& hits) const {
  if (topModel() == nullptr) return;
  ToleranceScope tolerance(*this);
  Vector d = to - from;
  const double length = d.length();
  // A segment of no length points nowhere.
  if (!(length > 0.0) || !std::isfinite(length)) return;
  // With a direction of unit length the line parameters are distances from the start point, which
  // the search range and the division by length below rely on.
  d = d * (1.0 / length);
  const Line line(from, d);
  std::vector<nmt::FaceId> faces;
  searchFaces(themath::LineRTreeTest<double>(from, d, 0.0, length, getPointTolerance()), faces);
  std::vector<Point2d> uvs;
  std::vector<double> ts;
  for (const nmt::FaceId& face : faces) {
    const Surface* surface = face->surface.get();
    if (surface == nullptr) continue;
    // The buffers are reused between faces; a hit left from the previous face must not count for
    // this one.
    uvs.clear();
    ts.clear();
    if (!GeomUtil::intersect(*surface, line, &uvs, &ts)) continue;
    double best = std::numeric_limits<double>::max();
    std::optional<Point2d> kept;
    for (size_t i = 0; i < uvs.size() && i < ts.size(); ++i) {
      // Skips points behind the start and those no nearer than the best so far: from -2, 7 and 3,
      // all inside the face, 3 is kept. The cheap comparison spares the face test for the rest.
      if (!(ts[i] >= 0.0 && ts[i] < best)) continue;
      if (!nmt::classifyPointInFace(uvs[i], face).value_or(false)) continue;
      best = ts[i];
      kept = uvs[i];
    }
    // The side is judged against the reversed direction, that is, looking back to the start. The
    // distance is stored as a fraction of the segment: 5 along a length of 20 gives 0.25.
    if (kept) hits.push_back({face, nmt::faceSide(-d, *kept, face), best / length});
  }
}

// Returns the region behind the first face the ray meets. The second point only gives the
// direction; the ray does not end there. The two smallest distinct hit distances are found, and a
// point between them is looked up.
nmt::RegionId ResModel::pickRegion(const Point3d& from, const Point3d& through) const {
  if (topModel() == nullptr) return {};
  ToleranceScope tolerance(*this);
  Vector d = through - from;
  const double length = d.length();
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  d = d * (1.0 / length);
  const Line line(from, d);
  std::vector<nmt::FaceId> faces;
  searchFaces(themath::LineRTreeTest<double>(from, d, 0.0, std::numeric_limits<double>::infinity(),
                                             getPointTolerance()),
              faces);
  constexpr double kLargest = std::numeric_limits<double>::max();
  double first = kLargest;
  double second = kLargest;
  std::vector<Point2d> uvs;
  std::vector<double> ts;
  for (const nmt::FaceId& face : faces) {
    const Surface* surface = face->surface.get();
    if (surface == nullptr) continue;
    uvs.clear();
    ts.clear();
    if (!GeomUtil::intersect(*surface, line, &uvs, &ts)) continue;
    for (size_t i = 0; i < uvs.size() && i < ts.size(); ++i) {
      const double t = ts[i];
      if (!(t >= 0.0)) continue;
      if (!nmt::classifyPointInFace(uvs[i], face).value_or(false)) continue;
      // Equal distances count once, as where the ray meets an edge shared by two faces; otherwise
      // the probe would fall on the face itself. Hits at 10, 4 and 4 give first = 4 and second =
      // 10.
      if (t < first) {
        second = first;
        first = t;
      } else if (t > first) {
        second = std::min(second, t);
      }
    }
  }
  if (first == kLargest) return {};
  double probe = 0.0;
  if (second < kLargest) {
    // Halfway between the two hits, away from both faces: 4 and 10 give 7.
    probe = 0.5 * (first + second);
  } else {
    // One face only: everything beyond it along the ray lies in the region
    // it leads into; a point a diagonal further is well clear of the face.
    Box box;
    getBounds(box, false);
    const double diagonal = box.isValid()
                                ? std::sqrt((box.maxX - box.minX) * (box.maxX - box.minX) +
                                            (box.maxY - box.minY) * (box.maxY - box.minY) +
                                            (box.maxZ - box.minZ) * (box.maxZ - box.minZ))
                                : 0.0;
    // The lower limit of 1 keeps the probe off the face when the box is invalid or very small.
    probe = first + std::max(diagonal, 1.0);
  }
  const std::vector<nmt::RegionId> regions = nmt::findRegions(*this, from + d * probe, true, true);
  return regions.empty() ? nmt::RegionId() : regions.front();
}

// A vertex is free when no disk of any of its uses holds a face. Edges without faces do not count,
// and a vertex without uses is free.
bool ResModel::isVertexFree(const nmt::TopVertex& vertex) {
  for (auto uses = nmt::overVertexUses(vertex); uses.more(); uses.next()) {
    nmt::VertexUse* use = uses.item();
    for (auto disks = nmt::overDisks(*use); disks.more(); disks.next()) {
      nmt::Disk* disk = disks.item();
      nmt::FacesInDiskIter faces(disk);
      if (faces.isValid()) return false;
    }
  }
  return true;
}

void ResModel::removeFace(const nmt::FaceId& face, const nmt::RegionId& region, bool removeEdges,
                          bool removeVertices) {
  if (topModel() == nullptr || face.get() == nullptr) return;
  ToleranceScope tolerance(*this);
  // What the face's boundary holds, each entity once, in the order met.
  // Each with its identifier, read while it surely lives.
  std::vector<std::pair<nmt::EdgeId, int32_t>> edges;
  std::vector<std::pair<nmt::VertexId, int32_t>> vertices;
  // The boundary is collected before the face is killed, because the loops are reached through the
  // face.
  if (removeEdges || removeVertices) {
    std::unordered_set<const nmt::TopEdge*> edgeSeen;
    std::unordered_set<const nmt::TopVertex*> vertexSeen;
    const nmt::FaceUse* front = face->use(0);
    if (front != nullptr) {
      for (auto loops = nmt::overLoops(*front); loops.more(); loops.next()) {
        nmt::Loop* loop = loops.item();
        if (removeVertices) {
          for (nmt::VerticesInLoopIter it(loop); it.isValid(); it.next()) {
            const nmt::VertexId v = it.current();
            if (v.get() != nullptr && vertexSeen.insert(v.get()).second)
              vertices.emplace_back(v, v->id);
          }
        }
        if (removeEdges) {
          for (nmt::EdgesInLoopIter it(loop); it.isValid(); it.next()) {
            const nmt::EdgeId e = it.current();
            if (e.get() != nullptr && edgeSeen.insert(e.get()).second) edges.emplace_back(e, e->id);
          }
        }
      }
    }
  }
  // When the kill fails, the edges and vertices stay untouched.
  if (k_f(face, region) != 0) return;
  // An edge or vertex that an earlier kill took with it is skipped: the
  // watch tells a live record from a freed one by address and identifier.
  for (const auto& [edge, id] : edges) {
    if (!watch()->holds(edge.get(), nmt::RecordKind::Edge, id)) continue;
    bool faceLeft = false;
    // The iterator can be valid while its current face is empty, so only a real face keeps the
    // edge.
    for (nmt::FacesAboutEdgeIter it(edge); it.isValid(); it.next()) {
      if (it.current().get() != nullptr) {
        faceLeft = true;
        break;
      }
    }
    if (!faceLeft) k_e(edge, nmt::VertexId(), nmt::FaceId());
  }
  // Vertices come after the edges, since killing an edge can take vertices with it. The order of
  // the two tests matters: the vertex may be dereferenced only once the watch has confirmed it.
  for (const auto& [vertex, id] : vertices) {
    if (watch()->holds(vertex.get(), nmt::RecordKind::Vertex, id) && isVertexFree(*vertex.get()))
      k_v(vertex);
  }
}

// Sets the tolerance to 1e-10 of the box diagonal: a box of 300 by 400 by 0 has the diagonal 500
// and gives 5e-8. An invalid box or one of no size keeps the old value.
double ResModel::adaptPointTolerance() {
  Box box;
  getBounds(box, false);
  if (!box.isValid()) return pointTolerance_;
  const double dx = box.maxX - box.minX;
  const double dy = box.maxY - box.minY;
  const double dz = box.maxZ - box.minZ;
  const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (diagonal > 0.0) pointTolerance_ = 1e-10 * diagonal;
  return pointTolerance_;
}

void registerResModelCreator() {
  registerCreator<ResModel>();
}
