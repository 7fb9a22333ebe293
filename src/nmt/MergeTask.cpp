#include "nmt/MergeTask.h"

#include <cstdio>
#include <utility>

#include "core/text/Log.h"
#include "nmt/GeomRecords.h"
#include "nmt/detail/MergeSteps.h"
#include "themath/Tolerance.h"

namespace nmt {

namespace {

// The change matching makes to a target entity's id list, kept in the done
// list so that undo gives the entity its list back.
class UniteIdsTask : public Task {
 public:
  UniteIdsTask(TopObj& entity, RefArray<int> before, RefArray<int> after)
      : entity_(entity), before_(std::move(before)), after_(std::move(after)) {}

  int execute() override {
    entity_.ids = after_;
    return 0;
  }
  int undo() override {
    entity_.ids = before_;
    return 0;
  }
  int redo() override { return execute(); }

 private:
  // A target entity: one a later task of the log may retire on undo is
  // revived at the same address before this task is redone.
  TopObj& entity_;
  RefArray<int> before_;
  RefArray<int> after_;
};

RefArray<int> copyOfIds(const TopObj& entity) {
  const RefArray<int>& ids = entity.ids.array();
  return RefArray<int>::copyOf(ids.begin(), ids.size());
}

}  // namespace

VertexId findNearestVertex(const Model& model, const Point3d& p) {
  Model::Box box;
  box.expand(p);
  std::vector<VertexId> found;
  model.findVertices(box, found);
  double best = getPointTolerance();
  VertexId nearest;
  for (const VertexId& v : found) {
    const double d = v->position.distance(p);
    if (d < best) {
      best = d;
      nearest = v;
    }
  }
  return nearest;
}

namespace detail {

themath::BoundingBox3<double> curveBox(const Curve3d& curve) {
  themath::BoundingBox3<double> box;
  curve.addToBounds(box);
  return box;
}

MergeRun::MergeRun(Model& targetModel, Model& sourceModel, const RegionId& excludedRegion,
                   std::deque<std::unique_ptr<Task>>& done)
    : target(targetModel), source(sourceModel), excluded(excludedRegion), done_(done) {}

void MergeRun::mapVertices(const VertexId& s, const VertexId& t) {
  vertexMap.set(s, t);
  reverseVertexMap.set(t, s);
}

void MergeRun::mapEdges(const EdgeId& s, const EdgeId& t) {
  edgeMap.set(s, t);
  reverseEdgeMap.set(t, s);
}

bool MergeRun::regionTakesPart(const RegionId& r) const {
  return !excluded || !(r == excluded);
}

bool MergeRun::vertexTakesPart(const VertexId& v) const {
  if (!excluded) return true;
  for (const VertexUse* use : v->uses) {
    if (use->shell != nullptr && regionTakesPart(use->shell->region)) return true;
  }
  return false;
}

bool MergeRun::edgeTakesPart(const EdgeId& e) const {
  if (!excluded) return true;
  std::vector<EdgeUse*> uses;
  e->usesInRegion(nullptr, uses);
  for (const EdgeUse* use : uses) {
    if (use->shell != nullptr && regionTakesPart(use->shell->region)) return true;
  }
  return false;
}

bool MergeRun::faceTakesPart(const FaceId& f) const {
  if (!excluded) return true;
  const auto inExcluded = [this](const FaceUse* use) {
    return use != nullptr && use->shell != nullptr && !regionTakesPart(use->shell->region);
  };
  return !(inExcluded(f->front) && inExcluded(f->back));
}

void MergeRun::uniteIds(TopObj& targetEntity, TopObj& sourceEntity) {
  sourceEntity.ids = TopObj::unionIds(sourceEntity.ids, targetEntity.ids);
  const RefArray<int> united = TopObj::unionIds(targetEntity.ids, sourceEntity.ids);
  if (united.size() == targetEntity.ids.size()) return;
  auto task = std::make_unique<UniteIdsTask>(targetEntity, copyOfIds(targetEntity),
                                             RefArray<int>::copyOf(united.begin(), united.size()));
  task->execute();
  done_.push_front(std::move(task));
}

void MergeRun::fail(std::string message) {
  logMessage(LogSeverity::warning, message);
  messages_.push_back(std::move(message));
  failed_ = true;
}

std::string MergeRun::refusedMessage(const char* kind) {
  return std::string("The model refused ") + kind + " during the merge\n";
}

std::string formatMessage(const char* format, int value) {
  std::string text(format);
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

SplitResult splitAtParameters(MergeRun& run, bool onTarget, const EdgeId& edge,
                              const std::vector<double>& parameters, const RefArray<int>& ids) {
  SplitResult result;
  EdgeId current = edge;
  double previous = 0;
  for (const double u : parameters) {
    const double t = (u - previous) / (1 - previous);
    VertexId vertex;
    EdgeId made;
    if (onTarget) {
      const auto* task = run.runOnTarget<AddVertexToEdgeTask>(ids, current, t);
      if (task == nullptr) break;
      vertex = task->newVertex();
      made = task->newEdge();
    } else {
      const auto task = run.runOnSource<AddVertexToEdgeTask>(ids, current, t);
      if (task == nullptr) break;
      vertex = task->newVertex();
      made = task->newEdge();
    }
    result.vertices.push_back(vertex);
    result.edges.push_back(made);
    current = made;
    previous = u;
  }
  return result;
}

}  // namespace detail

MergeTask::MergeTask(Model* target, Model* source) : target_(target), source_(source) {}

MergeTask::MergeTask(Model* target, Model* source, const RegionId& excludedRegion)
    : target_(target), source_(source), excluded_(excludedRegion) {}

MergeTask::~MergeTask() {
  while (!done_.empty()) done_.pop_front();
  while (!undone_.empty()) undone_.pop_front();
}

int MergeTask::execute() {
  messages_.clear();
  if (target_ == nullptr || target_->topModel() == nullptr || source_ == nullptr ||
      source_->topModel() == nullptr) {
    source_.reset();
    return 0;
  }
  detail::MergeRun run(*target_, *source_, excluded_, done_);

  // Each cut of a face with many boundary edges makes room ahead in the
  // faces' edge indexes: thousands of spare nodes, and the last room to go
  // frees those its edits did not use. A small room held over the whole run
  // keeps the spares of one cut for the next, so a merge that cuts many
  // faces makes them about once.
  KeyedRTree<TopEdge*>::Room keepSpares;
  if (FacesInModelIter it(*source_); it.isValid() != 0) keepSpares.add(it.current()->edgeIndex, 1);

  try {
    // Every source entity starts unmatched.
    for (VerticesInModelIter it(*source_); it.isValid() != 0; it.next())
      run.vertexMap.set(it.current(), VertexId());
    for (EdgesInModelIter it(*source_); it.isValid() != 0; it.next())
      run.edgeMap.set(it.current(), EdgeId());
    for (FacesInModelIter it(*source_); it.isValid() != 0; it.next())
      run.faceMap.set(it.current(), FaceId());

    // A new vertex within the point tolerance of an existing one is that
    // vertex.
    for (const VertexId& s : detail::keysOf(run.vertexMap)) {
      const VertexId t = findNearestVertex(*target_, s->position);
      if (!t || !run.vertexTakesPart(t)) continue;
      run.uniteIds(*t, *s);
      run.mapVertices(s, t);
    }

    detail::placeVerticesOnEdges(run);
    detail::placeVerticesOnFaces(run);
    detail::placeVerticesInRegions(run);
    detail::intersectEdges(run);
    detail::intersectEdgesWithFaces(run);
    detail::placeEdgesInRegions(run);
    detail::intersectFaces(run);
    detail::placeFacesInRegions(run);
  } catch (...) {
    takeBack();
    source_.reset();
    throw;
  }

  const bool failed = run.failed();
  messages_ = run.takeMessages();
  // A merge is whole or nothing: what a failed run placed would leave the
  // target with pieces of the face (its corners and sides without it, a
  // face split along half a crossing), so it is taken back.
  if (failed) takeBack();
  source_.reset();
  return failed ? 1 : 0;
}

void MergeTask::takeBack() {
  undo();
  undone_.clear();
}

int MergeTask::undo() {
  while (!done_.empty()) {
    std::unique_ptr<Task> task = std::move(done_.front());
    done_.pop_front();
    task->undo();
    undone_.push_front(std::move(task));
  }
  return 0;
}

int MergeTask::redo() {
  while (!undone_.empty()) {
    std::unique_ptr<Task> task = std::move(undone_.front());
    undone_.pop_front();
    task->redo();
    done_.push_front(std::move(task));
  }
  return 0;
}

}  // namespace nmt
