#pragma once

// An R-tree of boxes whose leaf entries carry keys, paired with a map from
// each key to the box it is stored under, so that a key can be moved or
// removed by key alone. A key is stored at most once; it is in the tree
// exactly when the map holds it with a leaf.
//
// The tree is built with the node types of themath::RTree and takes the same
// choices from themath/RTreeNodes.h (descent and quadratic split); it
// condenses and re-inserts at level as themath::RTree does, so it has the
// same shape as a themath::RTree given the same edits. What it adds is the leaf of each key in the
// map: a removal goes straight to the key's leaf instead of searching every subtree whose box
// overlaps the key's box.
//
// An edit made while a Room holds room for it needs no memory: the nodes
// and map entries it may take are made ahead, so that an operator can make
// room before its first change to a model and bring the index in step after
// its last without failing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "themath/BoundingBox3.h"
#include "themath/RTreeNodes.h"

namespace nmt {

template <class P, class Hash = std::hash<P>, class Equal = std::equal_to<P>>
class KeyedRTree {
 public:
  using Box = themath::BoundingBox3<double>;
  using Node = themath::RTreeNode<double>;
  using Branch = themath::RTreeBranch<double>;
  using Leaf = themath::RTreeLeaf<P, double>;
  using Entry = themath::LeafEntry<P, double>;

  // The root leaf and the map are made by the first insertion: most faces'
  // indexes stay empty, an empty leaf is close to a kilobyte and an empty
  // map takes the room of several pointers in every face.
  KeyedRTree() = default;
  ~KeyedRTree() { delete root_; }
  KeyedRTree(const KeyedRTree&) = delete;
  KeyedRTree& operator=(const KeyedRTree&) = delete;

  // Stores key under box, moving it when it is stored under another box. An
  // invalid box (inverted or NaN) answers false and leaves the key out of
  // the index, also when it was in it before.
  bool insertOrUpdate(const Box& box, const P& key) {
    if (slots_ != nullptr) {
      auto found = slots_->find(key);
      if (found != slots_->end()) {
        if (found->second.box == box) return true;
        // The key keeps its map entry, so that a move takes no memory there.
        removeEntry(found->second.box, key);
        if (!box.isValid()) {
          slots_->erase(found);
          return false;
        }
        found->second.box = box;
        insertEntry(box, key);
        return true;
      }
    }
    if (!box.isValid()) return false;
    if (slots_ == nullptr) slots_ = std::make_unique<Slots>();
    addSlot(key, box);
    insertEntry(box, key);
    return true;
  }

  // Empties the index and stores each key under its box, packed level by
  // level (sort-tile-recursive: the boxes sorted by their centres along x
  // into slabs, each slab along y into columns, each column along z into
  // nodes), which makes fuller nodes over nearer boxes than inserting them
  // one by one, in a fraction of the time. A key whose box is not valid is
  // left out, and a key given twice keeps its first box. Every node but the
  // root holds at least half a node's room, so later edits go on as on a
  // tree built by insertions. Throws std::bad_alloc, with the index as it
  // was, when memory runs out.
  void bulkLoad(std::vector<std::pair<Box, P>> items) {
    auto slots = std::make_unique<Slots>();
    slots->reserve(items.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].first.isValid()) continue;
      if (!slots->emplace(items[i].second, Slot{items[i].first, nullptr}).second) continue;
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.resize(kept);
    std::vector<Node*> made;
    Node* root = nullptr;
    try {
      root = packLevels(items, made);
    } catch (...) {
      for (Node* node : made) {
        // A branch deletes its children: empty it first, every node made is
        // deleted on its own.
        node->count = 0;
        delete node;
      }
      throw;
    }
    delete root_;
    root_ = root;
    slots_ = std::move(slots);
    for (Node* node : made) {
      if (node->isLeaf()) placed(static_cast<Leaf*>(node), 0);
    }
  }

  // Removes a stored key; false when the key is not stored.
  bool remove(const P& key) {
    if (slots_ == nullptr) return false;
    auto found = slots_->find(key);
    if (found == slots_->end()) return false;
    if (!removeEntry(found->second.box, key)) return false;
    slots_->erase(found);
    return true;
  }

