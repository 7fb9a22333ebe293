#include "nmt/AddFaceToRegionTask.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text/Log.h"
#include "core/text/Message.h"
#include "geom/Curve3d.h"
#include "nmt/AngularQueries.h"
#include "nmt/PointLocation.h"
#include "nmt/RegionFinding.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"

namespace nmt {

namespace {

// The vertex use at v of an edge use: that of its first link when the link
// lies at v, else that of its second.
VertexUse* vertexUseAt(const EdgeUse* use, const VertexId& v) {
  const Link* link = topVertexOfUse(use->link1) == v.get() ? use->link1 : use->link2;
  return topVertexUseOfUse(link);
}

// The end of edge other than v.
VertexId otherEnd(const EdgeId& edge, const VertexId& v) {
  return head(edge) == v ? tail(edge) : head(edge);
}

// The side code m_f takes for a boundary edge: 2 for an edge the new face
// meets once; for one it meets on both sides (a slit), the side of the new
// surface toward which the first face already round the edge lies (2 when
// none does).
int boundarySideCode(const EdgeId& edge, const std::unordered_set<EdgeId>& oddEdges,
                     const Surface& surface) {
  if (oddEdges.count(edge) != 0) return 2;
  FacesAboutEdgeIter faces(edge);
  if (!faces.isValid() || !faces.current()) return 2;
  const FaceId first = faces.current();
  const db_SmartPtr<Surface> firstSurface = first->getSurface();
  const db_SmartPtr<Curve2d> pc = edge->getCurve2d(first.get(), faces.orientation());
  if (firstSurface.get() == nullptr || pc.get() == nullptr || edge->curve.get() == nullptr)
    return 2;
  const Vector d = faceDirectionFromCurve(*firstSurface.get(), *pc.get(), 0.5);
  Point2d uv;
  double distance = 0;
  surface.project(edge->curve->evaluate(0.5), uv, distance);
  return surfaceSide(d, uv, surface);
}

// The use of the disk's vertex, other than the disk's own, that lies in the
// shell of the disk's edges; else the first such use in any shell.
VertexUse* useBesideOwnEdges(const Disk* disk) {
  const Shell* own = nullptr;
  for (auto c = TopRingCursor::aroundDisk(*disk); c.valid() && own == nullptr; c.nextAroundDisk()) {
    if (c.link()->edgeUse != nullptr) own = c.link()->edgeUse->shell;
  }
  VertexUse* found = nullptr;
  for (VertexUse* use : disk->vertexUse->vertex->uses) {
    if (use == disk->vertexUse || use->shell == nullptr) continue;
    if (use->shell == own) return use;
    if (found == nullptr) found = use;
  }
  return found;
}

}  // namespace

AddFaceToRegionTask::AddFaceToRegionTask(Model* model, const RefArray<int>& ids,
                                         const RegionId& region, std::vector<EdgeId> edges,
                                         std::vector<int> sides,
                                         const db_SmartPtr<Surface>& surface,
                                         std::vector<db_SmartPtr<Curve2d>> parameterCurves,
                                         std::vector<VertexId> hangingVertices)
    : model_(model),
      ids_(ids),
      region_(region),
      edges_(std::move(edges)),
      sides_(std::move(sides)),
      surface_(surface),
      parameterCurves_(std::move(parameterCurves)),
      hangingVertices_(std::move(hangingVertices)) {}

int AddFaceToRegionTask::execute() {
  // Bridges, face and region come from the task's keeper: a redo after undo
  // gets the records this run makes back.
  auto session = keepRecords(*model_);
  newFace_ = FaceId();
  newRegion_ = RegionId();
  hangingDisks_.clear();
  wasOuter_ = region_ == model_->outerRegion();
  const size_t n = edges_.size();
  if (n == 0 || sides_.size() != n || parameterCurves_.size() != n || surface_.get() == nullptr)
    return 1;
  for (const db_SmartPtr<Curve2d>& pc : parameterCurves_) {
    if (pc.get() == nullptr) return 1;
  }
  const Surface& surface = *surface_.get();

  // The edges the face meets once; one met twice bounds it on both sides.
  std::unordered_set<EdgeId> oddEdges;
  oddEdges.reserve(n);
  for (const EdgeId& e : edges_) {
    if (!oddEdges.insert(e).second) oddEdges.erase(e);
  }

  std::vector<EdgeUse*> uses;
  std::vector<int> codes;
  std::vector<EdgeId> bridges;
  std::vector<bool> isBridge;
  uses.reserve(n + 1);
  codes.reserve(n + 1);
  auto fail = [&] {
    removeBridges(bridges);
    return 1;
  };
  auto append = [&](EdgeUse* use, int code, bool bridge) {
    uses.push_back(use);
    codes.push_back(code);
    isBridge.push_back(bridge);
  };
  // A bridge from the walk's current vertex c to the vertex use b.
  auto bridgeTo = [&](const VertexId& c, VertexUse* b) {
    VertexUse* a = vertexUseAt(uses.back(), c);
    if (a == nullptr || b == nullptr) return false;
    EdgeId bridge;
    if (model_->m_e(region_, a, b, bridge) != 0 || !bridge) return false;
    bridges.push_back(bridge);
    append(bridge->firstUse, 2, true);
    return true;
  };

  // The walk enters the first edge at J and stands at c.
  const EdgeId& e0 = edges_[0];
  const VertexId entry = sides_[0] == 1 ? head(e0) : tail(e0);
  VertexId c = otherEnd(e0, entry);
  EdgeUse* u0 = radialUseForNewFace(region_, e0, tail(e0) != entry ? 1 : 0, surface,
                                    *parameterCurves_[0].get());
  if (u0 == nullptr) return 1;
  append(u0, boundarySideCode(e0, oddEdges, surface), false);

  for (size_t i = 1; i < n; ++i) {
    const EdgeId& e = edges_[i];
    const Curve2d& pc = *parameterCurves_[i].get();
    if (c == head(e) || c == tail(e)) {
      EdgeUse* u = radialUseForNewFace(region_, e, tail(e) != c ? 1 : 0, surface, pc);
      if (u == nullptr) return fail();
      c = otherEnd(e, c);
      append(u, boundarySideCode(e, oddEdges, surface), false);
      continue;
    }
    // e begins another loop, entered at its own J: a bridge leads there.
    const VertexId loopEntry = sides_[i] == 1 ? head(e) : tail(e);
    EdgeUse* u = radialUseForNewFace(region_, e, tail(e) != loopEntry ? 1 : 0, surface, pc);
    if (u == nullptr || !bridgeTo(c, vertexUseAt(u, loopEntry))) return fail();
    c = otherEnd(e, loopEntry);
    append(u, boundarySideCode(e, oddEdges, surface), false);
  }

  // Each isolated vertex hangs on a bridge from the one before.
  for (const VertexId& h : hangingVertices_) {
    Point2d uv;
    double distance = 0;
    surface.project(h->position, uv, distance);
    const Vector d = surface.mapDirection(uv, Vector2d(1, 0));
    if (!bridgeTo(c, vertexUseTowards(h, region_, d))) {
      DebugMessage("No vu found for vertex loop in m_f").log();
      return fail();
    }
    c = h;
  }

  // The walk comes back over every bridge, the last made first, to where it
  // left the first loop: the ring ends there and begins with those bridges.
  for (const EdgeId& bridge : bridges) {
    uses.insert(uses.begin(), bridge->firstUse);
    codes.insert(codes.begin(), 2);
    isBridge.insert(isBridge.begin(), true);
  }
  const VertexId start = bridges.empty() ? entry : tail(uses.front()->edge);

  walk_.clear();
  walkStart_ = start;
  for (size_t i = 0; i < uses.size(); ++i)
    walk_.push_back(
        {uses[i]->edge->id, codes[i] == 0 || codes[i] == 1 ? codes[i] : 2, isBridge[i]});

  FaceId face;
  RegionId region;
  const int made = model_->m_f(start, uses, codes, face, region, hangingDisks_);
  removeBridges(bridges);
  if (made != 0 || !face) return 1;

  face->setSurface(surface_);
  face->setIds(ids_);
  for (size_t i = 0; i < n; ++i) edges_[i]->setCurve2d(face.get(), sides_[i], parameterCurves_[i]);
  face->rebuildEdgeIndex();
  model_->faceChanged(face, Model::Added);
  newFace_ = face;
  newRegion_ = region;
  updateHangingDisks();

  if (newRegion_) {
    const TopRegion* r0 = face->front->shell->region;
    const TopRegion* r1 = face->back->shell->region;
    if (r0 != newRegion_.get() && r1 != newRegion_.get()) {
      logMessage(LogSeverity::warning, "Could not find new region attached to face.");
      undo();
      newFace_ = FaceId();
      newRegion_ = RegionId();
      return 1;
    }
    moveEnclosedShells();
    if (region_ == model_->outerRegion() && isOuterRegion(*model_, newRegion_).value_or(false))
      model_->setOuterRegion(newRegion_);
    newRegion_->setIds(r0 == newRegion_.get() ? r1->ids.array() : r0->ids.array());
  }
  return 0;
}

int AddFaceToRegionTask::undo() {
  auto session = keepRecords(*model_);
  model_->k_f(newFace_, newRegion_);
  if (wasOuter_) model_->setOuterRegion(region_);
  return 0;
}

// execute's steps again on the model execute met: they make the same
// records in the same order, and the keeper hands each one back.
int AddFaceToRegionTask::redo() {
  return execute();
}

void AddFaceToRegionTask::removeBridges(const std::vector<EdgeId>& bridges) {
  for (const EdgeId& bridge : bridges) model_->k_e(bridge, head(bridge), FaceId());
}

void AddFaceToRegionTask::updateHangingDisks() {
  std::vector<Disk*> candidates;
  for (Disk* disk : hangingDisks_) {
    const VertexId v = vertexOfDisk(disk);
    const Vector dir = diskDirection(disk, v);
    candidates.clear();
    for (auto uses = overVertexUses(*v); uses.more(); uses.next()) {
      for (auto disks = overDisks(*uses.item()); disks.more(); disks.next()) {
        Disk* other = disks.item();
        if (std::find(hangingDisks_.begin(), hangingDisks_.end(), other) != hangingDisks_.end())
          continue;
        for (FacesInDiskIter faces(other); faces.isValid(); faces.next()) {
          if (faces.current() == newFace_) {
            candidates.push_back(other);
            break;
          }
        }
      }
    }
    VertexUse* target = chooseVertexUse(candidates, dir);
    if (target == nullptr) {
      DebugMessage("No vu found in update_hanging_disks").log();
      // Left in the use m_f split off, the disk would lie in no shell: it
      // goes back beside its own edges, where it hung before the face.
      target = useBesideOwnEdges(disk);
    }
    if (target != nullptr) model_->moveHangingDisk(disk, target);
  }
}

void AddFaceToRegionTask::moveEnclosedShells() {
  const Shell* inner = newFace_->back->shell;
  const Shell* own = newFace_->front->shell;
  std::vector<Shell*> others;
  for (auto shells = overShells(*own->region); shells.more(); shells.next()) {
    if (shells.item() != own) others.push_back(shells.item());
  }
  for (Shell* shell : others) {
    const std::optional<Point3d> p = shellFirstVertexPosition(shell);
    if (p && pointInsideShell(*model_, *p, inner).value_or(false))
      model_->moveShell(shell, newRegion_);
  }
}

}  // namespace nmt
