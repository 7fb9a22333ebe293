#include "nmt/AddFaceTask.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/text/Log.h"
#include "core/util/util_HashMap.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "nmt/AddFaceToRegionTask.h"
#include "nmt/AngularQueries.h"
#include "themath/Point3dHash.h"
#include "themath/Vector2d.h"

namespace nmt {

namespace {

// Corners shared by position: positions equal as numbers (0.0 and -0.0
// alike) are one key.
struct PositionKey {
  static std::uint64_t hash(const Point3d& p) { return Point3dHash()(p); }
  static bool equal(const Point3d& a, const Point3d& b) { return Point3dEqual()(a, b); }
};

// A wire edge of model in region from start to end along curve, its end's
// use first so that the edge's head is end; null when an end has no use
// into which the curve leaves it or the model refuses the edge.
EdgeId wireEdge(Model& model, const RefArray<int>& ids, const RegionId& region,
                const VertexId& start, const VertexId& end, const db_SmartPtr<Curve3d>& curve) {
  if (!start || !end) return EdgeId();
  VertexUse* startUse = vertexUseTowards(start, region, curve->direction(0, 0, true));
  VertexUse* endUse = vertexUseTowards(end, region, curve->direction(1, 1, true));
  EdgeId made;
  if (startUse == nullptr || endUse == nullptr || model.m_e(region, endUse, startUse, made) != 0)
    return EdgeId();
  made->curve = curve;
  made->setIds(ids);
  model.edgeChanged(made, Model::Added);
  return made;
}

// Twice the signed area a loop of parameter curves encloses, from points
// along each curve (a straight one's start, sixteen along any other), taken
// about the loop's first point so that large parameters lose no digits:
// positive when the loop runs counter-clockwise.
double loopArea(const std::vector<db_SmartPtr<Curve2d>>& curves, size_t first, size_t end) {
  constexpr int kSamples = 16;
  std::vector<Point2d> points;
  for (size_t i = first; i < end; ++i) {
    const Curve2d& curve = *curves[i].get();
    const int n = curve.isLinear() ? 1 : kSamples;
    for (int k = 0; k < n; ++k) points.push_back(curve.evaluate(static_cast<double>(k) / n));
  }
  double area = 0;
  for (size_t k = 1; k + 1 < points.size(); ++k) {
    const Vector2d a = points[k] - points[0];
    const Vector2d b = points[k + 1] - points[0];
    area += a.x * b.y - a.y * b.x;
  }
  return area;
}

std::string describe(const char* what, size_t a, size_t b) {
  return std::string(what) + " " + std::to_string(a) + " and " + std::to_string(b);
}

}  // namespace

AddFaceTask::AddFaceTask(Model* target, int id, db_SmartPtr<Surface> surface,
                         std::vector<db_SmartPtr<Curve3d>> curves,
                         std::vector<db_SmartPtr<Curve2d>> parameterCurves,
                         std::vector<size_t> loopStarts, const RegionId& excludedRegion)
    : target_(target),
      id_(id),
      surface_(std::move(surface)),
      curves_(std::move(curves)),
      parameterCurves_(std::move(parameterCurves)),
      loopStarts_(std::move(loopStarts)),
      excludedRegion_(excludedRegion) {
  if (loopStarts_.empty() || loopStarts_.front() != 0) loopStarts_.insert(loopStarts_.begin(), 0);
  if (loopStarts_.back() != curves_.size()) loopStarts_.push_back(curves_.size());
}

AddFaceTask::AddFaceTask(Model* target, int id, db_SmartPtr<Surface> surface,
                         const std::vector<Point2d>& polygon, const RegionId& excludedRegion)
    : target_(target), id_(id), surface_(std::move(surface)), excludedRegion_(excludedRegion) {
  const size_t n = polygon.size();
  for (size_t i = 0; i < n && surface_.get() != nullptr; ++i) {
    const Point2d& a = polygon[i];
    const Point2d& b = polygon[(i + 1) % n];
    parameterCurves_.emplace_back(new LinearCurve2d(a, b));
    curves_.emplace_back(new LinearCurve3d(surface_->evaluate(a), surface_->evaluate(b)));
  }
  loopStarts_ = {0, curves_.size()};
}

AddFaceTask::~AddFaceTask() = default;

std::string AddFaceTask::boundaryFault() const {
  if (target_ == nullptr || target_->topModel() == nullptr) return "No model to add the face to";
  if (surface_.get() == nullptr) return "The face has no surface";
  if (curves_.empty()) return "The face has no boundary curves";
  if (parameterCurves_.size() != curves_.size()) {
    return "The face has " + std::to_string(curves_.size()) + " boundary curves but " +
           std::to_string(parameterCurves_.size()) + " parameter curves";
  }
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (curves_[i].get() == nullptr || parameterCurves_[i].get() == nullptr)
      return "Boundary curve " + std::to_string(i) + " is missing";
  }
  for (size_t k = 0; k + 1 < loopStarts_.size(); ++k) {
    const size_t first = loopStarts_[k];
    const size_t end = loopStarts_[k + 1];
    if (end <= first || end > curves_.size())
      return describe("The loop starts do not bound a loop between", first, end);
    for (size_t i = first; i < end; ++i) {
      const size_t next = i + 1 == end ? first : i + 1;
      if (!curves_[i]->evaluate(1).equals(curves_[next]->evaluate(0)))
        return describe("The boundary does not join up: curves", i, next) +
               " do not meet end to start";
    }
  }
  return {};
}

