/*
 * Moves, grows, searches and empties an array of owned raw pointers, of which only the first
 * count_ slots are meaningful.
 */
#include "doc/MaterialList.h"

#include <algorithm>
#include <utility>

#include "objdb/AttributeSet.h"

MaterialList::MaterialList(MaterialList&& other) noexcept
    : items_(std::move(other.items_)), capacity_(other.capacity_), count_(other.count_) {
  // The moved-from array is null, so zero capacity makes a later append allocate before storing.
  other.capacity_ = 0;
  other.count_ = 0;
}

MaterialList& MaterialList::operator=(MaterialList&& other) noexcept {
  if (this != &other) {
    // Replacing the array frees its slots, not the materials they point to.
    deleteAll();
    items_ = std::move(other.items_);
    capacity_ = std::exchange(other.capacity_, 0);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

void MaterialList::append(AttributeSet* material) {
  if (count_ == capacity_) {
    const uint64_t grown = capacity_ == 0 ? 1 : 2 * capacity_;
    std::unique_ptr<AttributeSet*[]> items(new AttributeSet*[grown]);
    std::copy(items_.get(), items_.get() + count_, items.get());
    items_ = std::move(items);
    capacity_ = grown;
  }
  items_[count_++] = material;
}

void MaterialList::deleteAll() {
  while (count_ > 0) {
    --count_;
    delete items_[count_];
  }
}

// Compares addresses, not contents; an empty list gives false.
bool MaterialList::holds(const AttributeSet* set) const {
  return std::find(items_.get(), items_.get() + count_, set) != items_.get() + count_;
}
