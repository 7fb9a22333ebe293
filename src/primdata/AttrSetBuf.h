#pragma once

// Shared, interned attribute sets. Many thousands of primitives share a few
// combinations of attributes, so a set is an immutable buffer of attribute
// slots that handles share by counting; all buffers with equal contents are
// one object, found through the class's intern table. A change goes through
// a copy-on-write edit: beginEdit gives the handle a private copy, set
// changes its slots, and the outermost endEdit interns the copy (the handle
// may then point at an equal buffer that was there before, and the copy is
// freed). Because equal contents are equal pointers, callers group by
// pointer.
//
// Threads: any thread may make, edit, copy and drop handles, so scenes can
// be built on loader threads while another draws. A buffer's reference
// count is atomic; each intern table has a lock, held while an edit looks
// up or enters its result and when a count is about to reach zero (so a
// lookup never revives a buffer being freed). One handle, and a buffer
// being edited through it, is used by one thread at a time.

#include "core/util/util_HashMap.h"
#include "primdata/Attributes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace primdata {

class InlineAttrSetBuf;

// The buffers of one class with equal contents, one entry each; the table
// holds no reference of its own. Lookups for interning compare contents;
// unlinking at release compares identity, so a buffer that is not in the
// table (a private copy, a default set) never unlinks another, equal one.
// Every member takes the table's lock.
class AttrInternTable {
 public:
  AttrInternTable();

  // The entry equal to buf, or null.
  InlineAttrSetBuf* findEqual(const InlineAttrSetBuf& buf) const;
  void insert(InlineAttrSetBuf* buf);
  // Removes buf's own entry; false when buf is not in the table.
  bool unlink(InlineAttrSetBuf* buf);
  // Whether buf (which may be gone) has an entry; walks the whole table.
  bool contains(const InlineAttrSetBuf* buf) const;
  uint64_t size() const;

  // The interning step of an edit's end: the entry equal to buf with one
  // more reference, else buf itself, entered.
  InlineAttrSetBuf* findOrInsert(InlineAttrSetBuf* buf);
  // Drops the last reference the caller believes it holds: true when the
  // count reached zero, and the buffer was then taken out of the table.
  bool dropLast(InlineAttrSetBuf* buf);

 private:
  struct ByContents {
    const InlineAttrSetBuf* buf;
  };
  struct Traits {
    static uint64_t hash(const InlineAttrSetBuf* buf);
    static uint64_t hash(const ByContents& q) { return hash(q.buf); }
    static bool equal(const InlineAttrSetBuf* stored, const InlineAttrSetBuf* key) {
      return stored == key;
    }
    static bool equal(const InlineAttrSetBuf* stored, const ByContents& q);
  };
  mutable std::mutex mutex_;
  util_HashMap<const InlineAttrSetBuf*, char, Traits> map_;
};

class InlineAttrSetBuf {
 public:
  InlineAttrSetBuf() = default;
  virtual ~InlineAttrSetBuf() = default;
  InlineAttrSetBuf& operator=(const InlineAttrSetBuf&) = delete;

  // Same class and every slot's attribute equal, slot by slot.
  virtual bool equals(const InlineAttrSetBuf& other) const = 0;
  // Wrapping sum of the slots' attribute hashes.
  virtual uint64_t hash() const = 0;
  // Stores the attribute in the slot of its key; false (and no change) for a
  // key the class has no slot for. Only for a buffer being edited.
  virtual bool set(AttrPtr attr) = 0;
  // The attribute of the key; empty for an empty slot or an unknown key.
  virtual AttrPtr get(uint32_t key) const = 0;
  // A new buffer of the same class sharing the same attribute objects, with
  // edit count 0 and reference count 1.
  virtual InlineAttrSetBuf* clone() const = 0;
  virtual AttrInternTable& internTable() const = 0;

  uint64_t editCount() const { return editCount_; }
  uint64_t refCount() const { return refCount_.load(std::memory_order_relaxed); }

  static void retain(InlineAttrSetBuf* buf) {
    buf->refCount_.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops one reference; the last one unlinks the buffer from its intern
  // table (when it is there) and deletes it.
  static void release(InlineAttrSetBuf* buf);

  // Makes the buffer the handle points at editable: a nested edit only
  // counts; otherwise the handle gets a private copy (edit count 1) and one
  // reference of the old buffer is released. When the copy cannot be made
  // the handle keeps its buffer.
  static void beginEditRef(InlineAttrSetBuf*& handle);
  // Ends one edit; the outermost interns the buffer and the handle may be
  // redirected to an equal buffer already interned.
  static void endEditRef(InlineAttrSetBuf*& handle);
  // endEditRef on a buffer: the buffer to use from now on.
  static InlineAttrSetBuf* endEdit(InlineAttrSetBuf* buf);

 protected:
  // A copy starts unshared and not being edited.
  InlineAttrSetBuf(const InlineAttrSetBuf&) {}

 private:
  friend class AttrInternTable;

  uint64_t editCount_ = 0;
  std::atomic<uint64_t> refCount_{1};
};

// A counted reference to a set buffer of class Buf: copying adds a
// reference, destruction releases one.
template <class Buf>
class AttrSetRef {
 public:
  AttrSetRef() = default;
  // Takes over one reference the caller owns.
  static AttrSetRef adopt(Buf* buf) {
    AttrSetRef ref;
    ref.buf_ = buf;
    return ref;
  }
  // Adds a reference of its own.
  static AttrSetRef share(Buf* buf) {
    if (buf != nullptr) InlineAttrSetBuf::retain(buf);
    return adopt(buf);
  }

