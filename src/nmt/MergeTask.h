#pragma once

// The undoable task that merges a source model (a new face built alone,
// with its edges and vertices) into a target model, so that the result is
// again a valid non-manifold model: new vertices that coincide with
// existing ones are joined, every place where new and existing geometry
// meet (a vertex on an edge or face, crossing edges, an edge piercing a
// face, two faces meeting along a curve) becomes a vertex or edge of both,
// coinciding edges and faces are joined, and what remains of the new
// geometry is added to the target in the region that holds it. The steps
// are in detail/MergeSteps.h.
//
// Every change to the target is an element task kept in the done list,
// newest first; so are the changes matching makes to the target's id lists.
// undo takes them back newest first, redo applies them again oldest first,
// as one task. The source model belongs to the task and is deleted at the
// end of execute.
//
// execute answers 0 when every new entity was placed, and 1 when something
// could not be (an edge whose end has no counterpart, a face whose boundary
// is missing, an element task the model refused): then what the run had
// placed is taken back, so the target is as it was and undo and redo have
// nothing to do, and messages() tells what could not be placed. An
// exception from a step (memory running out) takes back what was placed
// too before it goes on to the caller. Entities that fall into the
// excluded region are left out on purpose and are no failure.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "nmt/Model.h"
#include "nmt/Task.h"
#include "nmt/TopCursors.h"
#include "nmt/TopId.h"
#include "nmt/TopIterators.h"
#include "themath/Point3d.h"

namespace nmt {

class MergeTask : public Task {
 public:
  // Takes source over (it may be null: nothing to merge).
  MergeTask(Model* target, Model* source);
  // With an excluded region: the target's entities in it take no part, and
  // new geometry that falls in it is left out (the target's outer region
  // keeps a face inside the model's closed volumes).
  MergeTask(Model* target, Model* source, const RegionId& excludedRegion);
  ~MergeTask() override;

  int execute() override;
  int undo() override;
  int redo() override;

  // The messages of the last execute, each one line with its newline.
  const std::vector<std::string>& messages() const { return messages_; }
  // The recorded changes (after execute or redo) and those undone.
  std::size_t doneCount() const { return done_.size(); }
  std::size_t undoneCount() const { return undone_.size(); }

 private:
  // Undoes every recorded change, newest first, and forgets them.
  void takeBack();

  Model* target_;
  std::unique_ptr<Model> source_;
  RegionId excluded_;
  std::deque<std::unique_ptr<Task>> done_;    // newest first
  std::deque<std::unique_ptr<Task>> undone_;  // most recently undone first
  std::vector<std::string> messages_;
};

// The vertex of model nearest to p closer than the point tolerance (the
// first found among equal distances); null when none is.
VertexId findNearestVertex(const Model& model, const Point3d& p);

// Every vertex, edge and face of a model, in the order of its lists. Edges
// and faces come with orientation 2 (a list tells no direction).
class VerticesInModelIter : public VertexIterImp {
 public:
  explicit VerticesInModelIter(const Model& model) : cursor_(overVertices(*model.topModel())) {}
  void reset() override { cursor_.reset(); }
  void next() override { cursor_.next(); }
  int isValid() const override { return cursor_.more() ? 1 : 0; }
  VertexId current() const override { return cursor_.item(); }

 private:
  TopListCursor<TopVertex> cursor_;
};

class EdgesInModelIter : public EdgeIterImp {
 public:
  explicit EdgesInModelIter(const Model& model) : cursor_(overEdges(*model.topModel())) {}
  void reset() override { cursor_.reset(); }
  void next() override { cursor_.next(); }
  int isValid() const override { return cursor_.more() ? 1 : 0; }
  EdgeId current() const override { return cursor_.item(); }
  int orientation() const override { return 2; }

 private:
  TopListCursor<TopEdge> cursor_;
};

class FacesInModelIter : public FaceIterImp {
 public:
  explicit FacesInModelIter(const Model& model) : cursor_(overFaces(*model.topModel())) {}
  void reset() override { cursor_.reset(); }
  void next() override { cursor_.next(); }
  int isValid() const override { return cursor_.more() ? 1 : 0; }
  FaceId current() const override { return cursor_.item(); }
  int orientation() const override { return 2; }

 private:
  TopListCursor<TopFace> cursor_;
};

}  // namespace nmt
