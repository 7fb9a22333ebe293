#include "nmt/ElementTasks.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "core/text/Message.h"
#include "geom/Surface.h"
#include "nmt/AngularQueries.h"
#include "nmt/PointLocation.h"
#include "nmt/TopCursors.h"

namespace nmt {

namespace {

// The part of a curve between two parameters (reversed when t0 > t1); an
// empty handle when the curve cannot give it.
template <class Curve>
db_SmartPtr<Curve> part(const Curve& curve, double t0, double t1) {
  return db_SmartPtr<Curve>(curve.subCurve(t0, t1));
}

// A face position of an edge: a face with the side of the edge's parameter
// curve there (0 for a corner at its use's first link, 1 at its second).
struct FaceSide {
  FaceId face;
  int side;
};

// The face positions around an edge in the order met, each parameter curve
// once (an edge's parameter curves are keyed by surface and side).
std::vector<FaceSide> faceSidesAround(const EdgeId& edge) {
  std::vector<FaceSide> out;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
    const EdgeUse* use = c.current();
    for (int side = 0; side < 2; ++side) {
      TopFace* face = topFaceOfUse(side == 0 ? use->link1 : use->link2);
      if (face == nullptr) continue;
      bool met = false;
      for (const FaceSide& f : out) {
        met = met || (f.side == side && f.face->surface.get() == face->surface.get());
      }
      if (!met) out.push_back({face, side});
    }
  }
  return out;
}

// The faces around an edge, each once, in the order met.
std::vector<FaceId> facesAround(const EdgeId& edge) {
  std::vector<FaceId> faces;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
    for (const Link* link : {c.current()->link1, c.current()->link2}) {
      TopFace* face = topFaceOfUse(link);
      if (face == nullptr) continue;
      bool met = false;
      for (const FaceId& f : faces) met = met || f.get() == face;
      if (!met) faces.push_back(face);
    }
  }
  return faces;
}

}  // namespace

// Vertex splitting an edge -----------------------------------------------------

AddVertexToEdgeTask::AddVertexToEdgeTask(Model* model, const RefArray<int>& ids, const EdgeId& edge,
                                         double t)
    : model_(model), ids_(ids), edge_(edge), t_(t) {}

int AddVertexToEdgeTask::execute() {
  if (!edge_ || edge_->firstUse == nullptr || edge_->curve.get() == nullptr) return 1;
  auto session = keepRecords(*model_);
  // Each face's entry of the edge as it is, for undo to put back.
  savedBoxes_.clear();
  for (const FaceId& face : facesAround(edge_)) {
    const themath::BoundingBox3<double>* box = face->edgeIndex.boxOf(edge_.get());
    savedBoxes_.push_back({face, box != nullptr ? *box : themath::BoundingBox3<double>()});
  }
  const VertexId h = head(edge_);
  EdgeId made;
  VertexId vertex;
  if (model_->splitEdge(edge_, h, made, vertex) != 0) return 1;
  newEdge_ = made;
  newVertex_ = vertex;
  newEdge_->setIds(edge_->ids);
  newVertex_->setIds(ids_);

  const Curve3d& curve = *edge_->curve.get();
  position_ = curve.evaluate(t_);
  savedCurve_ = edge_->curve;
  db_SmartPtr<Curve3d> toSplit = part(curve, 0, t_);
  db_SmartPtr<Curve3d> fromSplit = part(curve, t_, 1);
  edge_->curve = toSplit;
  model_->edgeChanged(edge_, Model::Changed);
  newEdge_->curve = fromSplit;
  model_->edgeChanged(newEdge_, Model::Added);
  newVertex_->setPosition(position_);
  model_->vertexChanged(newVertex_, Model::Added);

  savedPcurves_.clear();
  for (const FaceSide& position : faceSidesAround(edge_)) {
    const FaceId& face = position.face;
    const int side = position.side;
    const db_SmartPtr<Curve2d> pc = edge_->getCurve2d(face.get(), side);
    const Surface* surface = face->surface.get();
    if (pc.get() == nullptr || surface == nullptr) continue;
    Point2d uv;
    double distance = 0;
    double tp = 0;
    if (!surface->project(position_, uv, distance) || !pc->project(uv, tp, distance)) continue;
    db_SmartPtr<Curve2d> a = part(*pc.get(), 0, tp);
    db_SmartPtr<Curve2d> b = part(*pc.get(), tp, 1);
    // Side 1's curve runs from the head: its first part is the new edge's.
    if (side == 1) {
      newEdge_->setCurve2d(face.get(), 1, a);
      edge_->setCurve2d(face.get(), 1, b);
    } else {
      edge_->setCurve2d(face.get(), 0, a);
      newEdge_->setCurve2d(face.get(), 0, b);
    }
    savedPcurves_.push_back({face, side, pc});
  }
  for (const SavedBox& saved : savedBoxes_) {
    saved.face->syncEdge(edge_.get());
    saved.face->syncEdge(newEdge_.get());
  }
  return 0;
}

