#include "core/notify/Modifiable.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace notifycalls {

namespace {

constexpr std::size_t kSlots = 32;

struct Block {
  Slot slots[kSlots];
  std::atomic<Block*> next{nullptr};
};

// One thread's marks at a time; never freed, since a removal on any thread
// may be reading them.
struct Record {
  Block first;
  // Set before the record is published and never changed.
  Record* nextRecord = nullptr;
  std::atomic<bool> taken{true};
};

constinit std::atomic<Record*> records{nullptr};
constinit thread_local Record* own = nullptr;
// Set once this thread's record was given back at its end: a notice sent by
// a later destructor of the thread takes one for good.
constinit thread_local bool ended = false;

// Gives the thread's record back when the thread ends.
struct GiveBack {
  GiveBack() = default;
  GiveBack(const GiveBack&) = delete;
  GiveBack& operator=(const GiveBack&) = delete;
  ~GiveBack() {
    ended = true;
    cursor = {};
    own->taken.store(false, std::memory_order_release);
    own = nullptr;
  }
};

Record* take() {
  for (Record* r = records.load(std::memory_order_acquire); r != nullptr; r = r->nextRecord) {
    bool free = false;
    if (!r->taken.load(std::memory_order_relaxed) &&
        r->taken.compare_exchange_strong(free, true, std::memory_order_acquire)) {
      return r;
    }
  }
  auto* made = new Record;
  // In the order of every mark and removal, so that a removal that does not
  // find this record yet is seen by the record's first mark.
  made->nextRecord = records.load(std::memory_order_seq_cst);
  while (!records.compare_exchange_weak(made->nextRecord, made, std::memory_order_seq_cst,
                                        std::memory_order_seq_cst)) {
  }
  return made;
}

Block& blockEndingAt(Slot* end) {
  static_assert(offsetof(Block, slots) == 0);
  return *reinterpret_cast<Block*>(end - kSlots);
}

// Waits while the slot marks the same call of `marked`.
void waitForCall(const Slot& slot, IModifiedListener* marked) {
  const std::uint64_t mark = slot.marks.load(std::memory_order_acquire);
  for (int spins = 0; slot.listener.load(std::memory_order_acquire) == marked &&
                      slot.marks.load(std::memory_order_acquire) == mark;
       ++spins) {
    if (spins > 64) std::this_thread::yield();
  }
}

// Waits for the calls of removed listeners (of every listener when
// `removed` is empty) that a block marks; false at the record's first free
// slot (the marked ones come first).
bool waitInBlock(const Block& block, std::span<IModifiedListener* const> removed) {
  for (const Slot& slot : block.slots) {
    IModifiedListener* const marked = slot.listener.load(std::memory_order_seq_cst);
    if (marked == nullptr) return false;
    if (removed.empty() || std::find(removed.begin(), removed.end(), marked) != removed.end()) {
      waitForCall(slot, marked);
    }
  }
  return true;
}

}  // namespace

constinit thread_local Cursor cursor;

void grow(Cursor& at) {
  if (at.next == nullptr) {
    if (own == nullptr) {
      own = take();
      if (!ended) {
        static thread_local GiveBack giveBack;
      }
    }
    at = {own->first.slots, own->first.slots + kSlots};
    return;
  }
  Block& full = blockEndingAt(at.end);
  Block* next = full.next.load(std::memory_order_relaxed);
  if (next == nullptr) {
    next = new Block;
    full.next.store(next, std::memory_order_release);
  }
  at = {next->slots, next->slots + kSlots};
}

void waitForCalls(std::span<IModifiedListener* const> removed) {
  // Pairs with the exchange of a Mark: a walk that marked a removed listener
  // before this fence is seen below, and one that marks it after sees the
  // removal when it looks again.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (const Record* r = records.load(std::memory_order_seq_cst); r != nullptr; r = r->nextRecord) {
    if (r == own) continue;
    for (const Block* block = &r->first; block != nullptr && waitInBlock(*block, removed);
         block = block->next.load(std::memory_order_acquire)) {
    }
  }
}

}  // namespace notifycalls

namespace {

std::recursive_mutex& linkMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The depth of this thread's LinkScopes, and the listeners removed under the
// outermost one, whose calls on other threads it waits for once it lets the
// lock go. Plain data, so that a scope of a destructor run after the
// thread's own (a static's at the process's end) finds it: a scope that
// removes more than it keeps waits for every call under way instead.
struct Removed {
  static constexpr std::size_t kKept = 16;
  unsigned scopes = 0;
  std::size_t count = 0;
  bool more = false;
  IModifiedListener* kept[kKept] = {};

