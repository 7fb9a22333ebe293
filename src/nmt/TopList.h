#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/os/ObjectHeap.h"

namespace nmt {

// The links of a list node.
struct TopListLinks {
  TopListLinks* prev = nullptr;
  TopListLinks* next = nullptr;
};

// Base of a record that is its own node in the one list of its kind that
// holds it (a face in its model's list, a loop in its face use's): no node
// is made for it, and its links are null while no list holds it.
template <class T>
struct TopListed : TopListLinks {};

// Whether TopList<T> links T's records through their TopListed base;
// specialized before T is defined, since lists of records are members of
// other records.
template <class T>
struct ListedInRecord : std::false_type {};

template <class T, bool kInRecord = ListedInRecord<T>::value>
class TopList;

// Circular doubly linked list of entity pointers around a head node, in the
// order of insertion. Nodes are stable, so a cursor (TopListCursor) can hold
// the head and its current node. The list does not own its items.
//
// A long list (a model's faces, a region's shells) would make every removal
// a walk of the list, and an operator that removes one record of many would
// cost the whole list: the first removal from a list longer than kIndexFrom
// of an item not among its first few builds an index from each item to its
// first node, kept up to date from then on and dropped with clear(). append
// either appends or, when memory runs out, throws with the list unchanged;
// an append into a spare node made ahead and removeFirst never fail.
template <class T>
class TopList<T, false> {
 public:
  static constexpr bool kInRecord = false;
  // The links of a node; the head is links alone, so that a list holds no
  // item slot it never uses.
  using Links = TopListLinks;
  // From the object heap: a list node is made and freed with each record.
  struct Node : Links, PoolAllocated {
    T* item;
  };

  static T* itemOf(const Links* links) { return static_cast<const Node*>(links)->item; }

  // A node made ahead for one append, so that an operator can make every
  // node it needs before its first change and append afterwards without
  // failing. Freed unused when the spare goes.
  class Spare {
   public:
    Spare() = default;
    // Makes the node unless the spare holds one; throws when memory runs out.
    void make() {
      if (node_ == nullptr) node_.reset(new Node{{}, {}, nullptr});
    }
    // Makes the node in block, a block of the object heap of a node's size
    // made ahead (an operator's reserve); never fails.
    void adopt(void* block) noexcept { node_.reset(::new (block) Node{{}, {}, nullptr}); }
    bool ready() const { return node_ != nullptr; }

   private:
    friend class TopList;
    std::unique_ptr<Node> node_;
  };

  TopList() { head_.prev = head_.next = &head_; }
  ~TopList() { clear(); }
  TopList(const TopList&) = delete;
  TopList& operator=(const TopList&) = delete;

  void append(T* item) {
    Spare spare;
    spare.make();
    append(item, spare);
  }

  // Appends item in the node spare holds (made), leaving spare empty.
  void append(T* item, Spare& spare) noexcept {
    Node* node = spare.node_.release();
    node->prev = head_.prev;
    node->next = &head_;
    node->item = item;
    head_.prev->next = node;
    head_.prev = node;
    ++count_;
    if (index_ == nullptr) return;
    try {
      if (!index_->first.emplace(item, node).second) ++index_->repeats;
    } catch (...) {
      // The index only saves time: without memory for it, do without.
      index_.reset();
    }
  }

  // Moves every node of other, in order, to the end of this list, leaving
  // other empty; never fails (the nodes go with their items).
  void takeAll(TopList& other) noexcept {
    if (&other == this || other.empty()) return;
    Links* first = other.head_.next;
    Links* last = other.head_.prev;
    first->prev = head_.prev;
    head_.prev->next = first;
    last->next = &head_;
    head_.prev = last;
    count_ += other.count_;
    other.head_.prev = other.head_.next = &other.head_;
    other.count_ = 0;
    other.index_.reset();
    if (index_ == nullptr) return;
    try {
      for (Links* node = first; node != &head_; node = node->next) {
        if (!index_->first.emplace(itemOf(node), static_cast<Node*>(node)).second)
          ++index_->repeats;
      }
    } catch (...) {
      // The index only saves time: without memory for it, do without.
      index_.reset();
    }
  }

