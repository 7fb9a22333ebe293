#pragma once

// Guttman-style R-tree over axis-aligned boxes mapping each box to a payload.
// Nodes hold at most 16 entries; a full node splits quadratically when a 17th
// arrives; removal condenses the path and re-inserts the entries of dissolved
// nodes. The node types and the choices of descent and split are those of
// RTreeNodes.h, shared with the topology model's keyed tree.

#include "themath/BoundingBox3.h"
#include "themath/RTreeNodes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace themath {

template <class P, class T = double>
class RTree {
 public:
  using Box = BoundingBox3<T>;
  using Node = RTreeNode<T>;
  using Branch = RTreeBranch<T>;
  using Leaf = RTreeLeaf<P, T>;
  using Entry = LeafEntry<P, T>;

  class iterator;

  RTree() : root_(new Leaf) {}
  ~RTree() { delete root_; }
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  // False, and no change, for an inverted box or one with a NaN coordinate.
  bool insert(const Box& box, P payload) {
    if (!box.isValid()) return false;
    Entry entry;
    entry.box = box;
    entry.payload = std::move(payload);
    Leaf* leaf = static_cast<Leaf*>(chooseLeaf(box));
    if (leaf->count < kRTreeNodeCapacity) {
      leaf->entries[leaf->count++] = std::move(entry);
      growPath(leaf, box);
    } else {
      Node* sibling = splitNode(leaf, std::move(entry));
      growRoot(adjustTree(leaf, sibling));
    }
    return true;
  }

  // Removes the first entry whose payload equals the given one, found through
  // the entries whose boxes overlap the given box.
  bool remove(const Box& box, const P& payload) {
    if (!box.isValid()) return false;
    Leaf* leaf = findLeaf(root_, box, payload);
    if (leaf == nullptr) return false;
    int i = 0;
    while (!(leaf->entries[i].payload == payload)) ++i;
    for (; i + 1 < leaf->count; ++i) leaf->entries[i] = std::move(leaf->entries[i + 1]);
    leaf->entries[--leaf->count] = Entry();
    condenseTree(leaf);
    if (leaf != root_ && !root_->isLeaf() && root_->count == 1) {
      Branch* old = static_cast<Branch*>(root_);
      root_ = old->entries[0].child;
      root_->parent = nullptr;
      old->count = 0;
      delete old;
    }
    return true;
  }

  // Replaces the contents by a tree packed bottom-up from the entries (each
  // with box and payload) in the order given: consecutive runs of 16 become
  // leaves, runs of 16 nodes their parents, up to one root; the last two
  // nodes of a level share their entries so that no node but the root holds
  // fewer than two. Sorting the entries along a space-filling curve first
  // gives compact nodes. Entries with an invalid box are left out, as insert
  // refuses them. Much faster than inserting one by one; searches find the
  // same payloads, in the packed tree's order, and the tree takes inserts
  // and removals as usual afterwards.
  template <class Entries>
  void assignPacked(const Entries& entries) {
    Packer packer(*this);
    for (const Entry& e : entries) packer.add(e);
    packer.finish();
  }

  // assignPacked one entry at a time, so that several trees can be packed
  // in one pass over their data. The tree is replaced by finish; until then
  // it keeps its contents.
  class Packer {
   public:
    explicit Packer(RTree& tree) : tree_(tree) {}
    ~Packer() {
      for (Node* node : level_) delete node;
    }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    void add(const Entry& e) {
      if (!e.box.isValid()) return;
      if (leaf_ == nullptr || leaf_->count == kRTreeNodeCapacity) {
        level_.push_back(nullptr);
        leaf_ = new Leaf;
        level_.back() = leaf_;
      }
      leaf_->entries[leaf_->count++] = e;
    }

    void finish() {
      if (level_.size() > 1 && leaf_->count == 1) {
        Leaf* before = static_cast<Leaf*>(level_[level_.size() - 2]);
        leaf_->entries[1] = std::move(leaf_->entries[0]);
        leaf_->entries[0] = std::move(before->entries[--before->count]);
        before->entries[before->count] = Entry();
        leaf_->count = 2;
      }
      while (level_.size() > 1) {
        std::vector<Node*> up;
        up.reserve(level_.size() / kRTreeNodeCapacity + 1);
        Branch* branch = nullptr;
        for (std::size_t i = 0; i < level_.size(); ++i) {
          if (branch == nullptr ||
              branch->count == static_cast<int>(runLength(level_.size(), i - branch->count))) {
            up.push_back(nullptr);
            branch = new Branch;
            up.back() = branch;
          }
          BranchEntry<T>& entry = branch->entries[branch->count++];
          entry.box = coverBoxOf(level_[i]);
          entry.child = level_[i];
          level_[i]->parent = branch;
        }
        level_.swap(up);
      }
      delete tree_.root_;
      tree_.root_ = level_.empty() ? static_cast<Node*>(new Leaf) : level_.front();
      tree_.root_->parent = nullptr;
      level_.clear();
      leaf_ = nullptr;
    }

