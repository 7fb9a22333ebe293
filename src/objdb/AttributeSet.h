#pragma once

// Attribute sets: named attributes with an optional parent set that lookups
// fall back to. The contents live in an AttributeSetBuf that sets with equal
// contents share through one process-wide table; a set that changes takes a
// private copy first (copy on write between beginMod and endMod) and merges it
// back into the table when the change ends.
//
// A set holds its parent without owning it (objdb/Holds.h): once the parent
// is freed, by whoever owns it, the set has none and answers from its own
// attributes. Attributes that name a freed object read as absent.
//
// A set is used by one thread at a time, but the sets of documents on two
// threads meet in the table and share its buffers: the table is locked while
// a buffer is looked up or entered, while a count steps from one to zero and
// while a set that alone holds its buffer takes it out to change it in place
// (in place of a copy), and the counts of buffers and attributes are atomic.
// A buffer is not changed while it is shared.

#include <atomic>
#include <cstdint>

#include "core/util/util_HashMap.h"
#include "objdb/Attribute.h"
#include "objdb/Holds.h"
#include "objdb/db_Persistent.h"
#include "objdb/util_String.h"

class db_ObjectStream;

class AttributeSetBuf final : public db_Persistent, public PoolAllocated {
 public:
  static constexpr const char* kClassKey = "class AttributeSetBuf";

  // A private buffer: nesting 0, count 1, no entries, not in the shared table.
  AttributeSetBuf();
  AttributeSetBuf(const AttributeSetBuf&) = delete;
  AttributeSetBuf& operator=(const AttributeSetBuf&) = delete;
  // Releases every attribute it holds.
  ~AttributeSetBuf() override;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
  void afterRead(int) override {}
  bool isShared() const override { return true; }
  int64_t shareCount() const override { return refCount(); }
  void setShareCount(int64_t count) override {
    count_.store(static_cast<int32_t>(count), std::memory_order_relaxed);
  }
  int64_t addShares(int64_t delta) override {
    const auto step = static_cast<int32_t>(delta);
    return count_.fetch_add(step, std::memory_order_acq_rel) + step;
  }
  int64_t addSharesAlone(int64_t delta) override {
    const auto count = count_.load(std::memory_order_relaxed) + static_cast<int32_t>(delta);
    count_.store(count, std::memory_order_relaxed);
    return count;
  }
  void releaseShare() override;

  int32_t refCount() const { return count_.load(std::memory_order_relaxed); }
  int32_t nesting() const { return nesting_; }
  uint64_t size() const;
  Attribute* find(const char* name) const;

  // Visits (name, attribute) in walk order: bucket 0 upward, each chain from
  // its head. Written files and the maps handed to Java use this order.
  // Attributes that name a freed object are absent and not visited.
  template <class F>
  void forEach(F&& visit) const;

  // Content hash and equality of the shared-buffer table.
  uint64_t contentHash() const;
  bool sameContents(const AttributeSetBuf& other) const;
  // The content hash taken as the buffer was last looked up in that table
  // (it does not change while the buffer is there).
  uint64_t tableHash() const { return tableHash_; }

 private:
  friend class AttributeSet;
  friend struct AttributeSetBufs;
  // Entry keys hash and compare like every string key; the entries' nodes
  // come from the object heap, with the buffers and attributes they hold.
  struct EntryTraits : util_HashTraits<util_String> {
    static void* allocateNode(size_t bytes) { return PoolAllocated::operator new(bytes); }
    static void releaseNode(void* node, size_t bytes) noexcept {
      PoolAllocated::operator delete(node, bytes);
    }
  };
  using Entries = util_HashMap<util_String, Attribute*, EntryTraits>;

  // A copy for a modification: the same chains in the same order, every
  // attribute retained; nesting 1, count 1.
  explicit AttributeSetBuf(const Entries& entries);

