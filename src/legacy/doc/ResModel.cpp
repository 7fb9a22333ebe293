/*
 * Reads and writes the reservoir model, restores what a stored record may lack, answers the
 * material set at a point, and removes faces with what they leave behind. The model stands on the
 * topology facade, whose indexes and regions must be ready before the steps here use them, so each
 * override calls its base first. Point lookup, face removal and the outer region search run under
 * a ToleranceScope, which takes its value from pointTolerance_. That field is fitted by
 * adaptPointTolerance as the last step of afterRead.
 */
#include "legacy/doc/ResModel.h"

#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nmt/RegionFinding.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "themath/Tolerance.h"

// The model's tolerance for one operation; the process's tolerance stays
// while the model has none of its own.
class ResModel::ToleranceScope {
 public:
  // The fallback is read before tolerance_ installs anything, so a model whose tolerance is 0 puts
  // the value already in force back in place.
  explicit ToleranceScope(const ResModel& model)
      : tolerance_(model.pointTolerance_ > 0.0 ? model.pointTolerance_ : getPointTolerance()) {}

 private:
  PointToleranceScope tolerance_;
};

void ResModel::read(db_ObjectStream& stream) {
  nmt::Model::read(stream);
  // The global parameter set: an attribute set or nothing.
  db_Persistent* globals = legacyRef();
  // An object of another type is reported here because getAttributes would answer null for it,
  // just as for a model with no set.
  if (globals != nullptr && dynamic_cast<AttributeSet*>(globals) == nullptr)
    stream.damaged("a reservoir model whose parameters are not an attribute set");
  // The values are dropped, but they must be consumed so that the stream stands at the end of the
  // record. write puts six zeros in the same place.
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
  // A stored outer region is kept as it is; the search costs a geometric test for each region
  // tried.
  if (top != nullptr && top->outerRegion == nullptr) {
    ToleranceScope tolerance(*this);
    for (auto regions = nmt::overRegions(*top); regions.more(); regions.next()) {
      nmt::TopRegion* region = regions.item();
      // A region without a clear answer counts as not outer and the search goes on. If no region
      // answers true, outerRegion stays null.
      const std::optional<bool> outer = nmt::isOuterRegion(*this, nmt::RegionId(region));
      if (outer.value_or(false)) {
        setOuterRegion(nmt::RegionId(region));
        break;
      }
    }
  }
  adaptPointTolerance();
}

AttributeSet* ResModel::getAttributes() const {
  return dynamic_cast<AttributeSet*>(legacyRef());
}

void ResModel::setAttributes(AttributeSet* set) {
  setLegacyRef(set);
}

AttributeSet* ResModel::regionAttributesAt(double x, double y, double z) const {
  if (topModel() == nullptr) return nullptr;
  ToleranceScope tolerance(*this);
  const std::vector<nmt::RegionId> regions = nmt::findRegions(*this, Point3d(x, y, z), true, true);
  if (regions.size() != 1) return nullptr;
  // A region with no parameters, or with an object of another type, gives null too, so null alone
  // does not mean that the point lies outside.
  return dynamic_cast<AttributeSet*>(regions.front()->parameters);
}

// Walks from the vertex through its uses and their disks, and stops at the first face found. A
// vertex without uses or disks counts as free.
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

// Works in three steps: list the boundary while the face still exists, kill the face, then kill
// the listed edges and vertices that qualify.
void ResModel::removeFace(const nmt::FaceId& face, const nmt::RegionId& region, bool removeEdges,
                          bool removeVertices) {
  if (topModel() == nullptr || face.get() == nullptr) return;
  ToleranceScope tolerance(*this);
  // What the face's boundary holds, each entity once, in the order met.
  // Each with its identifier, read while it surely lives.
  std::vector<std::pair<nmt::EdgeId, int32_t>> edges;
  std::vector<std::pair<nmt::VertexId, int32_t>> vertices;
  if (removeEdges || removeVertices) {
    std::unordered_set<const nmt::TopEdge*> edgeSeen;
    std::unordered_set<const nmt::TopVertex*> vertexSeen;
    // The boundary is taken from use 0 alone. Without that use both lists stay empty and just the
    // face is killed.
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
  // If the face could not be killed, its boundary is still in use, so the edges and vertices are
  // left alone.
  if (k_f(face, region) != 0) return;
  // An edge or vertex that an earlier kill took with it is skipped: the
  // watch tells a live record from a freed one by address and identifier.
  for (const auto& [edge, id] : edges) {
    if (!watch()->holds(edge.get(), nmt::RecordKind::Edge, id)) continue;
    bool faceLeft = false;
    for (nmt::FacesAboutEdgeIter it(edge); it.isValid(); it.next()) {
      if (it.current().get() != nullptr) {
        faceLeft = true;
        break;
      }
    }
    if (!faceLeft) k_e(edge, nmt::VertexId(), nmt::FaceId());
  }
  // Vertices follow the edges, since killing an edge may take vertices with it. The watch is asked
  // first because isVertexFree reads the vertex itself.
  for (const auto& [vertex, id] : vertices) {
    if (watch()->holds(vertex.get(), nmt::RecordKind::Vertex, id) && isVertexFree(*vertex.get()))
      k_v(vertex);
  }
}

// A box of 300 by 400 by 0 has the diagonal 500 and gives the tolerance 5e-8.
double ResModel::adaptPointTolerance() {
  Box box;
  getBounds(box, false);
  if (!box.isValid()) return pointTolerance_;
  const double dx = box.maxX - box.minX;
  const double dy = box.maxY - box.minY;
  const double dz = box.maxZ - box.minZ;
  const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A model shrunk to a single point has the diagonal 0 and keeps its former tolerance.
  if (diagonal > 0.0) pointTolerance_ = 1e-10 * diagonal;
  return pointTolerance_;
}

void registerResModelCreator() {
  registerCreator<ResModel>();
}
