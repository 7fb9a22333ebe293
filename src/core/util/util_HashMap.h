#pragma once

// The chained hash map of the legacy model code. Its placement rules are part
// of the behaviour, not an implementation detail: the order in which a map is
// walked decides the order of entries in written object files. So:
// - bucket counts always come from nextTableSize;
// - a map grows (to nextTableSize(2 x buckets)) before an insertion or
//   assignment finds it at its growth threshold, rebuilding the chains by
//   walking the old buckets in order and inserting each entry at the head;
// - new entries go to the head of their chain;
// - a walk visits bucket 0 upward, each chain from its head.
//
// A map that knows how many entries it is about to hold (a copy, or presize()
// before a known number of insertions) takes one block for its bucket array
// and that many nodes. Nodes are taken from the block while it has room and
// from the node memory after; a node of the block is destroyed in place when
// erased (its slot is not used again) and the block is freed once, with the
// map. Where a node lives changes no placement rule.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define UTIL_HASHMAP_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTIL_HASHMAP_POISON 1
#endif
#endif
#ifdef UTIL_HASHMAP_POISON
#include <sanitizer/asan_interface.h>
#endif

// The bucket count to use for a requested count n: an odd number not close to
// a power of 10 or of 2 and without odd divisors.
std::uint64_t nextTableSize(std::uint64_t n);

// Hash and equality of a key type. A key type provides
//   static std::uint64_t hash(const Q& key);
//   static bool equal(const K& stored, const Q& key);
// for K itself and for every other type Q it may be looked up by (a string
// key type also by const char*, hashed exactly like the stored strings).
template <typename K, typename = void>
struct util_HashTraits;

// Integer, enum and pointer keys: the key's bits as an unsigned 64-bit number;
// equality is identity.
template <typename K>
struct util_HashTraits<
    K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>>> {
  static std::uint64_t hash(K key) {
    if constexpr (std::is_pointer_v<K>) {
      return reinterpret_cast<std::uintptr_t>(key);
    } else {
      return static_cast<std::uint64_t>(key);
    }
  }
  static bool equal(K stored, K key) { return stored == key; }
};

// Where a map's nodes and bucket arrays come from: the global heap, unless
// the map's traits provide their own
//   static void* allocateNode(std::size_t bytes);
//   static void releaseNode(void* node, std::size_t bytes) noexcept;
// (for maps made and freed by the million, whose nodes and buckets a pool
// serves faster: a small map grows through several bucket arrays).
template <typename Traits, typename = void>
struct util_HashNodeMemory {
  static void* allocate(std::size_t bytes) { return ::operator new(bytes); }
  static void release(void* node, std::size_t) noexcept { ::operator delete(node); }
};

template <typename Traits>
struct util_HashNodeMemory<Traits, std::void_t<decltype(Traits::allocateNode(std::size_t{}))>> {
  static void* allocate(std::size_t bytes) { return Traits::allocateNode(bytes); }
  static void release(void* node, std::size_t bytes) noexcept { Traits::releaseNode(node, bytes); }
};

template <typename K, typename V, typename Traits = util_HashTraits<K>>
class util_HashMap {
  using Memory = util_HashNodeMemory<Traits>;

 public:
  struct Node {
    K key;
    V value;
    Node* next;

    static void* operator new(std::size_t bytes) { return Memory::allocate(bytes); }
    static void operator delete(void* node, std::size_t bytes) noexcept {
      Memory::release(node, bytes);
    }
  };

  // Where a key is or was put: its bucket, its node (null when a lookup found
  // nothing) and the node before it in the chain (null at the head).
  struct Position {
    std::uint64_t bucket = 0;
    Node* node = nullptr;
    Node* prev = nullptr;
    // Whether the key was there before the call.
    bool existed = false;

    explicit operator bool() const { return node != nullptr; }
  };

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = Node*;
    using reference = Node&;

    iterator() = default;
    Node& operator*() const { return *node_; }
    Node* operator->() const { return node_; }
    iterator& operator++() {
      node_ = node_->next;
      settle();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }

