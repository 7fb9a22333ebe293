#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "core/os/ObjectHeap.h"

namespace nmt {

// Where a use sits in the membership set that holds it: the use's position
// in that set's list, kNone while no set holds it by its slot. The set is
// not named: a set holds a use by its slot exactly when its list has the use
// at that position, which a set checks before it trusts a slot, so a slot
// left from another set is never taken for a place here. Four bytes, so
// that a record can put it in the padding after another field.
struct UseSlot {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t index = kNone;
};

// The membership set of one use kind in a shell: a list of its uses, each use
// keeping its position in its slot, so that adding, removing and testing are
// a few stores with no allocation per use. Removal moves the last use into
// the gap, so the order is the order of insertion only until the first
// removal.
//
// The list is kept in segments of 2^kSegmentBits places, found by position
// through a directory: a large set grows by one segment at a time and never
// copies what it holds (a shell of a large model holds hundreds of thousands
// of uses, and a list that doubled would copy them and take fresh memory
// from the system at each step). The first segment starts small and doubles
// up to the full size, so that a small set takes little memory. While there
// is one segment, the directory is the set's own pointer to it.
//
// A use has one slot, and a sound model holds each use in one set. A use
// that is added to a second set while the first still holds it (a damaged
// file may list it twice) is kept in the second set as a stray: listed, and
// found through a side table, so that the set still answers exactly and the
// model's audit sees both holders.
template <class T, unsigned kSegmentBits = 6>
class UseSet {
  static constexpr uint32_t kSegment = uint32_t{1} << kSegmentBits;
  static constexpr uint32_t kMask = kSegment - 1;
  static constexpr uint32_t kFirstPlaces = std::min<uint32_t>(4, kSegment);

 public:
  // Walks the list in order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T* const&;

    const_iterator() = default;
    reference operator*() const { return segments_[index_ >> kSegmentBits][index_ & kMask]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class UseSet;
    const_iterator(T* const* const* segments, uint32_t index)
        : segments_(segments), index_(index) {}
    T* const* const* segments_ = nullptr;
    uint32_t index_ = 0;
  };

  // Places in a full segment.
  static constexpr size_t kSegmentPlaces = kSegment;

  UseSet() = default;
  // The directory may be the set's own member, so a set never moves.
  UseSet(const UseSet&) = delete;
  UseSet& operator=(const UseSet&) = delete;
  // The uses may be gone already (a model frees its records in any order), so
  // the destructor leaves their slots alone.
  ~UseSet() {
    const uint32_t segments = segmentCount();
    const uint32_t places = std::min(capacity_, kSegment);
    for (uint32_t k = 0; k < segments; ++k) freePlaces(segments_[k], places);
    if (segments_ != &first_) delete[] segments_;
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  // The bytes of the set's room beyond the set itself: its places and, with
  // more than one segment, its directory (for memory figures; strays left
  // out).
  size_t roomBytes() const {
    size_t bytes = size_t{capacity_} * sizeof(T*);
    if (segments_ != &first_) bytes += std::bit_ceil(segmentCount()) * sizeof(T**);
    return bytes;
  }
  const_iterator begin() const { return const_iterator(segments_, 0); }
  const_iterator end() const { return const_iterator(segments_, size_); }

  // Room for n uses in all, so that a set about to take many grows once.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    if (capacity_ < kSegment) {
      resizeFirst(static_cast<uint32_t>(std::min<size_t>(n, kSegment)));
    }
    while (capacity_ < n) addSegment();
  }

  // Room for more uses beyond those held, grown as inserts grow it; throws
  // with the set unchanged when memory runs out, so that an operator can make
  // room before its first change and insert afterwards without failing.
  void makeRoom(size_t more) {
    while (capacity_ - size_ < more) grow();
  }

  // Takes the room of other, an empty set, into this set, which must be
  // empty and without room; other is left without room. Never fails: room
  // made ahead can so go to a set made later.
  void takeRoom(UseSet& other) noexcept {
    first_ = other.first_;
    segments_ = other.segments_ == &other.first_ ? &first_ : other.segments_;
    capacity_ = other.capacity_;
    other.first_ = nullptr;
    other.segments_ = &other.first_;
    other.capacity_ = 0;
  }

  // Gives back the whole segments past those the uses held and keepFree
  // more places fill, and a directory larger than the rest need when memory
  // for a smaller one can be had (else the large one stays); never fails.
  // For a set that took more room than it came to need, or that many uses
  // left: room made ahead for uses still to come stays when keepFree counts
  // it.
  void releaseSpareRoom(size_t keepFree = 0) noexcept {
    if (capacity_ <= kSegment) return;
    const uint32_t segments = capacity_ >> kSegmentBits;
    const size_t places = size_t{size_} + std::min<size_t>(keepFree, capacity_ - size_);
    const auto keep =
        std::max<uint32_t>(1, static_cast<uint32_t>((places + kMask) >> kSegmentBits));
    if (keep == segments) return;
    for (uint32_t k = keep; k < segments; ++k) freePlaces(segments_[k], kSegment);
    capacity_ = keep << kSegmentBits;
    if (keep == 1) {
      first_ = segments_[0];
      delete[] segments_;
      segments_ = &first_;
      return;
    }
    // A directory holds a power of two of segments, as addSegment grows it.
    if (T*** directory = new (std::nothrow) T**[std::bit_ceil(keep)]) {
      std::copy(segments_, segments_ + keep, directory);
      delete[] segments_;
      segments_ = directory;
    }
  }

