#include "core/notify/Modifiable.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

void Modifiable::Heard::add(std::uint32_t of, std::size_t times) {
  auto at = std::lower_bound(counts.begin(), counts.end(), std::pair{of, std::size_t{0}});
  if (at == counts.end() || at->first != of) at = counts.insert(at, {of, 0});
  at->second += times;
}

void Modifiable::Heard::remove(std::uint32_t of, std::size_t times) {
  const auto at = std::lower_bound(counts.begin(), counts.end(), std::pair{of, std::size_t{0}});
  if (at == counts.end() || at->first != of) return;
  if (at->second > times) {
    at->second -= times;
  } else {
    counts.erase(at);
  }
}

std::uint64_t Modifiable::nextWalk() {
  static std::atomic<std::uint64_t> walks{0};
  return walks.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct Modifiable::Listeners::List {
  using Order = std::list<IModifiedListener*>;
  Order order;
  std::unordered_multimap<IModifiedListener*, Order::iterator> where;

  void push(IModifiedListener* listener) {
    where.emplace(listener, order.insert(order.end(), listener));
  }
};

namespace {

std::recursive_mutex& linkMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

Modifiable::LinkScope::LinkScope() {
  linkMutex().lock();
}

Modifiable::LinkScope::~LinkScope() {
  linkMutex().unlock();
}

Modifiable::Listeners::Guard::Guard(const Listeners& listeners) : listeners_(listeners) {
  while (listeners_.busy_.exchange(true, std::memory_order_acquire)) {
    std::this_thread::yield();
  }
}

Modifiable::Listeners::Guard::~Guard() {
  listeners_.busy_.store(false, std::memory_order_release);
}

Modifiable::Listeners::~Listeners() {
  release();
}

Modifiable::Listeners::Tag Modifiable::Listeners::tag() const {
  const Guard guard(*this);
  return tag_;
}

void Modifiable::Listeners::release() {
  if (tag_ == kTwo) delete[] pair();
  if (tag_ == kList) delete list();
  data_ = nullptr;
  tag_ = kNone;
}

void Modifiable::Listeners::add(IModifiedListener* listener) {
  const Guard guard(*this);
  switch (tag_) {
    case kNone:
      data_ = listener;
      tag_ = kOne;
      break;
    case kOne:
      data_ = new IModifiedListener* [2] { static_cast<IModifiedListener*>(data_), listener };
      tag_ = kTwo;
      break;
    case kTwo: {
      auto grown = std::make_unique<List>();
      grown->push(pair()[0]);
      grown->push(pair()[1]);
      grown->push(listener);
      delete[] pair();
      data_ = grown.release();
      tag_ = kList;
      break;
    }
    case kList:
      list()->push(listener);
      break;
  }
}

std::size_t Modifiable::Listeners::remove(IModifiedListener* listener) {
  const Guard guard(*this);
  switch (tag_) {
    case kNone:
      return 0;
    case kOne:
      if (data_ != listener) return 0;
      release();
      return 1;
    case kTwo: {
      IModifiedListener* kept;
      if (pair()[0] == listener) {
        kept = pair()[1];
      } else if (pair()[1] == listener) {
        kept = pair()[0];
      } else {
        return 0;
      }
      release();
      data_ = kept;
      tag_ = kOne;
      return 1;
    }
    case kList: {
      List& entries = *list();
      const auto [first, last] = entries.where.equal_range(listener);
      std::size_t removed = 0;
      for (auto at = first; at != last; ++at, ++removed) entries.order.erase(at->second);
      entries.where.erase(first, last);
      // Exactly two left go back to a block; other counts stay a list.
      if (entries.order.size() == 2) {
        auto* shrunk = new IModifiedListener* [2] { entries.order.front(), entries.order.back() };
        release();
        data_ = shrunk;
        tag_ = kTwo;
      }
      return removed;
    }
  }
  return 0;
}

std::vector<IModifiedListener*> Modifiable::Listeners::snapshot() const {
  const Guard guard(*this);
  return entries();
}

std::vector<IModifiedListener*> Modifiable::Listeners::entries() const {
  switch (tag_) {
    case kOne:
      return {static_cast<IModifiedListener*>(data_)};
    case kTwo:
      return {pair()[0], pair()[1]};
    case kList:
      return {list()->order.begin(), list()->order.end()};
    case kNone:
      break;
  }
  return {};
}

std::uint32_t Modifiable::hearingDepth() const {
  const LinkScope links;
  return heard_ ? heard_->depth : 0;
}

void Modifiable::addListener(IModifiedListener* listener) {
  const LinkScope links;
  listeners_.add(listener);
  if (Modifiable* heard = listener->asModifiable()) heard->heardAdded(depthHeld());
}

void Modifiable::removeListener(IModifiedListener* listener) {
  const LinkScope links;
  const std::size_t removed = listeners_.remove(listener);
  if (removed == 0) return;
  if (Modifiable* heard = listener->asModifiable()) heard->heardRemoved(depthHeld(), removed);
}

void Modifiable::heardAdded(std::uint32_t depth) {
  if (!heard_) heard_ = std::make_unique<Heard>();
  heard_->add(depth, 1);
  if (depth >= heard_->depth) settleDepths();
}

void Modifiable::heardRemoved(std::uint32_t depth, std::size_t times) {
  if (!heard_) return;
  heard_->remove(depth, times);
  if (depth + 1 == heard_->depth) settleDepths();
  if (heard_->counts.empty()) heard_.reset();
}

void Modifiable::settleDepths() {
  // Most often nothing hears this object yet: no walk.
  if (listeners_.tag() == Listeners::kNone) {
    heard_->depth = heard_->computed();
    return;
  }
  // Each Modifiable whose depth changes moves one count per entry in its
  // listeners from its old depth to its new one; only those are walked,
  // taken by their depth before the change: one hears only shallower ones,
  // so each is taken after everything it hears whose depth changed, and its
  // new depth is final when taken.
  using Entry = std::pair<std::uint32_t, Modifiable*>;
  const auto deeper = [](const Entry& a, const Entry& b) { return a.first > b.first; };
  std::vector<Entry> queue;
  const std::uint64_t walk = nextWalk();
  heard_->walk = walk;
  queue.push_back({heard_->depth, this});
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), deeper);
    const auto [before, node] = queue.back();
    queue.pop_back();
    const std::uint32_t now = node->heard_->computed();
    if (now == before) continue;
    node->heard_->depth = now;
    node->listeners_.forEachHeld([&, before = before](IModifiedListener* listener) {
      Modifiable* hearer = listener->asModifiable();
      if (hearer == nullptr) return;
      Heard& heard = *hearer->heard_;
      if (heard.walk != walk) {
        heard.walk = walk;
        queue.push_back({heard.depth, hearer});
        std::push_heap(queue.begin(), queue.end(), deeper);
      }
      heard.remove(before, 1);
      heard.add(now, 1);
    });
  }
}

void Modifiable::modified(Modifiable*, uint32_t flags) {
  modified(flags);
}

void Modifiable::notifySecondary(uint32_t flags) {
  listeners_.forEach(
      [this, flags](IModifiedListener* listener) { listener->secondaryModified(this, flags); });
}

void Modifiable::modified(uint32_t flags) {
  listeners_.forEach(
      [this, flags](IModifiedListener* listener) { listener->modified(this, flags); });
}
