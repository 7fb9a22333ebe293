#pragma once

// Fixed-size array holder whose copies share one storage block through a
// reference count. There is no copy-on-write: a write through one holder is
// seen by every holder of the same block. The count is a plain integer, so
// the holders of one block must stay on one thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

template <class T>
class RefArray {
 public:
  // Storage forms (the two low bits of flags()).
  static constexpr unsigned char kCounted = 1;  // the block carries a reference count
  static constexpr unsigned char kInline = 2;   // the elements live inside the block
  static constexpr unsigned char kBorrowed = 0;
  static constexpr unsigned char kAdopted = kCounted;
  static constexpr unsigned char kOwned = kCounted | kInline;

  RefArray() noexcept = default;

  // n default-constructed elements inline after the count; no block for n = 0.
  explicit RefArray(std::uint64_t n) : flags_(kOwned) {
    if (n != 0) {
      block_ = makeInlineBlock(n);
      data_ = inlineElements(block_);
      size_ = n;
    }
  }

  // Flags kAdopted: takes ownership of an array made with new T[n] and frees it
  // with delete[] when the last holder goes. Flags kBorrowed: the caller keeps
  // the array alive as long as any holder uses it; nothing is ever freed.
  // Any other flags value is taken as kBorrowed: only the sized constructor
  // makes the inline form, so a caller's array is never read as a count.
  RefArray(T* data, std::uint64_t n, unsigned char flags)
      : size_(n), flags_(flags == kAdopted ? kAdopted : kBorrowed) {
    if (flags_ == kAdopted) {
      if (data != nullptr) {
        auto* adopted = new AdoptedBlock{1, data};
        block_ = adopted;
        data_ = data;
      }
    } else {
      block_ = data;
      data_ = data;
    }
  }

  // A holder of its own block with copies of n elements.
  static RefArray copyOf(const T* src, std::uint64_t n) {
    RefArray result(n);
    std::copy(src, src + n, result.data_);
    return result;
  }

  RefArray(const RefArray& other) noexcept
      : size_(other.size_), flags_(other.flags_), block_(other.block_), data_(other.data_) {
    retain();
  }

  RefArray(RefArray&& other) noexcept
      : size_(other.size_), flags_(other.flags_), block_(other.block_), data_(other.data_) {
    other.size_ = 0;
    other.flags_ = kBorrowed;
    other.block_ = nullptr;
    other.data_ = nullptr;
  }

  RefArray& operator=(const RefArray& other) noexcept {
    if (block_ == other.block_) {
      size_ = other.size_;
      return *this;
    }
    clear();
    size_ = other.size_;
    flags_ = other.flags_;
    block_ = other.block_;
    data_ = other.data_;
    retain();
    return *this;
  }

  RefArray& operator=(RefArray&& other) noexcept {
    if (this != &other) {
      if (block_ == other.block_) {
        // This holder keeps the block alive; only the source's reference goes.
        size_ = other.size_;
        if (other.block_ != nullptr) {
          if (other.flags_ == kOwned) {
            --*static_cast<std::uint64_t*>(other.block_);
          } else if (other.flags_ == kAdopted) {
            --static_cast<AdoptedBlock*>(other.block_)->count;
          }
        }
        other.size_ = 0;
        other.flags_ = kBorrowed;
        other.block_ = nullptr;
        other.data_ = nullptr;
        return *this;
      }
      clear();
      std::swap(size_, other.size_);
      std::swap(flags_, other.flags_);
      std::swap(block_, other.block_);
      std::swap(data_, other.data_);
    }
    return *this;
  }

  ~RefArray() { clear(); }

  // Lets go of the block; the last counted holder frees it.
  void clear() noexcept {
    if (block_ != nullptr) {
      if (flags_ == kOwned) {
        auto* count = static_cast<std::uint64_t*>(block_);
        if (--*count == 0) destroyInlineBlock(block_, data_, size_);
      } else if (flags_ == kAdopted) {
        auto* adopted = static_cast<AdoptedBlock*>(block_);
        if (--adopted->count == 0) destroyAdoptedBlock(adopted);
      }
    }
    size_ = 0;
    flags_ = kBorrowed;
    block_ = nullptr;
    data_ = nullptr;
  }

  // Gives this holder a private block of n elements holding the first
  // min(size, n) elements, unless it already holds n elements alone.
  void resize(std::uint64_t n) {
    if (n == size_ && isSoleOwner()) return;
    RefArray fresh(n);
    std::copy(data_, data_ + std::min(size_, n), fresh.data_);
    *this = std::move(fresh);
  }

  std::uint64_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  unsigned char flags() const noexcept { return flags_; }
  T* data() const noexcept { return data_; }
  T& operator[](std::uint64_t i) const noexcept { return data_[i]; }
  T* begin() const noexcept { return data_; }
  T* end() const noexcept { return data_ + size_; }

  // Number of holders of the block; 0 when nothing is counted.
  std::uint64_t useCount() const noexcept {
    if (block_ == nullptr) return 0;
    if (flags_ == kOwned) return *static_cast<const std::uint64_t*>(block_);
    if (flags_ == kAdopted) return static_cast<const AdoptedBlock*>(block_)->count;
    return 0;
  }

  bool sharesBlockWith(const RefArray& other) const noexcept {
    return block_ != nullptr && block_ == other.block_;
  }

 private:
  struct AdoptedBlock {
    std::uint64_t count;
    T* data;
  };

  static constexpr std::size_t kAlign = std::max(alignof(std::uint64_t), alignof(T));
  static constexpr std::size_t kHeader = (sizeof(std::uint64_t) + kAlign - 1) / kAlign * kAlign;

  static T* inlineElements(void* block) noexcept {
    return reinterpret_cast<T*>(static_cast<unsigned char*>(block) + kHeader);
  }

  static void* makeInlineBlock(std::uint64_t n) {
    if (n > (SIZE_MAX - kHeader) / sizeof(T)) throw std::bad_array_new_length();
    void* block = ::operator new(kHeader + n * sizeof(T), std::align_val_t(kAlign));
    T* elements = inlineElements(block);
    std::uint64_t made = 0;
    try {
      for (; made < n; ++made) new (elements + made) T();
    } catch (...) {
      while (made-- > 0) elements[made].~T();
      freeInlineBlock(block);
      throw;
    }
    new (block) std::uint64_t(1);
    return block;
  }

  // Out of line: the last holder's path is rare, and keeping the delete out
  // of the inlined release stops the compiler from suspecting the count reads
  // of the other holders.
  [[gnu::noinline]] static void destroyInlineBlock(void* block, T* data,
                                                   std::uint64_t size) noexcept {
    for (std::uint64_t i = size; i-- > 0;) data[i].~T();
    freeInlineBlock(block);
  }

  [[gnu::noinline]] static void destroyAdoptedBlock(AdoptedBlock* adopted) noexcept {
    delete[] adopted->data;
    delete adopted;
  }

  static void freeInlineBlock(void* block) noexcept {
    ::operator delete(block, std::align_val_t(kAlign));
  }

  void retain() noexcept {
    if (block_ == nullptr) return;
    if (flags_ == kOwned) {
      ++*static_cast<std::uint64_t*>(block_);
    } else if (flags_ == kAdopted) {
      ++static_cast<AdoptedBlock*>(block_)->count;
    }
  }

  bool isSoleOwner() const noexcept {
    return (flags_ == kOwned || flags_ == kAdopted) && useCount() == 1;
  }

  std::uint64_t size_ = 0;
  unsigned char flags_ = kOwned;
  void* block_ = nullptr;
  T* data_ = nullptr;
};
