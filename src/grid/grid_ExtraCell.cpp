#include "grid/grid_ExtraCell.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "core/util/Runtime.h"
#include "grid/detail/CellKeys.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "params/ToughConstants.h"

namespace grid_detail {

// The ends that name a cell, by the cell. Each end knows where it stands in
// its cell's list (End::slot), so an end leaves the list by moving the last
// entry into its place: taking a connection away, or deleting an extra cell
// with all its connections, costs O(1) an end, whatever the number of ends on
// the cell. Only cells whose named_ flag is set are in the map, so deleting
// any other cell looks nothing up. A service of the runtime: the native
// objects Java still holds go before it.
struct CellEnds {
  struct Entry {
    grid_ConnectionEx* connection;
    int end;
  };
  using List = std::vector<Entry>;
  std::mutex lock;
  std::unordered_map<const grid_Cell*, List> byCell;
};

}  // namespace grid_detail

namespace {

using grid_detail::CellEnds;

CellEnds& cellEnds() {
  static constinit runtime::Service<CellEnds> instance(runtime::Stage::Objects);
  return instance.get();
}

// Room for `more` entries in the list without a reallocation later; the list
// grows by doubling, as push_back would.
void makeRoom(CellEnds::List& list, size_t more) {
  if (list.capacity() - list.size() >= more) return;
  list.reserve(std::max({size_t{4}, 2 * list.capacity(), list.size() + more}));
}

}  // namespace

grid_ConnectionEx::~grid_ConnectionEx() {
  if (ends_[0].cell != nullptr || ends_[1].cell != nullptr) setEnds(nullptr, nullptr);
}

void grid_ConnectionEx::leave(CellEnds& ends, int e, const grid_Cell* keep[2]) {
  End& end = ends_[e];
  grid_Cell* cell = end.cell;
  end.cell = nullptr;
  auto found = ends.byCell.find(cell);
  if (found == ends.byCell.end()) return;
  CellEnds::List& list = found->second;
  const CellEnds::Entry last = list.back();
  list[end.slot] = last;
  last.connection->ends_[last.end].slot = end.slot;
  list.pop_back();
  if (list.empty() && cell != keep[0] && cell != keep[1]) {
    ends.byCell.erase(found);
    cell->named_ = false;
  }
}

void grid_ConnectionEx::setEnds(grid_Cell* first, grid_Cell* second) {
  CellEnds& ends = cellEnds();
  std::lock_guard<std::mutex> guard(ends.lock);
  // Room for the new cells' entries first: when that fails, the lists made
  // for it go and nothing has changed. Everything after allocates nothing
  // (the map keeps its elements in place, so the lists found stay good).
  grid_Cell* cells[2] = {first, second};
  CellEnds::List* lists[2] = {nullptr, nullptr};
  try {
    for (int e = 0; e < 2; ++e) {
      if (cells[e] == nullptr) continue;
      lists[e] = &ends.byCell[cells[e]];
      makeRoom(*lists[e], cells[0] == cells[1] ? 2 : 1);
    }
  } catch (...) {
    for (grid_Cell* cell : cells) {
      auto found = cell == nullptr ? ends.byCell.end() : ends.byCell.find(cell);
      if (found != ends.byCell.end() && found->second.empty()) ends.byCell.erase(found);
    }
    throw;
  }
  const grid_Cell* keep[2] = {first, second};
  for (int e = 0; e < 2; ++e)
    if (ends_[e].cell != nullptr) leave(ends, e, keep);
  for (int e = 0; e < 2; ++e) {
    ends_[e] = End{};
    if (cells[e] == nullptr) continue;
    ends_[e].cell = cells[e];
    ends_[e].slot = static_cast<uint32_t>(lists[e]->size());
    ends_[e].joined = true;
    lists[e]->push_back({this, e});
    cells[e]->named_ = true;
  }
}

int grid_ConnectionEx::endId(int end) const {
  // Under the lock: a cell deleted on another thread waits in cellDeleted
  // until the id is read.
  CellEnds& ends = cellEnds();
  std::lock_guard<std::mutex> guard(ends.lock);
  const End& e = ends_[end];
  return e.cell != nullptr ? e.cell->getId() : e.id;
}

void grid_ConnectionEx::cellDeleted(grid_Cell* cell) {
  CellEnds& ends = cellEnds();
  std::lock_guard<std::mutex> guard(ends.lock);
  auto found = ends.byCell.find(cell);
  if (found == ends.byCell.end()) return;
  for (const CellEnds::Entry& entry : found->second) {
    End& end = entry.connection->ends_[entry.end];
    end.cell = nullptr;
    end.id = cell->getId();
  }
  ends.byCell.erase(found);
  cell->named_ = false;
}

