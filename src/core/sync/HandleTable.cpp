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
  return (state & ~uint64_t{0xFFFFFFFF}) | index;
}

}  // namespace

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

HandleTable::HandleTable() : chunks_(new std::atomic<Slot*>[kMaxChunks]) {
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
    freeHead_ = slotOf(index)->nextFree;
    return index;
  }
  if (used_ % kChunkSlots == 0) {
    if (chunkCount_ == kMaxChunks) throw std::length_error("the handle table is full");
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
  Slot* ownerSlot = nullptr;
  std::vector<Handle>* views = nullptr;
  if (owner != 0) {
    // The view keeps its owner from being freed: one pin while it lives.
    ownerSlot = &pinSlot(owner);
  }
  uint32_t index = 0;
  try {
    if (ownerSlot != nullptr) {
      views = &views_[indexOf(owner)];
      // Views that went stale are swept before the list doubles.
      if (views->size() >= 8 && views->size() == views->capacity()) {
        std::erase_if(*views, [this](Handle view) { return !live(view); });
      }
      views->reserve(views->size() + 1);
    }
    index = takeSlot();
  } catch (...) {
    if (index != 0) {
      slotOf(index)->nextFree = freeHead_;
      freeHead_ = index;
    }
    if (ownerSlot != nullptr) ownerSlot->state.fetch_sub(kPin, std::memory_order_release);
    throw;
  }
  Slot& slot = *slotOf(index);
  slot.object = object;
  slot.deleter = deleter;
  slot.owner = owner == 0 ? 0 : indexOf(owner);
  const uint64_t state = (slot.state.load(std::memory_order_relaxed) & ~kPinMask) | kLive;
  slot.state.store(state, std::memory_order_release);
  const Handle handle = makeHandle(state, index);
  if (views != nullptr) views->push_back(handle);
  live_.fetch_add(1, std::memory_order_relaxed);
  return handle;
}

void HandleTable::stale(bool neverAHandle) {
  throw StaleHandle(neverAHandle ? "the handle names no native object"
                                 : "the native object of this handle was deleted");
}

Pin HandleTable::pin(Handle handle) {
  Slot& slot = pinSlot(handle);
  return Pin(this, indexOf(handle), slot.object);
}

void* HandleTable::pinForCall(Handle handle) {
  if (handle == 0) return nullptr;
  CallScope* scope = currentScope;
  if (scope == nullptr) throw std::logic_error("a handle pinned outside a call scope");
  Slot& slot = pinSlot(handle);
  try {
    scope->add(this, indexOf(handle));
  } catch (...) {
    unpin(indexOf(handle));
    throw;
  }
  return slot.object;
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
    owner = std::exchange(slot.owner, 0);
    slot.nextFree = freeHead_;
    freeHead_ = index;
  }
  if (deleter != nullptr) deleter(object);
  if (owner != 0) unpin(owner);
}

void HandleTable::retireLocked(Slot& slot, uint32_t index, std::vector<uint32_t>& toUnpin) {
  // The caller holds a pin, so the slot cannot finish under us; the next
  // generation makes every copy of the handle stale at once.
  uint64_t state = slot.state.load(std::memory_order_acquire);
  while (!slot.state.compare_exchange_weak(state, (state & kPinMask) + (((state >> 32) + 1) << 32),
                                           std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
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
    pinSlot(owner);
    removeViewsLocked(indexOf(owner), toUnpin);
    toUnpin.push_back(indexOf(owner));
  }
  for (uint32_t index : toUnpin) unpin(index);
}

bool HandleTable::live(Handle handle) const {
  const Slot* slot = slotOf(indexOf(handle));
  if (slot == nullptr) return false;
  const uint64_t state = slot->state.load(std::memory_order_acquire);
  return static_cast<uint32_t>(state >> 32) == generationOf(handle) && (state & kLive) != 0;
}

void* HandleTable::peek(Handle handle) const {
  std::lock_guard guard(lock_);
  return live(handle) ? slotOf(indexOf(handle))->object : nullptr;
}

void HandleTable::setDeleter(Handle handle, Deleter deleter) {
  std::lock_guard guard(lock_);
  if (!live(handle)) throw StaleHandle("the native object of this handle was deleted");
  slotOf(indexOf(handle))->deleter = deleter;
}

size_t HandleTable::liveCount() const {
  return live_.load(std::memory_order_relaxed);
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
