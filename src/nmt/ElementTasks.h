#pragma once

// The undoable tasks that add one vertex or one edge to a Model: a vertex
// that splits an edge, an isolated vertex on a face or in a region, an edge
// across a face (splitting it when the edge closes a loop) and a wire edge
// in a region. Each calls one operator of the topology kernel through the
// Model's wrappers, gives the new entities their geometry and the task's
// user ids, and keeps the model's spatial indexes and the faces' boundary
// indexes in step.
//
// Curves run from an edge's tail (parameter 0) to its head (parameter 1);
// a parameter curve for side 0 of a face runs the way the edge's curve
// does, for side 1 against it.
//
// execute answers 0 when done and 1, with the model unchanged, when the
// kernel refuses the operator or the task's input cannot give the new
// entity its geometry (an edge without a curve, a face without a surface).
// undo answers the kill operator's code. redo runs execute again: the
// task's EntityKeeper gives back the very records the first execute made
// (Task.h), so the handles later tasks hold of them stay good.

#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/db_SmartPtr.h"
#include "nmt/Model.h"
#include "nmt/Task.h"
#include "nmt/TopId.h"
#include "themath/BoundingBox3.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/RefArray.h"

namespace nmt {

// Splits edge at the parameter t of its curve with a new vertex. The edge
// keeps its tail and now ends at the new vertex; the new edge runs from the
// new vertex to the old head and gets the edge's user ids, the new vertex
// the task's. The parameter curves of every face around the edge are split
// where the new vertex projects onto them.
class AddVertexToEdgeTask : public Task {
 public:
  AddVertexToEdgeTask(Model* model, const RefArray<int>& ids, const EdgeId& edge, double t);

  int execute() override;
  int undo() override;
  int redo() override { return execute(); }

  const EdgeId& newEdge() const { return newEdge_; }
  const VertexId& newVertex() const { return newVertex_; }
  const Point3d& position() const { return position_; }

 private:
  // A parameter curve the split replaced, with its face's index box of the
  // edge (empty when the face did not index the edge).
  struct SavedPcurve {
    FaceId face;
    int side;
    db_SmartPtr<Curve2d> curve;
  };
  struct SavedBox {
    FaceId face;
    themath::BoundingBox3<double> box;
  };

  Model* model_;
  RefArray<int> ids_;
  EdgeId edge_;
  Point3d position_;
  EdgeId newEdge_;
  VertexId newVertex_;
  double t_;
  db_SmartPtr<Curve3d> savedCurve_;
  std::vector<SavedPcurve> savedPcurves_;
  std::vector<SavedBox> savedBoxes_;
};

// An isolated vertex on face at the parameter point uv: a vertex-only loop
// on each side of the face.
class AddVertexToFaceTask : public Task {
 public:
  AddVertexToFaceTask(Model* model, const RefArray<int>& ids, const FaceId& face,
                      const Point2d& uv);

  int execute() override;
  int undo() override;
  int redo() override { return execute(); }

  const VertexId& newVertex() const { return newVertex_; }

 private:
  Model* model_;
  RefArray<int> ids_;
  FaceId face_;
  VertexId newVertex_;
  Point2d uv_;
};

// An isolated vertex at p alone in a new shell of region.
class AddVertexToRegionTask : public Task {
 public:
  AddVertexToRegionTask(Model* model, const RefArray<int>& ids, const RegionId& region,
                        const Point3d& p);

  int execute() override;
  int undo() override;
  int redo() override { return execute(); }

  const VertexId& newVertex() const { return newVertex_; }

 private:
  RefArray<int> ids_;
  VertexId newVertex_;
  RegionId region_;
  Point3d position_;
  Model* model_;
};

// A wire edge in region from start to end along curve, attached at each end
// to the use of the vertex in the region into which the curve leaves it.
// Answers 1 ("No vu found in m_e") when an end has no such use.
class AddEdgeToRegionTask : public Task {
 public:
  AddEdgeToRegionTask(Model* model, const RefArray<int>& ids, const RegionId& region,
                      const VertexId& start, const VertexId& end,
                      const db_SmartPtr<Curve3d>& curve);

  int execute() override;
  int undo() override;
  int redo() override { return execute(); }

  const EdgeId& newEdge() const { return newEdge_; }

 private:
  Model* model_;
  RefArray<int> ids_;
  RegionId region_;
  VertexId start_;
  VertexId end_;
  db_SmartPtr<Curve3d> curve_;
  EdgeId newEdge_;
};

// An edge across face from start to end along curve, whose course in the
// face's parameter plane is pcurve. It is attached at the corner of each end
// vertex into which pcurve leaves it (found on the first execute and kept).
// When it closes a loop the face is split: the new face gets the face's
// surface and user ids, and the face's other loops go to the side they lie
// on. Otherwise it joins two loops of the face.
class AddEdgeToFaceTask : public Task {
 public:
  AddEdgeToFaceTask(Model* model, const RefArray<int>& ids, const FaceId& face,
                    const VertexId& start, const VertexId& end, const db_SmartPtr<Curve3d>& curve,
                    const db_SmartPtr<Curve2d>& pcurve);

  int execute() override;
  int undo() override;
  int redo() override { return execute(); }

  const EdgeId& newEdge() const { return newEdge_; }
  // Null when the edge did not split the face.
  const FaceId& newFace() const { return newFace_; }
  const EdgeId& startCornerEdge() const { return startCorner_; }
  const EdgeId& endCornerEdge() const { return endCorner_; }

 private:
  Model* model_;
  RefArray<int> ids_;
  FaceId face_;
  VertexId start_;
  VertexId end_;
  db_SmartPtr<Curve3d> curve_;
  db_SmartPtr<Curve2d> pcurve_;
  EdgeId newEdge_;
  FaceId newFace_;
  EdgeId startCorner_;
  EdgeId endCorner_;
};

// The incoming edge of the first corner of face's first use at v whose
// sector (counter-clockwise from its outgoing to its reversed incoming
// direction) holds the direction in which pcurve leaves v: at its start for
// at = 0, backwards from its end for at = 1. Null when no corner with edges
// holds it (v on a vertex-only loop).
EdgeId findCornerEdge(const FaceId& face, const VertexId& v, const Curve2d& pcurve, int at);

// After newEdge split face into face and newFace: moves each other loop of
// face (with its mate) to newFace when it lies on newFace's side of
// newEdge's loop there (inside that loop when it runs counter-clockwise,
// outside when clockwise), and rebuilds both faces' boundary indexes. A
// loop whose side cannot be told stays.
void distributeLoops(Model& model, const FaceId& face, const FaceId& newFace,
                     const EdgeId& newEdge);

}  // namespace nmt
