#pragma once

// The undoable task that closes a face over edges already in a region of a
// model. The boundary is given as edges, loop after loop, each loop in walk
// order, with the side on which the walk runs along each edge (0 from its
// tail to its head, 1 back) and its curve in the new face's parameter
// plane, running the way the walk runs; isolated vertices may be given to
// lie inside the face. execute turns the boundary into one closed walk of
// edge uses (for each edge the use after which the new face goes round it,
// the loops and the vertices joined by temporary bridge edges walked there
// and back), makes the face with m_f, removes the bridges, and gives the
// face its surface, curves and ids. It then re-attaches the wire edges and
// faces left hanging at the boundary's vertices, and when the face closed
// off a new region, moves the shells it encloses into it, keeps the outer
// region right and gives the new region the ids of the region on the other
// side. The face index and the face's boundary-edge index are kept in step.
//
// execute answers 0 when the face was made and 1 with the model as it was
// when it was not: an edge without a use in the region, a bridge end
// without a vertex use, a walk that m_f cannot close, or a new region that
// lies on neither side of the new face. undo kills the face again, merging
// the region it closed off back, and puts the outer region back; redo makes
// it again as the very face and region records execute made (Task.h), so
// that later tasks holding their handles find them live.

#include <cstdint>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/Surface.h"
#include "geom/db_SmartPtr.h"
#include "nmt/Model.h"
#include "nmt/Task.h"
#include "nmt/TopId.h"
#include "themath/RefArray.h"

namespace nmt {

class AddFaceToRegionTask : public Task {
 public:
  // One position of the walk the latest execute handed to m_f.
  struct WalkStep {
    int32_t edgeId;  // the walked edge's id (a bridge's is dead once removed)
    int code;        // its side code for m_f: 0, 1, or 2
    bool bridge;
  };

  AddFaceToRegionTask(Model* model, const RefArray<int>& ids, const RegionId& region,
                      std::vector<EdgeId> edges, std::vector<int> sides,
                      const db_SmartPtr<Surface>& surface,
                      std::vector<db_SmartPtr<Curve2d>> parameterCurves,
                      std::vector<VertexId> hangingVertices = {});

  int execute() override;
  int undo() override;
  int redo() override;

  FaceId newFace() const { return newFace_; }
  // The region the face closed off; null when it closed none.
  RegionId newRegion() const { return newRegion_; }
  // The walk of the latest execute that reached m_f, from its start vertex.
  const std::vector<WalkStep>& walk() const { return walk_; }
  VertexId walkStart() const { return walkStart_; }

 private:
  void removeBridges(const std::vector<EdgeId>& bridges);
  void updateHangingDisks();
  void moveEnclosedShells();

  Model* model_;
  RefArray<int> ids_;
  RegionId region_;
  std::vector<EdgeId> edges_;
  std::vector<int> sides_;
  db_SmartPtr<Surface> surface_;
  std::vector<db_SmartPtr<Curve2d>> parameterCurves_;
  std::vector<VertexId> hangingVertices_;
  FaceId newFace_;
  RegionId newRegion_;
  bool wasOuter_ = false;
  std::vector<Disk*> hangingDisks_;
  std::vector<WalkStep> walk_;
  VertexId walkStart_;
};

}  // namespace nmt
