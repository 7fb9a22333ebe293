/*
 * Keeps a dirty flag for panel addresses in one process-wide map, which panels set when their
 * request must be gathered again and take when they gather it.
 */
#include "panel/PanelDirtyTable.h"

#include "core/sync/CriticalSection.h"

#include <mutex>
#include <unordered_map>

namespace panel::dirtytable {

namespace {

struct Table {
  CriticalSection lock{CriticalSection::kDefaultSpinCount};
  std::unordered_map<const void*, bool> dirty;
};

Table& table() {
  // Deliberately never destroyed (see the header).
  static Table* const instance = new Table();
  return *instance;
}

}  // namespace

void add(const void* panel) {
  Table& t = table();
  std::lock_guard<CriticalSection> hold(t.lock);
  // emplace leaves an existing entry's flag as it is, unlike markDirty.
  t.dirty.emplace(panel, true);
}

void markDirty(const void* panel) {
  Table& t = table();
  std::lock_guard<CriticalSection> hold(t.lock);
  t.dirty[panel] = true;
}

bool takeDirty(const void* panel, bool clear) {
  Table& t = table();
  std::lock_guard<CriticalSection> hold(t.lock);
  const auto it = t.dirty.find(panel);
  if (it == t.dirty.end()) return false;
  const bool dirty = it->second;
  // Reading and clearing under one hold of the lock means a mark set right after stays for the
  // next take.
  if (clear) it->second = false;
  return dirty;
}

void remove(const void* panel) {
  Table& t = table();
  std::lock_guard<CriticalSection> hold(t.lock);
  t.dirty.erase(panel);
}

}  // namespace panel::dirtytable
