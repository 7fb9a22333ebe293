#pragma once

#include <algorithm>
#include <cstddef>
#include <memory_resource>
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

  OrderedSet() { items_.reserve(kListed); }
  OrderedSet(const OrderedSet&) = delete;
  OrderedSet& operator=(const OrderedSet&) = delete;

  // False when item was there already.
  bool insert(T* item) {
    if (contains(item)) return false;
    items_.push_back(item);
    if (items_.size() == kListed + 1)
      index_.insert(items_.begin(), items_.end());
    else if (items_.size() > kListed)
      index_.insert(item);
    return true;
  }
  bool contains(T* item) const {
    if (items_.size() > kListed) return index_.count(item) != 0;
    return std::find(items_.begin(), items_.end(), item) != items_.end();
  }
  std::span<T* const> items() const { return items_; }
  // Empties the set and keeps its memory for the next use.
  void clear() {
    items_.clear();
    if (!index_.empty()) index_.clear();
  }

 private:
  // Room for the first kListed items; a longer list takes its memory from the
  // heap and gives it back when the set goes.
  alignas(T*) std::byte inline_[kListed * sizeof(T*)];
  std::pmr::monotonic_buffer_resource memory_{inline_, sizeof(inline_)};
  std::pmr::vector<T*> items_{&memory_};
  std::unordered_set<T*> index_;
};

}  // namespace nmt
