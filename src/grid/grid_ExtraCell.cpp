#include "grid/grid_ExtraCell.h"

#include "grid/detail/CellKeys.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"
#include "params/ToughConstants.h"

#include <string>

void grid_ConnectionEx::init(int index, grid_Cell* first, grid_Cell* second, int orientation,
                             double area, double d1, double d2, double betaX, double sigmaX) {
  index_ = index;
  first_ = first;
  second_ = second;
  orientation_ = orientation;
  area_ = area;
  d1_ = d1;
  d2_ = d2;
  betaX_ = betaX;
  sigmaX_ = sigmaX;
}

void grid_ConnectionEx::read(db_ObjectStream& stream) {
  stream.readInt(index_);
  stream.readRefAs(first_);
  stream.readRefAs(second_);
  stream.readInt(orientation_);
  stream.readDouble(area_);
  stream.readDouble(d1_);
  stream.readDouble(d2_);
  stream.readDouble(betaX_);
  stream.readDouble(sigmaX_);
}

void grid_ConnectionEx::write(db_ObjectStream& stream) {
  stream.writeInt(index_);
  stream.writeRef(first_);
  stream.writeRef(second_);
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
