#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A map from object pointers to small values for the object streams' tables:
// open addressing with linear probing over a power-of-two array of slots,
// kept at most half full and doubled when it would pass that. Entries are
// never removed one by one, only all at once, so no per-entry allocation and
// no deleted markers are needed. Null is not a key.
template <class Value>
class db_PointerMap {
 public:
  // The value stored under key, or nullptr.
  Value* find(const void* key) {
    if (slots_.empty()) return nullptr;
    for (size_t at = place(key);; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.key == key) return &slot.value;
      if (slot.key == nullptr) return nullptr;
    }
  }
  const Value* find(const void* key) const { return const_cast<db_PointerMap*>(this)->find(key); }

  // The value under key; a new key starts with initial. The reference stays
  // valid until the next call that adds a key.
  Value& get(const void* key, Value initial) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (size_t at = place(key);; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.key == key) return slot.value;
      if (slot.key == nullptr) {
        slot.key = key;
        slot.value = initial;
        ++size_;
        return slot.value;
      }
    }
  }

  size_t size() const { return size_; }

  // Makes room for count keys without growing again.
  void reserve(size_t count) {
    size_t capacity = kMinCapacity;
    while (capacity < 2 * count) capacity *= 2;
    if (capacity > slots_.size()) rehash(capacity);
  }

  // Removes every key and gives the slots back.
  void clear() {
    std::vector<Slot>().swap(slots_);
    size_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    const void* key = nullptr;
    Value value{};
  };
  static constexpr size_t kMinCapacity = 64;

  size_t place(const void* key) const {
    // Objects met one after the other in a graph were mostly allocated one
    // after the other, so their addresses are close: keeping neighbours in
    // neighbouring slots makes a large table cheap to fill and search, where
    // a scattering hash would miss the cache on nearly every access. Each
    // stretch of addresses as long as the table starts at its own scattered
    // offset, so stretches that wrap onto each other do not collide wholesale.
    const uint64_t granule = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 4;
    return static_cast<size_t>(granule + (granule >> bits_) * 0x9E3779B97F4A7C15ull) & mask_;
  }

  void grow() { rehash(slots_.empty() ? kMinCapacity : 2 * slots_.size()); }

  void rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    bits_ = 0;
    for (size_t c = capacity; c > 1; c >>= 1) ++bits_;
    for (const Slot& slot : old) {
      if (slot.key == nullptr) continue;
      size_t at = place(slot.key);
      while (slots_[at].key != nullptr) at = (at + 1) & mask_;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
  unsigned bits_ = 0;
};
