#pragma once

// An R-tree of boxes whose leaf entries carry keys, paired with a map from
// each key to the box it is stored under, so that a key can be moved or
// removed by key alone. A key is stored at most once; it is in the map
// exactly when one leaf entry holds it, under the map's box.

#include <functional>
#include <memory>
#include <unordered_map>

#include "themath/BoundingBox3.h"
#include "themath/RTree.h"

namespace nmt {

template <class P, class Hash = std::hash<P>, class Equal = std::equal_to<P>>
class KeyedRTree {
 public:
  using Box = themath::BoundingBox3<double>;
  using Tree = themath::RTree<P, double>;

  KeyedRTree() : tree_(std::make_unique<Tree>()) {}

  // Stores key under box, moving it when it is stored under another box. An
  // invalid box (inverted or NaN) answers false and leaves the key out of
  // the index, also when it was in it before.
  bool insertOrUpdate(const Box& box, const P& key) {
    auto found = boxes_.find(key);
    if (found != boxes_.end()) {
      if (found->second == box) return true;
      tree_->remove(found->second, found->first);
      boxes_.erase(found);
    }
    if (!box.isValid()) return false;
    tree_->insert(box, key);
    boxes_.emplace(key, box);
    return true;
  }

  // Removes a stored key; false when the key is not stored.
  bool remove(const P& key) {
    auto found = boxes_.find(key);
    if (found == boxes_.end()) return false;
    if (!tree_->remove(found->second, key)) return false;
    boxes_.erase(found);
    return true;
  }

  // Removes the tree entry of key found under box (condensing the tree and
  // re-inserting the entries of dissolved nodes at their level); the map is
  // the caller's to update.
  bool removeEntry(const Box& box, const P& key) { return tree_->remove(box, key); }

  // Appends, in tree order, the keys of the entries the test does not answer
  // Outside for; an Inside answer takes a whole subtree untested.
  template <class Test, class Out>
  void search(Test&& test, Out& out) const {
    tree_->search(test, out);
  }

  // Grows box by the boxes of the root's entries.
  void coverBox(Box& box) const { box.expandBox(tree_->coverBox()); }

  // Empties the index: a new tree with one empty leaf.
  void clear() {
    boxes_.clear();
    tree_ = std::make_unique<Tree>();
  }

  const std::unordered_map<P, Box, Hash, Equal>& boxes() const { return boxes_; }
  std::size_t size() const { return boxes_.size(); }
  const Tree& tree() const { return *tree_; }

 private:
  std::unique_ptr<Tree> tree_;
  std::unordered_map<P, Box, Hash, Equal> boxes_;
};

}  // namespace nmt