  // Requests the place in the list that use's slot names, for a removal to
  // come (a hint only: nothing is read or changed).
  void prefetchPlace(const T* use) const {
    const uint32_t index = use->setSlot.index;
    if (index < size_) __builtin_prefetch(&at(index));
  }

  bool contains(const T* use) const {
    return slotted(use) || (strays_ != nullptr && strays_->count(use) != 0);
  }

  // False when use was here already.
  bool insert(T* use) {
    if (contains(use)) return false;
    insertAbsent(use);
    return true;
  }

  // insert for a use that is plainly not here, in a few stores: a use that
  // no set holds by its slot, into a set without strays (so that it cannot
  // hold the use) with room for it. False, with nothing changed, for any
  // other use or set: insert then answers.
  bool insertFree(T* use) noexcept {
    if (use->setSlot.index != UseSlot::kNone || size_ == capacity_ || !batchable()) return false;
    use->setSlot.index = size_;
    at(size_) = use;
    ++size_;
    return true;
  }

  // insert for a use the caller knows is not here (contains is false).
  void insertAbsent(T* use) {
    // Room first: a set that cannot grow is left as it was, use untouched.
    if (size_ == capacity_) grow();
    // A use whose slot names a place is held by another set (or was, by a
    // set freed while it held the use): it joins this one as a stray.
    if (use->setSlot.index == UseSlot::kNone)
      use->setSlot.index = size_;
    else
      addStray(use);
    at(size_) = use;
    ++size_;
  }

