#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nmt {

// Records in the order first met, each once: an operator's scratch. An
// operator touches a few records, so the set is a list searched in turn
// until it outgrows kListed, and only then gets a hash index: a hash set
// for each of a face's few disks and vertex uses would cost more than the
// rest of the operator, and the index keeps a long ring linear. The first
// kListed items live in the set itself, and the longer list and its index
// are made when the set first outgrows them, so that a set of a few items
// allocates nothing and costs nothing to make or drop.
//
// The index is an open-addressed table of the items, kept at most half
// full; reserve makes the room for a count of items ahead, so that an
// operator can make it before its first change and insert afterwards
// without needing memory.
template <class T>
class OrderedSet {
 public:
  static constexpr size_t kListed = 16;

  OrderedSet() = default;
  OrderedSet(const OrderedSet&) = delete;
  OrderedSet& operator=(const OrderedSet&) = delete;

  // Room for n items in all; throws with the set unchanged when memory runs
  // out.
  void reserve(size_t n) {
    if (n <= kListed) return;
    if (spill_ == nullptr) spill_ = std::make_unique<Spill>();
    spill_->items.reserve(n);
    if (2 * n > spill_->slots) rehash(std::bit_ceil(2 * n));
  }

  // False when item was there already. The short list is searched and
  // appended to inline; the longer list and its index are out of line, so
  // that the few items of a face cost a few instructions each.
  bool insert(T* item) {
    if (count_ < kListed) {
      if (inList(item)) return false;
      listed_[count_++] = item;
      return true;
    }
    return insertSpilled(item);
  }
  bool contains(T* item) const {
    if (count_ > kListed) return inTable(item);
    return inList(item);
  }
  std::span<T* const> items() const {
    if (count_ > kListed) return spill_->items;
    return {listed_, count_};
  }
  // Empties the set and keeps its memory for the next use.
  void clear() {
    if (count_ > kListed) std::fill_n(spill_->table.get(), spill_->slots, nullptr);
    count_ = 0;
    if (spill_ != nullptr) spill_->items.clear();
  }

 private:
  // A longer list and its index, from the heap.
  struct Spill {
    std::vector<T*> items;
    std::unique_ptr<T*[]> table;
    size_t slots = 0;  // a power of two, or 0
  };

  bool inList(const T* item) const {
    for (size_t i = 0; i < count_; ++i) {
      if (listed_[i] == item) return true;
    }
    return false;
  }
  bool inTable(const T* item) const {
    for (size_t i = slotOf(item);; i = (i + 1) & (spill_->slots - 1)) {
      T* held = spill_->table[i];
      if (held == item) return true;
      if (held == nullptr) return false;
    }
  }
  // insert for a set holding kListed items or more.
  [[gnu::noinline]] bool insertSpilled(T* item) {
    if (contains(item)) return false;
    // Room first, grown by doubling: a set that cannot grow is left as it
    // was.
    if (spill_ == nullptr || count_ + 1 > spill_->items.capacity() ||
        2 * (count_ + 1) > spill_->slots)
      reserve(2 * (count_ + 1));
    if (count_ == kListed) {
      spill_->items.assign(listed_, listed_ + kListed);
      for (T* listed : listed_) place(listed);
    }
    spill_->items.push_back(item);
    place(item);
    ++count_;
    return true;
  }

  size_t slotOf(const T* item) const {
    const uint64_t bits = reinterpret_cast<uintptr_t>(item) >> 4;
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 17) & (spill_->slots - 1);
  }
  // Enters item in the table, which has room and lacks it.
  void place(T* item) {
    size_t i = slotOf(item);
    while (spill_->table[i] != nullptr) i = (i + 1) & (spill_->slots - 1);
    spill_->table[i] = item;
  }
  // A table of slots places holding the items listed in the spill.
  void rehash(size_t slots) {
    auto table = std::make_unique<T*[]>(slots);
    spill_->table = std::move(table);
    spill_->slots = slots;
    if (count_ > kListed) {
      for (T* item : spill_->items) place(item);
    }
  }

  // The first kListed items; a longer list moves to the spill.
  T* listed_[kListed];
  size_t count_ = 0;
  std::unique_ptr<Spill> spill_;
};

}  // namespace nmt