int AddVertexToEdgeTask::undo() {
  auto session = keepRecords(*model_);
  const int code = model_->joinEdges(newEdge_, head(newEdge_));
  if (code != 0) return code;
  edge_->curve = savedCurve_;
  model_->edgeChanged(edge_, Model::Changed);
  for (const SavedPcurve& saved : savedPcurves_)
    edge_->setCurve2d(saved.face.get(), saved.side, saved.curve);
  savedPcurves_.clear();
  for (const SavedBox& saved : savedBoxes_) {
    if (saved.box.isValid())
      saved.face->edgeIndex.insertOrUpdate(saved.box, edge_.get());
    else
      saved.face->syncEdge(edge_.get());
  }
  return 0;
}

// Isolated vertices ------------------------------------------------------------

AddVertexToFaceTask::AddVertexToFaceTask(Model* model, const RefArray<int>& ids, const FaceId& face,
                                         const Point2d& uv)
    : model_(model), ids_(ids), face_(face), uv_(uv) {}

int AddVertexToFaceTask::execute() {
  if (!face_ || face_->surface.get() == nullptr) return 1;
  Point3d position;
  if (!face_->surface->tryEvaluate(uv_, position)) return 1;
  auto session = keepRecords(*model_);
  VertexId vertex;
  if (model_->makeVertexOnFace(face_, vertex) != 0) return 1;
  newVertex_ = vertex;
  newVertex_->setPosition(position);
  newVertex_->setIds(ids_);
  model_->vertexChanged(newVertex_, Model::Added);
  return 0;
}

int AddVertexToFaceTask::undo() {
  auto session = keepRecords(*model_);
  return model_->k_v(newVertex_);
}

AddVertexToRegionTask::AddVertexToRegionTask(Model* model, const RefArray<int>& ids,
                                             const RegionId& region, const Point3d& p)
    : ids_(ids), region_(region), position_(p), model_(model) {}

int AddVertexToRegionTask::execute() {
  auto session = keepRecords(*model_);
  VertexId vertex;
  if (model_->makeVertexInRegion(region_, vertex) != 0) return 1;
  newVertex_ = vertex;
  newVertex_->setPosition(position_);
  newVertex_->setIds(ids_);
  model_->vertexChanged(newVertex_, Model::Added);
  return 0;
}

int AddVertexToRegionTask::undo() {
  auto session = keepRecords(*model_);
  return model_->k_v(newVertex_);
}

// Wire edge --------------------------------------------------------------------

AddEdgeToRegionTask::AddEdgeToRegionTask(Model* model, const RefArray<int>& ids,
                                         const RegionId& region, const VertexId& start,
                                         const VertexId& end, const db_SmartPtr<Curve3d>& curve)
    : model_(model), ids_(ids), region_(region), start_(start), end_(end), curve_(curve) {}

int AddEdgeToRegionTask::execute() {
  if (!region_ || !start_ || !end_ || curve_.get() == nullptr) return 1;
  // The use at each end into which the curve leaves that end.
  VertexUse* startUse = vertexUseTowards(start_, region_, curve_->direction(0, 0, true));
  VertexUse* endUse = vertexUseTowards(end_, region_, curve_->direction(1, 1, true));
  if (startUse == nullptr || endUse == nullptr) {
    DebugMessage("No vu found in m_e").log();
    return 1;
  }
  auto session = keepRecords(*model_);
  EdgeId made;
  // The end's use first: the edge's head is the first use's vertex.
  if (model_->m_e(region_, endUse, startUse, made) != 0) return 1;
  newEdge_ = made;
  newEdge_->curve = curve_;
  newEdge_->setIds(ids_);
  model_->edgeChanged(newEdge_, Model::Added);
  return 0;
}

int AddEdgeToRegionTask::undo() {
  auto session = keepRecords(*model_);
  return model_->k_e(newEdge_, head(newEdge_), FaceId());
}

// Edge across a face -----------------------------------------------------------

