#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <unordered_set>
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
template <class T>
class OrderedSet {
 public:
  static constexpr size_t kListed = 16;

  OrderedSet() = default;
  OrderedSet(const OrderedSet&) = delete;
  OrderedSet& operator=(const OrderedSet&) = delete;

  // False when item was there already.
  bool insert(T* item) {
    if (contains(item)) return false;
    if (count_ < kListed) {
      listed_[count_++] = item;
      return true;
    }
    if (count_ == kListed) {
      if (spill_ == nullptr) spill_ = std::make_unique<Spill>();
      spill_->items.assign(listed_, listed_ + kListed);
      spill_->index.insert(listed_, listed_ + kListed);
    }
    spill_->items.push_back(item);
    spill_->index.insert(item);
    ++count_;
    return true;
  }
  bool contains(T* item) const {
    if (count_ > kListed) return spill_->index.count(item) != 0;
    return std::find(listed_, listed_ + count_, item) != listed_ + count_;
  }
  std::span<T* const> items() const {
    if (count_ > kListed) return spill_->items;
    return {listed_, count_};
  }
  // Empties the set and keeps its memory for the next use.
  void clear() {
    count_ = 0;
    if (spill_ == nullptr) return;
    spill_->items.clear();
    if (!spill_->index.empty()) spill_->index.clear();
  }

 private:
  // A longer list and its index, from the heap.
  struct Spill {
    std::vector<T*> items;
    std::unordered_set<T*> index;
  };

  // The first kListed items; a longer list moves to the spill.
  T* listed_[kListed];
  size_t count_ = 0;
  std::unique_ptr<Spill> spill_;
};

}  // namespace nmt