int AddFaceTask::execute() {
  messages_.clear();
  if (std::string fault = boundaryFault(); !fault.empty()) {
    logMessage(LogSeverity::warning, fault);
    messages_.push_back(std::move(fault) + "\n");
    return 1;
  }

  auto scratch = std::make_unique<Model>();
  scratch->init();
  const RegionId region = scratch->topModel()->regions.front();
  RefArray<int> ids(1);
  ids[0] = id_;

  // The scratch model is never undone, so its vertices and wire edges are
  // made with the model's operators directly: no task or record keeper for
  // each of them. One vertex per distinct start position.
  util_HashMap<Point3d, VertexId, PositionKey> shared(103, 0.75f);
  std::vector<VertexId> vertices;
  vertices.reserve(curves_.size());
  for (const db_SmartPtr<Curve3d>& curve : curves_) {
    const Point3d p = curve->evaluate(0);
    if (const auto at = shared.find(p)) {
      vertices.push_back(at.node->value);
      continue;
    }
    VertexId vertex;
    if (scratch->makeVertexInRegion(region, vertex) == 0) {
      vertex->setPosition(p);
      vertex->setIds(ids);
      scratch->vertexChanged(vertex, Model::Added);
    }
    shared.insert(p, vertex);
    vertices.push_back(vertex);
  }

  // Each curve becomes an edge from its loop's vertex to the next one,
  // attached at each end to the use into which its curve leaves that end; a
  // null edge where that fails, which the face then refuses.
  std::vector<EdgeId> edges;
  edges.reserve(curves_.size());
  for (size_t k = 0; k + 1 < loopStarts_.size(); ++k) {
    for (size_t i = loopStarts_[k]; i < loopStarts_[k + 1]; ++i) {
      const size_t next = i + 1 == loopStarts_[k + 1] ? loopStarts_[k] : i + 1;
      edges.push_back(wireEdge(*scratch, ids, region, vertices[i], vertices[next], curves_[i]));
    }
  }

  // The face lies to the left of its loops in the parameter plane: its
  // outer loop (the one enclosing most) runs counter-clockwise, its holes
  // clockwise. A loop given the other way round is walked backwards, each
  // edge against its curve with its parameter curve reversed; the edges
  // and their 3D curves stay as given, so corners stay shared exactly.
  const size_t loops = loopStarts_.size() - 1;
  std::vector<double> areas(loops);
  size_t outer = 0;
  for (size_t k = 0; k < loops; ++k) {
    areas[k] = loopArea(parameterCurves_, loopStarts_[k], loopStarts_[k + 1]);
    if (std::fabs(areas[k]) > std::fabs(areas[outer])) outer = k;
  }
  std::vector<EdgeId> walk;
  std::vector<int> sides;
  std::vector<db_SmartPtr<Curve2d>> walkCurves;
  walk.reserve(edges.size());
  sides.reserve(edges.size());
  walkCurves.reserve(edges.size());
  for (size_t k = 0; k < loops; ++k) {
    const bool backwards = k == outer ? areas[k] < 0 : areas[k] > 0;
    for (size_t j = loopStarts_[k]; j < loopStarts_[k + 1]; ++j) {
      const size_t i = backwards ? loopStarts_[k + 1] - 1 - (j - loopStarts_[k]) : j;
      walk.push_back(edges[i]);
      sides.push_back(backwards ? 1 : 0);
      walkCurves.push_back(backwards ? db_SmartPtr<Curve2d>(parameterCurves_[i]->subCurve(1, 0))
                                     : parameterCurves_[i]);
    }
  }
  AddFaceToRegionTask face(scratch.get(), ids, region, walk, sides, surface_, walkCurves);
  if (face.execute() != 0) {
    logMessage(LogSeverity::error, "The boundary curves do not close a face");
    messages_.push_back("The boundary curves do not close a face\n");
    return 1;
  }

  merge_ = excludedRegion_
               ? std::make_unique<MergeTask>(target_, scratch.release(), excludedRegion_)
               : std::make_unique<MergeTask>(target_, scratch.release());
  const int result = merge_->execute();
  messages_ = merge_->messages();
  return result;
}

int AddFaceTask::undo() {
  return merge_ ? merge_->undo() : 0;
}

int AddFaceTask::redo() {
  return merge_ ? merge_->redo() : 0;
}

}  // namespace nmt
