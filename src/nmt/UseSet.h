#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace nmt {

// Where a use sits in the membership set that holds it: the set (compared,
// never followed) and the use's position in that set's list. Its member
// initializers also let a record declared [[no_unique_address]] put a
// 4-byte field in the slot's tail padding.
struct UseSlot {
  const void* set = nullptr;
  uint32_t index = 0;
};

// The membership set of one use kind in a shell: a list of its uses, each use
// keeping its position in its slot, so that adding, removing and testing are
// a few stores with no allocation per use, and walking the set reads one
// contiguous list. Removal moves the last use into the gap, so the order is
// the order of insertion only until the first removal.
//
// A use has one slot, and a sound model holds each use in one set. A use
// that is added to a second set while the first still holds it (a damaged
// file may list it twice) is kept in the second set as a stray: listed, and
// found through a side table, so that the set still answers exactly and the
// model's audit sees both holders.
template <class T>
class UseSet {
 public:
  using const_iterator = typename std::vector<T*>::const_iterator;

  UseSet() = default;
  UseSet(const UseSet&) = delete;
  UseSet& operator=(const UseSet&) = delete;
  // The uses may be gone already (a model frees its records in any order), so
  // the destructor leaves their slots alone.
  ~UseSet() = default;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  // Room for n uses in all, so that a set about to take many grows once.
  void reserve(size_t n) { items_.reserve(n); }

  // Requests the place in the list that use's slot names, for a removal to
  // come (a hint only: nothing is read or changed).
  void prefetchPlace(const T* use) const {
    const UseSlot& slot = use->setSlot;
    if (slot.set == this && slot.index < items_.size()) __builtin_prefetch(&items_[slot.index]);
  }

  bool contains(const T* use) const {
    return slotted(use) || (strays_ != nullptr && strays_->count(use) != 0);
  }

  // False when use was here already.
  bool insert(T* use) {
    if (contains(use)) return false;
    // A slot naming this set that does not lead back to the use is left from
    // a set that was freed while it held the use, at this address.
    if (use->setSlot.set == nullptr || use->setSlot.set == this)
      use->setSlot = UseSlot{this, static_cast<uint32_t>(items_.size())};
    else
      addStray(use);
    items_.push_back(use);
    return true;
  }

  // False when use was not here.
  bool erase(T* use) {
    if (slotted(use)) {
      const uint32_t index = use->setSlot.index;
      use->setSlot = UseSlot{};
      removeAt(index);
      return true;
    }
    if (strays_ == nullptr || strays_->erase(use) == 0) return false;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == use) {
        removeAt(i);
        break;
      }
    }
    return true;
  }

  // Takes every use of uses out of the set, leaving the list and every slot
  // exactly as erase would, called on each in turn (uses not here, or listed
  // again, are passed over).
  void eraseAll(const std::vector<T*>& uses) {
    if (!batchable()) {
      for (T* use : uses) erase(use);
      return;
    }
    std::vector<uint32_t> places;
    places.reserve(uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
      if (i + 8 < uses.size()) __builtin_prefetch(uses[i + 8]);
      detach(uses[i], places);
    }
    eraseDetached(places);
  }

  // A removal in two steps, for many uses at once: detach each use in the
  // order erase would take them, then eraseDetached once. The result is what
  // erase would leave. Each erase moves the last use into its gap; a use
  // moved so may move again, and only its final place matters. So the
  // removals are replayed on positions alone, and each moved use's slot is
  // written once at the end, in a pass that requests its uses ahead, in
  // place of a stalled read of the last use's slot at every removal.
  //
  // Only a set without strays can batch: a stray is found by a scan at its
  // turn. In such a set every use listed holds its place in its slot, so a
  // use that is not slotted here is not here at all.
  bool batchable() const { return strays_ == nullptr || strays_->empty(); }

  // Clears use's slot at once, so that it may join another set, and notes
  // its place; false when it was not here (or was detached already). The
  // list must not change until eraseDetached.
  bool detach(T* use, std::vector<uint32_t>& places) {
    if (!slotted(use)) return false;
    places.push_back(use->setSlot.index);
    use->setSlot = UseSlot{};
    return true;
  }

  void eraseDetached(const std::vector<uint32_t>& places) {
    const size_t n = items_.size();
    const size_t m = places.size();
    if (m == 0) return;
    // Only the last m places ever hold the last use, so only the uses that
    // start there ever move, and only into gaps or within those places. For
    // them, placeOf follows where each one is (kGone once erased) and
    // startOf which one is at each of those places.
    constexpr uint32_t kGone = std::numeric_limits<uint32_t>::max();
    const size_t base = n - m;
    std::vector<uint32_t> placeOf(m);
    std::vector<uint32_t> startOf(m);
    for (size_t i = 0; i < m; ++i) {
      placeOf[i] = static_cast<uint32_t>(base + i);
      startOf[i] = static_cast<uint32_t>(base + i);
    }
    size_t size = n;
    for (size_t i = 0; i < m; ++i) {
      const uint32_t start = places[i];
      const size_t gap = start < base ? start : placeOf[start - base];
      if (start >= base) placeOf[start - base] = kGone;
      const size_t last = --size;
      if (gap == last) continue;
      const uint32_t moved = startOf[last - base];
      items_[gap] = items_[last];
      placeOf[moved - base] = static_cast<uint32_t>(gap);
      if (gap >= base) startOf[gap - base] = moved;
    }
    items_.resize(base);
    // Every use that started in the last m places and is still here has
    // moved into a gap below them.
    for (size_t i = 0; i < m; ++i) {
      if (i + 16 < m && placeOf[i + 16] != kGone) __builtin_prefetch(&items_[placeOf[i + 16]]);
      if (i + 8 < m && placeOf[i + 8] != kGone) __builtin_prefetch(items_[placeOf[i + 8]], 1);
      const uint32_t place = placeOf[i];
      if (place != kGone) items_[place]->setSlot.index = place;
    }
  }

  // Empties the set, handing each use to take (which must not touch this
  // set) once the use is free to join another set.
  template <class Take>
  void drain(Take take) {
    for (T* use : items_) {
      if (use->setSlot.set == this) use->setSlot = UseSlot{};
      take(use);
    }
    items_.clear();
    strays_.reset();
  }

  // Empties the set; the uses it held are free to join another.
  void clear() {
    for (T* use : items_) {
      if (use->setSlot.set == this) use->setSlot = UseSlot{};
    }
    items_.clear();
    strays_.reset();
  }

 private:
  // Whether use sits in this set's list by its own slot. The slot is only
  // compared, and the list checked, so that a slot left from a freed set is
  // never taken for a place here.
  bool slotted(const T* use) const {
    const UseSlot& slot = use->setSlot;
    return slot.set == this && slot.index < items_.size() && items_[slot.index] == use;
  }

  // The side table is made for the first stray: sound models have none.
  void addStray(const T* use) {
    if (strays_ == nullptr) strays_ = std::make_unique<std::unordered_set<const T*>>();
    strays_->insert(use);
  }

  void removeAt(size_t index) {
    T* last = items_.back();
    items_.pop_back();
    if (index == items_.size()) return;
    items_[index] = last;
    if (last->setSlot.set == this) last->setSlot.index = static_cast<uint32_t>(index);
  }

  std::vector<T*> items_;
  std::unique_ptr<std::unordered_set<const T*>> strays_;
};

}  // namespace nmt
