#pragma once

// The owned list of a document's materials: an item array with a capacity
// and a count. Appending doubles the capacity when the list is full (0
// becoming 1); a new list has room for one.

#include <cstdint>
#include <memory>

class AttributeSet;

class MaterialList {
 public:
  MaterialList() : items_(new AttributeSet*[1]), capacity_(1) {}
  MaterialList(const MaterialList&) = delete;
  MaterialList& operator=(const MaterialList&) = delete;
  MaterialList(MaterialList&& other) noexcept;
  MaterialList& operator=(MaterialList&& other) noexcept;
  // Deletes the materials, last first.
  ~MaterialList() { deleteAll(); }

  uint64_t count() const { return count_; }
  uint64_t capacity() const { return capacity_; }
  // The material at i, or null when i lies outside the list.
  AttributeSet* at(uint64_t i) const { return i < count_ ? items_[i] : nullptr; }

  // Takes over the material.
  void append(AttributeSet* material);
  // Deletes the materials, last first; the item array stays.
  void deleteAll();
  // Gives up the materials without deleting them (count 0).
  void forget() { count_ = 0; }
  // Whether the list holds the set.
  bool holds(const AttributeSet* set) const;

 private:
  std::unique_ptr<AttributeSet*[]> items_;
  uint64_t capacity_ = 0;
  uint64_t count_ = 0;
};
