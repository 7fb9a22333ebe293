#include "gl/ThreadRecord.h"

#include <mutex>
#include <unordered_map>

#include "gl/platform/Glx.h"

namespace gl {

namespace {

// The records of live threads (and of threads a group was handed to before
// they asked for theirs), by id.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::thread::id, std::weak_ptr<ThreadRecord>> byId;
};

Registry& registry() {
  // Kept for the process: threads end after the runtime, and so after any
  // static destructor would have run for the main thread's holder.
  static auto* const instance = new Registry;
  return *instance;
}

}  // namespace

// The calling thread's record while it runs; its end marks the record ended.
struct ThisThread {
  std::shared_ptr<ThreadRecord> record;

  ThisThread() = default;
  ThisThread(const ThisThread&) = delete;
  ThisThread& operator=(const ThisThread&) = delete;
  ~ThisThread() {
    if (!record) return;
    record->end(!glx::releaseOwnContext());
    Registry& threads = registry();
    const std::lock_guard lock(threads.mutex);
    const auto found = threads.byId.find(record->id());
    if (found != threads.byId.end() && found->second.lock() == record) threads.byId.erase(found);
  }
};

namespace {

thread_local ThisThread thisThread;

}  // namespace

void ThreadRecord::end(bool withContext) {
  endedWithContext_.store(withContext, std::memory_order_release);
  ended_.store(true, std::memory_order_release);
}

const std::shared_ptr<ThreadRecord>& ThreadRecord::self() {
  ThisThread& mine = thisThread;
  if (!mine.record) {
    const std::thread::id id = std::this_thread::get_id();
    Registry& threads = registry();
    const std::lock_guard lock(threads.mutex);
    std::weak_ptr<ThreadRecord>& slot = threads.byId[id];
    std::shared_ptr<ThreadRecord> handed = slot.lock();
    mine.record =
        handed && !handed->ended() ? std::move(handed) : std::make_shared<ThreadRecord>(id);
    slot = mine.record;
  }
  return mine.record;
}

const ThreadRecord* ThreadRecord::find() {
  return thisThread.record.get();
}

std::shared_ptr<ThreadRecord> ThreadRecord::of(std::thread::id id) {
  if (id == std::thread::id{}) return nullptr;
  if (id == std::this_thread::get_id()) return self();
  Registry& threads = registry();
  const std::lock_guard lock(threads.mutex);
  std::weak_ptr<ThreadRecord>& slot = threads.byId[id];
  std::shared_ptr<ThreadRecord> record = slot.lock();
  if (!record || record->ended()) {
    record = std::make_shared<ThreadRecord>(id);
    slot = record;
  }
  return record;
}

}  // namespace gl