  void add(IModifiedListener* listener) {
    if (count < kKept) {
      kept[count++] = listener;
    } else {
      more = true;
    }
  }
};
constinit thread_local Removed removedInScope;

}  // namespace

Modifiable::LinkScope::LinkScope() {
  linkMutex().lock();
  ++removedInScope.scopes;
}

Modifiable::LinkScope::~LinkScope() {
  linkMutex().unlock();
  Removed& removed = removedInScope;
  if (--removed.scopes != 0 || removed.count == 0) return;
  notifycalls::waitForCalls(removed.more
                                ? std::span<IModifiedListener* const>()
                                : std::span<IModifiedListener* const>(removed.kept, removed.count));
  removed.count = 0;
  removed.more = false;
}

HearingCheck Modifiable::LinkScope::check(const Modifiable& holder,
                                          std::span<const Modifiable* const> heard) const {
  return checkHeld(holder, heard);
}

HearingCheck Modifiable::LinkScope::check(const Modifiable& holder, const Modifiable* heard,
                                          std::uint32_t through) const {
  return checkHeld(holder, std::span<const Modifiable* const>(&heard, 1), through);
}

void Modifiable::LinkScope::hear(Modifiable& holder, Modifiable& heard) const {
  heard.addHeld(&holder);
}

void Modifiable::LinkScope::stopHearing(Modifiable& holder, Modifiable& heard) const {
  heard.removeHeld(&holder);
}

HearingCheck Modifiable::LinkScope::hearInstead(Modifiable& holder, Modifiable* previous,
                                                Modifiable* next) const {
  if (next != nullptr) {
    if (const HearingCheck answer = check(holder, next); !answer) return answer;
  }
  if (previous != nullptr) previous->removeHeld(&holder);
  if (next != nullptr) next->addHeld(&holder);
  return {};
}

Modifiable::Listeners::Guard::Guard(const Listeners& listeners) : listeners_(listeners) {
  while ((listeners_.state_.fetch_or(1, std::memory_order_acquire) & 1) != 0) {
    std::this_thread::yield();
  }
}

Modifiable::Listeners::Guard::~Guard() {
  listeners_.state_.fetch_and(~std::uint64_t{1}, std::memory_order_release);
}

void Modifiable::Listeners::Guard::countRemoval() const {
  listeners_.state_.fetch_add(2, std::memory_order_relaxed);
}

Modifiable::Listeners::~Listeners() {
  release(word_.load(std::memory_order_relaxed));
}

void Modifiable::Listeners::release(std::uintptr_t word) {
  if (tagOf(word) == kTwo) delete[] pairOf(word);
  if (tagOf(word) == kList) delete listOf(word);
}

void Modifiable::Listeners::replace(std::uintptr_t old, std::uintptr_t word, bool removal) {
  // A walk reads a lone listener from the word itself, and a block only
  // under the small lock: a new block is whole before the word names it, and
  // an old one is freed once no walk can be reading it.
  if (tagOf(old) == kNone || tagOf(old) == kOne) {
    word_.store(word, std::memory_order_release);
    return;
  }
  {
    const Guard guard(*this);
    word_.store(word, std::memory_order_release);
    if (removal) guard.countRemoval();
  }
  release(old);
}

bool Modifiable::Listeners::holds(IModifiedListener* listener) const {
  const Guard guard(*this);
  const std::uintptr_t word = word_.load(std::memory_order_acquire);
  switch (tagOf(word)) {
    case kNone:
      return false;
    case kOne:
      return reinterpret_cast<IModifiedListener*>(word & ~kTagBits) == listener;
    case kTwo:
      return pairOf(word)[0] == listener || pairOf(word)[1] == listener;
    case kList:
      return listOf(word)->where.count(listener) != 0;
  }
  return false;
}

