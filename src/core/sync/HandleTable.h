#pragma once

// The table of every native object that Java holds. Java never holds an
// address: it holds a handle, a 64-bit number made of a slot index (low 32
// bits, from 1) and the slot's generation (high 32 bits); 0 is no object.
// Looking a handle up reads one slot of a fixed directory of chunks, compares
// the generation and takes a pin: a handle whose object was removed (or a
// number that was never a handle) raises StaleHandle and is never followed.
//
// Lifetime rule. A caller that resolved a handle holds a pin until it is done
// (a Pin, or the pins of a CallScope, which the JNI boundary opens around every
// native). Removing a handle makes it stale at once for every thread, but the
// object's deleter runs only when its last pin goes, on the thread that lets
// it go. So a native never runs on a freed object, a second remove does
// nothing, and a remove racing a call on another thread waits for nothing and
// frees once.
//
// Views. An entry may name an owner: a view of an object that lives inside
// another one (the records of a model, a document's grid, an extra cell's
// connections). Removing the owner, or releasing its views after an edit that
// freed what they showed, removes its views (and theirs) with it. A live view
// keeps its owner from being freed, so an owner removed while a call on one of
// its views runs is freed when that call returns. A loose view goes with its
// owner alike but does not keep it: letting its last pin go frees the view
// alone, never its owner, so a thread that must not run the owner's deleter
// (a collector's) may remove it. Who follows a loose view to its owner's
// object pins the owner as well.
//
// Generations. Removing a handle moves its slot's generation on, and a freed
// slot is used again (the last freed first), so one slot may serve an add and
// remove loop for ever. A slot whose generation would come round is retired
// instead, never used again: no handle ever names a later object. With 31
// bits a slot serves 2^31 - 1 objects before it retires.
//
// Element handles. What Java may see by the million (the cells of a grid) gets
// no entry of its own: the first element handle of an owner adds one element
// entry, a view of the owner that knows how its elements resolve, and every
// element handle names that entry's slot, the slot's epoch and the element's
// number; a lookup pins the entry (which keeps its owner) and asks the
// resolver for the element. The entry goes like any view, when the owner is
// removed or releases its views after an edit, so every element handle made
// before goes stale at once; the next element handle adds a new entry. An
// entry's slot moves its epoch on when the entry goes, and the epochs of a
// slot never come round again: a slot that served 2^kEpochBits entries is
// retired. An owner may so be edited and walked without end for one slot per
// walk after an edit. A handle is either kind: bit 63 set is an element
// handle (entry slot - 1 in bits 0-23, element in 24-54, epoch in 55-62),
// clear a slot's handle (slot in bits 0-31, generation in bits 32-62).
//
// Checks. Java only stores handles, so a handle carries its numbers in a form
// that a handle changed by mistake (shifted by a few slots, a bit flipped)
// does not match: a slot's handle holds its generation plus kSlotCheck times
// its slot (modulo 2^31), so the same generation read at another slot is
// another one, which that slot's live object does not have: a handle moved to
// a slot up to 64 away, or with one bit of its slot flipped, is refused
// unless the two slots' generations differ by at least kSlotCheckReach (a
// slot that served some 3.3·10^7 objects more than the other), and one with a
// bit of its generation flipped always. An element handle holds its epoch
// XOR the bytes of its entry and element folded into one, so a flip of any
// one of those bits makes another epoch, which its entry does not have; a
// handle moved onto another grid's element entry is refused unless the
// epochs happen to match (about one time in 256).
//
// Pins do not order calls: two threads may still call into one object at once,
// and the objects keep their own thread rules (a model or document is used by
// one thread at a time). The table only makes sure that no call follows a
// handle to freed memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace handles {

using Handle = uint64_t;
// Frees an owned object; null for an entry that owns nothing.
using Deleter = void (*)(void* object);
// The element of that number of an owner's object, or null when it has none.
using Resolver = void* (*)(void* owner, uint32_t element) noexcept;