   private:
    friend class util_HashMap;
    iterator(const util_HashMap* map, std::uint64_t bucket)
        : map_(map), bucket_(bucket), node_(nullptr) {
      if (map_->buckets_ && bucket_ < map_->bucketCount_) node_ = map_->buckets_[bucket_];
      settle();
    }
    // Moves past empty buckets to the next node, or to the end.
    void settle() {
      while (node_ == nullptr && map_->buckets_ && ++bucket_ < map_->bucketCount_) {
        node_ = map_->buckets_[bucket_];
      }
    }

    const util_HashMap* map_ = nullptr;
    std::uint64_t bucket_ = 0;
    Node* node_ = nullptr;
  };

  // Selects the constructor that makes no bucket array yet.
  struct Deferred {};

  explicit util_HashMap(std::uint64_t requestedBuckets = 103, float maxLoad = 0.75f)
      : bucketCount_(nextTableSize(requestedBuckets)),
        buckets_(newBuckets(bucketCount_)),
        maxLoad_(maxLoad),
        threshold_(thresholdFor(bucketCount_, maxLoad)) {}

  // The same map, but its bucket array is made by the first insertion or by
  // presize(), as after release(): for maps that are usually filled by a
  // presized read or never filled at all.
  util_HashMap(Deferred, std::uint64_t requestedBuckets, float maxLoad = 0.75f)
      : bucketCount_(nextTableSize(requestedBuckets)),
        buckets_(nullptr),
        maxLoad_(maxLoad),
        threshold_(thresholdFor(bucketCount_, maxLoad)) {}

  // A copy repeats every chain in the same order, so it walks like the
  // original. Its bucket array and nodes share one block.
  util_HashMap(const util_HashMap& other)
      : bucketCount_(other.bucketCount_),
        buckets_(nullptr),
        maxLoad_(other.maxLoad_),
        threshold_(other.threshold_) {
    makeStorage(other.buckets_ ? other.count_ : 0);
    if (!other.buckets_) return;
    try {
      for (std::uint64_t b = 0; b < bucketCount_; ++b) {
        Node** tail = &buckets_[b];
        for (const Node* n = other.buckets_[b]; n != nullptr; n = n->next) {
          *tail = makeNode(n->key, n->value, nullptr);
          tail = &(*tail)->next;
          ++count_;
        }
      }
    } catch (...) {
      // No destructor runs for a half-built map: free the nodes made so far.
      destroyNodes(kNoVisit, false);
      freeStorage();
      throw;
    }
  }

  util_HashMap(util_HashMap&& other) noexcept
      : bucketCount_(other.bucketCount_),
        count_(std::exchange(other.count_, 0)),
        buckets_(std::exchange(other.buckets_, nullptr)),
        maxLoad_(other.maxLoad_),
        roomUsed_(std::exchange(other.roomUsed_, 0)),
        threshold_(other.threshold_),
        block_(std::exchange(other.block_, nullptr)),
        roomSize_(std::exchange(other.roomSize_, 0)),
        blockBuckets_(std::exchange(other.blockBuckets_, 0)),
        roomFreed_(std::exchange(other.roomFreed_, 0)) {}

  util_HashMap& operator=(util_HashMap other) noexcept {
    swap(other);
    return *this;
  }

  ~util_HashMap() {
    destroyNodes(kNoVisit, false);
    freeStorage();
  }

  void swap(util_HashMap& other) noexcept {
    std::swap(bucketCount_, other.bucketCount_);
    std::swap(count_, other.count_);
    std::swap(buckets_, other.buckets_);
    std::swap(maxLoad_, other.maxLoad_);
    std::swap(roomUsed_, other.roomUsed_);
    std::swap(threshold_, other.threshold_);
    std::swap(block_, other.block_);
    std::swap(roomSize_, other.roomSize_);
    std::swap(blockBuckets_, other.blockBuckets_);
    std::swap(roomFreed_, other.roomFreed_);
  }

  // Inserts the key or assigns its value.
  Position set(const K& key, V value) {
    Position pos = locateForInsertion(key);
    if (pos.existed) {
      pos.node->value = std::move(value);
      return pos;
    }
    return link(pos.bucket, key, std::move(value));
  }

  // Inserts the key unless it is there; a key that is there keeps its value.
  // The position's existed tells which happened.
  Position insert(const K& key, V value) {
    Position pos = locateForInsertion(key);
    return pos.existed ? pos : link(pos.bucket, key, std::move(value));
  }
  // The same, with a new entry's key made from source (what converts to a
  // K): a key that is there makes none.
  template <typename Source>
  Position insertFrom(const K& key, Source&& source, V value) {
    Position pos = locateForInsertion(key);
    return pos.existed ? pos : link(pos.bucket, std::forward<Source>(source), std::move(value));
  }

  // The position of the node whose key equals key (no node when there is none).
  template <typename Q>
  Position find(const Q& key) const {
    return locate(key);
  }

  // Unlinks and destroys the node of a position that find() or set() gave and
  // that no change to the map has invalidated since.
  void erase(const Position& pos) {
    if (pos.node == nullptr || !buckets_ || pos.bucket >= bucketCount_) {
      throw std::invalid_argument("util_HashMap::erase: no entry at this position");
    }
    Node*& link = pos.prev != nullptr ? pos.prev->next : buckets_[pos.bucket];
    if (link != pos.node) {
      throw std::invalid_argument("util_HashMap::erase: stale position");
    }
    link = pos.node->next;
    if (destroyNode(pos.node)) ++roomFreed_;
    --count_;
  }

  // Destroys every entry and keeps the bucket array (and the block's room
  // for nodes, free again).
  void clear() { clear(kNoVisit); }

  // The same, handing each node to visit(Node&) just before it is destroyed,
  // in an order of the map's choosing (not the walk order). visit must not
  // throw or change the map.
  template <typename F>
  void clear(F&& visit) {
    destroyNodes(visit, true);
    count_ = 0;
    roomUsed_ = 0;
    roomFreed_ = 0;
  }

  // Destroys every entry and frees the bucket array; the next set() makes a
  // new one of the same size.
  void release() { release(kNoVisit); }

  // The same, handing each node to visit(Node&) just before it is destroyed,
  // as clear(visit) does.
  template <typename F>
  void release(F&& visit) {
    destroyNodes(visit, false);
    count_ = 0;
    freeStorage();
  }

  // Makes an empty map as large as inserting entries new keys one by one
  // would make it (the bucket count its growth would reach, made at once),
  // with room for the nodes of those entries in the bucket array's block.
  // The entries land in the buckets their one-by-one insertion would give.
  // Does nothing for 0 entries; a map that holds entries is refused.
  void presize(std::uint64_t entries) {
    if (count_ != 0) throw std::logic_error("util_HashMap::presize: the map is not empty");
    // A map without a positive load limit grows at every insertion: there is
    // no size to reach in advance.
    if (entries == 0 || !(maxLoad_ > 0.0f)) return;
    std::uint64_t buckets = bucketCount_;
    while (thresholdFor(buckets, maxLoad_) < entries) buckets = nextTableSize(2 * buckets);
    freeStorage();
    bucketCount_ = buckets;
    threshold_ = thresholdFor(buckets, maxLoad_);
    makeStorage(entries);
  }

  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::uint64_t bucketCount() const { return bucketCount_; }
  std::uint64_t growthThreshold() const { return threshold_; }
  float maxLoad() const { return maxLoad_; }
  // The nodes the block still has room for (0 without a block).
  std::uint64_t nodeRoom() const { return roomSize_ - roomUsed_; }

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(); }

 private:
  static_assert(alignof(Node) <= alignof(std::max_align_t));

  // Where a block's slots are poisoned for the address sanitizer, each slot
  // ends in a poisoned gap, so that an overrun of a node is reported like
  // one of a heap block.