  // Moves every use of other to the end of this set, in other's order, and
  // empties other (which keeps its room): the list and every slot as other
  // drained into inserts here would leave them. Each use is handed to moved
  // once its place here is written in its slot, and to request some uses
  // ahead of that, so that a caller that writes into the uses can ask for
  // them early (a large set's uses are mostly out of the cache). Only for
  // two sets without strays, where every use listed holds its place in its
  // slot and no use is in both, and with room here for all of other's
  // uses; answers false, with nothing changed, otherwise.
  template <class Moved, class Request>
  bool appendFrom(UseSet& other, Moved moved, Request request) noexcept {
    if (&other == this || !batchable() || !other.batchable() || capacity_ - size_ < other.size_)
      return false;
    constexpr uint32_t kAhead = 8;
    const uint32_t n = other.size_;
    const uint32_t base = size_;
    for (uint32_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        T* ahead = other.at(i + kAhead);
        __builtin_prefetch(&ahead->setSlot, 1);
        request(ahead);
      }
      T* use = other.at(i);
      use->setSlot.index = base + i;
      moved(use);
      at(base + i) = use;
    }
    size_ = base + n;
    other.size_ = 0;
    other.strays_.reset();
    return true;
  }

  // False when use was not here.
  bool erase(T* use) {
    if (slotted(use)) {
      const uint32_t index = use->setSlot.index;
      use->setSlot.index = UseSlot::kNone;
      removeAt(index);
      return true;
    }
    if (strays_ == nullptr || strays_->erase(use) == 0) return false;
    for (uint32_t i = 0; i < size_; ++i) {
      if (at(i) == use) {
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
    use->setSlot.index = UseSlot::kNone;
    return true;
  }

  // Never fails: without memory for its scratch, the detached uses are
  // taken out in one pass over the list instead (the set then holds the
  // same uses, in another order).
  void eraseDetached(const std::vector<uint32_t>& places) noexcept {
    const size_t n = size_;
    const size_t m = places.size();
    if (m == 0) return;
    // One block for both arrays, left unfilled: the loop below fills it.
    uint32_t* const placeOf = new (std::nothrow) uint32_t[2 * m];
    if (placeOf == nullptr) {
      eraseAtPlaces(places);
      return;
    }
    const std::unique_ptr<uint32_t[]> scratch(placeOf);
    // Only the last m places ever hold the last use, so only the uses that
    // start there ever move, and only into gaps or within those places. For
    // them, placeOf follows where each one is (kGone once erased) and
    // startOf which one is at each of those places.
    constexpr uint32_t kGone = std::numeric_limits<uint32_t>::max();
    const size_t base = n - m;
    uint32_t* const startOf = placeOf + m;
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
      at(gap) = at(last);
      placeOf[moved - base] = static_cast<uint32_t>(gap);
      if (gap >= base) startOf[gap - base] = moved;
    }
    size_ = static_cast<uint32_t>(base);
    // Every use that started in the last m places and is still here has
    // moved into a gap below them.
    for (size_t i = 0; i < m; ++i) {
      if (i + 16 < m && placeOf[i + 16] != kGone) __builtin_prefetch(&at(placeOf[i + 16]));
      if (i + 8 < m && placeOf[i + 8] != kGone) __builtin_prefetch(at(placeOf[i + 8]), 1);
      const uint32_t place = placeOf[i];
      if (place != kGone) at(place)->setSlot.index = place;
    }
  }

  // Empties the set, handing each use to take (which must not touch this
  // set) once the use is free to join another set. The set keeps its room.
  template <class Take>
  void drain(Take take) {
    for (uint32_t i = 0; i < size_; ++i) {
      T* use = at(i);
      if (heldBySlot(use, i)) use->setSlot.index = UseSlot::kNone;
      take(use);
    }
    size_ = 0;
    strays_.reset();
  }

  // Empties the set; the uses it held are free to join another. The set
  // keeps its room.
  void clear() {
    for (uint32_t i = 0; i < size_; ++i) {
      T* use = at(i);
      if (heldBySlot(use, i)) use->setSlot.index = UseSlot::kNone;
    }
    size_ = 0;
    strays_.reset();
  }

 private:
  // Whether use sits in this set's list by its own slot: the list has it at
  // the slot's place, and it is not a stray here (a stray may sit by chance
  // at the place its slot in another set names).
  bool slotted(const T* use) const {
    const uint32_t index = use->setSlot.index;
    return index < size_ && at(index) == use && !isStray(use);
  }

  // slotted, for the use listed at place.
  bool heldBySlot(const T* use, uint32_t place) const {
    return use->setSlot.index == place && !isStray(use);
  }

  bool isStray(const T* use) const { return strays_ != nullptr && strays_->count(use) != 0; }

  T*& at(size_t index) const { return segments_[index >> kSegmentBits][index & kMask]; }

  // Segments in use: the first one alone while it is below full size.
  uint32_t segmentCount() const {
    if (capacity_ <= kSegment) return capacity_ == 0 ? 0 : 1;
    return capacity_ >> kSegmentBits;
  }

  // Room for one more use.
  void grow() {
    if (capacity_ < kSegment)
      resizeFirst(capacity_ == 0 ? kFirstPlaces : std::min(2 * capacity_, kSegment));
    else
      addSegment();
  }

  // The first segment, while it is the only one, moved to room for places
  // uses (at least size_).
  void resizeFirst(uint32_t places) {
    T** moved = newPlaces(places);
    if (first_ != nullptr) std::copy(first_, first_ + size_, moved);
    if (first_ != nullptr) freePlaces(first_, capacity_);
    first_ = moved;
    capacity_ = places;
  }

  // One more full segment, after a full first one. The directory doubles
  // when it is full (a directory of one is first_ itself).
  void addSegment() {
    const uint32_t segments = capacity_ >> kSegmentBits;
    if ((segments & (segments - 1)) == 0) {
      T*** directory = new T**[2 * segments];
      std::copy(segments_, segments_ + segments, directory);
      if (segments_ != &first_) delete[] segments_;
      segments_ = directory;
    }
    segments_[segments] = newPlaces(kSegment);
    capacity_ += kSegment;
  }

  // Room for places uses, from the object heap with the records (a model
  // built again reuses the pages the last one left).
  static T** newPlaces(uint32_t places) {
    return static_cast<T**>(ObjectHeap::allocate(size_t{places} * sizeof(T*)));
  }

  static void freePlaces(T** block, uint32_t places) noexcept {
    ObjectHeap::release(block, size_t{places} * sizeof(T*));
  }

  // Takes out the uses detached from places (a set without strays, its list
  // unchanged since), in one pass: the places are emptied first, since a
  // detached use may have taken a slot in another set since, which could
  // name its place here. Each gap takes the last use, as erase does; every
  // use left is held here by its slot.
  void eraseAtPlaces(const std::vector<uint32_t>& places) noexcept {
    for (const uint32_t place : places) at(place) = nullptr;
    for (uint32_t i = 0; i < size_;) {
      if (at(i) != nullptr) {
        ++i;
        continue;
      }
      T* last = at(--size_);
      if (i == size_) break;
      at(i) = last;
      if (last != nullptr) last->setSlot.index = i;
    }
  }

  // The side table is made for the first stray: sound models have none.
  void addStray(const T* use) {
    if (strays_ == nullptr) strays_ = std::make_unique<std::unordered_set<const T*>>();
    strays_->insert(use);
  }

  void removeAt(uint32_t index) {
    T* last = at(--size_);
    if (index == size_) return;
    at(index) = last;
    if (heldBySlot(last, size_)) last->setSlot.index = index;
  }

  // The first segment, and the directory of segments: &first_ while the
  // first is the only one.
  T** first_ = nullptr;
  T*** segments_ = &first_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  std::unique_ptr<std::unordered_set<const T*>> strays_;
};

}  // namespace nmt
