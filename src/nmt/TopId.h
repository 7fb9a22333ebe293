#pragma once

// Non-owning handles of topology entities, compared and hashed by the
// entity's identifier, so that the keys of an index stay the same objects'
// keys whatever their addresses.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "nmt/Topology.h"

namespace nmt {

template <class T>
struct TopIdHashBase;
template <>
struct TopIdHashBase<TopEdge> : std::integral_constant<int64_t, 10464574> {};
template <>
struct TopIdHashBase<TopFace> : std::integral_constant<int64_t, 2314155> {};
template <>
struct TopIdHashBase<TopVertex> : std::integral_constant<int64_t, 3314682> {};
// Regions are never hashed by the modeller; their handles add nothing.
template <>
struct TopIdHashBase<TopRegion> : std::integral_constant<int64_t, 0> {};

template <class T>
class TopId {
 public:
  TopId() = default;
  TopId(T* entity) : entity_(entity) {}  // NOLINT: a handle stands for its entity

  T* get() const { return entity_; }
  T* operator->() const { return entity_; }
  T& operator*() const { return *entity_; }
  explicit operator bool() const { return entity_ != nullptr; }

  // Two null handles are equal; a null handle equals no entity.
  bool operator==(const TopId& other) const {
    if (entity_ == nullptr || other.entity_ == nullptr) return entity_ == other.entity_;
    return entity_->id == other.entity_->id;
  }

  std::size_t hash() const {
    const int64_t id = entity_ == nullptr ? 0 : entity_->id;
    return static_cast<std::size_t>(id + TopIdHashBase<T>::value);
  }

 private:
  T* entity_ = nullptr;
};

using EdgeId = TopId<TopEdge>;
using FaceId = TopId<TopFace>;
using VertexId = TopId<TopVertex>;
using RegionId = TopId<TopRegion>;

// The start and end vertex of an edge.
inline VertexId head(const EdgeId& edge) {
  return edge->startVertex();
}
inline VertexId tail(const EdgeId& edge) {
  return edge->endVertex();
}
inline VertexId vertexOfDisk(const Disk* disk) {
  return disk->vertexUse->vertex;
}

}  // namespace nmt

template <class T>
struct std::hash<nmt::TopId<T>> {
  std::size_t operator()(const nmt::TopId<T>& handle) const noexcept { return handle.hash(); }
};
