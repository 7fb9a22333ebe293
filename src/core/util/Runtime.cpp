#include "core/util/Runtime.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace runtime {

namespace {

struct Entry {
  Stage stage;
  std::atomic<void*>* slot;
  void* object;
  detail::Destroy destroy;
};

// Constant-initialised and without destructors of their own, so that nothing here runs when
// the process exits. A service's constructor may ask for other services: the lock is recursive.
constinit std::recursive_mutex lock;
constinit std::vector<Entry>* entries = nullptr;
constinit bool runtimeExists = false;

// Destroys every service made so far, stage by stage, the later made first within a stage. A
// destructor that asks for a service already gone makes it again; the next round takes it.
void destroyServices() noexcept {
  for (;;) {
    std::vector<Entry> taken;
    {
      std::lock_guard guard(lock);
      if (entries == nullptr) return;
      if (entries->empty()) {
        delete entries;
        entries = nullptr;
        return;
      }
      taken.swap(*entries);
    }
    std::reverse(taken.begin(), taken.end());
    std::stable_sort(taken.begin(), taken.end(),
                     [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
    for (const Entry& entry : taken) {
      entry.slot->store(nullptr, std::memory_order_release);
      entry.destroy(entry.object);
    }
  }
}

}  // namespace

Runtime::Runtime() {
  {
    std::lock_guard guard(lock);
    if (runtimeExists) throw std::logic_error("a runtime exists already");
    runtimeExists = true;
  }
}

Runtime::~Runtime() {
  destroyServices();
  std::lock_guard guard(lock);
  runtimeExists = false;
}

bool Runtime::exists() noexcept {
  std::lock_guard guard(lock);
  return runtimeExists;
}

std::size_t Runtime::serviceCount() noexcept {
  std::lock_guard guard(lock);
  return entries == nullptr ? 0 : entries->size();
}

namespace detail {

void* make(std::atomic<void*>& slot, Stage stage, Make make, Destroy destroy) {
  std::lock_guard guard(lock);
  if (void* object = slot.load(std::memory_order_acquire)) return object;
  if (entries == nullptr) entries = new std::vector<Entry>;
  void* object = make();
  try {
    entries->push_back({stage, &slot, object, destroy});
  } catch (...) {
    destroy(object);
    throw;
  }
  slot.store(object, std::memory_order_release);
  return object;
}

}  // namespace detail

}  // namespace runtime
