#pragma once

// An edit of a topology model as an object: built with everything it needs,
// applied once with execute, taken back with undo and applied again with
// redo. Each answers 0 on success and any other value on failure; undo and
// redo are called only after an execute. A task belongs to whoever made it
// (a caller's local object, or the undo log of a compound task), and
// deleting it, in any state, never changes the model.

namespace nmt {

class Task {
 public:
  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  virtual ~Task() = default;

  virtual int execute() = 0;
  virtual int undo() = 0;
  virtual int redo() = 0;
};

}  // namespace nmt
