#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

namespace nmt {

// Records in the order first met, each once: an operator's scratch. An
// operator touches a few records, so the set is a list searched in turn
// until it outgrows kListed, and only then gets a hash index: a hash set
// for each of a face's few disks and vertex uses would cost more than the
// rest of the operator, and the index keeps a long ring linear. The first
// kListed items live in the set itself, so that a set of a few items
// allocates nothing.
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
      spilled_.assign(listed_, listed_ + kListed);
      index_.insert(listed_, listed_ + kListed);
    }
    spilled_.push_back(item);
    index_.insert(item);
    ++count_;
    return true;
  }
  bool contains(T* item) const {
    if (count_ > kListed) return index_.count(item) != 0;
    return std::find(listed_, listed_ + count_, item) != listed_ + count_;
  }
  std::span<T* const> items() const {
    if (count_ > kListed) return spilled_;
    return {listed_, count_};
  }
  // Empties the set and keeps its memory for the next use.
  void clear() {
    count_ = 0;
    spilled_.clear();
    if (!index_.empty()) index_.clear();
  }

 private:
  // The first kListed items; a longer list moves to spilled_, which takes
  // its memory from the heap and gives it back when the set goes. Making
  // and dropping a set of a few items touches nothing else.
  T* listed_[kListed];
  size_t count_ = 0;
  std::vector<T*> spilled_;
  std::unordered_set<T*> index_;
};

}  // namespace nmt
