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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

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
 public:
  struct Node {
    K key;
    V value;
    Node* next;

    static void* operator new(std::size_t bytes) {
      return util_HashNodeMemory<Traits>::allocate(bytes);
    }
    static void operator delete(void* node, std::size_t bytes) noexcept {
      util_HashNodeMemory<Traits>::release(node, bytes);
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

  explicit util_HashMap(std::uint64_t requestedBuckets = 103, float maxLoad = 0.75f)
      : bucketCount_(nextTableSize(requestedBuckets)),
        buckets_(newBuckets(bucketCount_)),
        maxLoad_(maxLoad),
        threshold_(thresholdFor(bucketCount_, maxLoad)) {}

  // A copy repeats every chain in the same order, so it walks like the original.
  util_HashMap(const util_HashMap& other)
      : bucketCount_(other.bucketCount_),
        buckets_(newBuckets(bucketCount_)),
        maxLoad_(other.maxLoad_),
        threshold_(other.threshold_) {
    if (!other.buckets_) return;
    try {
      for (std::uint64_t b = 0; b < bucketCount_; ++b) {
        Node** tail = &buckets_[b];
        for (const Node* n = other.buckets_[b]; n != nullptr; n = n->next) {
          *tail = new Node{n->key, n->value, nullptr};
          tail = &(*tail)->next;
          ++count_;
        }
      }
    } catch (...) {
      // No destructor runs for a half-built map: free the nodes made so far.
      destroyNodes();
      freeBuckets(buckets_, bucketCount_);
      throw;
    }
  }

  util_HashMap(util_HashMap&& other) noexcept
      : bucketCount_(other.bucketCount_),
        count_(std::exchange(other.count_, 0)),
        buckets_(std::exchange(other.buckets_, nullptr)),
        maxLoad_(other.maxLoad_),
        threshold_(other.threshold_) {}

  util_HashMap& operator=(util_HashMap other) noexcept {
    swap(other);
    return *this;
  }

  ~util_HashMap() {
    destroyNodes();
    freeBuckets(buckets_, bucketCount_);
  }

  void swap(util_HashMap& other) noexcept {
    std::swap(bucketCount_, other.bucketCount_);
    std::swap(count_, other.count_);
    std::swap(buckets_, other.buckets_);
    std::swap(maxLoad_, other.maxLoad_);
    std::swap(threshold_, other.threshold_);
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
    delete pos.node;
    --count_;
  }

  // Destroys every entry and keeps the bucket array.
  void clear() {
    destroyNodes();
    count_ = 0;
  }

  // Destroys every entry and frees the bucket array; the next set() makes a
  // new one of the same size.
  void release() {
    clear();
    freeBuckets(buckets_, bucketCount_);
    buckets_ = nullptr;
  }

  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::uint64_t bucketCount() const { return bucketCount_; }
  std::uint64_t growthThreshold() const { return threshold_; }
  float maxLoad() const { return maxLoad_; }

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(); }

 private:
  // A bucket array of count empty chains, from the nodes' memory.
  static Node** newBuckets(std::uint64_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Node*);
    void* block = util_HashNodeMemory<Traits>::allocate(bytes);
    std::memset(block, 0, bytes);
    return static_cast<Node**>(block);
  }
  static void freeBuckets(Node** buckets, std::uint64_t count) noexcept {
    if (buckets != nullptr)
      util_HashNodeMemory<Traits>::release(buckets,
                                           static_cast<std::size_t>(count) * sizeof(Node*));
  }
  // Computed in single precision and truncated, as the stored files expect.
  static std::uint64_t thresholdFor(std::uint64_t buckets, float maxLoad) {
    return static_cast<std::uint64_t>(static_cast<float>(buckets) * maxLoad);
  }

  // Grows first when the map is at its threshold, whether or not the key is
  // there.
  Position locateForInsertion(const K& key) {
    if (count_ >= threshold_) grow();
    if (!buckets_) buckets_ = newBuckets(bucketCount_);
    return locate(key);
  }

  // A new node at the head of the bucket's chain.
  Position link(std::uint64_t bucket, const K& key, V value) {
    Node* node = new Node{key, std::move(value), buckets_[bucket]};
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
    freeBuckets(buckets_, bucketCount_);
    buckets_ = fresh;
    bucketCount_ = newCount;
    threshold_ = thresholdFor(newCount, maxLoad_);
  }

  void destroyNodes() {
    // An empty map has no chains: its buckets need no walk.
    if (!buckets_ || count_ == 0) return;
    for (std::uint64_t b = 0; b < bucketCount_; ++b) {
      for (Node* n = buckets_[b]; n != nullptr;) {
        Node* next = n->next;
        delete n;
        n = next;
      }
      buckets_[b] = nullptr;
    }
  }

  std::uint64_t bucketCount_;
  std::uint64_t count_ = 0;
  // Owned; null after a move or release().
  Node** buckets_;
  float maxLoad_;
  std::uint64_t threshold_;
};
