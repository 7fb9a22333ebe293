#pragma once

// An edit of a topology model as an object: built with everything it needs,
// applied once with execute, taken back with undo and applied again with
// redo. Each answers 0 on success and any other value on failure; undo and
// redo are called only after an execute, and a log of tasks is undone
// newest first and redone oldest first. A task belongs to whoever made it
// (a caller's local object, or the undo log of a compound task), and
// deleting it, in any state, never changes the model.
//
// Redo and the handles of later tasks. Entity handles (TopId) are record
// addresses, and a later task of the same log may hold handles of what this
// task made (an edge it split, a vertex it paired). So redo must give back
// the very records the first execute made, not new ones. Every task does it
// the same way, through its EntityKeeper (EntityKeeper.h):
// - Open the task's session, `auto session = keepRecords(model);`, at the
//   start of execute, undo and redo, before the first operator call, and
//   keep it open until the last one.
// - In undo, kill what execute made with the kernel's operators (the
//   keeper retires those records instead of freeing them); in redo, run
//   execute's steps again: on the model state execute met they make the
//   same records in the same order, and the keeper hands each one back with
//   its address and identifier. The task then gives them their geometry and
//   ids again. A task must not read a record it made after the undo that
//   retired it, beyond comparing or hashing its handle.
// - An execute that fails changes nothing, so its undo and redo are never
//   asked for.
// A compound task opens its own session around the tasks it runs; each of
// them opens its own inside it.

#include "nmt/EntityKeeper.h"
#include "nmt/Model.h"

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

 protected:
  // The session of this task's keeper on model, open until the answer goes.
  EntityKeeper::Session keepRecords(Model& model) { return {*model.topModel(), keeper_}; }

 private:
  EntityKeeper keeper_;
};

}  // namespace nmt