   private:
    RTree& tree_;
    // The nodes of the level being built; owned until finish.
    std::vector<Node*> level_;
    Leaf* leaf_ = nullptr;
  };

  // Calls test(entry box) for the entries of each visited node: Inside takes
  // every payload below without further tests, Intersects descends (in a
  // leaf: takes the payload), anything else skips. Each hit is appended to a
  // vector or passed to a callback; a callback may throw SearchHalt.
  template <class Test, class Results>
  void search(Test&& test, Results&& results) const {
    searchNode(root_, test, results);
  }

  iterator begin() const { return iterator::first(root_); }
  iterator end() const { return iterator::past(root_); }

  const Node* root() const { return root_; }

  // The box of the root's entries; the empty box for an empty tree.
  Box coverBox() const { return coverBoxOf(root_); }

  // Depth-first, slot-order iteration over the leaf entries.
  class iterator {
   public:
    using value_type = Entry;
    using reference = const Entry&;
    using pointer = const Entry*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    iterator() = default;

    reference operator*() const {
      const Frame& top = path_.back();
      return static_cast<const Leaf*>(top.node)->entries[top.index];
    }
    pointer operator->() const { return &**this; }

    iterator& operator++() {
      Frame* top = &path_.back();
      if (top->index >= top->node->count) return *this;
      ++top->index;
      while (top->index == top->node->count && path_.size() >= 2) {
        path_.pop_back();
        top = &path_.back();
        ++top->index;
      }
      if (!top->node->isLeaf() && top->index < top->node->count) {
        descend(static_cast<const Branch*>(top->node)->entries[top->index].child);
      }
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }

    bool operator==(const iterator& o) const { return path_ == o.path_; }

   private:
    friend class RTree;
    struct Frame {
      const Node* node;
      int index;
      bool operator==(const Frame&) const = default;
    };

    static iterator first(const Node* root) {
      iterator it;
      it.descend(root);
      return it;
    }
    static iterator past(const Node* root) {
      iterator it;
      it.path_.push_back({root, root->count});
      return it;
    }
    void descend(const Node* node) {
      path_.push_back({node, 0});
      while (!node->isLeaf()) {
        node = static_cast<const Branch*>(node)->entries[0].child;
        path_.push_back({node, 0});
      }
    }

    std::vector<Frame> path_;
  };

 private:
  // The length of the packed run that starts at item begin of n: 16,
  // except that a last run of one takes one item from the run before it.
  static std::size_t runLength(std::size_t n, std::size_t begin) {
    constexpr std::size_t full = kRTreeNodeCapacity;
    const std::size_t left = n - begin;
    if (left == full + 1) return full - 1;
    return std::min(left, full);
  }

  static Box coverBoxOf(const Node* node) { return coverOfNode<P>(node); }

  Node* chooseLeaf(const Box& box) const {
    Node* node = root_;
    while (!node->isLeaf()) {
      const Branch* branch = static_cast<const Branch*>(node);
      node = branch->entries[chooseSubtree(*branch, box)].child;
    }
    return node;
  }

  // The cover of a node only grows when an entry is appended, so the boxes
  // on the path are widened until one no longer changes.
  void growPath(Node* node, const Box& box) {
    while (node != root_) {
      Branch* parent = node->parent;
      Box& entryBox = parent->entries[slotIn(parent, node)].box;
      Box grown = Box::unite(entryBox, box);
      if (grown == entryBox) return;
      entryBox = grown;
      node = parent;
    }
  }

  // Splits a full node with one extra entry; returns the new sibling, which
  // holds group B and has the node's parent.
  template <class NodeType>
  Node* splitNode(NodeType* node, typename NodeType::Entry extra) {
    auto* sibling = new NodeType;
    splitQuadratic(*node, std::move(extra), *sibling);
    return sibling;
  }

  // Walks up from a changed node, refreshing the parents' entry boxes and
  // placing a split-off sibling; returns the root's sibling, if the root split.
  Node* adjustTree(Node* node, Node* sibling) {
    while (node != root_) {
      Branch* parent = node->parent;
      parent->entries[slotIn(parent, node)].box = coverBoxOf(node);
      if (sibling != nullptr) {
        BranchEntry<T> entry;
        entry.box = coverBoxOf(sibling);
        entry.child = sibling;
        if (parent->count == kRTreeNodeCapacity) {
          sibling = splitNode(parent, entry);
        } else {
          parent->entries[parent->count++] = entry;
          sibling = nullptr;
        }
      }
      node = parent;
    }
    return sibling;
  }

  // The only place the tree grows in height.
  void growRoot(Node* rootSibling) {
    if (rootSibling == nullptr) return;
    auto* newRoot = new Branch;
    newRoot->entries[0].box = coverBoxOf(root_);
    newRoot->entries[0].child = root_;
    newRoot->entries[1].box = coverBoxOf(rootSibling);
    newRoot->entries[1].child = rootSibling;
    newRoot->count = 2;
    root_->parent = newRoot;
    rootSibling->parent = newRoot;
    root_ = newRoot;
  }

