#include "nmt/RegionFinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "core/text/Log.h"
#include "geom/Curve2d.h"
#include "geom/CurveIntersect.h"
#include "geom/Intersect.h"
#include "geom/LineOnSurface.h"
#include "geom/LinearCurve3d.h"
#include "geom/Surface.h"
#include "nmt/PointLocation.h"
#include "nmt/TopIterators.h"
#include "nmt/detail/FaceRayStore.h"
#include "themath/RandomNumberGenerator.h"
#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

namespace nmt {

namespace {

// Rays in random directions tried before the rays aimed at faces.
constexpr int kRandomRays = 3;
// The ray of castRay runs this many times the model's diagonal (beyond the
// way from its start to the model's box centre).
constexpr double kRayLengthFactor = 1.2;
// Where isOuterRegion probes, as fractions of the region box's extent from
// its minimum: beyond the box, on none of its diagonals.
constexpr double kProbeX = 1.52334;
constexpr double kProbeY = 1.99384;
constexpr double kProbeZ = 1.23344;

// A crossing of the ray with a face's surface at segment parameter t;
// inside when it is known to lie inside the face already (onBoundary then
// says whether it lies on the face's boundary). flat is the face's packed
// entry when it was met through the ray snapshot.
struct Crossing {
  TopFace* face;
  const detail::FaceRayStore::Entry* flat;
  Point2d uv;
  double t;
  bool inside;
  bool onBoundary;
};

struct Hit {
  TopFace* face;
  const detail::FaceRayStore::Entry* flat;
  Point2d uv;
  // Within the point tolerance of the face's boundary.
  bool onBoundary;
};

Shell* shellOfUse(const TopFace* face, int side) {
  const FaceUse* use = face->use(side);
  return use == nullptr ? nullptr : use->shell;
}

TopRegion* regionOfUse(const TopFace* face, int side) {
  const Shell* shell = shellOfUse(face, side);
  return shell == nullptr ? nullptr : shell->region;
}

void appendOnce(std::vector<TopRegion*>& regions, TopRegion* region) {
  if (region == nullptr) return;
  if (std::find(regions.begin(), regions.end(), region) == regions.end()) regions.push_back(region);
}

// The lists of castRay, kept for the thread's next ray: the crossings of
// the ray with the candidates' surfaces, the hits inside their faces, the
// surface intersection's answers, the candidates found through the face
// index, and the regions found. The model is used by one thread at a time,
// and so are these.
struct RayScratch {
  std::vector<Crossing> crossings;
  std::vector<Hit> hits;
  std::vector<Point2d> uvs;
  std::vector<double> ts;
  std::vector<FaceId> candidates;
  std::vector<TopRegion*> regions;
};

RayScratch& rayScratch() {
  thread_local RayScratch scratch;
  return scratch;
}

// A failed ray is an ordinary step of the search, which tries the next one: a debug note.
void reportRandomRay(int i, const Point3d& p, const Vector& d) {
  logFormat(LogSeverity::debug,
            "find_regions failed at iteration %d with point (%g, %g, %g) and random search "
            "vector, (%g, %g, %g)",
            i, p.x, p.y, p.z, d.x, d.y, d.z);
}

void reportFaceRay(const Point3d& p, const Vector& d) {
  logFormat(LogSeverity::debug,
            "find_regions failed at point (%g, %g, %g) with face search vector, (%g, %g, %g)", p.x,
            p.y, p.z, d.x, d.y, d.z);
}

RegionId singleRegion(const Model& model, const Point3d& p, bool random) {
  const std::vector<RegionId> regions = findRegions(model, p, random, false);
  if (regions.size() > 1) {
    logFormat(LogSeverity::warning,
              "find_region failed for test point (%f %f %f): Point is on an existing face.", p.x,
              p.y, p.z);
  }
  return regions.size() == 1 ? regions.front() : RegionId();
}

}  // namespace

bool Model::castRay(const Line& ray, std::vector<RegionId>& regions, bool onFaceTolerant) const {
  const RayAnswer answer = planRay(ray, regions, onFaceTolerant);
  commitRay(answer, regions);
  return answer.told;
}

void Model::commitRay(const RayAnswer& answer, std::vector<RegionId>& regions) noexcept {
  // The plan made room for every region: no append reallocates.
  regions.clear();
  if (answer.region != nullptr) regions.push_back(answer.region);
  if (answer.startRegions != nullptr) {
    for (TopRegion* region : *answer.startRegions) regions.push_back(region);
  }
}

Model::RayAnswer Model::planRay(const Line& ray, std::vector<RegionId>& regions,
                                bool onFaceTolerant) const {
  RayScratch& scratch = rayScratch();
  auto answer = [&regions](bool told, TopRegion* region = nullptr) {
    if (region != nullptr) regions.reserve(1);
    return RayAnswer{told, region, nullptr};
  };
  const Point3d o = ray.evaluate(0);
  Vector dir = ray.directionVector();
  dir.normalize();

  // The packed faces when no edit has happened since they were packed, and
  // the ray starts where their float boxes can be walked from.
  const detail::FaceRayStore* store = currentRayStore();
  if (store != nullptr && !detail::FaceRayStore::reaches(o)) store = nullptr;
  Box bounds;
  if (store != nullptr) {
    bounds = store->bounds();
  } else {
    getBounds(bounds, false);
  }
  // An empty model: the ray meets nothing.
  if (!bounds.isValid()) return answer(true);
  // Past the whole model from wherever the ray starts: from inside the box
  // its diagonal is enough; from outside, the way to the box comes first.
  const Point3d centre(0.5 * (bounds.minX + bounds.maxX), 0.5 * (bounds.minY + bounds.maxY),
                       0.5 * (bounds.minZ + bounds.maxZ));
  const double diagonal = std::sqrt((bounds.maxX - bounds.minX) * (bounds.maxX - bounds.minX) +
                                    (bounds.maxY - bounds.minY) * (bounds.maxY - bounds.minY) +
                                    (bounds.maxZ - bounds.minZ) * (bounds.maxZ - bounds.minZ));
  const double length = kRayLengthFactor * diagonal + o.distance(centre);
  const LinearCurve3d segment(o, o + dir * length);

  const double pointTol = getPointTolerance();
  const double vectorTol = getVectorTolerance();
  // Where the ray crosses each candidate's surface, nearest first, so that
  // only the crossings up to the first one inside its face are classified.
  std::vector<Crossing>& crossings = scratch.crossings;
  std::vector<Hit>& hits = scratch.hits;
  std::vector<Point2d>& uvs = scratch.uvs;
  std::vector<double>& ts = scratch.ts;
  crossings.clear();
  hits.clear();

  // Whether the ray starts on the face, by pointOnFace's rule alone: within
  // the point tolerance of its surface, projecting inside its trim. The
  // answer must not depend on the ray's direction, so a crossing within the
  // tolerance behind or ahead of the start does not count (unless
  // onFaceTolerant). A face whose start is on it is met there, at t = 0.
  auto startsOn = [&](TopFace* face) {
    if (!pointOnFace(o, face)) return false;
    crossings.push_back({face, nullptr, Point2d(), 0.0, true, false});
    return true;
  };

  // A face met through its surface and trim: its crossings, to be
  // classified once they are sorted.
  auto crossSurface = [&](TopFace* face) {
    const Surface* surface = face->surface.get();
    if (surface == nullptr) return;
    if (!onFaceTolerant) {
      if (startsOn(face)) return;
      uvs.clear();
      ts.clear();
      if (GeomUtil::intersect(*surface, segment, &uvs, &ts)) {
        // Only crossings ahead of the start: the start is not on the face.
        for (size_t i = 0; i < uvs.size() && i < ts.size(); ++i) {
          if (ts[i] > 0) crossings.push_back({face, nullptr, uvs[i], ts[i], false, false});
        }
      }
      return;
    }
    uvs.clear();
    ts.clear();
    if (GeomUtil::intersect(*surface, segment, &uvs, &ts)) {
      for (size_t i = 0; i < uvs.size() && i < ts.size(); ++i) {
        // A hit behind the start by rounding, within the point tolerance:
        // the start lies on the face, as the projection below would say.
        const double t = ts[i] < 0 && -ts[i] * length <= pointTol ? 0.0 : ts[i];
        if (t >= 0) crossings.push_back({face, nullptr, uvs[i], t, false, false});
      }
    } else {
      // No intersection for this pair of types: the ray's start may still
      // lie on the face.
      Point2d uv;
      double distance = 0;
      if (surface->project(o, uv, distance) && distance < pointTol &&
          classifyPointInFace(uv, face).value_or(false))
        crossings.push_back({face, nullptr, uv, 0.0, true, false});
    }
  };

  if (store != nullptr) {
    // The segment o + t·along, t in [0, 1], as the surface intersection
    // sees it: parallel to a plane within the tolerance of its direction,
    // crossing it at parameters within the vector tolerance of [0, 1].
    const Vector along = dir * length;
    const double parallelTol = GeomUtil::directionTolerance(along, along);
    const double far = length * (1 + vectorTol);
    // The walk stops past the nearest hit inside its face (and its ties).
    double limit = far;
    // A face is met within the point tolerance of its plane and of its
    // boundary in the plane, so up to √2 times that tolerance beyond its box
    // along an axis: twice the tolerance keeps every face whose test could
    // pass. Box sides are met by divisions that may round, and the walk
    // reads boxes relative to the model's centre: a margin of a few units
    // in the last place of the largest coordinate keeps every box the search
    // by division would have met.
    const double scale =
        std::max({std::fabs(o.x), std::fabs(o.y), std::fabs(o.z), std::fabs(bounds.minX),
                  std::fabs(bounds.maxX), std::fabs(bounds.minY), std::fabs(bounds.maxY),
                  std::fabs(bounds.minZ), std::fabs(bounds.maxZ), length});
    const double pad = 2 * pointTol + 32 * std::numeric_limits<double>::epsilon() * scale;
    store->alongRay(o, dir, pad, limit, [&](const detail::FaceRayStore::Entry& e) {
      if (!e.flat()) {
        crossSurface(store->face(e));
        return;
      }
      const double height = e.normal[0] * o.x + e.normal[1] * o.y + e.normal[2] * o.z + e.offset;
      const double denominator =
          e.normal[0] * along.x + e.normal[1] * along.y + e.normal[2] * along.z;
      if (!onFaceTolerant) {
        // pointOnFace decides for a start near the plane (the margin only
        // spares the test elsewhere); then only crossings ahead count.
        if (std::fabs(height) < 2 * pointTol && startsOn(store->face(e))) {
          limit = std::min(limit, vectorTol * length);
          return;
        }
        if (std::fabs(denominator) <= parallelTol) return;
        const double t = -height / denominator;
        if (!(t > 0 && t - 1 <= vectorTol) || t * length > limit) return;
        const double r[3] = {o.x + along.x * t - e.origin[0], o.y + along.y * t - e.origin[1],
                             o.z + along.z * t - e.origin[2]};
        const double u = r[0] * e.axisU[0] + r[1] * e.axisU[1] + r[2] * e.axisU[2];
        const double v = r[0] * e.axisV[0] + r[1] * e.axisV[1] + r[2] * e.axisV[2];
        bool onBoundary = false;
        if (!store->classify(e, u, v, pointTol, onBoundary)) return;
        crossings.push_back({store->face(e), &e, Point2d(u, v), t, true, onBoundary});
        limit = std::min(limit, (t + vectorTol) * length);
        return;
      }
      double t = 0;
      // Along the plane, or crossing it beyond the segment's ends: only a
      // start on the face meets it, and counts as inside even on the
      // boundary, as the surface path's projection has it.
      bool startOnly = std::fabs(denominator) <= parallelTol;
      if (!startOnly) {
        t = -height / denominator;
        startOnly = !(t >= -vectorTol && t - 1 <= vectorTol);
      }
      if (startOnly) {
        if (!(std::fabs(height) < pointTol)) return;
        t = 0;
      } else if (t < 0) {
        if (-t * length > pointTol) return;
        t = 0;
      }
      if (t * length > limit) return;
      // The point met, from the plane's origin.
      double r[3];
      if (startOnly) {
        r[0] = o.x - e.normal[0] * height - e.origin[0];
        r[1] = o.y - e.normal[1] * height - e.origin[1];
        r[2] = o.z - e.normal[2] * height - e.origin[2];
      } else {
        r[0] = o.x + along.x * t - e.origin[0];
        r[1] = o.y + along.y * t - e.origin[1];
        r[2] = o.z + along.z * t - e.origin[2];
      }
      const double u = r[0] * e.axisU[0] + r[1] * e.axisU[1] + r[2] * e.axisU[2];
      const double v = r[0] * e.axisV[0] + r[1] * e.axisV[1] + r[2] * e.axisV[2];
      bool onBoundary = false;
      if (!store->classify(e, u, v, pointTol, onBoundary)) return;
      if (startOnly) onBoundary = false;
      crossings.push_back({store->face(e), &e, Point2d(u, v), t, true, onBoundary});
      limit = std::min(limit, (t + vectorTol) * length);
    });
  } else {
    std::vector<FaceId>& candidates = scratch.candidates;
    candidates.clear();
    // A start on a face by pointOnFace's rule lies within the tolerance of
    // its plane and of its boundary in the plane: up to √2 times the
    // tolerance beyond its box along an axis.
    faceIndex_.search(themath::LineRTreeTest<double>(o, dir, 0.0, length, 2 * pointTol),
                      candidates);
    for (const FaceId& face : candidates) crossSurface(face.get());
  }
  std::sort(crossings.begin(), crossings.end(),
            [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
  // The hits inside their faces at the nearest distance, ties within the
  // vector tolerance (of the ray's length) included.
  double nearest = std::numeric_limits<double>::max();
  for (const Crossing& c : crossings) {
    if (c.t - nearest > vectorTol) break;
    // A start on faces: only the faces it lies on, by pointOnFace's rule.
    if (!onFaceTolerant && nearest == 0 && c.t > 0) break;
    bool onBoundary = c.onBoundary;
    if (!c.inside) {
      const std::optional<bool> inside = classifyPointInFace(c.uv, c.face, &onBoundary);
      // A hit that cannot be placed in or out of the face fails the ray.
      if (!inside) return answer(false);
      if (!*inside) continue;
    }
    if (hits.empty()) nearest = c.t;
    hits.push_back({c.face, c.flat, c.uv, onBoundary});
  }
  if (hits.empty()) return answer(true);

  const double onFace = onFaceTolerant ? vectorTol : 0.0;
  if (nearest > onFace) {
    // The region on the side the ray comes from.
    const Hit& first = hits.front();
    // Through an edge or a vertex: a neighbouring face the ray may really
    // cross could be further on by rounding, so no side can be trusted.
    if (first.onBoundary) return answer(false);
    const int side = first.flat != nullptr
                         ? (dir.x * first.flat->normal[0] + dir.y * first.flat->normal[1] +
                                        dir.z * first.flat->normal[2] >
                                    0
                                ? kAgainstNormal
                                : kNormalSide)
                         : surfaceSide(-dir, first.uv, *first.face->surface.get());
    if (side == kSideUndecided) return answer(false);
    TopRegion* region =
        first.flat != nullptr ? store->regions(*first.flat)[side] : regionOfUse(first.face, side);
    if (region == nullptr) return answer(false);
    return answer(hits.size() == 1, region);
  }
  // The ray starts on one or more faces: both regions of each.
  std::vector<TopRegion*>& found = scratch.regions;
  found.clear();
  for (const Hit& hit : hits) {
    appendOnce(found, regionOfUse(hit.face, 0));
    appendOnce(found, regionOfUse(hit.face, 1));
  }
  regions.reserve(found.size());
  return RayAnswer{true, nullptr, &found};
}

RegionId Model::knownRegion(const Point3d& p) const {
  // Only a snapshot already current: asking must not count as a ray.
  if (rayStore_ == nullptr || rayStore_->stamp() != editStamp()) return RegionId();
  const uint32_t pocket = rayStore_->pocketOf(p);
  return pocket == detail::FaceRayStore::kNoPocket ? RegionId() : rayStore_->pocketRegion(pocket);
}

void Model::noteRegion(const Point3d& p, const RegionId& region) const {
  if (rayStore_ == nullptr || rayStore_->stamp() != editStamp()) return;
  const uint32_t pocket = rayStore_->pocketOf(p);
  if (pocket != detail::FaceRayStore::kNoPocket) rayStore_->setPocketRegion(pocket, region.get());
}

std::vector<RegionId> findRegions(const Model& model, const Point3d& p, bool random,
                                  bool onFaceTolerant) {
  std::vector<RegionId> regions;
  if (random && !onFaceTolerant) {
    // Beyond the model's box a ray leaving the box meets nothing: the point
    // lies in the outer region, and no ray need tell.
    themath::BoundingBox3<double> box;
    model.getBounds(box, false);
    if (box.isValid() && !box.containsPoint(p, 2 * getPointTolerance())) {
      regions.push_back(model.outerRegion());
      return regions;
    }
    // Where no face comes near, a ray from a point of the same pocket
    // has told the region already.
    const RegionId known = model.knownRegion(p);
    if (known) {
      regions.push_back(known);
      return regions;
    }
  }
  if (random) {
    // The generator restarts from its fixed seed, so the directions are the
    // same on every call and every thread: drawn once, before any ray (the
    // point-in-face tests restart the same generator).
    struct Directions {
      Vector d[kRandomRays];
      Directions() {
        GeomUtil::resetRandom();
        for (Vector& v : d) v = GeomUtil::randomDirection();
      }
    };
    static const Directions drawn;
    const Vector* directions = drawn.d;
    for (int i = 0; i < kRandomRays; ++i) {
      if (model.castRay(Line(p, directions[i]), regions, onFaceTolerant)) {
        if (regions.empty()) regions.push_back(model.outerRegion());
        if (!onFaceTolerant && regions.size() == 1) model.noteRegion(p, regions.front());
        return regions;
      }
      reportRandomRay(i, p, directions[i]);
    }
  }

  // One ray towards a point inside each face; a face bounding two regions
  // lies in two shells but gives the same ray, so it is tried once.
  const TopModel* top = model.topModel();
  if (top != nullptr) {
    std::unordered_set<const TopFace*> tried;
    for (auto rs = overRegions(*top); rs.more(); rs.next()) {
      for (auto shells = overShells(*rs.item()); shells.more(); shells.next()) {
        for (FacesInShellIter faces(shells.item()); faces.isValid(); faces.next()) {
          const FaceId face = faces.current();
          if (!tried.insert(face.get()).second) continue;
          const std::optional<Point3d> q = faceInteriorPoint(face);
          if (!q) continue;
          Vector d = *q - p;
          d.normalize();
          if (model.castRay(Line(p, d), regions, onFaceTolerant)) {
            if (!regions.empty()) return regions;
            if (random) {
              regions.push_back(model.outerRegion());
              return regions;
            }
          }
          reportFaceRay(p, d);
        }
      }
    }
  }
  logFormat(LogSeverity::warning, "No regions found for point (%g, %g, %g)", p.x, p.y, p.z);
  regions.clear();
  return regions;
}

RegionId findRegionOfEdge(const Model& model, const EdgeId& edge, bool random) {
  if (edge->curve.get() == nullptr) return RegionId();
  return singleRegion(model, edge->curve->evaluate(0.5), random);
}

RegionId findRegionOfFace(const Model& model, const FaceId& face, bool random) {
  const std::optional<Point3d> p = faceInteriorPoint(face);
  if (!p) return RegionId();
  return singleRegion(model, *p, random);
}

RegionId findRegionOfVertex(const Model& model, const VertexId& vertex, bool random) {
  return singleRegion(model, vertex->position, random);
}

std::optional<bool> isOuterRegion(const Model& model, const RegionId& r) {
  themath::BoundingBox3<double> box;
  for (auto shells = overShells(*r); shells.more(); shells.next())
    shells.item()->expandBounds(box, false);
  if (!box.isValid()) return true;
  const Point3d probe(box.minX + kProbeX * (box.maxX - box.minX),
                      box.minY + kProbeY * (box.maxY - box.minY),
                      box.minZ + kProbeZ * (box.maxZ - box.minZ));
  const std::vector<RegionId> regions = findRegions(model, probe, false, true);
  if (regions.empty()) return std::nullopt;
  return std::find(regions.begin(), regions.end(), r) != regions.end();
}

std::optional<Point3d> findPointInRegion(const Model& model, const RegionId& r) {
  if (r == model.outerRegion()) {
    // Beyond the model's box in every coordinate: outside every shell.
    themath::BoundingBox3<double> box;
    model.getBounds(box, false);
    if (!box.isValid()) return Point3d(0, 0, 0);
    auto beyond = [](double lo, double hi) { return hi + std::max(0.5 * (hi - lo), 1.0); };
    return Point3d(beyond(box.minX, box.maxX), beyond(box.minY, box.maxY),
                   beyond(box.minZ, box.maxZ));
  }
  for (auto shells = overShells(*r); shells.more(); shells.next()) {
    const Shell* shell = shells.item();
    if (!shell->vertexUses.empty() && shell->faceUses.empty() && shell->edgeUses.empty())
      return (*shell->vertexUses.begin())->vertex->position;
  }
  for (auto shells = overShells(*r); shells.more(); shells.next()) {
    for (EdgesInShellIter edges(shells.item()); edges.isValid(); edges.next()) {
      int faces = 0;
      for (FacesAboutEdgeIter around(edges.current()); around.isValid() && faces < 2; around.next())
        ++faces;
      if (faces < 2 && edges.current()->curve.get() != nullptr)
        return edges.current()->curve->evaluate(0.5);
    }
  }
  const double pointTol = getPointTolerance();
  for (auto shells = overShells(*r); shells.more(); shells.next()) {
    for (FacesInShellIter faces(shells.item()); faces.isValid(); faces.next()) {
      const FaceId face = faces.current();
      const std::optional<Point3d> s = faceInteriorPoint(face);
      if (!s) continue;
      const Surface& surface = *face->surface.get();
      Point2d uv;
      double distance = 0;
      if (!surface.project(*s, uv, distance)) continue;
      Vector n = surface.normal(uv);
      if (faces.orientation() == 1) n = -n;
      // The nearest face in front of this one, along the side of r.
      std::vector<FaceId> candidates;
      model.searchFaces(themath::LineRTreeTest<double>(
                            *s, n, 0.0, std::numeric_limits<double>::infinity(), pointTol),
                        candidates);
      const Line line(*s, n);
      double nearest = std::numeric_limits<double>::max();
      std::vector<Point2d> uvs;
      std::vector<double> ts;
      for (const FaceId& other : candidates) {
        if (other->surface.get() == nullptr) continue;
        uvs.clear();
        ts.clear();
        if (!GeomUtil::intersect(*other->surface.get(), line, &uvs, &ts)) continue;
        for (size_t i = 0; i < uvs.size() && i < ts.size(); ++i) {
          if (ts[i] > pointTol && ts[i] < nearest &&
              classifyPointInFace(uvs[i], other).value_or(false))
            nearest = ts[i];
        }
      }
      if (nearest == std::numeric_limits<double>::max()) continue;
      return line.evaluate(nearest / 2);
    }
  }
  return std::nullopt;
}

std::optional<bool> pointInsideShell(const Model& /*model*/, const Point3d& p, const Shell* shell) {
  double best = std::numeric_limits<double>::max();
  const Shell* found = nullptr;
  bool retry = true;
  std::vector<Point2d> uvs;
  std::vector<double> ts;
  for (FacesInShellIter aim(shell); aim.isValid() && retry; aim.next()) {
    const std::optional<Point3d> q = faceInteriorPoint(aim.current());
    if (!q) continue;
    Vector d = *q - p;
    d.normalize();
    const Line ray(p, d);
    retry = false;
    for (FacesInShellIter faces(shell); faces.isValid() && !retry; faces.next()) {
      const FaceId g = faces.current();
      const Surface* surface = g->surface.get();
      if (surface == nullptr) continue;
      uvs.clear();
      ts.clear();
      if (GeomUtil::intersect(*surface, ray, &uvs, &ts)) {
        for (size_t i = 0; i < uvs.size() && i < ts.size(); ++i) {
          if (ts[i] < 0 || ts[i] >= best || !classifyPointInFace(uvs[i], g).value_or(false))
            continue;
          const int side = surfaceSide(-d, uvs[i], *surface);
          // A side that cannot be told makes this ray no better than one
          // along a face.
          if (side == kSideUndecided) {
            retry = true;
            break;
          }
          found = shellOfUse(g.get(), side);
          best = ts[i];
        }
      } else if (GeomUtil::lineOnSurface(surface, ray)) {
        retry = true;
      }
    }
  }
  if (retry) return std::nullopt;
  return found == shell;
}

}  // namespace nmt
