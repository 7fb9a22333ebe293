#pragma once

// The undoable task that adds a whole face, given by its boundary curves on
// a surface, to a model. execute builds the face alone in a scratch model
// (its corners shared by position, its edges from the curves, the face over
// them) and merges that into the target with a MergeTask, which cuts it
// against everything already there; undo and redo are the merge's.
//
// The boundary comes as 3D curves, loop after loop, each loop in boundary
// order, with each curve's image in the surface's parameter plane and the
// index of each loop's first curve. The curves of a loop must join: each
// one ends where the next begins (the last where the first begins), within
// the point tolerance. A loop may run either way round in the parameter
// plane: the loop that encloses most is the face's outer boundary, the
// others its holes, and each is walked the way that keeps the face on its
// left. Every vertex, edge and face the new face brings gets the task's id.
//
// execute answers 0 when the whole face was merged. It answers 1, with the
// target as it was, when the boundary is refused (the two curve lists
// differ in length, a curve is missing, a loop is empty or does not join
// up), when it closes no face, and when the merge could not place
// something (the merge then takes back what it had placed); messages() then
// says what went wrong, and undo and redo have nothing to do.

#include <memory>
#include <string>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Surface.h"
#include "geom/db_SmartPtr.h"
#include "nmt/MergeTask.h"
#include "nmt/Model.h"
#include "nmt/Task.h"
#include "nmt/TopId.h"
#include "themath/Point2d.h"

namespace nmt {

class AddFaceTask : public Task {
 public:
  // loopStarts gives the index of each loop's first curve, ascending; a
  // missing leading 0 and trailing curve count are added.
  AddFaceTask(Model* target, int id, db_SmartPtr<Surface> surface,
              std::vector<db_SmartPtr<Curve3d>> curves,
              std::vector<db_SmartPtr<Curve2d>> parameterCurves, std::vector<size_t> loopStarts,
              const RegionId& excludedRegion = RegionId());
  // One loop of straight sides through the corners of a polygon in the
  // surface's parameter plane, closed from the last corner back to the first.
  AddFaceTask(Model* target, int id, db_SmartPtr<Surface> surface,
              const std::vector<Point2d>& polygon, const RegionId& excludedRegion = RegionId());
  ~AddFaceTask() override;

  int execute() override;
  // Take back and apply again what the merge recorded; nothing before an
  // execute that reached the merge.
  int undo() override;
  int redo() override;

  const std::vector<size_t>& loopStarts() const { return loopStarts_; }
  const std::vector<db_SmartPtr<Curve3d>>& curves() const { return curves_; }
  const std::vector<db_SmartPtr<Curve2d>>& parameterCurves() const { return parameterCurves_; }
  // What the last execute could not do, one line each.
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  // Why the boundary cannot make a face; empty when it can.
  std::string boundaryFault() const;

  Model* target_;
  int id_;
  db_SmartPtr<Surface> surface_;
  std::vector<db_SmartPtr<Curve3d>> curves_;
  std::vector<db_SmartPtr<Curve2d>> parameterCurves_;
  std::vector<size_t> loopStarts_;
  std::unique_ptr<MergeTask> merge_;
  RegionId excludedRegion_;
  std::vector<std::string> messages_;
};

}  // namespace nmt