// A handle whose object is gone, or that never was one. The JNI boundary hands
// it to Java as IllegalStateException.
class StaleHandle : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The table has no free slot left. A lack of memory: the JNI boundary hands it
// to Java as OutOfMemoryError with this text.
class TableFull : public std::bad_alloc {
 public:
  const char* what() const noexcept override;
};

class HandleTable;

// A pinned object: it is not freed until the pin goes.
class Pin {
 public:
  Pin() = default;
  Pin(Pin&& other) noexcept;
  Pin& operator=(Pin&& other) noexcept;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  ~Pin();

  void* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  friend class HandleTable;
  Pin(HandleTable* table, uint32_t index, void* object)
      : table_(table), index_(index), object_(object) {}
  HandleTable* table_ = nullptr;
  uint32_t index_ = 0;
  void* object_ = nullptr;
};

class HandleTable {
 public:
  static constexpr uint32_t kChunkBits = 10;
  static constexpr uint32_t kChunkSlots = 1u << kChunkBits;
  static constexpr uint32_t kMaxChunks = 1u << 14;  // 16 Mi slots
  static constexpr uint32_t kElementBits = 31;
  static constexpr uint32_t kEpochBits = 8;
  static constexpr uint32_t kGenerationBits = 31;

  // A table of at most maxChunks chunks of slots whose generations have
  // generationBits bits (fewer of either only in tests).
  explicit HandleTable(uint32_t maxChunks = kMaxChunks, uint32_t generationBits = kGenerationBits);
  ~HandleTable();  // frees what is still owned
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // A new handle of the object, owned when `deleter` is given. With an owner
  // (a live handle), the entry is one of its views; a stale owner raises
  // StaleHandle and nothing is added (the caller still owns the object). An
  // element handle as owner makes the entry a view of its element entry: it
  // goes when its owner is removed or releases its views.
  // Raises TableFull when every slot is taken.
  Handle add(void* object, Deleter deleter, Handle owner = 0);
  // As add, but a view is a loose one: it does not pin its owner, so
  // removing it never frees the owner.
  Handle addLooseView(void* object, Deleter deleter, Handle owner);

  // The element handle of element `element` of the live owner's object, which
  // `resolve` finds: no entry of its own, no lock once the owner has its
  // element entry (the first element handle after the owner was added or
  // released its views adds it). The caller keeps the owner pinned (it
  // resolved the owner, or a view of it, in this call). 0 when the element
  // cannot have one (its number needs more than kElementBits, the owner is an
  // element itself, no resolver is given, or its elements resolve another way
  // since its last edit): the caller then adds a view. A stale owner raises
  // StaleHandle; a full table raises TableFull.
  Handle elementHandle(Handle owner, Resolver resolve, uint32_t element);

  // Pins the object of a live handle; raises StaleHandle otherwise (0 too).
  Pin pin(Handle handle);
  // Pins it for the rest of the innermost CallScope of this thread and returns
  // the object; null for handle 0. Raises StaleHandle for a stale handle, and
  // std::logic_error when the thread has no CallScope open.
  void* pinForCall(Handle handle);

  // Makes the handle stale and frees its object (when owned) once no pin is
  // left; its views and element handles go with it. False when it was stale
  // already: a second remove, or one that lost a race, does nothing; and for
  // an element handle, which goes only with its owner.
  bool remove(Handle handle);
  // Removes the views of a live owner, which stays, and makes its element
  // handles stale: after an edit that freed or moved what they showed. An
  // element handle has no views of its own (they are its owner's).
  void removeViews(Handle owner);

  // Whether the handle is live now (a hint for another thread's handle).
  bool live(Handle handle) const;
  // The object of a live handle without pinning it, or null; for callers that
  // keep it alive by other means (the lock under which they add and remove).
  void* peek(Handle handle) const;
  // Takes over the object of a live handle: from now on the handle owns it and
  // frees it with `deleter`, or owns nothing when it is null. An element
  // handle owns nothing and raises std::logic_error.
  void setDeleter(Handle handle, Deleter deleter);

  // Live entries (for tests and leak checks); element handles are none, an
  // owner's element entry is one.
  size_t liveCount() const;
  // Slots ever taken: live, free or retired (for tests: what the table holds).
  size_t slotCount() const;

