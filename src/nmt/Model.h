#pragma once

// The editable topology model: one owned TopModel with three spatial indexes
// (vertices, edges, faces) through which geometric queries find candidate
// entities by box, and wrappers of the TopModel's operators.
//
// The indexes hold handles of live entities only. Entities enter them
// through vertexChanged, edgeChanged and faceChanged (code 0) and through
// rebuildIndexes; they leave them through code 2, rebuildIndexes, and the
// model's own removal events: every entity an operator deletes (the one a
// kill wrapper names and those an operator removes on the way) is taken out
// of its index while it is still readable, and only when the operator
// actually removed it. So a refused operator leaves model and indexes as
// they were, and no index keeps a handle of a deleted entity.
//
// castRay reads the faces from a packed snapshot of their planes and
// boundaries while the model has not been edited since the snapshot was
// made; any event of the TopModel, any operator wrapper call and any
// vertexChanged, edgeChanged or faceChanged report counts as an edit. So a
// change of a face's surface, of a boundary curve or parameter curve, or of
// a vertex position must be reported (as the indexes need it anyway) before
// the next query.
//
// Stored as "class Model": a reference to the TopModel, then the second
// reference (legacyRef: null or an object of a plain class, never a shared
// one, since the model holds it without a share). The indexes are not
// stored; they are rebuilt once every body of the file is read.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geom/Line.h"
#include "nmt/KeyedRTree.h"
#include "nmt/ModelWatch.h"
#include "nmt/TopId.h"
#include "nmt/Topology.h"
#include "objdb/db_Persistent.h"
#include "themath/BoundingBox3.h"
#include "themath/RTree.h"
#include "themath/Tolerance.h"

namespace nmt {

namespace detail {
class FaceRayStore;
}

// The box test of the find queries: an entry box lies outside the query box
// when it is apart from it by more than the point tolerance on some axis,
// inside when it lies within the query box grown by the tolerance, and
// intersects it otherwise. The tolerance is read at each test, so a caller
// may narrow it for one query.
class SearchTester {
 public:
  using Box = themath::BoundingBox3<double>;

  explicit SearchTester(const Box& query) : query_(query) {}

  themath::SearchEnums::Containment operator()(const Box& entry) const {
    return query_.classify(entry, getPointTolerance());
  }

 private:
  Box query_;
};

class Model : public db_Persistent, public TopModelListener {
 public:
  using Box = themath::BoundingBox3<double>;
  using FaceTest = std::function<themath::SearchEnums::Containment(const Box&)>;

  // Change codes of vertexChanged, edgeChanged and faceChanged.
  enum Change : int { Added = 0, Changed = 1, Removed = 2 };

  // Empty: no TopModel until init or read.
  Model();
  // Deletes the whole TopModel with every entity.
  ~Model() override;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // A new TopModel with its outer region (deleting the one there was).
  virtual void init();

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Model"; }
  // Rebuilds the indexes; the argument is not used.
  void afterRead(int argument) override;
  void abandonRead() override;

  TopModel* topModel() const { return topModel_; }
  // A second stored reference, kept for a derived model; not owned, and not
  // used by Model.
  db_Persistent* legacyRef() const { return legacyRef_; }
  void setLegacyRef(db_Persistent* ref) { legacyRef_ = ref; }

  RegionId outerRegion() const;
  void setOuterRegion(const RegionId& region);

  // Clear out, then append in tree order every entity whose indexed box the
  // SearchTester of box does not put outside.
  void findVertices(const Box& box, std::vector<VertexId>& out) const;
  void findEdges(const Box& box, std::vector<EdgeId>& out) const;
  void findFaces(const Box& box, std::vector<FaceId>& out) const;
  // findFaces with the caller's test.
  void searchFaces(const FaceTest& test, std::vector<FaceId>& out) const;

  // The region on the near side of the first face the ray meets (cut at 1.2
  // times the model's diagonal beyond the way from its start to the centre
  // of the model's box), appended to the cleared regions: none when
  // it meets nothing; both regions of every face when the ray starts on
  // faces (by pointOnFace's rule; within the vector tolerance of its length
  // with onFaceTolerant).
  // False for a failed ray (several faces met first, a first hit on a
  // face's boundary, a side that cannot be told, a hit that cannot be
  // classified): try another. RegionFinding.cpp.
  bool castRay(const Line& ray, std::vector<RegionId>& regions, bool onFaceTolerant) const;

  // castRay in two steps. The plan casts the ray and finds its answer, and
  // makes room for its regions in regions; it may throw std::bad_alloc,
  // leaving the contents of regions as they were. The commit writes the
  // regions found to the cleared regions and cannot fail.
  struct RayAnswer {
    bool told;
    // The region on the near side of the first face met, or null.
    TopRegion* region;
    // For a ray that starts on faces, both regions of each, held in the
    // thread's scratch until its next ray; else null.
    const std::vector<TopRegion*>* startRegions;
  };
  RayAnswer planRay(const Line& ray, std::vector<RegionId>& regions, bool onFaceTolerant) const;
  static void commitRay(const RayAnswer& answer, std::vector<RegionId>& regions) noexcept;

  // The region of p when the ray snapshot knows it without a ray: no face
  // comes near p, and a ray from a point that no face parts from p has told
  // its region (noteRegion). Null otherwise. RegionFinding.cpp.
  RegionId knownRegion(const Point3d& p) const;
  // Notes that a ray from p has found p in region, for knownRegion.
  void noteRegion(const Point3d& p, const RegionId& region) const;

