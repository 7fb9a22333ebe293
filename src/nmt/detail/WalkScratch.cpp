#include "nmt/detail/WalkScratch.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace nmt {

namespace {

std::atomic<uint64_t> nextStamp{3};

}  // namespace

uint32_t WalkStamps::take() {
  const uint64_t stamp = nextStamp.fetch_add(1, std::memory_order_relaxed);
  return stamp <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(stamp) : 0;
}

uint64_t WalkStamps::setNext(uint64_t next) {
  return nextStamp.exchange(next, std::memory_order_relaxed);
}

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

void RecordReserve::trim() noexcept {
  for (unsigned kind = 0; kind < kKinds; ++kind) {
    Blocks& blocks = blocks_[kind];
    if (blocks.size() <= kKept) continue;
    const size_t size = sizes()[kind];
    for (size_t i = kKept; i < blocks.size(); ++i) ObjectHeap::release(blocks[i], size);
    blocks.resize(kKept);
  }
}

void RecordReserve::release() noexcept {
  for (unsigned kind = 0; kind < kKinds; ++kind) {
    const size_t size = sizes()[kind];
    for (void* block : blocks_[kind]) ObjectHeap::release(block, size);
    Blocks().swap(blocks_[kind]);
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
  std::vector<T>().swap(list);
}

}  // namespace

void releaseModelRoom() noexcept {
  OperatorRoom& room = operatorRoom();
  room.records.release();
  dropRoom(room.vertexUses);
  dropRoom(room.edgeUses);
  dropRoom(room.faceUses);
  dropRoom(room.hangingDisks);
}

void releaseOperatorRoom() noexcept {
  releaseModelRoom();
  WalkScratch& scratch = WalkLease::local();
  dropRoom(scratch.links);
  dropRoom(scratch.otherLinks);
  dropRoom(scratch.vertexUses);
  dropRoom(scratch.faceUses);
  dropRoom(scratch.stack);
  dropRoom(scratch.metVertexUses);
  dropRoom(scratch.metFaceUses);
  dropRoom(scratch.metEdgeUses);
  dropRoom(scratch.places);
}

WalkScratch& WalkLease::local() {
  thread_local WalkScratch scratch;
  return scratch;
}

}  // namespace nmt