  // Unlinks the first node holding item; false when none does.
  bool removeFirst(const T* item) {
    if (index_ == nullptr) {
      // The oldest items, which lists often lose first, need no index.
      Links* node = head_.next;
      for (int i = 0; i < kNearHead && node != &head_; ++i, node = node->next) {
        if (itemOf(node) == item) return unlink(static_cast<Node*>(node));
      }
      if (count_ <= kIndexFrom || !buildIndex()) return unlink(firstFrom(node, item));
    }
    auto found = index_->first.find(item);
    if (found == index_->first.end()) return false;
    Node* node = found->second;
    // An item held twice: the index moves on to its next node.
    Node* next = index_->repeats > 0 ? firstFrom(node->next, item) : nullptr;
    if (next != nullptr) {
      found->second = next;
      --index_->repeats;
    } else {
      index_->first.erase(found);
    }
    return unlink(node);
  }

  bool contains(const T* item) const {
    if (index_ != nullptr) return index_->first.count(item) != 0;
    for (const Links* node = head_.next; node != &head_; node = node->next) {
      if (itemOf(node) == item) return true;
    }
    return false;
  }

  void clear() {
    for (Links* node = head_.next; node != &head_;) {
      Links* next = node->next;
      delete static_cast<Node*>(node);
      node = next;
    }
    head_.prev = head_.next = &head_;
    count_ = 0;
    index_.reset();
  }

  int64_t count() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The bytes of the list's index, none without one: its entries and bucket
  // array, taken as the C library's blocks of them (for memory figures).
  size_t indexBytes() const {
    if (index_ == nullptr) return 0;
    // An entry is its successor link and its pair, in a block with the
    // C library's word of bookkeeping, rounded up to 16 bytes.
    constexpr size_t kEntry =
        (sizeof(void*) + sizeof(std::pair<const T*, Node*>) + 8 + 15) / 16 * 16;
    return sizeof(Index) + index_->first.size() * kEntry +
           index_->first.bucket_count() * sizeof(void*);
  }
  T* front() const { return head_.next == &head_ ? nullptr : itemOf(head_.next); }

  const Links* head() const { return &head_; }
  // Positions for a cursor: the first node, the one after node, and whether
  // a position is past the last node.
  const Links* first() const { return head_.next; }
  const Links* after(const Links* node) const { return node->next; }
  bool atEnd(const Links* node) const { return node == &head_; }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    explicit iterator(const Links* node) : node_(node) {}
    T* operator*() const { return itemOf(node_); }
    iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }

