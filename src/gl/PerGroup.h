#pragma once

// The records an object keeps for each context group it is used in: a
// texture's GL object and upload state, a batch's buffers, a font, a light
// block. A record is made on the group's first use, found again by the
// group's serial number (never by its address: a new group may be made where
// a dead one was, and must never be given the dead one's record), and
// dropped once its group has gone: the records of dead groups go whenever a
// record is made for a new group, or on dropDead(). A dead group's GL names
// went with its last context; a live group's are released by the record's
// own destructor, in the group's context on its render thread or through
// its pending releases, as every resource of a group is.
//
// Threads: the list takes no lock. An owner whose records several groups'
// render threads reach at once (one texture bound in two windows) holds its
// own lock around every call; a record itself is used by its group's render
// thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gl/SharedContext.h"

namespace gl {

template <class T>
class PerGroup {
 public:
  PerGroup() = default;
  PerGroup(const PerGroup&) = delete;
  PerGroup& operator=(const PerGroup&) = delete;

  // The record of the group; null when it has none (or no group is given).
  T* find(const SharedContext* group) const {
    if (group == nullptr) return nullptr;
    const std::uint64_t serial = group->serial();
    for (const Entry& entry : entries_) {
      if (entry.serial == serial) return entry.record.get();
    }
    return nullptr;
  }

  // The record of the group, made by `make()` (which answers a
  // std::unique_ptr<T>) on the group's first use; the records of dead groups
  // are dropped first.
  template <class Make>
  T& get(const SharedContext& group, Make&& make) {
    if (T* found = find(&group)) return *found;
    dropDead();
    Entry entry{group.serial(), group.lifetime(), std::forward<Make>(make)()};
    return *entries_.emplace_back(std::move(entry)).record;
  }
  T& get(const SharedContext& group) {
    return get(group, [] { return std::make_unique<T>(); });
  }

  // Drops the records of the groups that have gone.
  void dropDead() {
    std::erase_if(entries_, [](const Entry& entry) { return entry.alive.expired(); });
  }
  // Drops every record.
  void clear() { entries_.clear(); }

  // The records kept, those of dead groups included until they are dropped.
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Calls `visit(T&)` for the record of every group still alive.
  template <class Visit>
  void forEachLive(Visit&& visit) const {
    for (const Entry& entry : entries_) {
      if (!entry.alive.expired()) visit(*entry.record);
    }
  }

 private:
  struct Entry {
    std::uint64_t serial;
    // Expires when the group is destroyed.
    std::weak_ptr<const void> alive;
    std::unique_ptr<T> record;
  };
  std::vector<Entry> entries_;
};

}  // namespace gl
