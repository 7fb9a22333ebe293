#pragma once

// The state of one merge run and the steps that work on it. A merge takes a
// small source model (one new face with its edges and vertices) into a
// target model: vertices that coincide are matched, every place where new
// and existing geometry meet becomes a vertex or edge of both models, what
// coincides is joined and what remains of the new geometry is added to the
// target in the region that holds it.
//
// The run keeps five correspondence maps. A key whose value is null has no
// counterpart yet (it is "unmatched"). Every change to the target goes
// through runOnTarget, which executes a new element task and keeps it in the
// merge's done list when it changed the model; changes to the source go
// through runOnSource and are never undone. A step that cannot place an
// entity calls fail: its message goes to standard error at once and stays
// with the run, and the merge then answers failure.
//
// The steps run in this order: placeVerticesOnEdges, placeVerticesOnFaces,
// placeVerticesInRegions, intersectEdges, intersectEdgesWithFaces,
// placeEdgesInRegions, intersectFaces (ending with joinCoincidentFaces),
// placeFacesInRegions.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/util/util_HashMap.h"
#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Surface.h"
#include "geom/db_SmartPtr.h"
#include "nmt/AddFaceToRegionTask.h"
#include "nmt/ElementTasks.h"
#include "nmt/MergeTask.h"
#include "nmt/Model.h"
#include "nmt/Task.h"
#include "nmt/TopId.h"
#include "nmt/Topology.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/RefArray.h"

namespace nmt::detail {

// Keys of the correspondence maps: an entity's id (sign-extended) plus the
// constant of its kind (TopIdHashBase), equal when the ids are.
template <class T>
struct MergeKeyTraits {
  static std::uint64_t hash(const TopId<T>& key) {
    const int64_t id = key ? static_cast<int64_t>(key->id) : 0;
    return static_cast<std::uint64_t>(id + TopIdHashBase<T>::value);
  }
  static bool equal(const TopId<T>& stored, const TopId<T>& key) { return stored == key; }
};

inline constexpr int64_t kVertexMapHash = TopIdHashBase<TopVertex>::value;  // 3314682
inline constexpr int64_t kEdgeMapHash = TopIdHashBase<TopEdge>::value;      // 10464574
inline constexpr int64_t kFaceMapHash = TopIdHashBase<TopFace>::value;      // 2314155

using VertexMap = util_HashMap<VertexId, VertexId, MergeKeyTraits<TopVertex>>;
using EdgeMap = util_HashMap<EdgeId, EdgeId, MergeKeyTraits<TopEdge>>;
using FaceMap = util_HashMap<FaceId, FaceId, MergeKeyTraits<TopFace>>;

// The value stored for key; null when the key is absent or unmatched.
template <class T>
TopId<T> lookup(const util_HashMap<TopId<T>, TopId<T>, MergeKeyTraits<T>>& map,
                const TopId<T>& key) {
  const auto at = map.find(key);
  return at ? at.node->value : TopId<T>();
}
inline VertexId lookupVertex(const VertexMap& map, const VertexId& key) {
  return lookup(map, key);
}

// The keys of a map, in its walk order: a step that adds entries while it
// goes through a map walks such a list instead.
template <class Map>
auto keysOf(const Map& map) {
  std::vector<std::decay_t<decltype(map.begin()->key)>> keys;
  keys.reserve(map.size());
  for (const auto& node : map) keys.push_back(node.key);
  return keys;
}

// The box of a curve: the empty box grown by the curve.
themath::BoundingBox3<double> curveBox(const Curve3d& curve);

// The box of one point, for index queries at that point.
inline Model::Box pointBox(const Point3d& p) {
  Model::Box box;
  box.expand(p);
  return box;
}

// The state of one run of MergeTask::execute.
class MergeRun {
 public:
  // done is the merge's done list (newest first), which keeps the tasks
  // runOnTarget records.
  MergeRun(Model& target, Model& source, const RegionId& excluded,
           std::deque<std::unique_ptr<Task>>& done);

  Model& target;
  Model& source;
  // Null, or the target region whose entities take no part.
  RegionId excluded;

  VertexMap vertexMap;         // source vertex -> target vertex
  VertexMap reverseVertexMap;  // target vertex -> source vertex
  EdgeMap edgeMap;             // source edge -> target edge
  EdgeMap reverseEdgeMap;      // target edge -> source edge
  FaceMap faceMap;             // source face -> target face
  // The target vertices this run added in a region, each in the region found
  // for its position: only their regions are passed on by connection.
  util_HashMap<VertexId, bool, MergeKeyTraits<TopVertex>> placedInRegion;

