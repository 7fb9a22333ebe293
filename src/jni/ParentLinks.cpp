#include "jni/ParentLinks.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "bridge/LegacyPeer.h"
#include "core/util/Runtime.h"
#include "objdb/AttributeSet.h"

namespace parentlinks {
namespace {

// A set that named the parent, alive while `holder` is live.
struct Link {
  handles::Handle holder = 0;
  AttributeSet* child = nullptr;

  bool operator<(const Link& other) const {
    return std::tie(holder, child) < std::tie(other.holder, other.child);
  }
  bool operator==(const Link& other) const = default;
};

struct Watches;

// The links to one parent: the object of its watch entry, freed by cut.
struct Watch {
  Watches* registry = nullptr;
  handles::HandleTable* table = nullptr;
  handles::Handle parent = 0;
  AttributeSet* set = nullptr;
  std::vector<Link> links;
  // Links whose holder went stale, and repeats, are dropped when the list
  // reaches this length, which then doubles.
  size_t pruneAt = 16;
};

// The watch of each parent by the parent's handle. A watch is in the map until
// its deleter takes its links, so a link added while the map holds it is cut
// with the others. A service of the runtime made with the first watch; the
// handle table, whose removals (its own end included) run the deleters, goes
// before it.
struct Watches {
  std::mutex lock;
  std::unordered_map<handles::Handle, Watch*> byParent;
};

Watches& watches() {
  static constinit runtime::Service<Watches> instance(runtime::Stage::Bridge);
  return instance.get();
}

void cutLink(const Link& link, const AttributeSet* parent) {
  if (link.child->getParent() == parent) link.child->setParent(nullptr);
}

// The deleter of a watch: its parent's handle went stale, and the parent is
// freed once the last call on it returns. Every set that still names it loses
// it; a set whose holder went stale is gone already.
void cut(void* object) {
  std::unique_ptr<Watch> watch(static_cast<Watch*>(object));
  std::vector<Link> links;
  {
    std::lock_guard<std::mutex> guard(watch->registry->lock);
    auto found = watch->registry->byParent.find(watch->parent);
    if (found != watch->registry->byParent.end() && found->second == watch.get())
      watch->registry->byParent.erase(found);
    links.swap(watch->links);
  }
  for (const Link& link : links) {
    handles::Pin holder;
    try {
      holder = watch->table->pin(link.holder);
    } catch (const handles::StaleHandle&) {
      continue;
    }
    cutLink(link, watch->set);
  }
}

void add(Watch& watch, const Link& link) {
  if (!watch.links.empty() && watch.links.back() == link) return;
  if (watch.links.size() >= watch.pruneAt) {
    std::erase_if(watch.links, [&](const Link& held) { return !watch.table->live(held.holder); });
    std::sort(watch.links.begin(), watch.links.end());
    watch.links.erase(std::unique(watch.links.begin(), watch.links.end()), watch.links.end());
    watch.pruneAt = std::max<size_t>(16, 2 * watch.links.size());
  }
  watch.links.push_back(link);
}

}  // namespace

void named(AttributeSet* parent, handles::Handle holder, AttributeSet* child) {
  if (parent == nullptr || child == nullptr) return;
  const handles::Handle parentHandle = legacypeer::ownedHandleOf(parent);
  if (parentHandle == 0) return;
  const Link link{holder, child};
  handles::HandleTable& table = handles::processHandles();
  Watches& registry = watches();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.byParent.find(parentHandle);
  if (found != registry.byParent.end()) {
    add(*found->second, link);
    return;
  }
  auto watch = std::make_unique<Watch>();
  watch->registry = &registry;
  watch->table = &table;
  watch->parent = parentHandle;
  watch->set = parent;
  watch->links.push_back(link);
  const auto entry = registry.byParent.emplace(parentHandle, watch.get()).first;
  try {
    table.add(watch.get(), &cut, parentHandle);
  } catch (const handles::StaleHandle&) {
    // The parent went since it was looked up: it is freed, or will be once
    // the calls on it return.
    registry.byParent.erase(entry);
    cutLink(link, parent);
    return;
  } catch (...) {
    registry.byParent.erase(entry);
    throw;
  }
  watch.release();
}

}  // namespace parentlinks
