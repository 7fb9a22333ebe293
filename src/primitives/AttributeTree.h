#pragma once

// Attribute trees: drawables grouped by the values of a fixed, ordered list
// of attribute keys, so that a renderer sets each piece of GL state once per
// group instead of once per drawable. Level i branches on the value of key i
// of the drawables' attribute sets; the leaves hold the drawables whose sets
// agree on every key. T is the drawable pointer type; the concrete tree
// says which set a drawable has (setOf) and which leaf class holds them
// (newLeaf).
//
// Filing a drawable whose set was seen before is one lookup in the leaf
// cache (set buffer to leaf); a new set walks the tree. Removing a drawable
// finds its leaf through the drawable itself, so a drawable whose set was
// changed after filing still leaves the leaf that holds it. Empty nodes are
// pruned at once on request, else at the next rebuild; every cache entry
// that leads to a pruned leaf goes with it, also the entries of sets that
// are equal to the leaf's own set without being the same buffer.
//
// Keys are meant to be added before the first drawable; a key added later
// refiles every drawable under the longer key list.
//
// Threads: none; a tree is built, changed and drawn on one thread.

#include "core/util/util_HashMap.h"
#include "primdata/AttrSetBuf.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace primitives {

template <class T>
class AttributeBranch;
template <class T>
class AttributeLeaf;
template <class T>
class AttributeTree;

// A set handle of any set class.
using AnyAttrSetRef = primdata::AttrSetRef<primdata::InlineAttrSetBuf>;

// The value under which a child hangs: empty values hash to 0 and match
// only each other.
struct AttrValueKeyTraits {
  static std::uint64_t hash(const primdata::AttrPtr& value) { return value ? value->hash() : 0; }
  static bool equal(const primdata::AttrPtr& stored, const primdata::AttrPtr& key) {
    if (!stored || !key) return !stored && !key;
    return stored->equals(*key);
  }
};

// The leaf cache: set buffers by identity, hashed with their contents' hash.
struct AttrSetIdentityTraits {
  static std::uint64_t hash(const primdata::InlineAttrSetBuf* set) { return set->hash(); }
  static bool equal(const primdata::InlineAttrSetBuf* stored,
                    const primdata::InlineAttrSetBuf* key) {
    return stored == key;
  }
};

template <class T>
class AttributeNode {
 public:
  using Predicate = std::function<bool(T)>;

  AttributeNode() = default;
  AttributeNode(const AttributeNode&) = delete;
  AttributeNode& operator=(const AttributeNode&) = delete;
  virtual ~AttributeNode() = default;

  virtual bool isLeaf() const = 0;
  bool isBranch() const { return !isLeaf(); }
  virtual AttributeBranch<T>* asBranch() { return nullptr; }
  virtual AttributeLeaf<T>* asLeaf() { return nullptr; }
  // Appends every drawable below the node that passes the predicate (all
  // when it is empty).
  virtual void collect(std::vector<T>& out, const Predicate& pass) const = 0;
};

template <class T>
class AttributeBranch final : public AttributeNode<T> {
 public:
  struct Child {
    primdata::AttrPtr value;
    AttributeNode<T>* node;
  };

  // The root has no value and key 0xFFFFFFFF; childKey is the key the
  // children differ in (0xFFFFFFFF when there is none).
  AttributeBranch(primdata::AttrPtr value, std::uint32_t key, std::uint32_t childKey)
      : value_(std::move(value)), key_(key), childKey_(childKey), map_(103, 0.75f) {}
  ~AttributeBranch() override {
    for (const auto& entry : map_) delete entry.value;
  }

  bool isLeaf() const override { return false; }
  AttributeBranch* asBranch() override { return this; }
  void collect(std::vector<T>& out,
               const typename AttributeNode<T>::Predicate& pass) const override {
    for (const auto& entry : map_) entry.value->collect(out, pass);
  }

  const primdata::AttrPtr& value() const { return value_; }
  std::uint32_t key() const { return key_; }
  std::uint32_t childKey() const { return childKey_; }
  std::size_t childCount() const { return map_.size(); }

