#pragma once

// A triangle mesh built through the model's operators, face by face, as an
// editor adding triangles would: each triangle's vertices that do not exist
// yet (makeVertexInRegion), then its edges that do not exist yet (m_e
// between first vertex uses), then the face (m_f over the first uses of its
// three edges, every side value 0), its hanging disks placed as a caller
// without geometry would. Used by the operator benchmarks and by the tests
// that check the operators on whole meshes.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

#include "core/os/PageMemory.h"
#include "nmt/Topology.h"

namespace topotest {

// A new empty model made by the model's own create, its outer region the one
// create made with it.
inline nmt::TopModel* createdModel(nmt::TopRegion*& region) {
  nmt::TopModel* model = nullptr;
  region = nullptr;
  nmt::TopModel::create(model, region);
  model->setOuterRegion(region);
  return model;
}

// A hanging disk goes to a use of its vertex in the shell of the disk's
// edges, else to the first use of its vertex that lies in a shell. False
// when a move answered failure.
inline bool placeHangingDisks(nmt::TopModel& model, const std::vector<nmt::Disk*>& hanging) {
  using namespace nmt;
  bool placed = true;
  for (Disk* d : hanging) {
    const Link* l = d->firstLink;
    Shell* own = l->edgeUse != nullptr ? l->edgeUse->shell : nullptr;
    VertexUse* target = nullptr;
    for (VertexUse* use : d->vertexUse->vertex->uses) {
      if (use->shell == nullptr) continue;
      if (target == nullptr || use->shell == own) target = use;
      if (use->shell == own) break;
    }
    if (target != nullptr && model.moveHangingDisk(d, target) != 0) placed = false;
  }
  return placed;
}

class OperatorMeshBuild {
 public:
  // The mesh's edges are numbered here, so that adding a triangle looks
  // nothing up by vertex pair: each distinct vertex pair takes the next
  // number when it first appears.
  OperatorMeshBuild(nmt::TopModel& model, nmt::TopRegion* region, size_t points,
                    const std::vector<std::array<int, 3>>& triangles)
      : model_(model), region_(region), vertices_(points, nullptr) {
    edgesOf_.reserve(triangles.size());
    EdgeNumbers numbers(3 * triangles.size());
    for (const auto& t : triangles) {
      std::array<int, 3> e{};
      for (int k = 0; k < 3; ++k) e[k] = numbers.of(t[k], t[(k + 1) % 3]);
      edgesOf_.push_back(e);
    }
    edges_.assign(numbers.count(), nullptr);
    hanging_.reserve(8);
  }

  // Adds triangle i of the mesh (t is that triangle); answers the face and
  // the region the face closed off, or null.
  nmt::TopFace* add(size_t i, const std::array<int, 3>& t, nmt::TopRegion** closed = nullptr) {
    using namespace nmt;
    for (int v : t) {
      if (vertices_[v] == nullptr) model_.makeVertexInRegion(region_, vertices_[v]);
    }
    std::vector<EdgeUse*>& ring = ring_;
    ring.clear();
    for (int k = 0; k < 3; ++k) {
      TopEdge*& e = edges_[edgesOf_[i][k]];
      if (e == nullptr)
        model_.m_e(region_, vertices_[t[k]]->uses.front(), vertices_[t[(k + 1) % 3]]->uses.front(),
                   e);
      ring.push_back(e->firstUse);
    }
    TopFace* face = nullptr;
    TopRegion* region = nullptr;
    model_.m_f(vertices_[t[0]], ring, sides_, face, region, hanging_);
    placeHangingDisks(model_, hanging_);
    if (closed != nullptr) *closed = region;
    return face;
  }

 private:
  // Numbers vertex pairs in a flat open-addressing table on pages of its own,
  // outside the heap: a node-based map would leave thousands of freed small
  // blocks behind, and the first large request of the build to come would
  // pay for gathering them; a heap block this large, once freed, would also
  // move the heap's threshold for mapping large requests. The pages start
  // zeroed, which marks every entry empty.
  class EdgeNumbers {
   public:
    explicit EdgeNumbers(size_t pairs)
        : capacity_(std::bit_ceil(std::max<size_t>(2 * pairs, 16))),
          bytes_((capacity_ * sizeof(Entry) + kGrain - 1) / kGrain * kGrain) {
      void* pages = mapAlignedPages(bytes_, kGrain, false);
      if (pages == nullptr) throw std::bad_alloc();
      entries_ = static_cast<Entry*>(pages);
    }
    EdgeNumbers(const EdgeNumbers&) = delete;
    EdgeNumbers& operator=(const EdgeNumbers&) = delete;
    ~EdgeNumbers() { unmapPages(entries_, bytes_); }

    // The number of the pair {a, b} (either order), a new one the first time.
    int of(int a, int b) {
      const auto lo = static_cast<uint32_t>(std::min(a, b));
      const auto hi = static_cast<uint32_t>(std::max(a, b));
      // Plus one, so that no pair is stored as 0, the empty mark.
      const uint64_t key = ((uint64_t{lo} << 32) | hi) + 1;
      const size_t mask = capacity_ - 1;
      for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(capacity_));;
           i = (i + 1) & mask) {
        Entry& entry = entries_[i];
        if (entry.key == key) return entry.number;
        if (entry.key == 0) {
          entry.key = key;
          entry.number = count_++;
          return entry.number;
        }
      }
    }

    int count() const { return count_; }

   private:
    // Whole pages on any system this runs on.
    static constexpr size_t kGrain = size_t{64} * 1024;

    struct Entry {
      uint64_t key;
      int number;
    };
    size_t capacity_;
    size_t bytes_;
    Entry* entries_ = nullptr;
    int count_ = 0;
  };

  nmt::TopModel& model_;
  nmt::TopRegion* region_;
  std::vector<nmt::TopVertex*> vertices_;
  std::vector<nmt::TopEdge*> edges_;
  std::vector<std::array<int, 3>> edgesOf_;
  std::vector<nmt::EdgeUse*> ring_;
  std::vector<int> sides_ = {0, 0, 0};
  std::vector<nmt::Disk*> hanging_;
};

}  // namespace topotest