   private:
    const Links* node_;
  };
  iterator begin() const { return iterator(head_.next); }
  iterator end() const { return iterator(&head_); }

 private:
  static constexpr int64_t kIndexFrom = 32;
  static constexpr int kNearHead = 8;

  struct Index {
    std::unordered_map<const T*, Node*> first;
    // Nodes beyond the first of their item.
    int64_t repeats = 0;
  };

  // The first node from node on that holds item; null when none does.
  Node* firstFrom(Links* node, const T* item) {
    for (; node != &head_; node = node->next) {
      if (itemOf(node) == item) return static_cast<Node*>(node);
    }
    return nullptr;
  }

  bool unlink(Node* node) {
    if (node == nullptr) return false;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
    --count_;
    return true;
  }

  // False, with no index made, when there is no memory for one: a removal
  // then walks the list, so that it never fails (the operators undo their
  // steps with removals when memory runs out).
  bool buildIndex() noexcept {
    try {
      auto index = std::make_unique<Index>();
      index->first.reserve(static_cast<size_t>(2 * count_));
      for (Links* node = head_.next; node != &head_; node = node->next) {
        if (!index->first.emplace(itemOf(node), static_cast<Node*>(node)).second) ++index->repeats;
      }
      index_ = std::move(index);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  Links head_;
  std::unique_ptr<Index> index_;
  // Last and 32 bits wide (a list of 2^31 nodes would take 48 GiB of them):
  // a record that declares its list [[no_unique_address]] can put a 4-byte
  // field in the 4 bytes after it, as TopVertex does with its identifier.
  int32_t count_ = 0;
};

// The list of records that are their own nodes (ListedInRecord): the same
// calls, without a node or an index. The list holds its first record and
// its count; the records form a ring through their links. Appending never
// fails and removing is a few stores, so a long list needs no index. A
// record is in at most one list of its kind at a time: it leaves one list
// before it joins another, and readers refuse a file that lists it twice
// (listed()).
template <class T>
class TopList<T, true> {
 public:
  static constexpr bool kInRecord = true;
  using Links = TopListLinks;

  static T* itemOf(const Links* links) {
    return static_cast<T*>(const_cast<TopListed<T>*>(static_cast<const TopListed<T>*>(links)));
  }

  // The append needs no memory: a spare is nothing, kept so that operators
  // make their room alike for every list.
  class Spare {
   public:
    void make() {}
    bool ready() const { return true; }
  };

  TopList() = default;
  // The items may be gone already (a model frees its records in any order),
  // so the destructor leaves their links alone.
  ~TopList() = default;
  TopList(const TopList&) = delete;
  TopList& operator=(const TopList&) = delete;

  void append(T* item) noexcept { link(item); }
  void append(T* item, Spare&) noexcept { link(item); }

  void takeAll(TopList& other) noexcept {
    if (&other == this || other.empty()) return;
    if (first_ == nullptr) {
      first_ = other.first_;
    } else {
      Links* last = first_->prev;
      Links* otherLast = other.first_->prev;
      last->next = other.first_;
      other.first_->prev = last;
      otherLast->next = first_;
      first_->prev = otherLast;
    }
    count_ += other.count_;
    other.first_ = nullptr;
    other.count_ = 0;
  }

  // Unlinks item; false when this list does not hold it. A short list is
  // walked to make sure; in a long one a listed item is taken to be this
  // list's (a record is in one list of its kind).
  bool removeFirst(const T* item) {
    Links* node = linksOf(item);
    if (node->next == nullptr) return false;
    if (count_ <= kWalkedUpTo && !contains(item)) return false;
    unlink(node);
    return true;
  }

  bool contains(const T* item) const {
    const Links* node = linksOf(item);
    if (node->next == nullptr || first_ == nullptr) return false;
    const Links* at = first_;
    do {
      if (at == node) return true;
      at = at->next;
    } while (at != first_);
    return false;
  }

  // Whether item is in a list of its kind (this one or another).
  static bool listed(const T* item) { return linksOf(item)->next != nullptr; }

  // Empties the list; its items are free to join another.
  void clear() {
    Links* node = first_;
    for (int32_t i = 0; i < count_; ++i) {
      Links* next = node->next;
      node->prev = node->next = nullptr;
      node = next;
    }
    first_ = nullptr;
    count_ = 0;
  }

  int64_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t indexBytes() const { return 0; }
  T* front() const { return first_ == nullptr ? nullptr : itemOf(first_); }

  // Positions for a cursor, as in the list with nodes; past the last record
  // is null. A walk ends on coming back to the list's first record as it is
  // then, so that it may take out the record it stands on, or free the
  // records it has passed (as a model's deleteAll does) once it is on.
  const Links* first() const { return first_; }
  const Links* after(const Links* node) const {
    return node->next == first_ ? nullptr : node->next;
  }
  bool atEnd(const Links* node) const { return node == nullptr; }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    iterator(const TopList* list, const Links* node) : list_(list), node_(node) {}
    T* operator*() const { return itemOf(node_); }
    iterator& operator++() {
      node_ = list_->after(node_);
      return *this;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }

   private:
    const TopList* list_;
    const Links* node_;
  };
  iterator begin() const { return iterator(this, first_); }
  iterator end() const { return iterator(this, nullptr); }

 private:
  // Up to this many items a removal makes sure of the holder.
  static constexpr int32_t kWalkedUpTo = 32;

  static Links* linksOf(const T* item) {
    return const_cast<TopListed<T>*>(static_cast<const TopListed<T>*>(item));
  }

  void link(T* item) noexcept {
    Links* node = linksOf(item);
    if (first_ == nullptr) {
      node->prev = node->next = node;
      first_ = node;
    } else {
      Links* last = first_->prev;
      node->prev = last;
      node->next = first_;
      last->next = node;
      first_->prev = node;
    }
    ++count_;
  }

  void unlink(Links* node) noexcept {
    if (node->next == node) {
      first_ = nullptr;
    } else {
      node->prev->next = node->next;
      node->next->prev = node->prev;
      if (first_ == node) first_ = node->next;
    }
    node->prev = node->next = nullptr;
    --count_;
  }

  Links* first_ = nullptr;
  // Last and 32 bits wide, as in the list with nodes: a record that declares
  // its list [[no_unique_address]] can put a 4-byte field after it.
  int32_t count_ = 0;
};

}  // namespace nmt
