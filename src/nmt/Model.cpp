#include "nmt/Model.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "nmt/TopCursors.h"
#include "nmt/detail/FaceRayStore.h"
#include "objdb/db_ObjectStream.h"

namespace nmt {

Model::Model() : watch_(new ModelWatch(this)) {}

Model::~Model() {
  // After an abandoned read only the TopModel object itself is this
  // model's; the stream frees its records.
  if (topModelAbandoned_) {
    delete topModel_;
    topModel_ = nullptr;
  }
  dropTopology();
  watch_->model_ = nullptr;
}

void Model::dropTopology() {
  watch_->edited();
  // The indexes first: their handles name the entities about to go.
  vertexIndex_.clear();
  edgeIndex_.clear();
  faceIndex_.clear();
  rayStore_.reset();
  if (topModel_ != nullptr) {
    TopModel::deleteAll(topModel_);
    topModel_ = nullptr;
  }
}

void Model::init() {
  dropTopology();
  TopModel* model = nullptr;
  TopRegion* outer = nullptr;
  TopModel::create(model, outer);
  topModel_ = model;
  topModel_->addListener(this);
  topModel_->setOuterRegion(outer);
}

// Stored form ----------------------------------------------------------------

void Model::read(db_ObjectStream& stream) {
  dropTopology();
  // The model owns its TopModel: a file that hands one TopModel to two
  // models, or to a model and the caller, is refused by the stream.
  stream.readOwningRefAs(topModel_);
  if (topModel_ == nullptr) stream.damaged("a model without topology");
  topModel_->addListener(this);
  // Kept as a plain pointer without a share: a shared object there would be
  // released when the stream closes, so the stream refuses one.
  stream.readPlainRef(legacyRef_);
  stream.addAfterRead(this, 0);
}

void Model::write(db_ObjectStream& stream) {
  stream.writeRef(topModel_);
  stream.writeRef(legacyRef_);
}

void Model::afterRead(int) {
  rebuildIndexes();
}

void Model::abandonRead() {
  watch_->edited();
  // The stream frees every topology record it made one by one, and asks
  // each of them, the TopModel included, to abandon its read after this
  // model: the TopModel, claimed by this model, is freed with the model.
  vertexIndex_.clear();
  edgeIndex_.clear();
  faceIndex_.clear();
  rayStore_.reset();
  topModelAbandoned_ = true;
  legacyRef_ = nullptr;
}

// Queries --------------------------------------------------------------------

RegionId Model::outerRegion() const {
  return topModel_ == nullptr ? RegionId() : RegionId(topModel_->outerRegion);
}

void Model::setOuterRegion(const RegionId& region) {
  if (topModel_ != nullptr) topModel_->setOuterRegion(region.get());
}

void Model::findVertices(const Box& box, std::vector<VertexId>& out) const {
  out.clear();
  vertexIndex_.search(SearchTester(box), out);
}

void Model::findEdges(const Box& box, std::vector<EdgeId>& out) const {
  out.clear();
  edgeIndex_.search(SearchTester(box), out);
}

void Model::findFaces(const Box& box, std::vector<FaceId>& out) const {
  out.clear();
  faceIndex_.search(SearchTester(box), out);
}

void Model::searchFaces(const FaceTest& test, std::vector<FaceId>& out) const {
  out.clear();
  faceIndex_.search(test, out);
}

Model::Box& Model::getBounds(Box& box, bool exact) const {
  if (exact) {
    if (topModel_ != nullptr && topModel_->outerRegion != nullptr) {
      for (auto shells = overShells(*topModel_->outerRegion); shells.more(); shells.next())
        shells.item()->expandBounds(box, true);
    }
    return box;
  }
  // The packed faces keep the cover of the indexes they were packed with.
  if (rayStore_ != nullptr && rayStore_->stamp() == editStamp()) {
    if (rayStore_->bounds().isValid()) box.expandBox(rayStore_->bounds());
    return box;
  }
  vertexIndex_.coverBox(box);
  edgeIndex_.coverBox(box);
  faceIndex_.coverBox(box);
  return box;
}

// Indexes --------------------------------------------------------------------

Model::Box Model::boxOf(const TopVertex& vertex) {
  Box box;
  vertex.expandBox(box);
  return box;
}

Model::Box Model::boxOf(const TopEdge& edge) {
  Box box;
  if (const Curve3d* curve = edge.curve.get(); curve != nullptr) curve->addToBounds(box);
  return box;
}

Model::Box Model::boxOf(TopFace& face) {
  Box box;
  face.getBounds(box, false);
  return box;
}

namespace {

template <class Index, class Handle>
void applyChange(Index& index, const Handle& handle, int code) {
  if (!handle) return;
  switch (code) {
    case Model::Added:
      index.insertOrUpdate(Model::boxOf(*handle), handle);
      break;
    case Model::Changed:
      // A change never adds; an unchanged box moves nothing.
      if (index.boxOf(handle) != nullptr) index.insertOrUpdate(Model::boxOf(*handle), handle);
      break;
    case Model::Removed:
      index.remove(handle);
      break;
    default:
      break;
  }
}

}  // namespace

void Model::vertexChanged(const VertexId& vertex, int code) {
  ++reports_;
  applyChange(vertexIndex_, vertex, code);
}

void Model::edgeChanged(const EdgeId& edge, int code) {
  ++reports_;
  applyChange(edgeIndex_, edge, code);
}

void Model::faceChanged(const FaceId& face, int code) {
  ++reports_;
  applyChange(faceIndex_, face, code);
}

namespace {

// Fills an emptied index with every entity of a list under its box, in one
// bulk load.
template <class P, class List>
void loadIndex(KeyedRTree<P>& index, const List& list) {
  std::vector<std::pair<Model::Box, P>> items;
  items.reserve(static_cast<std::size_t>(list.count()));
  for (auto* entity : list) items.emplace_back(Model::boxOf(*entity), entity);
  index.bulkLoad(std::move(items));
}

}  // namespace

void Model::rebuildIndexes() {
  ++reports_;
  vertexIndex_.clear();
  edgeIndex_.clear();
  faceIndex_.clear();
  if (topModel_ == nullptr) {
    rayStore_.reset();
    return;
  }
  loadIndex(vertexIndex_, topModel_->vertices);
  loadIndex(edgeIndex_, topModel_->edges);
  loadIndex(faceIndex_, topModel_->faces);
  buildRayStore();
}

// Ray snapshot -----------------------------------------------------------------

namespace {

// Rays cast after an edit before a new snapshot is made: a ray through the
// face index costs about as much as packing a few dozen faces, so a new
// snapshot waits for one ray per this many faces.
constexpr int64_t kFacesPerStaleRay = 32;
constexpr int64_t kLeastStaleRays = 4;

}  // namespace

void Model::buildRayStore() const {
  staleRays_ = 0;
  if (topModel_ == nullptr) {
    rayStore_.reset();
    return;
  }
  if (rayStore_ == nullptr) rayStore_ = std::make_unique<detail::FaceRayStore>();
  Box bounds;
  getBounds(bounds, false);
  rayStore_->build(*topModel_, faceIndex_, bounds, editStamp());
}

const detail::FaceRayStore* Model::currentRayStore() const {
  if (topModel_ == nullptr) return nullptr;
  const uint64_t stamp = editStamp();
  // A model reaching beyond what the store packs is searched through the
  // face index alone.
  if (rayStore_ != nullptr && rayStore_->stamp() == stamp)
    return rayStore_->usable() ? rayStore_.get() : nullptr;
  if (staleStamp_ != stamp) {
    staleStamp_ = stamp;
    staleRays_ = 0;
  }
  const int64_t faces = static_cast<int64_t>(faceIndex_.size());
  if (++staleRays_ < std::max(kLeastStaleRays, faces / kFacesPerStaleRay)) return nullptr;
  buildRayStore();
  return rayStore_->usable() ? rayStore_.get() : nullptr;
}

void Model::vertexAdded(TopVertex*) {
  watch_->edited();
}
void Model::edgeAdded(TopEdge*) {
  watch_->edited();
}
void Model::faceAdded(TopFace*) {
  watch_->edited();
}
void Model::regionAdded(TopRegion*) {
  watch_->edited();
}
void Model::regionRemoved(TopRegion*) {
  watch_->edited();
}

void Model::vertexRemoved(TopVertex* vertex) {
  watch_->edited();
  vertexIndex_.remove(vertex);
}

void Model::edgeRemoved(TopEdge* edge) {
  watch_->edited();
  edgeIndex_.remove(edge);
}

void Model::faceRemoved(TopFace* face) {
  watch_->edited();
  faceIndex_.remove(face);
}

// Watch ----------------------------------------------------------------------

bool ModelWatch::holds(const void* record, RecordKind kind, int32_t id) {
  if (model_ == nullptr || record == nullptr) return false;
  if (!mapped_ || mapStamp_ != stamp_) rebuild();
  auto found = live_.find(record);
  if (found == live_.end() || found->second != kind) return false;
  switch (kind) {
    case RecordKind::Region:
      return static_cast<const TopRegion*>(record)->id == id;
    case RecordKind::Shell:
      return static_cast<const Shell*>(record)->id == id;
    case RecordKind::Face:
      return static_cast<const TopFace*>(record)->id == id;
    case RecordKind::Loop:
      return static_cast<const Loop*>(record)->id == id;
    case RecordKind::Edge:
      return static_cast<const TopEdge*>(record)->id == id;
    case RecordKind::Vertex:
      return static_cast<const TopVertex*>(record)->id == id;
    case RecordKind::Disk:
      return static_cast<const Disk*>(record)->id == id;
  }
  return false;
}

void ModelWatch::rebuild() {
  live_.clear();
  mapped_ = true;
  mapStamp_ = stamp_;
  const TopModel* top = model_->topModel();
  if (top == nullptr) return;
  for (const TopRegion* region : top->regions) {
    live_.emplace(region, RecordKind::Region);
    for (const Shell* shell : region->shells) live_.emplace(shell, RecordKind::Shell);
  }
  for (const TopFace* face : top->faces) {
    live_.emplace(face, RecordKind::Face);
    for (const FaceUse* use : {face->front, face->back}) {
      if (use == nullptr) continue;
      for (const Loop* loop : use->loops) live_.emplace(loop, RecordKind::Loop);
    }
  }
  for (const TopEdge* edge : top->edges) live_.emplace(edge, RecordKind::Edge);
  for (const TopVertex* vertex : top->vertices) {
    live_.emplace(vertex, RecordKind::Vertex);
    for (const VertexUse* use : vertex->uses) {
      for (const Disk* disk : use->disks) live_.emplace(disk, RecordKind::Disk);
    }
  }
}

// Operator wrappers ----------------------------------------------------------

int Model::splitEdge(const EdgeId& edge, const VertexId& end, EdgeId& newEdge,
                     VertexId& newVertex) {
  watch_->edited();
  TopEdge* madeEdge = nullptr;
  TopVertex* madeVertex = nullptr;
  const int code = topModel_->splitEdge(edge.get(), end.get(), madeEdge, madeVertex);
  if (code == 0) {
    newEdge = madeEdge;
    newVertex = madeVertex;
  }
  return code;
}

int Model::joinEdges(const EdgeId& edge, const VertexId& keep) {
  watch_->edited();
  return topModel_->joinEdges(edge.get(), keep.get());
}

int Model::k_e(const EdgeId& edge, const VertexId& vertex, const FaceId& keepFace) {
  watch_->edited();
  // The operator keeps the faces' boundary indexes itself, and its removal
  // events take the edge (and the one face it may remove) out of the
  // indexes, within room made first: a removal that dissolves a node
  // re-inserts its entries, which may split another, and the operator's
  // change cannot fail once begun.
  KeyedRTree<EdgeId>::Room edgeRoom;
  edgeRoom.add(edgeIndex_, 1);
  KeyedRTree<FaceId>::Room faceRoom;
  faceRoom.add(faceIndex_, 1);
  return topModel_->k_e(edge.get(), vertex.get(), keepFace.get());
}

int Model::k_f(const FaceId& face, const RegionId& region) {
  watch_->edited();
  TopFace* f = face.get();
  if (f == nullptr || f->front == nullptr || f->back == nullptr) return topModel_->k_f(f, 0);
  const Shell* frontShell = f->front->shell;
  const int keepSide0Region = frontShell != nullptr && frontShell->region != region.get() ? 1 : 0;
  // The curves to drop once the face is gone: each boundary edge's curve on
  // the face's surface for the side its corner uses. Collected now, while
  // the loops are there to walk; the edges themselves outlive the face.
  struct Corner {
    TopEdge* edge;
    int side;
  };
  std::vector<Corner> corners;
  for (auto loops = overLoops(*f->front); loops.more(); loops.next()) {
    for (auto c = TopRingCursor::alongLoop(*loops.item()); c.valid(); c.nextAlongLoop()) {
      const Link* link = c.link();
      if (link->edgeUse == nullptr) continue;
      corners.push_back({link->edgeUse->edge, link == link->edgeUse->link2 ? 1 : 0});
    }
  }
  const db_SmartPtr<Surface> surface = f->surface;
  // Room for the face's removal from its index, as k_e makes; the edges
  // that bridge its holes never enter the edge index.
  KeyedRTree<FaceId>::Room faceRoom;
  faceRoom.add(faceIndex_, 1);
  const int code = topModel_->k_f(f, keepSide0Region);
  if (code != 0) return code;
  for (const Corner& corner : corners) {
    auto& pcurves = corner.edge->pcurves;
    for (auto it = pcurves.begin(); it != pcurves.end(); ++it) {
      if (it->surface.get() != surface.get()) continue;
      if (it->side == 2 || it->side == corner.side) {
        pcurves.erase(it);
        break;
      }
    }
  }
  return code;
}

int Model::k_v(const VertexId& vertex) {
  watch_->edited();
  return topModel_->k_v(vertex.get());
}

int Model::m_e(const RegionId& region, VertexUse* from, VertexUse* to, EdgeId& newEdge) {
  watch_->edited();
  TopEdge* made = nullptr;
  const int code = topModel_->m_e(region.get(), from, to, made);
  if (code == 0) newEdge = made;
  return code;
}

int Model::m_f(const VertexId& start, const std::vector<EdgeUse*>& ring,
               const std::vector<int>& sides, FaceId& newFace, RegionId& newRegion,
               std::vector<Disk*>& hanging) {
  watch_->edited();
  std::vector<int> codes;
  codes.reserve(sides.size());
  for (int side : sides) codes.push_back(side == 0 || side == 1 ? side : 2);
  TopFace* face = nullptr;
  TopRegion* region = nullptr;
  std::vector<Disk*> disks;
  const int code = topModel_->m_f(start.get(), ring, codes, face, region, disks);
  hanging = std::move(disks);
  if (code == 0) {
    newFace = face;
    newRegion = region;
  }
  return code;
}

int Model::makeVertexInRegion(const RegionId& region, VertexId& vertex) {
  watch_->edited();
  TopVertex* made = nullptr;
  const int code = topModel_->makeVertexInRegion(region.get(), made);
  if (code == 0) vertex = made;
  return code;
}

int Model::mm_e(const VertexId& vertexA, const EdgeId& edgeA, const VertexId& vertexB,
                const EdgeId& edgeB, const FaceId& face, EdgeId& newEdge, FaceId& newFace) {
  watch_->edited();
  TopEdge* madeEdge = nullptr;
  TopFace* madeFace = nullptr;
  const int code = topModel_->mm_e(vertexA.get(), edgeA.get(), vertexB.get(), edgeB.get(),
                                   face.get(), madeEdge, madeFace);
  if (code != 0) return code;
  newEdge = madeEdge;
  if (madeFace != nullptr) newFace = madeFace;
  return code;
}

int Model::makeVertexOnFace(const FaceId& face, VertexId& vertex) {
  watch_->edited();
  TopVertex* made = nullptr;
  const int code = topModel_->makeVertexOnFace(face.get(), made);
  if (code == 0) vertex = made;
  return code;
}

int Model::moveHangingDisk(Disk* disk, VertexUse* target) {
  watch_->edited();
  return topModel_->moveHangingDisk(disk, target);
}

int Model::moveLoopPair(Loop* loop, const FaceId& face) {
  watch_->edited();
  TopFace* f = face.get();
  // Both moves are checked before the first: a pair half moved would leave
  // the two sides of a face disagreeing.
  if (loop == nullptr || loop->faceUse == nullptr || loop->firstLink == nullptr ||
      loop->firstLink->mate == nullptr || f == nullptr || f->front == nullptr || f->back == nullptr)
    return 1;
  Loop* mate = loop->mateLoop();
  if (mate == nullptr || mate->faceUse == nullptr || mate == loop) return 1;
  if (topModel_->moveLoop(loop, f->front) != 0) return 1;
  return topModel_->moveLoop(mate, f->back);
}

int Model::moveShell(Shell* shell, const RegionId& target) {
  watch_->edited();
  return topModel_->moveShell(shell, target.get());
}

Loop* Model::frontLoopAlongEdge(const EdgeId& edge, const FaceId& face) {
  if (!edge || !face || face->front == nullptr) return nullptr;
  const FaceUse* front = face->front;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
    const EdgeUse* use = c.current();
    for (const Link* link : {use->link1, use->link2}) {
      if (link->loop != nullptr && link->loop->faceUse == front) return link->loop;
    }
  }
  return nullptr;
}

}  // namespace nmt