  // Inline: every native resolves its handles through here.
  static bool isElement(Handle h) { return (h >> 63) != 0; }
  static uint32_t indexOf(Handle h) { return static_cast<uint32_t>(h); }
  // The generation a slot's handle names, less its check.
  static uint32_t generationOf(Handle h) {
    return (static_cast<uint32_t>(h >> 32) - indexOf(h) * kSlotCheck) & kGenerationField;
  }
  // What handle a slot's object of that generation has, and the element
  // handle of an element entry's slot, epoch and element.
  static Handle slotHandle(uint32_t index, uint32_t generation) {
    return (uint64_t{(generation + index * kSlotCheck) & kGenerationField} << 32) | index;
  }
  static Handle elementHandleOf(uint32_t entryIndex, uint32_t epoch, uint32_t element) {
    const uint64_t body = (uint64_t{element} << kElementShift) | (entryIndex - 1);
    return kElementTag | (uint64_t{(epoch ^ foldBytes(body)) & (kEpochs - 1)} << kEpochShift) |
           body;
  }
  // The multiplier of a slot's check, and how far apart two generations
  // must be before a handle moved between their slots (up to 64 slots, or
  // one bit of its slot flipped) can match (tests check both).
  static constexpr uint32_t kSlotCheck = 0x2B52AE31u;
  static constexpr uint32_t kSlotCheckReach = 33032851u;
  // The parts of an element handle.
  static uint32_t entryIndexOf(Handle h) { return static_cast<uint32_t>(h & kEntryMask) + 1; }
  static uint32_t elementOf(Handle h) {
    return static_cast<uint32_t>(h >> kElementShift) & ((1u << kElementBits) - 1);
  }
  static uint32_t epochOf(Handle h) {
    return (static_cast<uint32_t>(h >> kEpochShift) ^ foldBytes(h & kElementBody)) &
           ((1u << kEpochBits) - 1);
  }

 private:
  friend class Pin;
  friend class CallScope;

  // state: generation (32) | pins (31) | live (1).
  static constexpr uint64_t kLive = 1;
  static constexpr uint64_t kPin = 2;
  static constexpr uint64_t kPinMask = 0xFFFFFFFEull;
  static_assert(kGenerationBits <= 31, "bit 63 of a handle tells element handles");

  static constexpr uint64_t kElementTag = uint64_t{1} << 63;
  static constexpr uint32_t kGenerationField = 0x7FFFFFFFu;
  // The bits of an element handle below its epoch.
  static constexpr uint64_t kElementBody = (uint64_t{1} << 55) - 1;
  // The bytes of the value XORed into one.
  static uint32_t foldBytes(uint64_t value) {
    value ^= value >> 32;
    value ^= value >> 16;
    value ^= value >> 8;
    return static_cast<uint32_t>(value & 0xFF);
  }
  static constexpr uint64_t kEntryMask = (uint64_t{1} << 24) - 1;
  static constexpr uint32_t kElementShift = 24;
  static constexpr uint32_t kEpochShift = kElementShift + kElementBits;
  static_assert(kEpochShift + kEpochBits == 63, "an element handle fills the bits below its tag");
  static_assert(kMaxChunks * kChunkSlots - 1 <= kEntryMask, "an element handle names any slot");
  static constexpr uint32_t kEpochs = 1u << kEpochBits;

  struct Slot {
    std::atomic<uint64_t> state{0};
    void* object = nullptr;
    Deleter deleter = nullptr;
    // An element entry's: how the elements of its owner's object resolve
    // (null for every other entry, and again when the slot is freed).
    std::atomic<Resolver> resolve{nullptr};
    // An owner's: the handle of its element entry, 0 before it has one.
    std::atomic<Handle> elements{0};
    // While the slot is taken, the slot index of the owner it pins (0 for
    // none, and for a loose view); while it is free, the next free slot.
    // Guarded by lock_.
    uint32_t link = 0;
    // Element entries the slot served: moved on (never back) under lock_
    // when one goes.
    std::atomic<uint32_t> epoch{0};
  };
  static_assert(sizeof(Slot) <= 48, "a slot per object Java holds: keep it small");