AddEdgeToFaceTask::AddEdgeToFaceTask(Model* model, const RefArray<int>& ids, const FaceId& face,
                                     const VertexId& start, const VertexId& end,
                                     const db_SmartPtr<Curve3d>& curve,
                                     const db_SmartPtr<Curve2d>& pcurve)
    : model_(model),
      ids_(ids),
      face_(face),
      start_(start),
      end_(end),
      curve_(curve),
      pcurve_(pcurve) {}

int AddEdgeToFaceTask::execute() {
  if (!face_ || !start_ || !end_ || curve_.get() == nullptr || pcurve_.get() == nullptr ||
      face_->surface.get() == nullptr)
    return 1;
  // The corners are found once: a redo meets the model the first execute
  // met and attaches the edge where it did.
  if (!startCorner_) startCorner_ = findCornerEdge(face_, start_, *pcurve_.get(), 0);
  if (!endCorner_) endCorner_ = findCornerEdge(face_, end_, *pcurve_.get(), 1);
  auto session = keepRecords(*model_);
  EdgeId made;
  FaceId split;
  // The kernel refuses, with nothing made, when a corner is missing or the
  // face's two sides would not split alike.
  if (model_->mm_e(end_, endCorner_, start_, startCorner_, face_, made, split) != 0 || !made)
    return 1;
  newEdge_ = made;
  newFace_ = split;
  newEdge_->curve = curve_;
  newEdge_->setCurve2d(face_.get(), 0, pcurve_);
  newEdge_->setIds(ids_);
  model_->edgeChanged(newEdge_, Model::Added);
  const db_SmartPtr<Curve2d> reversed = part(*pcurve_.get(), 1, 0);
  if (newFace_) {
    newFace_->setSurface(face_->surface);
    newEdge_->setCurve2d(newFace_.get(), 1, reversed);
    distributeLoops(*model_, face_, newFace_, newEdge_);
    newFace_->setIds(face_->ids);
    face_->invalidateBounds();
    model_->faceChanged(newFace_, Model::Added);
    model_->faceChanged(face_, Model::Changed);
  } else {
    newEdge_->setCurve2d(face_.get(), 1, reversed);
    face_->syncEdge(newEdge_.get());
  }
  return 0;
}

int AddEdgeToFaceTask::undo() {
  auto session = keepRecords(*model_);
  const bool split = static_cast<bool>(newFace_);
  // Kills the edge, merging the new face back into the face; the kernel
  // takes both out of the indexes and moves the boundary entries back.
  const int code = model_->k_e(newEdge_, end_, face_);
  if (code != 0) return code;
  if (split) {
    face_->invalidateBounds();
    model_->faceChanged(face_, Model::Changed);
  }
  return 0;
}

EdgeId findCornerEdge(const FaceId& face, const VertexId& v, const Curve2d& pcurve, int at) {
  Vector2d d = pcurve.direction(at, at == 1 ? 1 : 0, true);
  d.normalize();
  std::vector<CornerPair> pairs;
  std::vector<CornerEdges> edges;
  cornersAtVertex(face, v, pairs, &edges, std::numeric_limits<int64_t>::max());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].outgoing.ccwBetween(pairs[i].incomingBack, d)) return edges[i].incoming;
  }
  return EdgeId();
}

void distributeLoops(Model& model, const FaceId& face, const FaceId& newFace,
                     const EdgeId& newEdge) {
  // The kernel moved the split-off loop's edges to the new face's index;
  // the new edge, which had no parameter curves then, joins both.
  newFace->syncEdge(newEdge.get());
  face->syncEdge(newEdge.get());
  Loop* newLoop = Model::frontLoopAlongEdge(newEdge, newFace);
  Loop* oldLoop = Model::frontLoopAlongEdge(newEdge, face);
  const Surface* surface = face->surface.get();
  if (newLoop == nullptr || surface == nullptr) return;
  const double area = loopArea(newLoop);
  std::vector<Loop*> moving;
  for (Loop* loop : face->front->loops) {
    if (loop == oldLoop) continue;
    Point2d uv;
    double distance = 0;
    if (!surface->project(loopFirstVertexPosition(loop), uv, distance)) continue;
    const std::optional<bool> inside = classifyPointInLoop(uv, newLoop, newFace);
    if (!inside) continue;
    if (*inside == (area >= 0)) moving.push_back(loop);
  }
  // Each move brings the loop's entries over to the new face's index.
  for (Loop* loop : moving) model.moveLoopPair(loop, newFace);
}

}  // namespace nmt
