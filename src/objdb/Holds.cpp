#include "objdb/Holds.h"

#include <memory>

namespace objdb {

namespace {

std::atomic<FreedNotice>& freedNotice() {
  static constinit std::atomic<FreedNotice> notice{nullptr};
  return notice;
}

}  // namespace

HoldToken* Holdable::hold() const {
  HoldToken* token = token_.load(std::memory_order_acquire);
  if (token == nullptr) {
    auto* made = new HoldToken(const_cast<Holdable*>(this));
    // Another thread's first hold may have won: its token is the one.
    if (token_.compare_exchange_strong(token, made, std::memory_order_acq_rel)) {
      token = made;
    } else {
      delete made;
    }
  }
  token->retain();
  return token;
}

Holdable::~Holdable() {
  HoldToken* token = token_.load(std::memory_order_acquire);
  if (token == nullptr) return;
  cutHolds();
  token->release();
}

void Holdable::cutHolds() noexcept {
  HoldToken* token = token_.load(std::memory_order_acquire);
  if (token != nullptr) token->cut();
}

// An entry entered while the token is cut on another thread is counted once:
// enter() adds it before it looks at the object, cut() takes the object
// before it looks at the watches (each sequentially consistent), so one of
// them sees the other, and whichever first marks the watch's place counted
// adds the entries it found there, while an entry added after the mark
// counts itself.
void HoldToken::cut() {
  if (object_.exchange(nullptr, std::memory_order_seq_cst) == nullptr) return;
  if (first_.watch_.load(std::memory_order_seq_cst) != nullptr) first_.countCut();
  for (WatchEntry* e = more_.load(std::memory_order_seq_cst); e != nullptr; e = e->next_)
    e->countCut();
}

void WatchEntry::countCut() {
  const uint32_t before = state_.fetch_or(kCounted, std::memory_order_seq_cst);
  if ((before & kCounted) == 0 && before != 0) watch_.load(std::memory_order_relaxed)->add(before);
}

WatchEntry* HoldToken::enter(CutWatch* watch) const {
  WatchEntry* entry = &first_;
  CutWatch* firstWatch = nullptr;
  if (first_.watch_.compare_exchange_strong(firstWatch, watch, std::memory_order_seq_cst)) {
    watch->retain();
  } else if (firstWatch != watch) {
    entry = nullptr;
    for (WatchEntry* e = more_.load(std::memory_order_acquire); e != nullptr; e = e->next_) {
      if (e->watch_.load(std::memory_order_relaxed) == watch) {
        entry = e;
        break;
      }
    }
    if (entry == nullptr) {
      auto made = std::unique_ptr<WatchEntry>(new WatchEntry());
      made->watch_.store(watch, std::memory_order_relaxed);
      made->next_ = more_.load(std::memory_order_relaxed);
      watch->retain();
      entry = made.release();
      while (!more_.compare_exchange_weak(entry->next_, entry, std::memory_order_seq_cst,
                                          std::memory_order_relaxed)) {
      }
    }
  }
  const uint32_t before = entry->state_.fetch_add(1, std::memory_order_seq_cst);
  if ((before & WatchEntry::kCounted) != 0) {
    watch->add(1);
  } else if (object_.load(std::memory_order_seq_cst) == nullptr) {
    entry->countCut();
  }
  return entry;
}

HoldToken::~HoldToken() {
  if (CutWatch* watch = first_.watch_.load(std::memory_order_acquire)) watch->release();
  WatchEntry* e = more_.load(std::memory_order_acquire);
  while (e != nullptr) {
    WatchEntry* next = e->next_;
    e->watch_.load(std::memory_order_relaxed)->release();
    delete e;
    e = next;
  }
}

void setFreedNotice(FreedNotice notice) {
  freedNotice().store(notice, std::memory_order_release);
}

void noticeFreed(void* address) {
  if (FreedNotice notice = freedNotice().load(std::memory_order_acquire)) notice(address);
}

}  // namespace objdb