void grid_ConnectionEx::cellMerged(grid_Cell* from, grid_Cell* into) {
  if (from == into) return;
  CellEnds& ends = cellEnds();
  std::lock_guard<std::mutex> guard(ends.lock);
  auto found = ends.byCell.find(from);
  if (found == ends.byCell.end()) return;
  const CellEnds::List& moving = found->second;
  CellEnds::List* list = nullptr;
  try {
    list = &ends.byCell[into];
    makeRoom(*list, moving.size());
  } catch (const std::bad_alloc&) {
    // No room to move the entries: the ends keep the id instead, as when
    // the cell is deleted, so that the grid's edit goes on.
    auto made = ends.byCell.find(into);
    if (made != ends.byCell.end() && made->second.empty()) ends.byCell.erase(made);
    for (const CellEnds::Entry& entry : moving) {
      End& end = entry.connection->ends_[entry.end];
      end.cell = nullptr;
      end.id = from->getId();
    }
    ends.byCell.erase(from);
    from->named_ = false;
    return;
  }
  for (const CellEnds::Entry& entry : moving) {
    End& end = entry.connection->ends_[entry.end];
    end.cell = into;
    end.slot = static_cast<uint32_t>(list->size());
    list->push_back(entry);
  }
  into->named_ = true;
  // By its key: adding the entry of `into` may have rehashed the map, which
  // keeps its elements (so `moving` is still good) but not its iterators.
  ends.byCell.erase(from);
  from->named_ = false;
}

void grid_ConnectionEx::init(int index, grid_Cell* first, grid_Cell* second, int orientation,
                             double area, double d1, double d2, double betaX, double sigmaX) {
  setEnds(first, second);
  index_ = index;
  orientation_ = orientation;
  area_ = area;
  d1_ = d1;
  d2_ = d2;
  betaX_ = betaX;
  sigmaX_ = sigmaX;
}

void grid_ConnectionEx::read(db_ObjectStream& stream) {
  stream.readInt(index_);
  grid_Cell* first = nullptr;
  grid_Cell* second = nullptr;
  stream.readRefAs(first);
  stream.readRefAs(second);
  setEnds(first, second);
  stream.readInt(orientation_);
  stream.readDouble(area_);
  stream.readDouble(d1_);
  stream.readDouble(d2_);
  stream.readDouble(betaX_);
  stream.readDouble(sigmaX_);
}

void grid_ConnectionEx::write(db_ObjectStream& stream) {
  stream.writeInt(index_);
  stream.writeRef(ends_[0].cell);
  stream.writeRef(ends_[1].cell);
  stream.writeInt(orientation_);
  stream.writeDouble(area_);
  stream.writeDouble(d1_);
  stream.writeDouble(d2_);
  stream.writeDouble(betaX_);
  stream.writeDouble(sigmaX_);
}

grid_ExtraCell::grid_ExtraCell() : grid_Cell(-1, 0.0, 0.0, 0.0) {}

grid_ExtraCell::grid_ExtraCell(AttributeSet* templateSet) : grid_ExtraCell() {
  auto set = std::make_unique<AttributeSet>(templateSet);
  paramstore::give<paramstore::Kind::Set>(
      set.get(), grid_detail::kToughMaterial,
      std::make_unique<AttributeSet>(
          templateSet != nullptr ? grid_detail::materialOf(templateSet, grid_detail::kToughMaterial)
                                 : nullptr));
  adoptAttributes(set.release());
}

grid_ExtraCell::~grid_ExtraCell() {
  removeAllConnections();
  delete adoptAttributes(nullptr);
}

void grid_ExtraCell::read(db_ObjectStream& stream) {
  grid_Cell::read(stream);
  int32_t count = 0;
  stream.readInt(count);
  stream.checkCount(count, kMinIntBytes);
  removeAllConnections();
  connections_.assign(static_cast<size_t>(count), nullptr);
  for (grid_ConnectionEx*& connection : connections_) {
    // The extra cell owns its connections: the stream refuses a file that
    // gives one connection to two owners, or another class in its place,
    // before anything is claimed.
    stream.readOwningRefAs(connection);
    if (connection == nullptr)
      stream.damaged("an extra cell holds null where a connection belongs");
  }
}

void grid_ExtraCell::write(db_ObjectStream& stream) {
  grid_Cell::write(stream);
  stream.writeInt(static_cast<int32_t>(connections_.size()));
  for (grid_ConnectionEx* connection : connections_) stream.writeRef(connection);
}

double grid_ExtraCell::getVolume() const {
  AttributeSet* set = getAttributes();
  return set != nullptr ? ToughConstants::getVolFactor(set) : 0.0;
}

void grid_ExtraCell::addConnection(grid_ConnectionEx* connection) {
  connections_.push_back(connection);
}

void grid_ExtraCell::removeAllConnections() {
  for (grid_ConnectionEx* connection : connections_) delete connection;
  std::vector<grid_ConnectionEx*>().swap(connections_);
}
