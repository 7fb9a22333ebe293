#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The object writer's index of the objects it has met: the table index of an
// object by its address. The objects themselves stay in the caller's table
// (objects[index]); the index holds only table indices.
//
// Objects met one after the other in a graph were mostly allocated one after
// the other, so their addresses are close: the primary array keeps
// neighbours in neighbouring slots (linear probing over a power-of-two array
// of indices, -1 empty, at most half full), which makes a large index cheap
// to fill and search where a scattering hash would miss the cache on nearly
// every access. Some heap layouts crowd more objects onto a stretch of slots
// than it has room for (dense regions of the heap whose addresses wrap onto
// the same slots); linear probing alone would then form runs of thousands of
// slots that every new object walks to its end. So an object is looked for
// only in the kWindow slots from its place; when all of them hold other
// objects, it goes to a small overflow table with a scattering hash. A
// window that is full stays full (entries are never removed one by one), so
// an empty slot in the window proves the object is in neither part, and the
// cost of every lookup is bounded by the window plus one overflow lookup.
template <class Object>
class db_AddressIndex {
 public:
  // Slots an object is looked for in before the overflow table.
  static constexpr size_t kWindow = 32;

  // The entry of object, given the caller's table objects (every object
  // indexed so far, in index order): its table index, or -1 when it is not
  // indexed yet, which the caller then replaces by the index it gives the
  // object. Makes room for one more object first. The reference stays valid
  // until the next call.
  int32_t& entry(const Object* object, const std::vector<Object*>& objects) {
    if (2 * (objects.size() + 1) > slots_.size()) rehash(objects);
    size_t at = place(object, bits_);
    for (size_t step = 0; step < kWindow; ++step) {
      int32_t& slot = slots_[at];
      if (slot < 0 || objects[static_cast<size_t>(slot)] == object) return slot;
      at = (at + 1) & mask_;
    }
    return overflowEntry(object);
  }

  // Objects kept in the overflow table.
  size_t overflowSize() const { return overflowSize_; }

  // Removes every entry and gives the memory back.
  void clear() {
    std::vector<int32_t>().swap(slots_);
    std::vector<OverflowSlot>().swap(overflow_);
    mask_ = 0;
    bits_ = 0;
    overflowSize_ = 0;
  }

  // The first slot an object is looked for in, in a primary array of 2^bits
  // slots. Each stretch of addresses as long as the array starts at its own
  // scattered offset, so stretches that wrap onto each other do not collide
  // wholesale.
  static size_t place(const void* object, unsigned bits) {
    const uint64_t granule = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) >> 4;
    return static_cast<size_t>(granule + (granule >> bits) * 0x9E3779B97F4A7C15ull) &
           ((size_t{1} << bits) - 1);
  }

 private:
  struct OverflowSlot {
    const void* key = nullptr;
    int32_t index = -1;
  };
  static constexpr size_t kMinCapacity = 1024;
  static constexpr size_t kMinOverflow = 64;

  size_t overflowPlace(const void* key) const {
    const uint64_t granule = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 3;
    return static_cast<size_t>((granule * 0x9E3779B97F4A7C15ull) >> overflowShift_);
  }

  int32_t& overflowEntry(const void* key) {
    if (2 * (overflowSize_ + 1) > overflow_.size()) growOverflow();
    const size_t mask = overflow_.size() - 1;
    for (size_t at = overflowPlace(key);; at = (at + 1) & mask) {
      OverflowSlot& slot = overflow_[at];
      if (slot.key == key) return slot.index;
      if (slot.key == nullptr) {
        slot.key = key;
        ++overflowSize_;
        return slot.index;
      }
    }
  }

  void growOverflow() {
    const size_t capacity = overflow_.empty() ? kMinOverflow : 2 * overflow_.size();
    std::vector<OverflowSlot> old(capacity);
    old.swap(overflow_);
    overflowShift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --overflowShift_;
    for (const OverflowSlot& slot : old) {
      if (slot.key == nullptr) continue;
      size_t at = overflowPlace(slot.key);
      while (overflow_[at].key != nullptr) at = (at + 1) & (capacity - 1);
      overflow_[at] = slot;
    }
  }

  // Doubles the primary array (or makes the first one) and indexes every
  // object of the table again, in index order.
  void rehash(const std::vector<Object*>& objects) {
    const size_t capacity = slots_.empty() ? kMinCapacity : 2 * slots_.size();
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
    bits_ = 0;
    for (size_t c = capacity; c > 1; c >>= 1) ++bits_;
    std::vector<OverflowSlot>().swap(overflow_);
    overflowSize_ = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
      size_t at = place(objects[i], bits_);
      size_t step = 0;
      while (step < kWindow && slots_[at] >= 0) {
        at = (at + 1) & mask_;
        ++step;
      }
      int32_t& slot = step < kWindow ? slots_[at] : overflowEntry(objects[i]);
      slot = static_cast<int32_t>(i);
    }
  }

  std::vector<int32_t> slots_;
  size_t mask_ = 0;
  unsigned bits_ = 0;
  std::vector<OverflowSlot> overflow_;
  size_t overflowSize_ = 0;
  unsigned overflowShift_ = 64;
};