  // Enters the attribute under its own name with a share of its own.
  void put(Attribute* attribute);
  // The same with the caller's share, which the buffer takes whatever happens
  // (released when the entry cannot be made).
  void adopt(Attribute* attribute);
  void releaseAll();
  // An entry gives back its share of its attribute as it goes, with its key
  // when the attribute goes too.
  static void releaseEntry(Entries::Node& entry) noexcept;

  int32_t nesting_ = 0;
  std::atomic<int32_t> count_{1};
  // Changed under the table's lock only: set when the buffer joins the table,
  // cleared when its one holder takes it out to change it (takeOver).
  bool inTable_ = false;
  uint64_t tableHash_ = 0;
  Entries entries_;
};

class AttributeSet : public db_Persistent, public PoolAllocated, public objdb::Holdable {
 public:
  static constexpr const char* kClassKey = "class AttributeSet";

  // An empty set sharing the process-wide empty buffer.
  AttributeSet();
  explicit AttributeSet(AttributeSet* parent);
  AttributeSet(const AttributeSet&) = delete;
  AttributeSet& operator=(const AttributeSet&) = delete;
  ~AttributeSet() override;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
  // 0: merge a buffer read in the older form and share the entry names with
  // the attributes' own names.
  void afterRead(int argument) override;

  // The parent; null when none was given or the one given is gone.
  AttributeSet* getParent() const { return parent_.get(); }
  void setParent(AttributeSet* parent) { parent_ = objdb::Held<AttributeSet>(parent); }

  // Adds the attribute under its own name, replacing an entry of that name.
  // The set takes its own reference; the caller keeps (and usually releases)
  // the one it holds.
  void addAttribute(Attribute* attribute);
  void addDouble(const util_String& name, double value);
  void removeAttribute(const char* name);

  // Looks in this set, then in its parent, and so on up the chain. A chain
  // that loops back on itself ends after each of its sets was searched once.
  Attribute* getAttribute(const char* name) const;
  // This set's own entries only (an attribute naming a freed object is none).
  bool isDefined(const char* name) const;
  // Moves this set's own entry `from` to the name `to` (replacing an entry of
  // that name), held or owned as it was; nothing when there is none.
  void moveAttribute(const char* from, const char* to);

  // Bracket a group of changes: the buffer is copied once at the outermost
  // beginMod and merged once at the matching endMod. Brackets nest.
  void beginMod();
  void endMod();

  // A new set with the same parent and a clone of every own attribute;
  // the caller owns it. What this set owns (a set or value made for it) is
  // copied, and the copy is the new set's own and goes with it; what it
  // holds is held by the new set too. Holds are not followed: a set that
  // holds itself or a ring of sets clones in one step.
  AttributeSet* cloneAttributes() const;

  const AttributeSetBuf& buffer() const { return *buf_; }

 private:
  friend class AttributeSetCreator;
  explicit AttributeSet(const objdb::Held<AttributeSet>& parent, AttributeSetBuf* buffer);
  // addAttribute with the caller's share, which the set takes (or releases).
  void adoptAttribute(Attribute* attribute);
  // Gives back the buffer held before a read fills the set: the reader's
  // stand-in without a step.
  void releaseForRead(db_ObjectStream& stream);

  objdb::Held<AttributeSet> parent_;
  AttributeSetBuf* buf_;
};

// An owned set is copied with cloneAttributes when the set owning it clones.
template <>
struct AttrTarget<AttributeSet> {
  static const char* classKey() { return AttributeSet::kClassKey; }
  static AttributeSet* copy(AttributeSet* set) { return set->cloneAttributes(); }
};

// Registers the creators of the attribute and attribute-set classes of this
// library: Attr<int>, Attr<double>, Attr<util_String>, Attr<AttributeSet*>,
// AttributeSetBuf and AttributeSet. The pointer kinds of higher layers register
// with registerAttrCreator<T>() next to their own classes.
void registerAttributeCreators();

template <class F>
void AttributeSetBuf::forEach(F&& visit) const {
  for (const auto& entry : entries_) {
    if (entry.value != nullptr && entry.value->cut()) continue;
    visit(static_cast<const util_String&>(entry.key), entry.value);
  }
}