  Slot* slotOf(uint32_t index) const {
    const uint32_t chunk = (index - 1) >> kChunkBits;
    if (index == 0 || chunk >= kMaxChunks) return nullptr;
    Slot* slots = chunks_[chunk].load(std::memory_order_acquire);
    return slots == nullptr ? nullptr : slots + ((index - 1) & (kChunkSlots - 1));
  }
  // Pins the slot that keeps the handle's object alive (its own, or its
  // element entry's for an element handle) and returns the object, the
  // slot's index in `index`; raises StaleHandle.
  void* pinObject(Handle handle, uint32_t& index) {
    if (isElement(handle)) return pinElement(handle, index);
    index = indexOf(handle);
    Slot* slot = slotOf(index);
    if (slot == nullptr || !tryPin(*slot, generationOf(handle))) stale(slot == nullptr);
    return slot->object;
  }
  void* pinElement(Handle handle, uint32_t& index);
  bool tryPin(Slot& slot, uint32_t generation) {
    uint64_t state = slot.state.load(std::memory_order_acquire);
    do {
      if (static_cast<uint32_t>(state >> 32) != generation || (state & kLive) == 0) return false;
    } while (!slot.state.compare_exchange_weak(state, state + kPin, std::memory_order_acquire,
                                               std::memory_order_acquire));
    return true;
  }
  [[noreturn]] static void stale(bool neverAHandle);
  // Lets a pin go; the last pin of a removed slot finishes it.
  void unpin(uint32_t index);
  // Runs the deleter of a removed slot whose last pin went, gives the slot
  // back and lets go of the slot's pin on its owner.
  void finish(uint32_t index);
  // Under lock_, on a slot the caller pinned: moves its generation on (and an
  // element entry's epoch) and does the same to its views; lists the pins to
  // let go once unlocked.
  void retireLocked(Slot& slot, uint32_t index, std::vector<uint32_t>& toUnpin);
  void removeViewsLocked(uint32_t owner, std::vector<uint32_t>& toUnpin);
  // Under lock_: add's work; `resolve` makes the entry an element entry. A
  // view pins its owner unless `loose`.
  Handle addLocked(void* object, Deleter deleter, Handle owner, Resolver resolve,
                   bool loose = false);
  // The live owner's element entry, added when it has none (under lock_).
  Handle elementEntry(Handle owner, Slot& ownerSlot, Resolver resolve);
  uint32_t takeSlot();

  mutable std::mutex lock_;  // free list, owners and views, chunk growth
  // The views of each owner that has any, by the owner's index (stale ones
  // are swept as a list grows).
  std::unordered_map<uint32_t, std::vector<Handle>> views_;
  std::atomic<Slot*>* chunks_;
  uint32_t maxChunks_;
  // The generations a slot hands out are 1 to generationMask_.
  uint32_t generationMask_;
  uint32_t chunkCount_ = 0;
  uint32_t freeHead_ = 0;
  uint32_t used_ = 0;  // slots ever handed out
  std::atomic<size_t> live_{0};
};

// The pins of one native call on this thread: what pinForCall pins inside it
// is let go when it closes. Scopes nest (a native that calls Java that calls
// a native); pinForCall pins into the innermost.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope() {
    *current_ = outer_;
    if (count_ != 0) release();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  friend class HandleTable;
  static constexpr uint32_t kInline = 4;
  struct Pinned {
    HandleTable* table;
    uint32_t index;
  };
  void add(HandleTable* table, uint32_t index) {
    if (count_ < kInline) {
      pinned_[count_++] = Pinned{table, index};
    } else {
      addMore(table, index);
    }
  }
  void addMore(HandleTable* table, uint32_t index);
  void release() noexcept;

  // The thread's innermost scope, reached once when the scope opens.
  CallScope** current_;
  CallScope* outer_;
  uint32_t count_ = 0;
  Pinned pinned_[kInline];
  std::vector<Pinned> more_;
};

// The process's table, made on first use. The one place that makes it: a
// process-wide runtime may own it instead.
HandleTable& processHandles();

}  // namespace handles