  // Grows box by the model's box: exact, from the shells of the outer
  // region; else from the root entries of the three indexes. Returns box.
  Box& getBounds(Box& box, bool exact) const;

  // Code 0 indexes the entity under its box (moving it when indexed under
  // another); 1 moves an indexed entity whose box changed and never adds
  // one; 2 takes it out (call it before the entity is deleted). Any other
  // code does nothing. An entity whose box is not valid (an edge without a
  // curve, a face without a boundary) leaves the index.
  void vertexChanged(const VertexId& vertex, int code);
  void edgeChanged(const EdgeId& edge, int code);
  void faceChanged(const FaceId& face, int code);

  // Discards the indexes and indexes every vertex, edge and face afresh,
  // with the ray snapshot of the faces.
  void rebuildIndexes();

  // The boxes the indexes keep entities under.
  static Box boxOf(const TopVertex& vertex);
  static Box boxOf(const TopEdge& edge);
  static Box boxOf(TopFace& face);

  const KeyedRTree<VertexId>& vertexIndex() const { return vertexIndex_; }
  const KeyedRTree<EdgeId>& edgeIndex() const { return edgeIndex_; }
  const KeyedRTree<FaceId>& faceIndex() const { return faceIndex_; }

  // The operator wrappers. Each hands the entities to the TopModel operator
  // of its name and answers that operator's code (0 done, 1 refused with the
  // model unchanged); the out-handles are set only when it answers 0. Only
  // the entities the operator deleted leave the indexes; new, moved and
  // reshaped entities are the caller's to report.
  int splitEdge(const EdgeId& edge, const VertexId& end, EdgeId& newEdge, VertexId& newVertex);
  int joinEdges(const EdgeId& edge, const VertexId& keep);
  // keepFace is the face that stays when the edge separates two.
  int k_e(const EdgeId& edge, const VertexId& vertex, const FaceId& keepFace);
  // region names the region dissolved when the face separates two; once the
  // face is gone, its boundary edges lose their parameter-space curves on it.
  int k_f(const FaceId& face, const RegionId& region);
  int k_v(const VertexId& vertex);
  int m_e(const RegionId& region, VertexUse* from, VertexUse* to, EdgeId& newEdge);
  // Side codes 0 and 1 pass as they are, any other value as 2; hanging
  // receives the operator's hanging disks in order.
  int m_f(const VertexId& start, const std::vector<EdgeUse*>& ring, const std::vector<int>& sides,
          FaceId& newFace, RegionId& newRegion, std::vector<Disk*>& hanging);
  int makeVertexInRegion(const RegionId& region, VertexId& vertex);
  // newFace is set only when the edge split the face.
  int mm_e(const VertexId& vertexA, const EdgeId& edgeA, const VertexId& vertexB,
           const EdgeId& edgeB, const FaceId& face, EdgeId& newEdge, FaceId& newFace);
  int makeVertexOnFace(const FaceId& face, VertexId& vertex);
  int moveHangingDisk(Disk* disk, VertexUse* target);
  // loop to the face's side-0 use and its mate loop to the side-1 use;
  // refused with nothing moved when either move is impossible.
  int moveLoopPair(Loop* loop, const FaceId& face);
  int moveShell(Shell* shell, const RegionId& target);

  // The first loop of face's side-0 use met around edge: for each edge use
  // in turn, the loop of its first link, else of its second; null when none.
  static Loop* frontLoopAlongEdge(const EdgeId& edge, const FaceId& face);

  // The model's watch (see ModelWatch.h): its stamp moves on with every
  // event of the TopModel, every wrapper call and every new or read topology.
  const std::shared_ptr<ModelWatch>& watch() const { return watch_; }

  // Events of the TopModel. A removed entity leaves its index.
  void vertexAdded(TopVertex* vertex) override;
  void vertexRemoved(TopVertex* vertex) override;
  void edgeAdded(TopEdge* edge) override;
  void edgeRemoved(TopEdge* edge) override;
  void faceAdded(TopFace* face) override;
  void faceRemoved(TopFace* face) override;
  void regionAdded(TopRegion* region) override;
  void regionRemoved(TopRegion* region) override;

 protected:
  // Deletes the TopModel with every entity and empties the indexes.
  void dropTopology();

 private:
  TopModel* topModel_ = nullptr;
  // A failed read gave up the TopModel's records; the destructor frees the
  // TopModel object alone.
  bool topModelAbandoned_ = false;
  db_Persistent* legacyRef_ = nullptr;
  KeyedRTree<VertexId> vertexIndex_;
  KeyedRTree<EdgeId> edgeIndex_;
  KeyedRTree<FaceId> faceIndex_;
  std::shared_ptr<ModelWatch> watch_;
  // Reports of changed entities since the model was made; with the watch's
  // stamp it makes the edit stamp of the ray snapshot.
  uint64_t reports_ = 0;
  // The ray snapshot of the faces (null until first made), and the rays
  // cast since the last edit without it: after an edit the rays search the
  // face index until enough of them have been cast to pay for a new
  // snapshot, so that edits interleaved with a few queries never rebuild it.
  mutable std::unique_ptr<detail::FaceRayStore> rayStore_;
  mutable uint64_t staleStamp_ = 0;
  mutable int64_t staleRays_ = 0;

  uint64_t editStamp() const { return watch_->stamp() + reports_; }
  // The snapshot when it is current and usable, possibly made afresh now;
  // else null.
  const detail::FaceRayStore* currentRayStore() const;
  void buildRayStore() const;
};

}  // namespace nmt