  // Removes the tree entry of key when it lies in a leaf reached through
  // entries whose boxes overlap box; condenses the path, re-inserting the
  // entries of dissolved nodes at their level. The map keeps the key (with
  // its box) for the caller to drop.
  bool removeEntry(const Box& box, const P& key) {
    if (!box.isValid() || slots_ == nullptr) return false;
    auto found = slots_->find(key);
    if (found == slots_->end() || found->second.leaf == nullptr) return false;
    Leaf* leaf = found->second.leaf;
    for (Node* node = leaf; node != root_; node = node->parent) {
      if (!node->parent->entries[themath::slotIn(node->parent, node)].box.overlaps(box))
        return false;
    }
    int i = 0;
    while (!Equal()(leaf->entries[i].payload, key)) ++i;
    for (; i + 1 < leaf->count; ++i) leaf->entries[i] = std::move(leaf->entries[i + 1]);
    leaf->entries[--leaf->count] = Entry();
    found->second.leaf = nullptr;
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

  // Appends, in tree order, the keys of the entries the test does not answer
  // Outside for; an Inside answer takes a whole subtree untested.
  template <class Test, class Out>
  void search(Test&& test, Out& out) const {
    if (root_ != nullptr) searchNode(root_, test, out);
  }

  // Grows box by the boxes of the root's entries.
  void coverBox(Box& box) const {
    if (root_ != nullptr) box.expandBox(coverBoxOf(root_));
  }

  // Empties the index.
  void clear() {
    slots_.reset();
    delete root_;
    root_ = nullptr;
  }

  // The box a key is stored under, or null.
  const Box* boxOf(const P& key) const {
    if (slots_ == nullptr) return nullptr;
    auto found = slots_->find(key);
    return found == slots_->end() ? nullptr : &found->second.box;
  }
  std::size_t size() const { return slots_ == nullptr ? 0 : slots_->size(); }
  // The bytes of the tree's nodes and of its map's entries and buckets (for
  // memory figures; the map's blocks taken at their object sizes).
  std::size_t memoryBytes() const {
    if (slots_ == nullptr) return 0;
    std::size_t bytes = sizeof(Slots) + slots_->bucket_count() * sizeof(void*) +
                        slots_->size() * (sizeof(void*) + sizeof(std::pair<const P, Slot>));
    std::vector<const Node*> nodes;
    if (root_ != nullptr) nodes.push_back(root_);
    while (!nodes.empty()) {
      const Node* node = nodes.back();
      nodes.pop_back();
      if (node->isLeaf()) {
        bytes += sizeof(Leaf);
        continue;
      }
      bytes += sizeof(Branch);
      const Branch* branch = static_cast<const Branch*>(node);
      for (int i = 0; i < branch->count; ++i) nodes.push_back(branch->entries[i].child);
    }
    return bytes;
  }
  // The root node; an empty leaf (shared) before the first insertion.
  const Node* root() const {
    static const Leaf empty;
    return root_ != nullptr ? root_ : &empty;
  }
  // Levels of the tree: 0 before the first insertion, 1 while the root is
  // a leaf.
  int depth() const {
    int levels = 0;
    for (const Node* node = root_; node != nullptr; ++levels) {
      node = node->isLeaf() ? nullptr : static_cast<const Branch*>(node)->entries[0].child;
    }
    return levels;
  }

  // Room for edits of indexes made ahead: while a room lives, the edits it
  // was given room for (each an insertion, a move or a removal of one key,
  // through insertOrUpdate or remove) need no memory. add makes the nodes
  // and map entries ahead into the thread's spares, shared by every index
  // of this kind, and room in the index's map; it throws std::bad_alloc,
  // with no index changed, when memory runs out. What the edits leave
  // unused stays in the spares for the next room, up to a few pages'
  // worth.
  class Room {
   public:
    Room() = default;
    ~Room() {
      Spares& spares = KeyedRTree::spares();
      spares.pledgedLeaves -= leaves_;
      spares.pledgedBranches -= branches_;
      spares.pledgedSlots -= slots_;
      if (spares.pledgedLeaves == 0 && spares.pledgedBranches == 0 && spares.pledgedSlots == 0)
        spares.trim();
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Room for edits more edits of tree, on top of the room held already.
    void add(KeyedRTree& tree, std::size_t edits) {
      if (edits == 0) return;
      tree.makeSlotRoom(edits);
      // Each insertion splits at most one node on each level and adds a
      // root; each removal dissolves at most one node on each level below
      // the root and inserts again the one entry each dissolved node keeps.
      // The tree grows a level only when its root splits, and the root that
      // split needs 15 more children before it splits again, so fewer than
      // 16 insertions grow it by one level at most; past that, a tree whose
      // nodes hold two entries or more is no deeper than the bits of its
      // size.
      const std::size_t now = static_cast<std::size_t>(tree.depth());
      std::size_t levels = now + 1;
      if (edits * levels >= themath::kRTreeNodeCapacity)
        levels = std::max<std::size_t>(now, std::bit_width(tree.size() + edits)) + 1;
      const std::size_t insertions = edits * levels;
      // Counting the nodes instead: every node is either live or freed.
      // At rest every node but the root and the last one a bulk load made
      // on each level holds two entries or more, so neither kind of node
      // outnumbers the entries, which the edits take to no more than
      // size + edits; a removal holds at most one dissolved node on each
      // level while it inserts their entries again, and frees at most one
      // leaf and one branch on each level. The smaller count serves: for
      // many edits of a large tree, the first grows with the square of the
      // levels, this one only with the levels.
      const std::size_t entries = tree.size() + edits + 2;
      const std::size_t leaves = std::min(insertions + 1, entries + levels + edits);
      const std::size_t branches =
          std::min(insertions * levels, entries + 2 * levels + edits * levels);
      Spares& spares = KeyedRTree::spares();
      spares.fill(spares.pledgedLeaves + leaves, spares.pledgedBranches + branches,
                  spares.pledgedSlots + edits);
      spares.pledgedLeaves += leaves;
      spares.pledgedBranches += branches;
      spares.pledgedSlots += edits;
      leaves_ += leaves;
      branches_ += branches;
      slots_ += edits;
    }

   private:
    std::size_t leaves_ = 0;
    std::size_t branches_ = 0;
    std::size_t slots_ = 0;
  };

 private:
  struct Slot {
    Box box;
    Leaf* leaf;  // null while the key has no tree entry
  };

  using Slots = std::unordered_map<P, Slot, Hash, Equal>;

  // The nodes and map entries made ahead for the rooms of one thread, with
  // what the live rooms were given.
  struct Spares {
    std::vector<Leaf*> leaves;
    std::vector<Branch*> branches;
    std::vector<typename Slots::node_type> slots;
    std::size_t pledgedLeaves = 0;
    std::size_t pledgedBranches = 0;
    std::size_t pledgedSlots = 0;

    Spares() = default;
    Spares(const Spares&) = delete;
    Spares& operator=(const Spares&) = delete;
    ~Spares() {
      for (Leaf* leaf : leaves) delete leaf;
      for (Branch* branch : branches) delete branch;
    }

    void fill(std::size_t leafCount, std::size_t branchCount, std::size_t slotCount) {
      leaves.reserve(leafCount);
      while (leaves.size() < leafCount) leaves.push_back(new Leaf);
      branches.reserve(branchCount);
      while (branches.size() < branchCount) branches.push_back(new Branch);
      if (slots.size() >= slotCount) return;
      slots.reserve(slotCount);
      Slots maker;
      while (slots.size() < slotCount) {
        maker.emplace(P{}, Slot{});
        slots.push_back(maker.extract(maker.begin()));
      }
    }

    // Keeps a few spares for the rooms to come and frees the rest.
    void trim() {
      constexpr std::size_t kKept = 64;
      while (leaves.size() > kKept) {
        delete leaves.back();
        leaves.pop_back();
      }
      while (branches.size() > kKept) {
        delete branches.back();
        branches.pop_back();
      }
      if (slots.size() > kKept) slots.resize(kKept);
    }
  };

  static Spares& spares() {
    static thread_local Spares spares;
    return spares;
  }

  // A node for the tree: a spare when there is one.
  template <class NodeType>
  static NodeType* newNode() {
    std::vector<NodeType*>* pool = nullptr;
    if constexpr (std::is_same_v<NodeType, Leaf>)
      pool = &spares().leaves;
    else
      pool = &spares().branches;
    if (pool->empty()) return new NodeType;
    NodeType* node = pool->back();
    pool->pop_back();
    return node;
  }

  // The map and room in it for more keys.
  void makeSlotRoom(std::size_t more) {
    if (slots_ == nullptr) slots_ = std::make_unique<Slots>();
    // A map that has never held a key has one bucket and no table yet: its
    // first insertion makes one. A map with a table grows it only past its
    // load; asking for less than it has would shrink it.
    const std::size_t wanted = slots_->size() + more;
    if (slots_->bucket_count() < 2 ||
        static_cast<double>(wanted) >
            static_cast<double>(slots_->bucket_count()) * slots_->max_load_factor())
      slots_->reserve(wanted);
  }

  // Maps key, not mapped yet, to box with no leaf, in a spare entry when
  // there is one.
  void addSlot(const P& key, const Box& box) {
    auto& pool = spares().slots;
    if (pool.empty()) {
      slots_->emplace(key, Slot{box, nullptr});
      return;
    }
    typename Slots::node_type entry = std::move(pool.back());
    pool.pop_back();
    entry.key() = key;
    entry.mapped() = Slot{box, nullptr};
    slots_->insert(std::move(entry));
  }

  // Bulk loading: the tree over items, bottom-up; every node made is
  // appended to made (null for no items).
  static Node* packLevels(std::vector<std::pair<Box, P>>& items, std::vector<Node*>& made) {
    if (items.empty()) return nullptr;
    struct Item {
      Box box;
      double centre[3];
      std::size_t at;  // the item, or the node of the level below
    };
    std::vector<Item> level(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Box& b = items[i].first;
      level[i] = {
          b, {0.5 * (b.minX + b.maxX), 0.5 * (b.minY + b.maxY), 0.5 * (b.minZ + b.maxZ)}, i};
    }
    std::vector<Node*> below;
    std::vector<Node*> nodes;
    std::vector<Item> next;
    bool leaves = true;
    for (;;) {
      nodes.clear();
      next.clear();
      // One node per group of at most a node's room; sizes differ by one
      // at most within a column, so a node of a level that has more than
      // one holds at least half its room.
      auto group = [&](std::size_t from, std::size_t to) {
        Box cover;
        Node* node = nullptr;
        if (leaves) {
          std::unique_ptr<Leaf> fresh(new Leaf);
          made.push_back(fresh.get());
          Leaf* leaf = fresh.release();
          for (std::size_t i = from; i < to; ++i) {
            Entry& entry = leaf->entries[leaf->count++];
            entry.box = level[i].box;
            entry.payload = std::move(items[level[i].at].second);
          }
          node = leaf;
        } else {
          std::unique_ptr<Branch> fresh(new Branch);
          made.push_back(fresh.get());
          Branch* branch = fresh.release();
          for (std::size_t i = from; i < to; ++i) {
            themath::BranchEntry<double>& entry = branch->entries[branch->count++];
            entry.box = level[i].box;
            entry.child = below[level[i].at];
            entry.child->parent = branch;
          }
          node = branch;
        }
        for (std::size_t i = from; i < to; ++i) cover.expandBox(level[i].box);
        next.push_back({cover,
                        {0.5 * (cover.minX + cover.maxX), 0.5 * (cover.minY + cover.maxY),
                         0.5 * (cover.minZ + cover.maxZ)},
                        nodes.size()});
        nodes.push_back(node);
      };
      constexpr std::size_t room = themath::kRTreeNodeCapacity;
      auto nodesFor = [](std::size_t n) { return (n + room - 1) / room; };
      // Splits [from, to) into parts runs of nearly equal size after
      // sorting it along axis, and calls each run's step.
      auto tile = [&](std::size_t from, std::size_t to, int axis, std::size_t parts, auto&& step) {
        std::sort(level.begin() + static_cast<std::ptrdiff_t>(from),
                  level.begin() + static_cast<std::ptrdiff_t>(to),
                  [axis](const Item& a, const Item& b) { return a.centre[axis] < b.centre[axis]; });
        const std::size_t n = to - from;
        for (std::size_t k = 0; k < parts; ++k)
          step(from + n * k / parts, from + n * (k + 1) / parts);
      };
      const std::size_t n = level.size();
      const std::size_t total = nodesFor(n);
      const auto slabs = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(total))));
      tile(0, n, 0, slabs, [&](std::size_t slabFrom, std::size_t slabTo) {
        const std::size_t inSlab = nodesFor(slabTo - slabFrom);
        const auto columns =
            static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(inSlab))));
        tile(slabFrom, slabTo, 1, columns, [&](std::size_t from, std::size_t to) {
          tile(from, to, 2, nodesFor(to - from), group);
        });
      });
      if (nodes.size() == 1) return nodes.front();
      below.swap(nodes);
      level.swap(next);
      leaves = false;
    }
  }

  void placed(Leaf* leaf, int from) {
    for (int i = from; i < leaf->count; ++i)
      slots_->find(leaf->entries[i].payload)->second.leaf = leaf;
  }

  void insertEntry(const Box& box, const P& key) {
    Entry entry;
    entry.box = box;
    entry.payload = key;
    Leaf* leaf = static_cast<Leaf*>(chooseLeaf(box));
    if (leaf->count < themath::kRTreeNodeCapacity) {
      leaf->entries[leaf->count++] = std::move(entry);
      placed(leaf, leaf->count - 1);
      growPath(leaf, box);
    } else {
      Node* sibling = splitNode(leaf, std::move(entry));
      growRoot(adjustTree(leaf, sibling));
    }
  }

  static Box coverBoxOf(const Node* node) { return themath::coverOfNode<P>(node); }

  // The steps below are those of themath::RTree, step for step.
  Node* chooseLeaf(const Box& box) {
    if (root_ == nullptr) root_ = newNode<Leaf>();
    Node* node = root_;
    while (!node->isLeaf()) {
      const Branch* branch = static_cast<const Branch*>(node);
      node = branch->entries[themath::chooseSubtree(*branch, box)].child;
    }
    return node;
  }

  void growPath(Node* node, const Box& box) {
    while (node != root_) {
      Branch* parent = node->parent;
      Box& entryBox = parent->entries[themath::slotIn(parent, node)].box;
      Box grown = Box::unite(entryBox, box);
      if (grown == entryBox) return;
      entryBox = grown;
      node = parent;
    }
  }

  template <class NodeType>
  Node* splitNode(NodeType* node, typename NodeType::Entry extra) {
    auto* sibling = newNode<NodeType>();
    themath::splitQuadratic(*node, std::move(extra), *sibling);
    if constexpr (std::is_same_v<NodeType, Leaf>) {
      placed(node, 0);
      placed(sibling, 0);
    }
    return sibling;
  }

  Node* adjustTree(Node* node, Node* sibling) {
    while (node != root_) {
      Branch* parent = node->parent;
      parent->entries[themath::slotIn(parent, node)].box = coverBoxOf(node);
      if (sibling != nullptr) {
        themath::BranchEntry<double> entry;
        entry.box = coverBoxOf(sibling);
        entry.child = sibling;
        if (parent->count == themath::kRTreeNodeCapacity) {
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

  void growRoot(Node* rootSibling) {
    if (rootSibling == nullptr) return;
    auto* newRoot = newNode<Branch>();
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
    if (node->count < themath::kRTreeNodeCapacity) {
      if constexpr (std::is_same_v<NodeType, Branch>) entry.child->parent = node;
      node->entries[node->count++] = std::move(entry);
      if constexpr (std::is_same_v<NodeType, Leaf>) placed(node, node->count - 1);
      adjustTree(node, nullptr);
    } else {
      Node* sibling = splitNode(node, std::move(entry));
      growRoot(adjustTree(node, sibling));
    }
  }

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

  void condenseTree(Node* node) {
    struct Dissolved {
      Node* node;
      int level;
    };
    // One per level below the root: a tree of 2^64 keys is no deeper.
    Dissolved dissolved[64];
    int dissolvedCount = 0;
    int level = 0;
    while (node != root_) {
      Branch* parent = node->parent;
      int slot = themath::slotIn(parent, node);
      if (node->count >= 2) {
        parent->entries[slot].box = coverBoxOf(node);
      } else {
        for (int i = slot; i + 1 < parent->count; ++i) parent->entries[i] = parent->entries[i + 1];
        parent->entries[--parent->count] = themath::BranchEntry<double>();
        dissolved[dissolvedCount++] = Dissolved{node, level};
      }
      ++level;
      node = parent;
    }
    for (int k = 0; k < dissolvedCount; ++k) {
      const Dissolved& d = dissolved[k];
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

  template <class Out>
  static void collectAll(const Node* node, Out& out) {
    if (node->isLeaf()) {
      const Leaf* leaf = static_cast<const Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) out.push_back(leaf->entries[i].payload);
      return;
    }
    const Branch* branch = static_cast<const Branch*>(node);
    for (int i = 0; i < branch->count; ++i) collectAll(branch->entries[i].child, out);
  }

  template <class Test, class Out>
  static void searchNode(const Node* node, Test& test, Out& out) {
    if (node->isLeaf()) {
      const Leaf* leaf = static_cast<const Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) {
        int c = test(leaf->entries[i].box);
        if (c == themath::SearchEnums::Inside || c == themath::SearchEnums::Intersects)
          out.push_back(leaf->entries[i].payload);
      }
      return;
    }
    const Branch* branch = static_cast<const Branch*>(node);
    for (int i = 0; i < branch->count; ++i) {
      int c = test(branch->entries[i].box);
      if (c == themath::SearchEnums::Inside) {
        collectAll(branch->entries[i].child, out);
      } else if (c == themath::SearchEnums::Intersects) {
        searchNode(branch->entries[i].child, test, out);
      }
    }
  }

  Node* root_ = nullptr;
  std::unique_ptr<Slots> slots_;
};

}  // namespace nmt
