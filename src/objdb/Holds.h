#pragma once

// Holds of objects that their holders do not own: a set's parent, a set or
// value an attribute names, the sets of a model's lists. Whoever owns such an
// object (a Java object, a document, a grid, another set) may free it while
// it is held, by any path; a holder then must not read it.
//
// The rule: a holdable object (Holdable) has a token, made by its first hold,
// that names the object while it lives and nothing once its destructor ran.
// A holder keeps the token (Held<P>), never a bare address, and reads the
// object through it: a cut hold reads as null, so a parent reads as none, an
// attribute as absent and a list entry as removed. The token is counted by
// the object and each holder; the last of them frees it, so a holder may
// outlive its object and an object its holders. Two holds are of the same
// object only when their tokens are the same: a freed address that a new
// object takes gets a new token.
//
// The hold is cut where the object's destruction begins: the destructor of
// each set, value kind and polynomial cuts it first (cutHolds), so that a
// holder reached while the object's own parts go (a notice, an object the
// set owned) reads nothing; ~Holdable cuts what another class left.
//
// Reading a hold is one load more than reading a pointer. The counts are
// atomic, since a Java delete may free an object on another thread than the
// one that drops a holder. A holder reads the object on the thread that uses
// the held object: a read on another thread may find the object alive and
// use it while it is being freed, so the objects keep their own thread rules
// (a set, document or model is used by one thread at a time).
//
// An object that a set made and owns (an owning attribute), or one that was
// ever held, may have been handed to Java as a view. When such an object goes,
// the notice set with setFreedNotice is told of its address first, so that
// what Java holds of it goes stale instead of naming freed memory.

#include <atomic>
#include <cstdint>
#include <utility>

namespace objdb {

class Holdable;

class CutWatch;

// The place of one token in one holder's count (CutWatch): how many of the
// holder's entries hold the token, and whether its cut was counted.
class WatchEntry {
 public:
  WatchEntry(const WatchEntry&) = delete;
  WatchEntry& operator=(const WatchEntry&) = delete;

 private:
  friend class HoldToken;
  static constexpr uint32_t kCounted = uint32_t{1} << 31;
  WatchEntry() = default;
  // Sets kCounted; the first to set it adds the entries it found to the watch.
  void countCut();

  std::atomic<CutWatch*> watch_{nullptr};
  // The holder's entries of the token, with kCounted once they were counted.
  std::atomic<uint32_t> state_{0};
  WatchEntry* next_ = nullptr;
};

// How many of a holder's entries (a list's) hold an object that is gone: the
// holder enters each hold it keeps (HoldToken::enter) and leaves it when it
// lets the hold go, and the cut of a token adds the number of the holder's
// entries that hold it, each entry once, whether it was entered before the cut
// or after it. A holder so knows how many of its entries are gone without
// looking at them, and pays for the cuts of its own holds alone, never for a
// free elsewhere. The tokens keep the watches they were told of until they go,
// so a watch outlives a holder that went first. A reader that acquires a grown
// count sees the cuts it counted.
class CutWatch {
 public:
  // A new count at zero; the caller has its one reference.
  static CutWatch* make() { return new CutWatch(); }
  CutWatch(const CutWatch&) = delete;
  CutWatch& operator=(const CutWatch&) = delete;

  uint64_t cuts() const { return cuts_.load(std::memory_order_acquire); }

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  friend class WatchEntry;
  friend class HoldToken;
  CutWatch() = default;
  ~CutWatch() = default;
  void add(uint64_t entries) { cuts_.fetch_add(entries, std::memory_order_release); }

  std::atomic<uint64_t> cuts_{0};
  std::atomic<int32_t> refs_{1};
};

class HoldToken {
 public:
  HoldToken(const HoldToken&) = delete;
  HoldToken& operator=(const HoldToken&) = delete;

  // The object while it lives; null once its destructor has run.
  Holdable* object() const { return object_.load(std::memory_order_acquire); }
  bool alive() const { return object() != nullptr; }

  void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // The object's own count and its holders' (for tests).
  int32_t count() const { return count_.load(std::memory_order_relaxed); }

  // One more entry of the watch's holder holds the token (the caller holds
  // it): the token's cut counts it, at once when the object is gone already.
  // The answer is what leave() takes when the entry goes. The first watch
  // of a token has its place in the token (which every held object's token
  // carries); each further one a small record, allocated once and kept until
  // the token goes.
  WatchEntry* enter(CutWatch* watch) const;
  // The entry holds the token no more (erased, or dropped once cut): true
  // when its cut was counted, which the holder then takes off its count.
  static bool leave(WatchEntry* entry) {
    return (entry->state_.fetch_sub(1, std::memory_order_seq_cst) & WatchEntry::kCounted) != 0;
  }

 private:
  friend class Holdable;
  explicit HoldToken(Holdable* object) : object_(object) {}
  ~HoldToken();
  // Cuts the object's holds and counts the watches' entries; once.
  void cut();

  std::atomic<Holdable*> object_;
  std::atomic<int32_t> count_{1};
  // The watches' places: the first, then the others. Records are only added
  // while the token lives, and freed with it.
  mutable WatchEntry first_;
  mutable std::atomic<WatchEntry*> more_{nullptr};
};

// The base of every object that may be held without being owned. Copies get a
// token of their own.
class Holdable {
 public:
  // The token with one more count, which the caller (a holder) gives back
  // with HoldToken::release. Made on the first hold.
  HoldToken* hold() const;
  // The token when the object was ever held, else null; no count taken.
  const HoldToken* token() const { return token_.load(std::memory_order_acquire); }

 protected:
  Holdable() = default;
  Holdable(const Holdable&) noexcept {}
  Holdable& operator=(const Holdable&) noexcept { return *this; }
  // Cuts every hold: from now on the token names nothing.
  ~Holdable();
  // Cuts every hold now, at the start of the destructor of the class whose
  // parts go first.
  void cutHolds() noexcept;

 private:
  mutable std::atomic<HoldToken*> token_{nullptr};
};

// A hold of a P (a class derived from Holdable) that does not own it.
template <class P>
class Held {
 public:
  Held() = default;
  explicit Held(P* object) : token_(object == nullptr ? nullptr : object->hold()) {}
  Held(const Held& other) : token_(other.token_) {
    if (token_ != nullptr) token_->retain();
  }
  Held(Held&& other) noexcept : token_(std::exchange(other.token_, nullptr)) {}
  Held& operator=(Held other) noexcept {
    std::swap(token_, other.token_);
    return *this;
  }
  ~Held() {
    if (token_ != nullptr) token_->release();
  }

  // The object, or null when none was held or the one held is gone.
  P* get() const { return token_ == nullptr ? nullptr : static_cast<P*>(token_->object()); }
  // True when an object was held and is gone.
  bool cut() const { return token_ != nullptr && !token_->alive(); }
  const HoldToken* token() const { return token_; }

 private:
  HoldToken* token_ = nullptr;
};

// What is told the address of an object that its owning holder frees.
using FreedNotice = void (*)(void* address);
// Sets the notice (null for none); the library's load routine sets it.
void setFreedNotice(FreedNotice notice);
// Tells the notice, when one is set, that the object at the address goes.
void noticeFreed(void* address);

// Called by the destructor of a holdable object with its own address (the
// address Java was given): an object that was ever held may have been read by
// Java through a holder, and what Java kept of it goes stale with it, whoever
// frees it. An object never held was reached only through its owner, whose
// views the bridge follows already.
inline void noticeFreedIfHeld(const Holdable& object, void* address) {
  if (object.token() != nullptr) noticeFreed(address);
}

}  // namespace objdb
