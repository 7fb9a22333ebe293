#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace nmt {

// Circular doubly linked list of entity pointers around a head node, in the
// order of insertion. Nodes are stable, so a cursor (TopListCursor) can hold
// the head and its current node. The list does not own its items.
template <class T>
class TopList {
 public:
  struct Node {
    Node* prev;
    Node* next;
    T* item;
  };

  TopList() { head_.prev = head_.next = &head_; }
  ~TopList() { clear(); }
  TopList(const TopList&) = delete;
  TopList& operator=(const TopList&) = delete;

  void append(T* item) {
    Node* node = new Node{head_.prev, &head_, item};
    head_.prev->next = node;
    head_.prev = node;
    ++count_;
  }

  // Unlinks the first node holding item; false when none does.
  bool removeFirst(const T* item) {
    for (Node* node = head_.next; node != &head_; node = node->next) {
      if (node->item == item) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        delete node;
        --count_;
        return true;
      }
    }
    return false;
  }

  bool contains(const T* item) const {
    for (const Node* node = head_.next; node != &head_; node = node->next) {
      if (node->item == item) return true;
    }
    return false;
  }

  void clear() {
    for (Node* node = head_.next; node != &head_;) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    head_.prev = head_.next = &head_;
    count_ = 0;
  }

  int64_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  T* front() const { return head_.next == &head_ ? nullptr : head_.next->item; }

  const Node* head() const { return &head_; }
  const Node* first() const { return head_.next; }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    explicit iterator(const Node* node) : node_(node) {}
    T* operator*() const { return node_->item; }
    iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }

   private:
    const Node* node_;
  };
  iterator begin() const { return iterator(head_.next); }
  iterator end() const { return iterator(&head_); }

 private:
  Node head_;
  int64_t count_ = 0;
};

}  // namespace nmt