  // The children in map order; the list is kept until a child comes or
  // goes, so that a frame's walk does not visit hash buckets.
  const std::vector<Child>& children() {
    if (list_.empty() && !map_.empty()) {
      list_.reserve(map_.size());
      for (const auto& entry : map_) list_.push_back(Child{entry.key, entry.value});
    }
    return list_;
  }

  AttributeNode<T>* findChild(const primdata::AttrPtr& value) const {
    const auto pos = map_.find(value);
    return pos ? pos.node->value : nullptr;
  }
  // The child whose value is the bool under the child key; null when there
  // is none (also when the level's values are not bools).
  AttributeNode<T>* findChild(bool value) const {
    for (const auto& entry : map_) {
      const primdata::Attribute* attr = entry.key.get();
      if (attr == nullptr || attr->getKey() != childKey_) continue;
      const bool* v = primdata::attrValue<bool>(attr);
      if (v != nullptr && *v == value) return entry.value;
    }
    return nullptr;
  }

 private:
  friend class AttributeTree<T>;

  // Takes ownership of the node.
  void insertChild(const primdata::AttrPtr& value, AttributeNode<T>* node) {
    try {
      map_.insert(value, node);
    } catch (...) {
      delete node;
      throw;
    }
    list_.clear();
  }

  primdata::AttrPtr value_;
  std::uint32_t key_;
  std::uint32_t childKey_;
  util_HashMap<primdata::AttrPtr, AttributeNode<T>*, AttrValueKeyTraits> map_;
  std::vector<Child> list_;
};

template <class T>
class AttributeLeaf : public AttributeNode<T> {
 public:
  // The leaf keeps its own reference on the set.
  AttributeLeaf(std::uint32_t key, AnyAttrSetRef set) : key_(key), set_(std::move(set)) {}

  bool isLeaf() const override { return true; }
  AttributeLeaf* asLeaf() override { return this; }

  // Files the drawable; true when it was added.
  virtual bool add(T drawable) = 0;
  // True when the drawable was held.
  virtual bool remove(T drawable) = 0;
  // A leaf that is empty is pruned.
  virtual bool isEmpty() const = 0;

  std::uint32_t key() const { return key_; }
  const AnyAttrSetRef& set() const { return set_; }

 private:
  friend class AttributeTree<T>;

  std::uint32_t key_;
  AnyAttrSetRef set_;
  // The sets whose leaf cache entries lead here.
  std::vector<primdata::InlineAttrSetBuf*> cacheSets_;
};

// The default leaf: the drawables in a hash set keyed by pointer.
template <class T>
class DefAttributeLeaf final : public AttributeLeaf<T> {
 public:
  DefAttributeLeaf(std::uint32_t key, AnyAttrSetRef set)
      : AttributeLeaf<T>(key, std::move(set)), items_(103, 0.75f) {}

  void collect(std::vector<T>& out,
               const typename AttributeNode<T>::Predicate& pass) const override {
    for (const auto& entry : items_) {
      if (!pass || pass(entry.key)) out.push_back(entry.key);
    }
  }
  bool add(T drawable) override { return !items_.insert(drawable, 0).existed; }
  bool remove(T drawable) override {
    const auto pos = items_.find(drawable);
    if (!pos) return false;
    items_.erase(pos);
    return true;
  }
  bool isEmpty() const override { return items_.empty(); }
  std::size_t size() const { return items_.size(); }

 private:
  util_HashMap<T, char> items_;
};

template <class T>
class AttributeTree {
 public:
  static constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

  AttributeTree() : cache_(103, 0.75f) {}
  AttributeTree(const AttributeTree&) = delete;
  AttributeTree& operator=(const AttributeTree&) = delete;
  virtual ~AttributeTree() { clearNodes(); }

