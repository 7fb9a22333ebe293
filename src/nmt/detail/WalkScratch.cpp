/*
 * Hands out walk stamps from one counter shared by all threads, and keeps memory per thread for
 * operators and walks to use again. Record blocks go back to ObjectHeap under the size of their
 * kind, either down to a kept number or all at once. releaseModelRoom drops only overlong walk
 * lists, while releaseOperatorRoom drops them all; both reach the calling thread's room alone.
 */
#include "nmt/detail/WalkScratch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace nmt {

namespace {

std::atomic<uint64_t> nextStamp{3};

}  // namespace

// The 64-bit counter runs past the 32-bit range instead of wrapping to stamps already given out:
// 4294967295 is still returned, 4294967296 gives 0. Relaxed order is enough, as the stamp
// publishes no other data.
uint32_t WalkStamps::take() {
  const uint64_t stamp = nextStamp.fetch_add(1, std::memory_order_relaxed);
  return stamp <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(stamp) : 0;
}

uint64_t WalkStamps::setNext(uint64_t next) {
  return nextStamp.exchange(next, std::memory_order_relaxed);
}

// The order must match the kind numbers that index blocks_, or blocks would be released under a
// wrong size.
const size_t* RecordReserve::sizes() {
  static constexpr size_t table[kKinds] = {sizeof(Link),
                                           sizeof(EdgeUse),
                                           sizeof(Disk),
                                           sizeof(VertexUse),
                                           sizeof(Loop),
                                           sizeof(FaceUse),
                                           sizeof(TopList<Link>::Node),
                                           sizeof(Shell),
                                           sizeof(TopRegion)};
  return table;
}

// n must be at least count, or the copy overruns the new array. Allocating first leaves held and
// places unchanged when it throws.
void RecordReserve::Blocks::grow(size_t n) {
  auto more = std::make_unique<void*[]>(n);
  std::copy(held.get(), held.get() + count, more.get());
  held = std::move(more);
  places = n;
}

void RecordReserve::trimKept() noexcept {
  trimDue_ = false;
  for (unsigned kind = 0; kind < kKinds; ++kind) {
    Blocks& blocks = blocks_[kind];
    if (blocks.count <= kKept) continue;
    const size_t size = sizes()[kind];
    for (size_t i = kKept; i < blocks.count; ++i) ObjectHeap::release(blocks.held[i], size);
    blocks.count = kKept;
  }
}

void RecordReserve::release() noexcept {
  for (unsigned kind = 0; kind < kKinds; ++kind) {
    const size_t size = sizes()[kind];
    Blocks& blocks = blocks_[kind];
    for (size_t i = 0; i < blocks.count; ++i) ObjectHeap::release(blocks.held[i], size);
    blocks.held.reset();
    blocks.count = 0;
    blocks.places = 0;
  }
}

OperatorRoom& operatorRoom() {
  thread_local OperatorRoom room;
  return room;
}

namespace {

template <class T>
void dropRoom(UseSet<T>& set) noexcept {
  UseSet<T> gone;
  gone.takeRoom(set);
}

template <class T>
void dropRoom(std::vector<T>& list) noexcept {
  // clear() would keep the capacity; the swap hands it to a temporary that frees it.
  std::vector<T>().swap(list);
}

// The longest walk list a model's end leaves to the thread (8 MiB of
// pointers): longer ones were grown by a model of millions of records, whose
// next build would spend far longer than faulting them in again.
constexpr size_t keptWalkListEntries = size_t{1} << 20;

template <class T>
void dropLongRoom(std::vector<T>& list) noexcept {
  // Capacity counts, not size, since an emptied list still holds its memory: 1048576 entries stay,
  // 1048577 go.
  if (list.capacity() > keptWalkListEntries) dropRoom(list);
}

template <class F>
void eachWalkList(WalkScratch& scratch, F f) {
  f(scratch.links);
  f(scratch.otherLinks);
  f(scratch.vertexUses);
  f(scratch.faceUses);
  f(scratch.stack);
  f(scratch.metVertexUses);
  f(scratch.metFaceUses);
  f(scratch.metEdgeUses);
  f(scratch.places);
}

}  // namespace

void releaseModelRoom() noexcept {
  OperatorRoom& room = operatorRoom();
  room.records.release();
  dropRoom(room.vertexUses);
  dropRoom(room.edgeUses);
  dropRoom(room.faceUses);
  dropRoom(room.hangingDisks);
  eachWalkList(WalkLease::local(), [](auto& list) { dropLongRoom(list); });
}

void releaseOperatorRoom() noexcept {
  releaseModelRoom();
  eachWalkList(WalkLease::local(), [](auto& list) { dropRoom(list); });
}

WalkScratch& WalkLease::local() {
  thread_local WalkScratch scratch;
  return scratch;
}

}  // namespace nmt