#ifdef UTIL_HASHMAP_POISON
  static constexpr std::size_t kGap = 16;
#else
  static constexpr std::size_t kGap = 0;
#endif
  static constexpr std::size_t kSlotAlign = alignof(Node) > 8 ? alignof(Node) : 8;
  static constexpr std::size_t kSlotBytes =
      kGap == 0 ? sizeof(Node) : (sizeof(Node) + kGap + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
  static constexpr std::uint64_t kMaxRoom = 0xFFFFFFFFu;

  static void poison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef UTIL_HASHMAP_POISON
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
  }
  static void unpoison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef UTIL_HASHMAP_POISON
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
  }

  // A bucket array of count empty chains, from the nodes' memory.
  static Node** newBuckets(std::uint64_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Node*);
    void* block = Memory::allocate(bytes);
    std::memset(block, 0, bytes);
    return static_cast<Node**>(block);
  }
  static void freeBuckets(Node** buckets, std::uint64_t count) noexcept {
    if (buckets != nullptr)
      Memory::release(buckets, static_cast<std::size_t>(count) * sizeof(Node*));
  }
  // Computed in single precision and truncated, as the stored files expect.
  static std::uint64_t thresholdFor(std::uint64_t buckets, float maxLoad) {
    return static_cast<std::uint64_t>(static_cast<float>(buckets) * maxLoad);
  }

  // The empty bucket array of bucketCount_ buckets, with room for nodes
  // nodes in the same block (a plain bucket array for none). The map holds
  // neither a bucket array nor a block.
  void makeStorage(std::uint64_t nodes) {
    if (nodes == 0 || nodes > kMaxRoom || bucketCount_ > kMaxRoom) {
      buckets_ = newBuckets(bucketCount_);
      return;
    }
    const std::size_t slotBytes = static_cast<std::size_t>(nodes) * kSlotBytes;
    const std::size_t bucketBytes = static_cast<std::size_t>(bucketCount_) * sizeof(Node*);
    auto* block = static_cast<std::byte*>(Memory::allocate(slotBytes + bucketBytes));
    block_ = block;
    roomSize_ = static_cast<std::uint32_t>(nodes);
    roomUsed_ = roomFreed_ = 0;
    blockBuckets_ = static_cast<std::uint32_t>(bucketCount_);
    buckets_ = reinterpret_cast<Node**>(block + slotBytes);
    std::memset(buckets_, 0, bucketBytes);
    poison(block, slotBytes);
  }
  std::size_t blockBytes() const {
    return std::size_t{roomSize_} * kSlotBytes + std::size_t{blockBuckets_} * sizeof(Node*);
  }
  bool bucketsInBlock() const {
    return block_ != nullptr &&
           buckets_ == reinterpret_cast<Node**>(block_ + std::size_t{roomSize_} * kSlotBytes);
  }
  // Frees the bucket array and the block; no node may be left in the block.
  void freeStorage() noexcept {
    if (!bucketsInBlock()) freeBuckets(buckets_, bucketCount_);
    buckets_ = nullptr;
    if (block_ != nullptr) {
      const std::size_t bytes = blockBytes();
      unpoison(block_, bytes);
      Memory::release(block_, bytes);
      block_ = nullptr;
      roomSize_ = roomUsed_ = blockBuckets_ = roomFreed_ = 0;
    }
  }
  // Gives up the current bucket array (its place in the block stays unused).
  void dropBuckets() noexcept {
    if (bucketsInBlock()) {
      poison(buckets_, std::size_t{blockBuckets_} * sizeof(Node*));
    } else {
      freeBuckets(buckets_, bucketCount_);
    }
  }

  Node* slotAt(std::uint32_t index) const {
    return reinterpret_cast<Node*>(block_ + std::size_t{index} * kSlotBytes);
  }

  // A node from the block while it has room, else from the nodes' memory. A
  // slot whose node fails to construct is the next one handed out.
  template <typename KK, typename VV>
  Node* makeNode(KK&& key, VV&& value, Node* next) {
    if (roomUsed_ < roomSize_) {
      void* slot = slotAt(roomUsed_);
      unpoison(slot, sizeof(Node));
      Node* node = ::new (slot) Node{std::forward<KK>(key), std::forward<VV>(value), next};
      ++roomUsed_;
      return node;
    }
    return new Node{std::forward<KK>(key), std::forward<VV>(value), next};
  }
  // Whether the node was one of the block's.
  bool destroyNode(Node* node) noexcept {
    // One unsigned comparison: without a block the room is 0 bytes long.
    const auto offset =
        reinterpret_cast<std::uintptr_t>(node) - reinterpret_cast<std::uintptr_t>(block_);
    if (offset < std::uintptr_t{roomSize_} * kSlotBytes) {
      node->~Node();
      poison(node, sizeof(Node));
      return true;
    }
    delete node;
    return false;
  }

  // Grows first when the map is at its threshold, whether or not the key is
  // there.
  Position locateForInsertion(const K& key) {
    if (count_ >= threshold_ || !buckets_) [[unlikely]]
      prepareInsertion();
    return locate(key);
  }
  // Kept out of line, so that the insertion path stays small enough to be
  // inlined into its callers.
  [[gnu::noinline]] void prepareInsertion() {
    if (count_ >= threshold_) grow();
    if (!buckets_) buckets_ = newBuckets(bucketCount_);
  }

  // A new node at the head of the bucket's chain.
  template <typename KK>
  Position link(std::uint64_t bucket, KK&& key, V value) {
    Node* node = makeNode(std::forward<KK>(key), std::move(value), buckets_[bucket]);
    buckets_[bucket] = node;
    ++count_;
    return Position{bucket, node, nullptr, false};
  }

  template <typename Q>
  Position locate(const Q& key) const {
    Position pos;
    pos.bucket = Traits::hash(key) % bucketCount_;
    if (!buckets_) return pos;
    for (Node* n = buckets_[pos.bucket]; n != nullptr; pos.prev = n, n = n->next) {
      if (Traits::equal(n->key, key)) {
        pos.node = n;
        pos.existed = true;
        return pos;
      }
    }
    pos.prev = nullptr;
    return pos;
  }

  void grow() {
    std::uint64_t newCount = nextTableSize(2 * bucketCount_);
    Node** fresh = newBuckets(newCount);
    if (buckets_) {
      for (std::uint64_t b = 0; b < bucketCount_; ++b) {
        for (Node* n = buckets_[b]; n != nullptr;) {
          Node* next = n->next;
          Node*& head = fresh[Traits::hash(n->key) % newCount];
          n->next = head;
          head = n;
          n = next;
        }
      }
    }
    dropBuckets();
    buckets_ = fresh;
    bucketCount_ = newCount;
    threshold_ = thresholdFor(newCount, maxLoad_);
  }

  static constexpr auto kNoVisit = [](Node&) noexcept {};

  // Destroys every node (visit sees each first); keepBuckets leaves the
  // bucket array with empty chains, else it is left as it was, for freeing.
  template <typename F>
  void destroyNodes(F& visit, bool keepBuckets) noexcept {
    // An empty map has no chains: its buckets need no walk.
    if (!buckets_ || count_ == 0) return;
    if (roomFreed_ == 0 && count_ == roomUsed_) {
      // Every node is in the block, in its first slots: no chain to follow.
      for (std::uint32_t i = 0; i < roomUsed_; ++i) {
        Node* n = slotAt(i);
        visit(*n);
        n->~Node();
      }
      poison(block_, std::size_t{roomUsed_} * kSlotBytes);
      if (keepBuckets) std::memset(buckets_, 0, bucketCount_ * sizeof(Node*));
      return;
    }
    if (block_ == nullptr) {
      // Every node from the heap: no slot to tell apart.
      for (std::uint64_t b = 0; b < bucketCount_; ++b) {
        for (Node* n = buckets_[b]; n != nullptr;) {
          Node* next = n->next;
          visit(*n);
          delete n;
          n = next;
        }
        if (keepBuckets) buckets_[b] = nullptr;
      }
      return;
    }
    for (std::uint64_t b = 0; b < bucketCount_; ++b) {
      for (Node* n = buckets_[b]; n != nullptr;) {
        Node* next = n->next;
        visit(*n);
        destroyNode(n);
        n = next;
      }
      if (keepBuckets) buckets_[b] = nullptr;
    }
  }

  std::uint64_t bucketCount_;
  std::uint64_t count_ = 0;
  // Owned (alone or in the block); null after a move or release().
  Node** buckets_;
  float maxLoad_;
  // The block's slots handed out so far, of roomSize_.
  std::uint32_t roomUsed_ = 0;
  std::uint64_t threshold_;
  // The block: roomSize_ node slots, then the bucket array it was made with
  // (blockBuckets_ buckets), used until the map first grows. Null without one.
  std::byte* block_ = nullptr;
  std::uint32_t roomSize_ = 0;
  std::uint32_t blockBuckets_ = 0;
  // The block's slots whose nodes were erased.
  std::uint32_t roomFreed_ = 0;
};