  // Enter source -> target in the forward map and target -> source in the
  // reverse one.
  void mapVertices(const VertexId& source, const VertexId& target);
  void mapEdges(const EdgeId& source, const EdgeId& target);

  // The participation filter: with an excluded region R, a vertex takes
  // part when a use of it lies in a shell outside R, an edge when a use
  // around it does, a face unless both its uses lie in R, a region unless
  // it is R. Everything takes part without R.
  bool vertexTakesPart(const VertexId& v) const;
  bool edgeTakesPart(const EdgeId& e) const;
  bool faceTakesPart(const FaceId& f) const;
  bool regionTakesPart(const RegionId& r) const;

  // Builds a T on the target (the model pointer first, then args), runs its
  // execute and, when it answers 0, keeps it at the front of the done list
  // and returns it (owned by the list). A task that fails is deleted and
  // reported through fail; null then.
  template <class T, class... Args>
  T* runOnTarget(Args&&... args) {
    auto task = std::make_unique<T>(&target, std::forward<Args>(args)...);
    if (task->execute() != 0) {
      fail(refusedMessage(taskKind<T>()));
      return nullptr;
    }
    T* kept = task.get();
    done_.push_front(std::move(task));
    return kept;
  }

  // The same on the source, never recorded: the task is returned to the
  // caller, who reads what it made and lets it go. Null (with fail) when it
  // failed.
  template <class T, class... Args>
  std::unique_ptr<T> runOnSource(Args&&... args) {
    auto task = std::make_unique<T>(&source, std::forward<Args>(args)...);
    if (task->execute() != 0) {
      fail(refusedMessage(taskKind<T>()));
      return nullptr;
    }
    return task;
  }

  // Joins the id lists of a target entity and its source counterpart: the
  // source entity takes the ids of the target's list it lacks, then the
  // target entity those of the source's it lacks. The target's change is
  // kept in the done list, so that undo gives it its list back.
  void uniteIds(TopObj& targetEntity, TopObj& sourceEntity);

  // Something could not be placed: message (one line, its newline
  // included) goes to standard error at once and is kept; the run has failed.
  void fail(std::string message);
  bool failed() const { return failed_; }
  const std::vector<std::string>& messages() const { return messages_; }
  std::vector<std::string> takeMessages() { return std::move(messages_); }

  // What the failure message of a refused element task names.
  template <class T>
  static const char* taskKind();

 private:
  static std::string refusedMessage(const char* kind);

