#pragma once

// The nodes of the R-trees over axis-aligned boxes (themath::RTree and the
// topology model's keyed tree) and the choices every tree over them makes:
// the entry a new box descends through, and the quadratic split of a full
// node. Curves, surfaces, the topology model and the scene all depend on
// these exact choices (seeds, group assignment, tie rules), so they must not
// change; both trees take them from here so that they cannot drift apart.
//
// Entries are stored in their node (box and payload, or box and child)
// rather than allocated one by one, which keeps a node's boxes together for
// searches. Payloads are held by value and never owned.

#include "themath/BoundingBox3.h"

#include <type_traits>
#include <utility>

namespace themath {

inline constexpr int kRTreeNodeCapacity = 16;

template <class T>
class RTreeNode;
template <class T>
class RTreeBranch;

template <class T>
struct RTreeEntry {
  BoundingBox3<T> box;
};

template <class T>
struct BranchEntry : RTreeEntry<T> {
  RTreeNode<T>* child = nullptr;  // owned by the branch node, not by the entry
};

template <class P, class T>
struct LeafEntry : RTreeEntry<T> {
  P payload{};
};

template <class T>
class RTreeNode {
 public:
  virtual bool isLeaf() const = 0;
  virtual ~RTreeNode() = default;

  RTreeBranch<T>* parent = nullptr;  // null for the root
  int count = 0;
};

template <class T>
class RTreeBranch final : public RTreeNode<T> {
 public:
  using Entry = BranchEntry<T>;
  bool isLeaf() const override { return false; }
  // Deletes every child subtree; the entries go with the node.
  ~RTreeBranch() override {
    for (int i = 0; i < this->count; ++i) delete entries[i].child;
  }
  Entry entries[kRTreeNodeCapacity];
};

template <class P, class T>
class RTreeLeaf final : public RTreeNode<T> {
 public:
  using Entry = LeafEntry<P, T>;
  bool isLeaf() const override { return true; }
  Entry entries[kRTreeNodeCapacity];
};

// The box of a node's entries; the empty box for an empty node.
template <class NodeType>
auto coverOfEntries(const NodeType& node) {
  std::remove_cvref_t<decltype(node.entries[0].box)> box;
  for (int i = 0; i < node.count; ++i) box.expandBox(node.entries[i].box);
  return box;
}

// The same for a node of either kind in a tree with payloads P.
template <class P, class T>
BoundingBox3<T> coverOfNode(const RTreeNode<T>* node) {
  return node->isLeaf() ? coverOfEntries(*static_cast<const RTreeLeaf<P, T>*>(node))
                        : coverOfEntries(*static_cast<const RTreeBranch<T>*>(node));
}

// The slot of child among its parent's entries.
template <class T>
int slotIn(const RTreeBranch<T>* parent, const RTreeNode<T>* child) {
  int i = 0;
  while (parent->entries[i].child != child) ++i;
  return i;
}

// The entry of branch that box descends through: least volume enlargement;
// on equal enlargement a later entry wins when the current choice's own
// volume exceeds the later entry's enlarged volume.
template <class T>
int chooseSubtree(const RTreeBranch<T>& branch, const BoundingBox3<T>& box) {
  int best = 0;
  T bestVolume = 0;
  T bestEnlargement = 0;
  for (int i = 0; i < branch.count; ++i) {
    const BoundingBox3<T>& entryBox = branch.entries[i].box;
    T volume = entryBox.slackVolume();
    T united = BoundingBox3<T>::unite(entryBox, box).slackVolume();
    T enlargement = united - volume;
    if (i == 0 || enlargement < bestEnlargement ||
        (enlargement == bestEnlargement && bestVolume > united)) {
      best = i;
      bestVolume = volume;
      bestEnlargement = enlargement;
    }
  }
  return best;
}

// Quadratic split of node, full, with one extra entry: group A stays in
// node, group B goes to sibling (empty, made by the caller), which takes
// node's parent; the children of a branch are told their new parents. The
// seeds are the pair wasting the most volume; every other candidate is
// judged against the two seed boxes only, which are not grown as entries
// join.
template <class NodeType>
void splitQuadratic(NodeType& node, typename NodeType::Entry extra, NodeType& sibling) {
  using E = typename NodeType::Entry;
  using Box = decltype(extra.box);
  using T = decltype(extra.box.slackVolume());
  constexpr int n = kRTreeNodeCapacity + 1;
  E candidates[n];
  for (int i = 0; i < kRTreeNodeCapacity; ++i) candidates[i] = std::move(node.entries[i]);
  candidates[kRTreeNodeCapacity] = std::move(extra);

  T volume[n];
  for (int i = 0; i < n; ++i) volume[i] = candidates[i].box.slackVolume();
  T united[n][n];
  for (int i = 0; i < n; ++i) {
    united[i][i] = volume[i];
    for (int j = i + 1; j < n; ++j) {
      united[i][j] = united[j][i] = Box::unite(candidates[i].box, candidates[j].box).slackVolume();
    }
  }
  int seedA = 0, seedB = 1;
  T worst = united[0][1] - volume[0] - volume[1];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      T waste = united[i][j] - volume[i] - volume[j];
      if (waste > worst) {
        worst = waste;
        seedA = i;
        seedB = j;
      }
    }
  }

  // Enlargement of each seed box by each candidate; fixed for the split.
  T growA[n], growB[n];
  for (int i = 0; i < n; ++i) {
    growA[i] = united[seedA][i] - volume[seedA];
    growB[i] = united[seedB][i] - volume[seedB];
  }

  bool assigned[n] = {};
  int groupA[n], groupB[n];
  int sizeA = 0, sizeB = 0;
  groupA[sizeA++] = seedA;
  groupB[sizeB++] = seedB;
  assigned[seedA] = assigned[seedB] = true;
  while (sizeA + sizeB < n) {
    int left = n - sizeA - sizeB;
    if (2 - sizeA >= left || 2 - sizeB >= left) {
      bool toA = 2 - sizeA >= left;
      for (int i = 0; i < n; ++i) {
        if (assigned[i]) continue;
        assigned[i] = true;
        if (toA) {
          groupA[sizeA++] = i;
        } else {
          groupB[sizeB++] = i;
        }
      }
      break;
    }
    int next = -1;
    T bestDiff = 0;
    for (int i = 0; i < n; ++i) {
      if (assigned[i]) continue;
      T diff = growA[i] - growB[i];
      if (diff < 0) diff = -diff;
      if (next < 0 || diff > bestDiff) {
        next = i;
        bestDiff = diff;
      }
    }
    assigned[next] = true;
    if (growB[next] > growA[next]) {
      groupA[sizeA++] = next;
    } else {
      groupB[sizeB++] = next;
    }
  }

  sibling.parent = node.parent;
  for (int i = 0; i < sizeA; ++i) node.entries[i] = std::move(candidates[groupA[i]]);
  for (int i = sizeA; i < kRTreeNodeCapacity; ++i) node.entries[i] = E();
  node.count = sizeA;
  for (int i = 0; i < sizeB; ++i) sibling.entries[i] = std::move(candidates[groupB[i]]);
  sibling.count = sizeB;
  if constexpr (std::is_same_v<E, BranchEntry<T>>) {
    for (int i = 0; i < sizeA; ++i) node.entries[i].child->parent = &node;
    for (int i = 0; i < sizeB; ++i) sibling.entries[i].child->parent = &sibling;
  }
}

}  // namespace themath