  AttrSetRef(const AttrSetRef& other) : buf_(other.buf_) {
    if (buf_ != nullptr) InlineAttrSetBuf::retain(buf_);
  }
  AttrSetRef(AttrSetRef&& other) noexcept : buf_(std::exchange(other.buf_, nullptr)) {}
  AttrSetRef& operator=(AttrSetRef other) noexcept {
    std::swap(buf_, other.buf_);
    return *this;
  }
  ~AttrSetRef() { reset(); }

  void reset() {
    if (buf_ != nullptr) InlineAttrSetBuf::release(std::exchange(buf_, nullptr));
  }

  Buf* get() const { return buf_; }
  Buf* operator->() const { return buf_; }
  Buf& operator*() const { return *buf_; }
  explicit operator bool() const { return buf_ != nullptr; }
  bool operator==(const AttrSetRef& o) const { return buf_ == o.buf_; }

  // The edit protocol through this handle.
  void beginEdit() { withBase(&InlineAttrSetBuf::beginEditRef); }
  void endEdit() { withBase(&InlineAttrSetBuf::endEditRef); }
  // Stores the attribute in the buffer being edited.
  bool set(AttrPtr attr) { return buf_->set(std::move(attr)); }

  // One complete edit storing attr.
  void put(AttrPtr attr) {
    beginEdit();
    set(std::move(attr));
    endEdit();
  }

 private:
  void withBase(void (*step)(InlineAttrSetBuf*&)) {
    InlineAttrSetBuf* base = buf_;
    step(base);
    buf_ = static_cast<Buf*>(base);
  }

  Buf* buf_ = nullptr;
};

// The buffer's value of type T under the key, or null.
template <class T>
const T* getAttrValue(const InlineAttrSetBuf& buf, uint32_t key) {
  const AttrPtr attr = buf.get(key);
  return attrValue<T>(attr);
}

// One complete edit storing a bool under the key.
template <class Buf>
void putBoolRef(AttrSetRef<Buf>& handle, uint32_t key, bool value) {
  handle.put(makeAttr(key, value));
}

// One complete edit storing a primitive type under the key.
template <class Buf>
void setPrimTypeAttr(AttrSetRef<Buf>& handle, uint32_t key, PrimType type) {
  handle.put(makeAttr(key, type));
}

// One complete edit storing drawing parameters under the key.
template <class Buf>
void putParamsRef(AttrSetRef<Buf>& handle, uint32_t key, const PrimAttrParams& params) {
  handle.put(makeAttr(key, params));
}

// A set buffer with N inline slots; key k lives in slot k. Derived is the
// concrete class (for clone and the intern table).
template <class Derived, unsigned N>
class SlotAttrSetBuf : public InlineAttrSetBuf {
 public:
  static constexpr unsigned kSlots = N;

  bool equals(const InlineAttrSetBuf& other) const override {
    if (typeid(other) != typeid(Derived)) return false;
    const auto& o = static_cast<const SlotAttrSetBuf&>(other);
    for (unsigned k = 0; k < N; ++k) {
      const Attribute* a = slots_[k].get();
      const Attribute* b = o.slots_[k].get();
      if (a == b) continue;
      if (a == nullptr || b == nullptr || !a->equals(*b)) return false;
    }
    return true;
  }
  uint64_t hash() const override {
    uint64_t sum = 0;
    for (const AttrPtr& slot : slots_) {
      if (slot) sum += slot->hash();
    }
    return sum;
  }
  bool set(AttrPtr attr) override {
    if (!attr || attr->getKey() >= N) return false;
    const uint32_t key = attr->getKey();
    slots_[key] = std::move(attr);
    return true;
  }
  AttrPtr get(uint32_t key) const override { return key < N ? slots_[key] : AttrPtr{}; }
  // The attribute of the key without a count of its own (the per-primitive
  // reads of drawing and picking); null as get answers empty.
  const Attribute* peek(uint32_t key) const { return key < N ? slots_[key].get() : nullptr; }
  InlineAttrSetBuf* clone() const override {
    return new Derived(static_cast<const Derived&>(*this));
  }
  AttrInternTable& internTable() const override { return Derived::internTableOfClass(); }

 protected:
  SlotAttrSetBuf() = default;
  SlotAttrSetBuf(const SlotAttrSetBuf& other) : InlineAttrSetBuf(other) {
    for (unsigned k = 0; k < N; ++k) slots_[k] = other.slots_[k];
  }

 private:
  AttrPtr slots_[N];
};

}  // namespace primdata
