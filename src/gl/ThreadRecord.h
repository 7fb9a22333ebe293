#pragma once

// What the GL layer knows of a thread that uses context groups: its id and
// whether it has ended. A context group keeps the record of its render
// thread, so that it knows when that thread is gone and the next thread that
// makes one of its contexts current may take the group over.
//
// A thread's record is made the first time the thread asks for it and is
// marked ended when the thread ends, by the destructor of a thread_local
// holder, which first releases a context of the GLX layer the thread still
// has current (the driver would otherwise keep that context bound to a
// thread that is gone). Records and their registry are process-wide, never
// services of the runtime: a thread may end after the runtime did.

#include <atomic>
#include <memory>
#include <thread>

namespace gl {

class ThreadRecord {
 public:
  explicit ThreadRecord(std::thread::id id) : id_(id) {}
  ThreadRecord(const ThreadRecord&) = delete;
  ThreadRecord& operator=(const ThreadRecord&) = delete;

  std::thread::id id() const { return id_; }
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  // Whether the thread ended with a context of the GLX layer still current
  // (its release failed): that context stays bound to the ended thread.
  bool endedWithContext() const { return endedWithContext_.load(std::memory_order_acquire); }

  // The calling thread's record, made on first use.
  static const std::shared_ptr<ThreadRecord>& self();
  // The calling thread's record when it has one, else null; makes none.
  static const ThreadRecord* find();
  // The record of the thread with the id: the calling thread's own, that of
  // a live thread that has one, else a new one which the thread of that id
  // takes as its own when it first asks for its record. Null for the
  // default id.
  static std::shared_ptr<ThreadRecord> of(std::thread::id id);

 private:
  friend struct ThisThread;
  void end(bool withContext);

  const std::thread::id id_;
  std::atomic<bool> ended_{false};
  std::atomic<bool> endedWithContext_{false};
};

}  // namespace gl
