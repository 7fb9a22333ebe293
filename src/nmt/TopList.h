#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/os/ObjectHeap.h"

namespace nmt {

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
class TopList {
 public:
  // The links of a node; the head is links alone, so that a list holds no
  // item slot it never uses.
  struct Links {
    Links* prev;
    Links* next;
  };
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
      if (node_ == nullptr) node_.reset(new Node{{nullptr, nullptr}, {}, nullptr});
    }
    // Makes the node in block, a block of the object heap of a node's size
    // made ahead (an operator's reserve); never fails.
    void adopt(void* block) noexcept {
      node_.reset(::new (block) Node{{nullptr, nullptr}, {}, nullptr});
    }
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
  const Links* first() const { return head_.next; }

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

}  // namespace nmt
