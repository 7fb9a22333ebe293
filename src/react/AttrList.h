#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objdb/AttributeSet.h"
#include "objdb/Holds.h"

// A list of attribute sets that holds them, or owns those given to it with
// adopt. A set freed by its owner is no longer in the list; a set the list
// owns goes when its entry is removed (with any other entry of it), when the
// list is cleared or assigned, and with the list. The list enters each hold it keeps in
// a count of its own (objdb::CutWatch), which tells it how many of its
// entries hold a set that is gone: size() is that many fewer than its entries,
// with no look at them, and operator[], at(), begin(), end() and erase() drop
// the entries of freed sets in one pass when there are any. A set freed
// anywhere else (another list's, another model's, on another thread) costs
// the list nothing, a read that follows no free of its own sets costs O(1),
// and an index loop, a list built set by set and a loop that frees the
// list's sets and reads its size stay linear. size(), operator[], at(),
// begin() and end() all read the list as that pass leaves it, in whichever
// order they are called.
//
// A walk reads the list by position and skips a set freed while it is under
// way; it never reads past the list, even when the list drops entries during
// the walk (a set freed on another thread, a read of the same list inside the
// walk), though the walk may then miss a set that followed the dropped ones.
//
// A copy is a list of its own with the same sets and a count of its own; it
// holds what the list holds or owns.
class AttrList {
 public:
  struct Entry {
    objdb::Held<AttributeSet> held;
    // The entry's place in the list's count; null for a null set.
    objdb::WatchEntry* counted = nullptr;
  };
  using Entries = std::vector<Entry>;

  class const_iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = AttributeSet*;
    const_iterator() = default;
    AttributeSet* operator*() const { return list_->entries_[index_].held.get(); }
    const_iterator& operator++() {
      ++index_;
      skipCut();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    // Every iterator past the list's last entry is its end.
    bool operator==(const const_iterator& other) const {
      const bool done = atEnd();
      const bool otherDone = other.atEnd();
      return done || otherDone ? done == otherDone : index_ == other.index_;
    }

   private:
    friend class AttrList;
    const_iterator(const AttrList* list, size_t index) : list_(list), index_(index) { skipCut(); }
    bool atEnd() const { return list_ == nullptr || index_ >= list_->entries_.size(); }
    void skipCut() {
      while (!atEnd() && list_->entries_[index_].held.cut()) ++index_;
    }

    const AttrList* list_ = nullptr;
    size_t index_ = 0;
  };

  AttrList() = default;
  AttrList(const AttrList& other);
  AttrList& operator=(const AttrList& other);
  AttrList(AttrList&& other) noexcept;
  AttrList& operator=(AttrList&& other) noexcept;
  ~AttrList();

  size_t size() const {
    const auto gone = static_cast<size_t>(pendingCuts());
    return entries_.size() > gone ? entries_.size() - gone : 0;
  }
  bool empty() const { return size() == 0; }
  // The set at the index, which must be below size().
  AttributeSet* operator[](size_t index) const {
    refresh();
    return entries_[index].held.get();
  }
  // The set at the index, or null when the index is not below size().
  AttributeSet* at(size_t index) const {
    refresh();
    return index < entries_.size() ? entries_[index].held.get() : nullptr;
  }
  // The first and last sets; the list must not be empty.
  AttributeSet* front() const { return (*this)[0]; }
  AttributeSet* back() const { return (*this)[size() - 1]; }
  const_iterator begin() const {
    refresh();
    return const_iterator(this, 0);
  }
  const_iterator end() const {
    refresh();
    return const_iterator(this, entries_.size());
  }

  void push_back(AttributeSet* set);
  // Appends a set that the list owns from now on; it must be owned by
  // nothing else.
  void adopt(std::unique_ptr<AttributeSet> set);
  // Makes the list the owner of the set of the entry at the index (below
  // size()), which nothing else may own.
  void adoptAt(size_t index);
  // Puts a set in place of the entry at the index (below size()): one the
  // list owns from now on, or one it only holds. The set the entry named
  // stays (the list must not own it).
  void replaceAt(size_t index, std::unique_ptr<AttributeSet> set);
  void replaceHeldAt(size_t index, AttributeSet* set);
  // Whether the list owns the set.
  bool owns(const AttributeSet* set) const { return owned_.sets.count(set) != 0; }
  // Removes the entry at the index, freeing its set when the list owns it;
  // false (and nothing removed) when the index is not below size().
  bool erase(size_t index);
  // Empties the list and frees the sets it owns; the sets it held no longer
  // grow its count.
  void clear();
  void reserve(size_t count) { entries_.reserve(count); }

 private:
  // Entries whose set is gone, counted and not dropped yet. A set freed on
  // another thread may be dropped a moment before the count has grown.
  uint64_t pendingCuts() const {
    const uint64_t cuts = watch_ == nullptr ? 0 : watch_->cuts();
    return cuts > droppedCuts_ ? cuts - droppedCuts_ : 0;
  }
  void refresh() const {
    if (pendingCuts() != 0) dropCut();
  }
  // Drops the entries whose set is gone.
  void dropCut() const;
  // Lets the entry's place in the count go.
  void leave(const Entry& entry) const;
  // Adds a held set.
  void add(objdb::Held<AttributeSet> held);
  // The entry of a held set, entered in the list's count.
  Entry entered(objdb::Held<AttributeSet> held);
  // The list's count, made when it first holds a set.
  objdb::CutWatch* watch();
  void letWatchGo() noexcept;

  // The sets a list owns, each also in its entries. Only the list frees them
  // (when it goes, is cleared or assigned), so no entry of one is ever cut
  // while it is here. A copy of a list holds what the list owns.
  struct OwnedSets {
    OwnedSets() = default;
    OwnedSets(const OwnedSets&) noexcept {}
    OwnedSets(OwnedSets&& other) noexcept : sets(std::move(other.sets)) { other.sets.clear(); }
    OwnedSets& operator=(const OwnedSets& other) {
      if (this != &other) freeAll();
      return *this;
    }
    OwnedSets& operator=(OwnedSets&& other) noexcept {
      if (this == &other) return *this;
      freeAll();
      sets.swap(other.sets);
      return *this;
    }
    ~OwnedSets() { freeAll(); }
    void freeAll() noexcept;

    std::unordered_set<const AttributeSet*> sets;
  };

  mutable Entries entries_;
  OwnedSets owned_;
  objdb::CutWatch* watch_ = nullptr;
  // The counted entries the list has dropped: the count less these are the
  // entries of freed sets still in the list.
  mutable uint64_t droppedCuts_ = 0;
};