  // Appends a key. Drawables filed already are filed again under the longer
  // list, so no walk ever finds a leaf where the new level has branches.
  void addKey(std::uint32_t key) {
    std::vector<T> filed;
    if (root_) root_->collect(filed, nullptr);
    clearNodes();
    keys_.push_back(key);
    markDirty();
    for (T drawable : filed) add(drawable);
  }
  const std::vector<std::uint32_t>& keys() const { return keys_; }

  // The leaf of a set: found, or made with the branches that lead to it.
  // Null while the tree has no keys (nothing can be filed then).
  AttributeLeaf<T>* getLeaf(const AnyAttrSetRef& set) {
    if (keys_.empty() || !set) return nullptr;
    if (!root_) root_ = std::make_unique<AttributeBranch<T>>(primdata::AttrPtr{}, kNoKey, keys_[0]);
    AttributeBranch<T>* branch = root_.get();
    const std::size_t n = keys_.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      primdata::AttrPtr value = set->get(keys_[i]);
      AttributeNode<T>* child = branch->findChild(value);
      if (child == nullptr) {
        child = new AttributeBranch<T>(value, keys_[i], keys_[i + 1]);
        branch->insertChild(value, child);
      }
      // Every level above the last holds branches: keys only ever grow
      // with the tree refiled.
      branch = child->asBranch();
    }
    primdata::AttrPtr value = set->get(keys_[n - 1]);
    if (AttributeNode<T>* found = branch->findChild(value)) return found->asLeaf();
    AttributeLeaf<T>* leaf = newLeaf(keys_[n - 1], set);
    branch->insertChild(value, leaf);
    return leaf;
  }

  // Files the drawable under its set's leaf; a drawable filed already
  // moves when its set now leads to another leaf. False when nothing was
  // filed (no keys, no set, or already in that leaf).
  bool add(T drawable) {
    markDirty();
    AnyAttrSetRef set = setOf(drawable);
    if (!set || keys_.empty()) return false;
    AttributeLeaf<T>* leaf = cachedLeaf(set.get());
    if (leaf == nullptr) {
      leaf = getLeaf(set);
      if (leaf == nullptr) return false;
      enterCache(set.get(), leaf);
    }
    const auto filed = filed_.find(drawable);
    if (filed != filed_.end()) {
      if (filed->second == leaf) return false;
      filed->second->remove(drawable);
      filed_.erase(filed);
    }
    if (!leaf->add(drawable)) return false;
    filed_.emplace(drawable, leaf);
    return true;
  }

  // Takes the drawable out of the leaf that holds it; with prune, empty
  // nodes go at once. False when it was not filed.
  bool remove(T drawable, bool prune) {
    markDirty();
    const auto filed = filed_.find(drawable);
    if (filed == filed_.end()) return false;
    filed->second->remove(drawable);
    filed_.erase(filed);
    if (prune) pruneRoot();
    return true;
  }

  // Deletes every node and forgets every cache entry.
  void clear() {
    clearNodes();
    markDirty();
  }

  // When dirty: prunes empty nodes and lists the leaves again.
  void rebuild() {
    if (!dirty_) return;
    pruneRoot();
    leaves_.clear();
    dirty_ = false;
    if (root_) collectLeaves(*root_, leaves_);
  }

  bool isDirty() const { return dirty_; }
  AttributeBranch<T>* root() const { return root_.get(); }
  // Depth first, in child-list order; valid while not dirty.
  const std::vector<AttributeLeaf<T>*>& leaves() const { return leaves_; }
  // Calls f with every leaf in the same order, whether or not the tree is
  // dirty (empty leaves included).
  template <class F>
  void forEachLeaf(F&& f) const {
    if (root_) visitLeaves(*root_, f);
  }
  std::size_t leafCacheSize() const { return cache_.size(); }
  AttributeLeaf<T>* cachedLeaf(const primdata::InlineAttrSetBuf* set) const {
    const auto pos = cache_.find(set);
    return pos ? pos.node->value : nullptr;
  }
  // The leaf holding the drawable, or null.
  AttributeLeaf<T>* leafOf(T drawable) const {
    const auto filed = filed_.find(drawable);
    return filed == filed_.end() ? nullptr : filed->second;
  }
  std::size_t filedCount() const { return filed_.size(); }

 protected:
  // The set of a drawable, with a reference for the caller.
  virtual AnyAttrSetRef setOf(T drawable) const = 0;
  // A new leaf holding its own reference on the set.
  virtual AttributeLeaf<T>* newLeaf(std::uint32_t key, const AnyAttrSetRef& set) {
    return new DefAttributeLeaf<T>(key, set);
  }
  void markDirty() {
    dirty_ = true;
    leaves_.clear();
  }

 private:
  void enterCache(primdata::InlineAttrSetBuf* set, AttributeLeaf<T>* leaf) {
    leaf->cacheSets_.reserve(leaf->cacheSets_.size() + 1);
    cache_.set(set, leaf);
    primdata::InlineAttrSetBuf::retain(set);
    leaf->cacheSets_.push_back(set);
  }

  // Forgets the cache entries that lead to the leaf, about to be deleted.
  void forgetLeaf(AttributeLeaf<T>& leaf) {
    for (primdata::InlineAttrSetBuf* set : leaf.cacheSets_) {
      const auto pos = cache_.find(static_cast<const primdata::InlineAttrSetBuf*>(set));
      if (pos && pos.node->value == &leaf) {
        cache_.erase(pos);
        primdata::InlineAttrSetBuf::release(set);
      }
    }
    leaf.cacheSets_.clear();
  }

  // Unlinks and deletes the empty children of the branch, depth first;
  // answers whether the branch has children left.
  bool pruneEmpty(AttributeBranch<T>& branch) {
    std::vector<primdata::AttrPtr> gone;
    for (const auto& entry : branch.map_) {
      AttributeNode<T>* child = entry.value;
      bool stays;
      if (AttributeBranch<T>* sub = child->asBranch()) {
        stays = pruneEmpty(*sub);
      } else {
        AttributeLeaf<T>* leaf = child->asLeaf();
        stays = !leaf->isEmpty();
        if (!stays) forgetLeaf(*leaf);
      }
      if (!stays) gone.push_back(entry.key);
    }
    for (const primdata::AttrPtr& value : gone) {
      const auto pos = branch.map_.find(value);
      AttributeNode<T>* child = pos.node->value;
      branch.map_.erase(pos);
      delete child;
    }
    if (!gone.empty()) branch.list_.clear();
    return !branch.map_.empty();
  }

  void pruneRoot() {
    if (root_ && !pruneEmpty(*root_)) root_.reset();
  }

  template <class F>
  static void visitLeaves(AttributeBranch<T>& branch, F& f) {
    for (const auto& child : branch.children()) {
      if (AttributeBranch<T>* sub = child.node->asBranch()) {
        visitLeaves(*sub, f);
      } else {
        f(child.node->asLeaf());
      }
    }
  }
  static void collectLeaves(AttributeBranch<T>& branch, std::vector<AttributeLeaf<T>*>& out) {
    for (const auto& child : branch.children()) {
      if (AttributeBranch<T>* sub = child.node->asBranch()) {
        collectLeaves(*sub, out);
      } else {
        out.push_back(child.node->asLeaf());
      }
    }
  }

  void clearNodes() {
    root_.reset();
    for (const auto& entry : cache_)
      primdata::InlineAttrSetBuf::release(const_cast<primdata::InlineAttrSetBuf*>(entry.key));
    cache_.clear();
    filed_.clear();
    leaves_.clear();
  }

  std::unique_ptr<AttributeBranch<T>> root_;
  std::vector<std::uint32_t> keys_;
  util_HashMap<const primdata::InlineAttrSetBuf*, AttributeLeaf<T>*, AttrSetIdentityTraits> cache_;
  std::unordered_map<T, AttributeLeaf<T>*> filed_;
  std::vector<AttributeLeaf<T>*> leaves_;
  bool dirty_ = true;
};

}  // namespace primitives