  std::deque<std::unique_ptr<Task>>& done_;
  std::vector<std::string> messages_;
  bool failed_ = false;
};

template <>
inline const char* MergeRun::taskKind<AddVertexToEdgeTask>() {
  return "a vertex on an edge";
}
template <>
inline const char* MergeRun::taskKind<AddVertexToFaceTask>() {
  return "a vertex on a face";
}
template <>
inline const char* MergeRun::taskKind<AddVertexToRegionTask>() {
  return "a vertex in a region";
}
template <>
inline const char* MergeRun::taskKind<AddEdgeToRegionTask>() {
  return "an edge in a region";
}
template <>
inline const char* MergeRun::taskKind<AddEdgeToFaceTask>() {
  return "an edge across a face";
}
template <>
inline const char* MergeRun::taskKind<AddFaceToRegionTask>() {
  return "a face in a region";
}

// The messages of the steps, each with its tag.
inline constexpr const char* kMissingVertexMessage = "0x9238f Missing vertex for edge %d\n";
inline constexpr const char* kNoFaceForCurveMessage =
    "0x5ffeb Could not find face for intersection curve.\n";
inline constexpr const char* kFaceNotAddedMessage = "0x223fe Could not add face to region\n";

// format with the one integer it holds (%d) filled in.
std::string formatMessage(const char* format, int value);

// Accepted crossing parameters along one curve, compared exactly, each with
// the ordinal of its acceptance (0, 1, 2 ...).
using ParameterSet = std::map<double, int>;

// Splits edge at the ascending parameters of its curve (as it was before
// the first split) with new vertices carrying ids: on the target (each task
// recorded) when onTarget, else on the source. Returns the new vertex and
// the new edge of each split in parameter order; the piece a split leaves
// from its vertex to the old head is the next split's edge. Stops at the
// first split the model refuses.
struct SplitResult {
  std::vector<VertexId> vertices;
  std::vector<EdgeId> edges;
};
SplitResult splitAtParameters(MergeRun& run, bool onTarget, const EdgeId& edge,
                              const std::vector<double>& parameters, const RefArray<int>& ids);

// Vertex steps.
void placeVerticesOnEdges(MergeRun& run);
void placeVerticesOnFaces(MergeRun& run);
void placeVerticesInRegions(MergeRun& run);

// Edge steps.
void intersectEdges(MergeRun& run);
void intersectEdgesWithFaces(MergeRun& run);
void placeEdgesInRegions(MergeRun& run);
// Whether the source edge g runs along the target edge h: both ends of h
// correspond (reverse vertex map) to the ends of g, either way round, and
// the curves coincide.
bool edgesCoincide(const MergeRun& run, const EdgeId& existing, const EdgeId& added);
// Whether f is among the faces around v.
bool vertexOnFace(const VertexId& v, const FaceId& f);

// Face steps (MergeFaceSteps.cpp and MergeCoincidentFaces.cpp).

// One piece of a face-face intersection curve lying inside both faces.
struct IntersectionPiece {
  db_SmartPtr<Curve3d> curve;
  db_SmartPtr<Curve2d> targetCurve;
  db_SmartPtr<Curve2d> sourceCurve;
  VertexId targetTail;
  VertexId targetHead;
  VertexId sourceTail;
  VertexId sourceHead;
  RefArray<int> ids;
};

// The edge of model nearest to p within the point tolerance, with the
// parameter of p's projection on its curve; a null edge when none.
struct NearestEdge {
  EdgeId edge;
  double t = 0;
};
NearestEdge findNearestEdge(const Model& model, const Point3d& p);

// A vertex of model at p on face f: an existing one, or one made on the
// nearest edge (splitting it) or on f. The making task is recorded when
// record (the target), else discarded.
struct VertexOnFace {
  VertexId vertex;
  bool made = false;
  EdgeId splitEdge;     // the edge split to make the vertex, when one was
  EdgeId splitNewEdge;  // the new edge of that split
};
VertexOnFace findOrMakeVertexOnFace(MergeRun& run, Model& model, const FaceId& f, const Point3d& p,
                                    const Point2d& uv, const RefArray<int>& ids, bool record);
// The target and source vertices at p on g (target) and f (source), found
// or made, mapped to each other when both were made.
std::pair<VertexId, VertexId> findOrMakeVertexPair(MergeRun& run, const FaceId& g, const FaceId& f,
                                                   const Point3d& p, const Point2d& uvOnG,
                                                   const Point2d& uvOnF, const RefArray<int>& ids);
// Adds to params the parameters of c3 at which it may enter or leave face
// of model (c2 is c3 on face's parameter plane). other, when given, is the
// surface whose crossing with face's surface c3 is: a corner of face within
// the point tolerance of it lies on c3.
void collectCrossingParams(const Curve3d& c3, const Curve2d& c2, const Model& model,
                           const FaceId& face, std::set<double>& params,
                           const Surface* other = nullptr);
using FaceSet = util_HashMap<FaceId, bool, MergeKeyTraits<TopFace>>;
// The face of faces on which p lies inside and off the boundary (the only
// one when faces holds one); null when none.
FaceId findFaceAmong(const Model& model, const FaceSet& faces, const Point3d& p);
// Splits each unmatched source face and the target faces it meets along
// their intersection curves, then joins coincident faces.
void intersectFaces(MergeRun& run);

// Joins every unmatched source face to the first target face that
// coincides with it.
void joinCoincidentFaces(MergeRun& run);
bool facesCoincide(const MergeRun& run, const FaceId& existing, const FaceId& added);
bool loopsCorrespond(const MergeRun& run, const Loop* existing, const Loop* added);
// Adds each source face still unmatched to the target region that holds it.
void placeFacesInRegions(MergeRun& run);

// Placement by connection (MergePlacement.cpp). Whether curve keeps clear of
// every face of model by a margin of several point tolerances, where that
// is plain (a polyline or straight curve against plane and triangulated
// faces); false when it cannot be told.
bool curveClearOfFaces(const Model& model, const Curve3d& curve);
// The same for the straight segment from a to b.
bool segmentClearOfFaces(const Model& model, const Point3d& a, const Point3d& b);
// The region of a vertex that lies on no face: its uses all lie in that
// region's shells and no link around it lies on a loop. Null otherwise.
RegionId openRegion(const TopVertex& vertex);
// openRegion of a target vertex that run added in a region; null for any
// other vertex.
RegionId placedRegion(const MergeRun& run, const VertexId& vertex);

}  // namespace nmt::detail