void Modifiable::Listeners::add(IModifiedListener* listener) {
  const std::uintptr_t word = word_.load(std::memory_order_relaxed);
  switch (tagOf(word)) {
    case kNone:
      replace(word, wordOf(listener, kOne));
      break;
    case kOne: {
      auto* first = reinterpret_cast<IModifiedListener*>(word & ~kTagBits);
      replace(word, wordOf(
                        new IModifiedListener* [2] { first, listener }, kTwo));
      break;
    }
    case kTwo: {
      auto grown = std::make_unique<List>();
      grown->push(pairOf(word)[0]);
      grown->push(pairOf(word)[1]);
      grown->push(listener);
      replace(word, wordOf(grown.release(), kList));
      break;
    }
    case kList: {
      const Guard guard(*this);
      listOf(word)->push(listener);
      break;
    }
  }
}

std::size_t Modifiable::Listeners::remove(IModifiedListener* listener) {
  const std::uintptr_t word = word_.load(std::memory_order_relaxed);
  switch (tagOf(word)) {
    case kNone:
      return 0;
    case kOne:
      if (reinterpret_cast<IModifiedListener*>(word & ~kTagBits) != listener) return 0;
      replace(word, 0);
      // Counted too: a walk whose copy was taken while this listener was
      // alone looks at the count, not at the word.
      state_.fetch_add(2, std::memory_order_relaxed);
      return 1;
    case kTwo: {
      IModifiedListener* kept;
      if (pairOf(word)[0] == listener) {
        kept = pairOf(word)[1];
      } else if (pairOf(word)[1] == listener) {
        kept = pairOf(word)[0];
      } else {
        return 0;
      }
      replace(word, wordOf(kept, kOne), true);
      return 1;
    }
    case kList: {
      List& entries = *listOf(word);
      const auto [first, last] = entries.where.equal_range(listener);
      if (first == last) return 0;
      std::size_t removed = 0;
      // Exactly two left go back to a block; other counts stay a list.
      if (entries.order.size() - std::distance(first, last) == 2) {
        IModifiedListener* left[2];
        std::size_t at = 0;
        for (IModifiedListener* entry : entries.order) {
          if (entry != listener) left[at++] = entry;
        }
        removed = entries.order.size() - 2;
        replace(word,
                wordOf(
                    new IModifiedListener* [2] { left[0], left[1] }, kTwo),
                true);
        return removed;
      }
      const Guard guard(*this);
      for (auto at = first; at != last; ++at, ++removed) entries.order.erase(at->second);
      entries.where.erase(first, last);
      guard.countRemoval();
      return removed;
    }
  }
  return 0;
}

Modifiable::Listeners::Copy::Copy(const Listeners& listeners) {
  const Guard guard(listeners);
  removals_ = listeners.state_.load(std::memory_order_relaxed) >> 1;
  const std::uintptr_t word = listeners.word_.load(std::memory_order_acquire);
  switch (tagOf(word)) {
    case kNone:
      break;
    case kOne:
      inPlace_[0] = reinterpret_cast<IModifiedListener*>(word & ~kTagBits);
      size_ = 1;
      break;
    case kTwo:
      inPlace_[0] = pairOf(word)[0];
      inPlace_[1] = pairOf(word)[1];
      size_ = 2;
      break;
    case kList: {
      const List::Order& order = listOf(word)->order;
      size_ = order.size();
      if (size_ <= kKeptInPlace) {
        std::copy(order.begin(), order.end(), inPlace_);
      } else {
        more_.assign(order.begin(), order.end());
        data_ = more_.data();
      }
      break;
    }
  }
}

std::vector<IModifiedListener*> Modifiable::Listeners::snapshot() const {
  const Copy copy(*this);
  return {copy.entries().begin(), copy.entries().end()};
}

std::vector<IModifiedListener*> Modifiable::Listeners::listEntries(std::uintptr_t word) {
  const List::Order& order = listOf(word)->order;
  return {order.begin(), order.end()};
}

std::uint32_t Modifiable::hearingDepth() const {
  const LinkScope links;
  return depthHeld();
}

void Modifiable::addListener(IModifiedListener* listener) {
  const LinkScope links;
  addHeld(listener);
}

void Modifiable::removeListener(IModifiedListener* listener) {
  const LinkScope links;
  removeHeld(listener);
}

void Modifiable::addHeld(IModifiedListener* listener) {
  listeners_.add(listener);
  if (Modifiable* heard = listener->asModifiable()) heard->heardAdded(depthHeld());
}

void Modifiable::removeHeld(IModifiedListener* listener) {
  const std::size_t removed = listeners_.remove(listener);
  if (removed == 0) return;
  removedInScope.add(listener);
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
