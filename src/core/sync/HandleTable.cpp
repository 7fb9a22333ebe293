#include "core/sync/HandleTable.h"

#include <new>
#include <utility>

#include "core/util/Runtime.h"

namespace handles {

namespace {

// The innermost open CallScope of the thread.
thread_local CallScope* currentScope = nullptr;

constexpr uint64_t kGenerationOne = uint64_t{1} << 32;

Handle makeHandle(uint64_t state, uint32_t index) {
  return HandleTable::slotHandle(index, static_cast<uint32_t>(state >> 32));
}

}  // namespace

const char* TableFull::what() const noexcept {
  return "the handle table is full: Java holds as many native objects as it can "
         "(16,777,216); delete some before making more";
}

// Pin -------------------------------------------------------------------------

Pin::Pin(Pin&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      index_(other.index_),
      object_(std::exchange(other.object_, nullptr)) {}

Pin& Pin::operator=(Pin&& other) noexcept {
  if (this != &other) {
    if (table_ != nullptr) table_->unpin(index_);
    table_ = std::exchange(other.table_, nullptr);
    index_ = other.index_;
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

Pin::~Pin() {
  if (table_ != nullptr) table_->unpin(index_);
}

// HandleTable -----------------------------------------------------------------

HandleTable::HandleTable(uint32_t maxChunks, uint32_t generationBits)
    : chunks_(new std::atomic<Slot*>[kMaxChunks]),
      maxChunks_(maxChunks < kMaxChunks ? maxChunks : kMaxChunks),
      generationMask_(
          (1u << (generationBits < kGenerationBits ? generationBits : kGenerationBits)) - 1) {
  for (uint32_t i = 0; i < kMaxChunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
}

HandleTable::~HandleTable() {
  // A removed owner takes its views with it, views freed first.
  for (uint32_t index = used_; index >= 1; --index) {
    const uint64_t state = slotOf(index)->state.load(std::memory_order_relaxed);
    if ((state & kLive) != 0) remove(makeHandle(state, index));
  }
  for (uint32_t i = 0; i < chunkCount_; ++i) delete[] chunks_[i].load(std::memory_order_relaxed);
  delete[] chunks_;
}

uint32_t HandleTable::takeSlot() {
  if (freeHead_ != 0) {
    const uint32_t index = freeHead_;
    freeHead_ = slotOf(index)->link;
    return index;
  }
  if (used_ % kChunkSlots == 0) {
    if (chunkCount_ == maxChunks_) throw TableFull();
    Slot* slots = new Slot[kChunkSlots];
    for (uint32_t i = 0; i < kChunkSlots; ++i)
      slots[i].state.store(kGenerationOne, std::memory_order_relaxed);
    chunks_[chunkCount_].store(slots, std::memory_order_release);
    ++chunkCount_;
  }
  return ++used_;
}

Handle HandleTable::add(void* object, Deleter deleter, Handle owner) {
  std::lock_guard guard(lock_);
  return addLocked(object, deleter, owner, nullptr);
}

Handle HandleTable::addLooseView(void* object, Deleter deleter, Handle owner) {
  std::lock_guard guard(lock_);
  return addLocked(object, deleter, owner, nullptr, true);
}

Handle HandleTable::addLocked(void* object, Deleter deleter, Handle owner, Resolver resolve,
                              bool loose) {
  Slot* ownerSlot = nullptr;
  uint32_t ownerIndex = 0;
  std::vector<Handle>* views = nullptr;
  if (owner != 0) {
    // The view keeps its owner from being freed: one pin while it lives. (No
    // removal runs while we hold the lock, so a failed element lookup's unpin
    // never frees here.)
    pinObject(owner, ownerIndex);
    ownerSlot = slotOf(ownerIndex);
  }
  uint32_t index = 0;
  try {
    if (ownerSlot != nullptr) {
      views = &views_[ownerIndex];
      // A full list first loses its stale views, and doubles unless that
      // halved it: each sweep is paid for by as many adds as it walked.
      if (views->size() == views->capacity()) {
        std::erase_if(*views, [this](Handle view) { return !live(view); });
        if (2 * views->size() >= views->capacity()) {
          views->reserve(views->capacity() < 8 ? 8 : 2 * views->capacity());
        }
      }
    }
    index = takeSlot();
  } catch (...) {
    if (index != 0) {
      slotOf(index)->link = freeHead_;
      freeHead_ = index;
    }
    if (ownerSlot != nullptr) ownerSlot->state.fetch_sub(kPin, std::memory_order_release);
    throw;
  }
  Slot& slot = *slotOf(index);
  slot.object = object;
  slot.deleter = deleter;
  slot.link = ownerIndex;
  if (loose && ownerSlot != nullptr) {
    // The owner stays listed as the view's, unpinned: it is live and no
    // removal runs under the lock, so this is never its last pin.
    ownerSlot->state.fetch_sub(kPin, std::memory_order_release);
    slot.link = 0;
  }
  // Released: a reader that sees this resolver sees the slot's earlier
  // removal too, and so finds the old entry's handle stale.
  slot.resolve.store(resolve, std::memory_order_release);
  slot.elements.store(0, std::memory_order_relaxed);
  const uint64_t state = (slot.state.load(std::memory_order_relaxed) & ~kPinMask) | kLive;
  slot.state.store(state, std::memory_order_release);
  const Handle handle = makeHandle(state, index);
  if (views != nullptr) views->push_back(handle);  // room was made above
  live_.fetch_add(1, std::memory_order_relaxed);
  return handle;
}

void HandleTable::stale(bool neverAHandle) {
  throw StaleHandle(neverAHandle ? "the handle names no native object"
                                 : "the native object of this handle was deleted");
}

Handle HandleTable::elementHandle(Handle owner, Resolver resolve, uint32_t element) {
  // An entry without a resolver would not move its epoch on when it goes.
  if (resolve == nullptr || isElement(owner) || element >= (uint32_t{1} << kElementBits)) return 0;
  Slot* slot = slotOf(indexOf(owner));
  if (slot == nullptr) stale(true);
  const uint64_t ownerState = slot->state.load(std::memory_order_acquire);
  if ((ownerState & kLive) == 0 || static_cast<uint32_t>(ownerState >> 32) != generationOf(owner))
    stale(false);
  Handle entry = slot->elements.load(std::memory_order_acquire);
  for (;;) {
    if (entry != 0) {
      // The entry's epoch, read while the entry was live on both sides: a
      // removal moves the generation on before the epoch, so the epoch read
      // is the one of this entry, and the handle is stale at most because the
      // entry went since (as if the edit came after it was made).
      const Slot& elements = *slotOf(indexOf(entry));
      auto isEntry = [&] {
        const uint64_t state = elements.state.load(std::memory_order_seq_cst);
        return (state & kLive) != 0 && static_cast<uint32_t>(state >> 32) == generationOf(entry);
      };
      if (isEntry()) {
        // The resolver is the entry's only while the entry is still live
        // after it was read: a slot that went and came back since holds
        // another's (or none), and a fresh look follows.
        const Resolver entryResolve = elements.resolve.load(std::memory_order_acquire);
        const uint32_t epoch = elements.epoch.load(std::memory_order_seq_cst);
        if (isEntry()) {
          if (entryResolve != resolve) return 0;
          return elementHandleOf(indexOf(entry), epoch, element);
        }
      }
    }
    std::lock_guard guard(lock_);
    entry = elementEntry(owner, *slot, resolve);
  }
}

Handle HandleTable::elementEntry(Handle owner, Slot& ownerSlot, Resolver resolve) {
  if (!live(owner)) stale(false);
  const Handle entry = ownerSlot.elements.load(std::memory_order_relaxed);
  // Another thread may have added it since we looked.
  if (entry != 0 && live(entry)) return entry;
  const Handle added = addLocked(ownerSlot.object, nullptr, owner, resolve);
  ownerSlot.elements.store(added, std::memory_order_release);
  return added;
}

void* HandleTable::pinElement(Handle handle, uint32_t& index) {
  index = entryIndexOf(handle);
  Slot* slot = slotOf(index);
  if (slot == nullptr) stale(true);
  // Pins whatever lives in the slot; the epoch then tells whether it is the
  // element entry the handle was made of (its owner as it was then).
  uint64_t state = slot->state.load(std::memory_order_acquire);
  do {
    if ((state & kLive) == 0) stale(false);
  } while (!slot->state.compare_exchange_weak(state, state + kPin, std::memory_order_acquire,
                                              std::memory_order_acquire));
  void* object = nullptr;
  if (slot->epoch.load(std::memory_order_acquire) == epochOf(handle)) {
    Resolver resolve = slot->resolve.load(std::memory_order_acquire);
    if (resolve != nullptr) object = resolve(slot->object, elementOf(handle));
  }
  if (object == nullptr) {
    unpin(index);
    stale(false);
  }
  return object;
}

Pin HandleTable::pin(Handle handle) {
  uint32_t index = 0;
  void* object = pinObject(handle, index);
  return Pin(this, index, object);
}

void* HandleTable::pinForCall(Handle handle) {
  if (handle == 0) return nullptr;
  CallScope* scope = currentScope;
  if (scope == nullptr) throw std::logic_error("a handle pinned outside a call scope");
  uint32_t index = 0;
  void* object = pinObject(handle, index);
  try {
    scope->add(this, index);
  } catch (...) {
    unpin(index);
    throw;
  }
  return object;
}

void HandleTable::unpin(uint32_t index) {
  Slot& slot = *slotOf(index);
  const uint64_t after = slot.state.fetch_sub(kPin, std::memory_order_acq_rel) - kPin;
  if ((after & (kPinMask | kLive)) == 0) finish(index);
}

void HandleTable::finish(uint32_t index) {
  void* object = nullptr;
  Deleter deleter = nullptr;
  uint32_t owner = 0;
  {
    std::lock_guard guard(lock_);
    Slot& slot = *slotOf(index);
    object = std::exchange(slot.object, nullptr);
    deleter = std::exchange(slot.deleter, nullptr);
    owner = std::exchange(slot.link, 0);
    slot.resolve.store(nullptr, std::memory_order_release);
    slot.elements.store(0, std::memory_order_relaxed);
    // A slot whose generations or epochs are spent is not used again: its
    // old handles must never name a later object, nor its old element
    // handles a later owner's elements.
    const bool spent = (slot.state.load(std::memory_order_relaxed) >> 32) == 0 ||
                       slot.epoch.load(std::memory_order_relaxed) == kEpochs;
    if (!spent) {
      slot.link = freeHead_;
      freeHead_ = index;
    }
  }
  if (deleter != nullptr) deleter(object);
  if (owner != 0) unpin(owner);
}

void HandleTable::retireLocked(Slot& slot, uint32_t index, std::vector<uint32_t>& toUnpin) {
  // The caller holds a pin, so the slot cannot finish under us; the next
  // generation makes every copy of the handle stale at once.
  // Generation 0 is never handed out: the slot is retired when it frees.
  uint64_t state = slot.state.load(std::memory_order_acquire);
  while (!slot.state.compare_exchange_weak(
      state, (state & kPinMask) | ((((state >> 32) + 1) & generationMask_) << 32),
      std::memory_order_seq_cst, std::memory_order_acquire)) {
  }
  if (slot.resolve.load(std::memory_order_relaxed) != nullptr)
    slot.epoch.fetch_add(1, std::memory_order_seq_cst);
  live_.fetch_sub(1, std::memory_order_relaxed);
  removeViewsLocked(index, toUnpin);
  toUnpin.push_back(index);
}

void HandleTable::removeViewsLocked(uint32_t owner, std::vector<uint32_t>& toUnpin) {
  auto found = views_.find(owner);
  if (found == views_.end()) return;
  const std::vector<Handle> views = std::move(found->second);
  views_.erase(found);
  for (Handle view : views) {
    Slot* slot = slotOf(indexOf(view));
    if (tryPin(*slot, generationOf(view))) retireLocked(*slot, indexOf(view), toUnpin);
  }
}

bool HandleTable::remove(Handle handle) {
  if (isElement(handle)) return false;
  std::vector<uint32_t> toUnpin;
  {
    std::lock_guard guard(lock_);
    Slot* slot = slotOf(indexOf(handle));
    // Our own pin over the removal: whichever of us and the callers that hold
    // the object lets the last pin go frees it, exactly once.
    if (slot == nullptr || !tryPin(*slot, generationOf(handle))) return false;
    retireLocked(*slot, indexOf(handle), toUnpin);
  }
  // Views before their owners: the owner's own pin is the last.
  for (uint32_t index : toUnpin) unpin(index);
  return true;
}

void HandleTable::removeViews(Handle owner) {
  std::vector<uint32_t> toUnpin;
  {
    std::lock_guard guard(lock_);
    uint32_t index = 0;
    pinObject(owner, index);
    if (!isElement(owner)) removeViewsLocked(index, toUnpin);
    toUnpin.push_back(index);
  }
  for (uint32_t index : toUnpin) unpin(index);
}

bool HandleTable::live(Handle handle) const {
  if (isElement(handle)) {
    const Slot* slot = slotOf(entryIndexOf(handle));
    return slot != nullptr && (slot->state.load(std::memory_order_acquire) & kLive) != 0 &&
           slot->resolve.load(std::memory_order_acquire) != nullptr &&
           slot->epoch.load(std::memory_order_acquire) == epochOf(handle);
  }
  const Slot* slot = slotOf(indexOf(handle));
  if (slot == nullptr) return false;
  const uint64_t state = slot->state.load(std::memory_order_acquire);
  return static_cast<uint32_t>(state >> 32) == generationOf(handle) && (state & kLive) != 0;
}

void* HandleTable::peek(Handle handle) const {
  std::lock_guard guard(lock_);
  if (!live(handle)) return nullptr;
  if (!isElement(handle)) return slotOf(indexOf(handle))->object;
  // Live under the lock: no removal can free the entry or its owner meanwhile.
  const Slot& entry = *slotOf(entryIndexOf(handle));
  Resolver resolve = entry.resolve.load(std::memory_order_acquire);
  return resolve == nullptr ? nullptr : resolve(entry.object, elementOf(handle));
}

void HandleTable::setDeleter(Handle handle, Deleter deleter) {
  if (isElement(handle)) throw std::logic_error("an element handle owns nothing");
  std::lock_guard guard(lock_);
  if (!live(handle)) throw StaleHandle("the native object of this handle was deleted");
  slotOf(indexOf(handle))->deleter = deleter;
}

size_t HandleTable::liveCount() const {
  return live_.load(std::memory_order_relaxed);
}

size_t HandleTable::slotCount() const {
  std::lock_guard guard(lock_);
  return used_;
}

// CallScope -------------------------------------------------------------------

CallScope::CallScope() noexcept : current_(&currentScope), outer_(currentScope) {
  *current_ = this;
}

void CallScope::addMore(HandleTable* table, uint32_t index) {
  more_.push_back(Pinned{table, index});
  ++count_;
}

void CallScope::release() noexcept {
  const uint32_t inlined = count_ < kInline ? count_ : kInline;
  for (uint32_t i = 0; i < inlined; ++i) pinned_[i].table->unpin(pinned_[i].index);
  if (count_ > kInline) {
    for (const Pinned& pin : more_) pin.table->unpin(pin.index);
  }
}

HandleTable& processHandles() {
  // A service of the runtime, destroyed first when it ends (the objects still
  // held are freed while every other service exists); never destroyed without
  // one: delete natives may run while the VM shuts down.
  static constinit runtime::Service<HandleTable> table(runtime::Stage::Handles);
  return table.get();
}

}  // namespace handles