  template <class NodeType>
  void putEntry(NodeType* node, typename NodeType::Entry entry) {
    if (node->count < kRTreeNodeCapacity) {
      if constexpr (std::is_same_v<NodeType, Branch>) entry.child->parent = node;
      node->entries[node->count++] = std::move(entry);
      adjustTree(node, nullptr);
    } else {
      Node* sibling = splitNode(node, std::move(entry));
      growRoot(adjustTree(node, sibling));
    }
  }

  // Puts an entry of a dissolved node back at its level (0 = leaves).
  template <class E>
  void reinsert(E entry, int level) {
    Node* node = chooseLeaf(entry.box);
    for (int i = 0; i < level; ++i) node = node->parent;
    if constexpr (std::is_same_v<E, Entry>) {
      putEntry(static_cast<Leaf*>(node), std::move(entry));
    } else {
      putEntry(static_cast<Branch*>(node), std::move(entry));
    }
  }

  Leaf* findLeaf(Node* node, const Box& box, const P& payload) const {
    if (node->isLeaf()) {
      Leaf* leaf = static_cast<Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) {
        if (leaf->entries[i].payload == payload) return leaf;
      }
      return nullptr;
    }
    Branch* branch = static_cast<Branch*>(node);
    bool overlapping[kRTreeNodeCapacity];
    for (int i = 0; i < branch->count; ++i) {
      overlapping[i] = branch->entries[i].box.overlaps(box);
      if (overlapping[i]) prefetch(branch->entries[i].child);
    }
    for (int i = 0; i < branch->count; ++i) {
      if (!overlapping[i]) continue;
      if (Leaf* found = findLeaf(branch->entries[i].child, box, payload)) return found;
    }
    return nullptr;
  }

  void condenseTree(Node* node) {
    struct Dissolved {
      Node* node;
      int level;
    };
    std::vector<Dissolved> dissolved;
    int level = 0;
    while (node != root_) {
      Branch* parent = node->parent;
      int slot = slotIn(parent, node);
      if (node->count >= 2) {
        parent->entries[slot].box = coverBoxOf(node);
      } else {
        for (int i = slot; i + 1 < parent->count; ++i) parent->entries[i] = parent->entries[i + 1];
        parent->entries[--parent->count] = BranchEntry<T>();
        dissolved.push_back({node, level});
      }
      ++level;
      node = parent;
    }
    for (const Dissolved& d : dissolved) {
      if (d.node->isLeaf()) {
        Leaf* leaf = static_cast<Leaf*>(d.node);
        for (int i = 0; i < leaf->count; ++i) reinsert(std::move(leaf->entries[i]), d.level);
        delete leaf;
      } else {
        Branch* branch = static_cast<Branch*>(d.node);
        for (int i = 0; i < branch->count; ++i) reinsert(branch->entries[i], d.level);
        branch->count = 0;  // the children now belong to other nodes
        delete branch;
      }
    }
  }

  template <class Results>
  static void deliver(Results& results, const P& payload) {
    if constexpr (requires { results.push_back(payload); }) {
      results.push_back(payload);
    } else {
      results(payload);
    }
  }

  template <class Results>
  static void collectAll(const Node* node, Results& results) {
    if (node->isLeaf()) {
      const Leaf* leaf = static_cast<const Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) deliver(results, leaf->entries[i].payload);
      return;
    }
    const Branch* branch = static_cast<const Branch*>(node);
    for (int i = 0; i < branch->count; ++i) collectAll(branch->entries[i].child, results);
  }

  template <class Test, class Results>
  static void searchNode(const Node* node, Test& test, Results& results) {
    if (node->isLeaf()) {
      const Leaf* leaf = static_cast<const Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) {
        int c = test(leaf->entries[i].box);
        if (c == SearchEnums::Inside || c == SearchEnums::Intersects) {
          deliver(results, leaf->entries[i].payload);
        }
      }
      return;
    }
    // The whole node is tested before descending so that the children to
    // visit are fetched from memory while the others are tested; hits still
    // come in depth-first slot order.
    const Branch* branch = static_cast<const Branch*>(node);
    int answers[kRTreeNodeCapacity];
    for (int i = 0; i < branch->count; ++i) {
      answers[i] = test(branch->entries[i].box);
      if (answers[i] == SearchEnums::Inside || answers[i] == SearchEnums::Intersects) {
        prefetch(branch->entries[i].child);
      }
    }
    for (int i = 0; i < branch->count; ++i) {
      if (answers[i] == SearchEnums::Inside) {
        collectAll(branch->entries[i].child, results);
      } else if (answers[i] == SearchEnums::Intersects) {
        searchNode(branch->entries[i].child, test, results);
      }
    }
  }

  static void prefetch(const Node* node) {
    constexpr std::size_t kBytes =
        std::min<std::size_t>(std::max(sizeof(Leaf), sizeof(Branch)), 1024);
    const char* bytes = reinterpret_cast<const char*>(node);
    for (std::size_t offset = 0; offset < kBytes; offset += 64) __builtin_prefetch(bytes + offset);
  }

  Node* root_;
};

}  // namespace themath
