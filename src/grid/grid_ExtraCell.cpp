#include "grid/grid_ExtraCell.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "core/util/Runtime.h"
#include "grid/detail/CellKeys.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"
#include "params/ToughConstants.h"

namespace {

// The connections that name each cell, by the cell (once per end on it).
// Only cells whose named_ flag is set are in it, so deleting any other cell
// looks nothing up. A service of the runtime: the native objects Java still
// holds go before it.
struct CellEnds {
  std::mutex lock;
  std::unordered_map<const grid_Cell*, std::vector<grid_ConnectionEx*>> byCell;
};

CellEnds& cellEnds() {
  static constinit runtime::Service<CellEnds> instance(runtime::Stage::Objects);
  return instance.get();
}

// Takes one entry of the connection off the cell's list (under the lock).
void forget(CellEnds& ends, const grid_Cell* cell, const grid_ConnectionEx* connection) {
  auto found = ends.byCell.find(cell);
  if (found == ends.byCell.end()) return;
  std::vector<grid_ConnectionEx*>& list = found->second;
  auto entry = std::find(list.begin(), list.end(), connection);
  if (entry != list.end()) list.erase(entry);
  if (list.empty()) ends.byCell.erase(found);
}

}  // namespace

grid_ConnectionEx::~grid_ConnectionEx() {
  if (ends_[0].cell != nullptr || ends_[1].cell != nullptr) setEnds(nullptr, nullptr);
}

void grid_ConnectionEx::setEnds(grid_Cell* first, grid_Cell* second) {
  CellEnds& ends = cellEnds();
  std::lock_guard<std::mutex> guard(ends.lock);
  // The new cells' entries first: a failed one is taken back and nothing
  // has changed. Taking the old ones off allocates nothing.
  grid_Cell* cells[2] = {first, second};
  int added = 0;
  try {
    for (grid_Cell* cell : cells) {
      if (cell == nullptr) continue;
      ends.byCell[cell].push_back(this);
      ++added;
    }
  } catch (...) {
    for (grid_Cell* cell : cells)
      if (cell != nullptr && added-- > 0) forget(ends, cell, this);
    throw;
  }
  for (End& end : ends_) {
    if (end.cell == nullptr) continue;
    forget(ends, end.cell, this);
    if (ends.byCell.count(end.cell) == 0) end.cell->named_ = false;
  }
  for (int e = 0; e < 2; ++e) {
    ends_[e] = End{cells[e], 0, cells[e] != nullptr};
    if (cells[e] != nullptr) cells[e]->named_ = true;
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
  for (grid_ConnectionEx* connection : found->second)
    for (End& end : connection->ends_)
      if (end.cell == cell) end = End{nullptr, cell->getId(), true};
  ends.byCell.erase(found);
  cell->named_ = false;
}

void grid_ConnectionEx::cellMerged(grid_Cell* from, grid_Cell* into) {
  if (from == into) return;
  CellEnds& ends = cellEnds();
  std::lock_guard<std::mutex> guard(ends.lock);
  auto found = ends.byCell.find(from);
  if (found == ends.byCell.end()) return;
  const std::vector<grid_ConnectionEx*>& moving = found->second;
  try {
    std::vector<grid_ConnectionEx*>& list = ends.byCell[into];
    list.insert(list.end(), moving.begin(), moving.end());
  } catch (const std::bad_alloc&) {
    // No room to move the entries: the ends keep the id instead, as when
    // the cell is deleted, so that the grid's edit goes on.
    for (grid_ConnectionEx* connection : moving)
      for (End& end : connection->ends_)
        if (end.cell == from) end = End{nullptr, from->getId(), true};
    ends.byCell.erase(from);
    from->named_ = false;
    return;
  }
  for (grid_ConnectionEx* connection : moving)
    for (End& end : connection->ends_)
      if (end.cell == from) end.cell = into;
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
  ownSet_ = new AttributeSet(templateSet);
  ownMaterial_ = new AttributeSet(
      templateSet != nullptr ? grid_detail::materialOf(templateSet, grid_detail::kToughMaterial)
                             : nullptr);
  grid_detail::setMaterial(ownSet_, grid_detail::kToughMaterial, ownMaterial_);
  setAttributes(ownSet_);
}

grid_ExtraCell::~grid_ExtraCell() {
  removeAllConnections();
  if (ownsAttributes()) delete adoptAttributes(nullptr);
  // The material layer after the set that points to it.
  delete ownSet_;
  delete ownMaterial_;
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
