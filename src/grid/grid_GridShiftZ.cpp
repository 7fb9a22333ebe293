/*
 * Handles a grid whose x and y gridlines are shared while its z faces differ from column to
 * column. The z position lives only in the cells, as centre and thickness, so lines_[2] stays
 * unused and z edits work on cells instead of gridlines. A column is a gapless stack: each layer's
 * centre follows from the top of the layer below, and changes to thickness or height must keep it
 * so. Lookups first find the column through the shared gridlines and then search its own faces.
 * Edits along x and y go to grid_GridRect.
 */
#include "grid/grid_GridShiftZ.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "grid/detail/CellKeys.h"
#include "grid/detail/GridRecords.h"
#include "grid/detail/SlabEdits.h"
#include "objdb/db_ObjectStream.h"
#include "valuebase/FindInterval.h"

// Takes one bottom per column, at i + j * nx, and one thickness per cell in cell order. Unlike the
// base class, the grid gets no z gridlines.
grid_GridShiftZ::grid_GridShiftZ(int nx, int ny, int nz, double x0, double y0, const double* base,
                                 const double* dx, const double* dy, const double* dz,
                                 int gridType) {
  gridType_ = gridType;
  setGridlines(0, x0, dx, nx);
  setGridlines(1, y0, dy, ny);
  n_[2] = std::max(nz, 0);
  if (!grid_detail::countFits(n_[0], n_[1], n_[2])) n_[0] = n_[1] = n_[2] = 0;
  const std::vector<double>& x = lines_[0];
  const std::vector<double>& y = lines_[1];
  cells_.reserve(static_cast<size_t>(n_[0]) * static_cast<size_t>(n_[1]) *
                 static_cast<size_t>(n_[2]));
  int id = 0;
  for (int k = 0; k < n_[2]; ++k) {
    for (int j = 0; j < n_[1]; ++j) {
      for (int i = 0; i < n_[0]; ++i) {
        const auto ui = static_cast<size_t>(i);
        const auto uj = static_cast<size_t>(j);
        const double t = dz[position(i, j, k)];
        // Stacks the layer on the one below, which must already be in cells_; the outer loop over
        // k sees to that. A base of 100 with thicknesses 4 and 6 gives centres 102 and 104 + 3 =
        // 107.
        const double z = k == 0 ? base[i + j * n_[0]] + t / 2 : [&] {
          const grid_CellXYZ* below = getCellByIndex(i, j, k - 1);
          return below->getX3() + below->halfZ() + t / 2;
        }();
        cells_.push_back(new grid_CellXYZ(++id, (x[ui] + x[ui + 1]) / 2, (y[uj] + y[uj + 1]) / 2, z,
                                          x[ui + 1] - x[ui], y[uj + 1] - y[uj], t));
      }
    }
  }
}

// Tests input laid out as the constructor takes it, following the top of each column so that
// finite thicknesses whose sum overflows are refused too. Works on a copy of base, which stays
// unchanged.
bool grid_GridShiftZ::columnsFit(int nx, int ny, int nz, const double* base, const double* dz) {
  const size_t columns =
      static_cast<size_t>(std::max(nx, 0)) * static_cast<size_t>(std::max(ny, 0));
  std::vector<double> tops(base, base + columns);
  for (const double bottom : tops) {
    if (!std::isfinite(bottom)) return false;
  }
  // Layer by layer, as dz lies: every column's top grows by its thickness.
  const double* thickness = dz;
  for (int k = 0; k < nz; ++k) {
    for (double& top : tops) {
      // Written so that a NaN thickness fails too; an infinite one fails below.
      if (!(*thickness >= 0.0)) return false;
      top += *thickness++;
      if (!std::isfinite(top)) return false;
    }
  }
  return true;
}

// Takes the cells and the x and y gridlines out of another grid and leaves that grid empty. If its
// counts are below one or do not match its cells, it stays untouched and the new grid gets only
// the grid type. The thicknesses of column (0, 0) are then applied to every column.
grid_GridShiftZ::grid_GridShiftZ(grid_GridRect& from) {
  gridType_ = from.gridType_;
  const int nx = from.n_[0];
  const int ny = from.n_[1];
  const int nz = from.n_[2];
  if (nx < 1 || ny < 1 || nz < 1 ||
      from.cells_.size() !=
          static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz))
    return;
  // The bottom and the thicknesses have to be read now, since the moves below empty the source.
  const double bottom = from.getMinZ();
  std::vector<double> dz(static_cast<size_t>(nz));
  for (int k = 0; k < nz; ++k) dz[static_cast<size_t>(k)] = from.getCellByIndex(0, 0, k)->getDZ();
  lines_[0] = std::move(from.lines_[0]);
  lines_[1] = std::move(from.lines_[1]);
  for (int axis = 0; axis < 3; ++axis) {
    n_[axis] = from.n_[axis];
    from.n_[axis] = 0;
    from.lines_[axis].clear();
  }
  cells_ = std::move(from.cells_);
  // An emptied list keeps the source's destructor from deleting cells that now belong here.
  from.cells_.clear();
  ownsAttributes_ = from.ownsAttributes_;
  from.ownsAttributes_ = false;
  const std::vector<double>& x = lines_[0];
  const std::vector<double>& y = lines_[1];
  // Layers are set from the bottom up because a centre is computed from the already placed cell
  // below. With bottom 0 and thicknesses 2 and 3 the centres become 1 and 3.5.
  for (int k = 0; k < nz; ++k) {
    const double t = dz[static_cast<size_t>(k)];
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const auto ui = static_cast<size_t>(i);
        const auto uj = static_cast<size_t>(j);
        grid_CellXYZ* cell = getCellByIndex(i, j, k);
        const double z = k == 0 ? bottom + t / 2 : [&] {
          const grid_CellXYZ* below = getCellByIndex(i, j, k - 1);
          return below->getX3() + below->halfZ() + t / 2;
        }();
        setSpan(cell, 0, x[ui], x[ui + 1]);
        setSpan(cell, 1, y[uj], y[uj + 1]);
        cell->setX3(z);
        cell->setDZ(t);
      }
    }
  }
}

// Finds the layer of column (i, j) that contains z, or -1 when z is NaN or outside the column.
// Both i and j must be valid already. Adding thicknesses from the bottom gives faces that ascend,
// as the interval search needs.
int grid_GridShiftZ::columnLayer(int i, int j, double z) const {
  const int nz = n_[2];
  if (nz < 1) return -1;
  // The faces of the column, bottom to top, in a buffer kept per thread.
  thread_local std::vector<double> faces;
  faces.resize(static_cast<size_t>(nz) + 1);
  const grid_CellXYZ* bottom = getCellByIndex(i, j, 0);
  faces[0] = bottom->getX3() - bottom->halfZ();
  for (int k = 0; k < nz; ++k)
    faces[static_cast<size_t>(k) + 1] =
        faces[static_cast<size_t>(k)] + getCellByIndex(i, j, k)->getDZ();
  if (!(faces.front() <= z && z <= faces.back())) return -1;
  // The cap keeps the answer on an existing layer when z lies on the top face of the column.
  return std::min(findInterval(z, nz + 1, faces.data()), nz - 1);
}

// The column has to be known before z means anything, so i and j are settled first and passed to
// columnLayer.
grid_CellXYZ* grid_GridShiftZ::getCellByPos(double x, double y, double z) const {
  const int i = axisIndex(0, x);
  const int j = axisIndex(1, y);
  if (i < 0 || j < 0) return nullptr;
  const int k = columnLayer(i, j, z);
  return k < 0 ? nullptr : getCellByIndex(i, j, k);
}

grid_CellXYZ* grid_GridShiftZ::getCellBy2DPos(int i, double y, double z) const {
  const int j = axisIndex(1, y);
  if (i < 0 || i >= n_[0] || j < 0) return nullptr;
  const int k = columnLayer(i, j, z);
  return k < 0 ? nullptr : getCellByIndex(i, j, k);
}

grid_CellXYZ* grid_GridShiftZ::getCellBy2DPos(double x, int j, double z) const {
  const int i = axisIndex(0, x);
  if (j < 0 || j >= n_[1] || i < 0) return nullptr;
  const int k = columnLayer(i, j, z);
  return k < 0 ? nullptr : getCellByIndex(i, j, k);
}

// Columns end at different heights, so the top layer is searched for its highest face: tops of 10
// and 14 give 14. The result is a bound for the grid, not the top of a given column.
double grid_GridShiftZ::getMaxZ() const {
  if (cells_.empty()) return 0.0;
  double top = -std::numeric_limits<double>::max();
  for (int j = 0; j < n_[1]; ++j) {
    for (int i = 0; i < n_[0]; ++i) {
      const grid_CellXYZ* cell = getCellByIndex(i, j, n_[2] - 1);
      top = std::max(top, cell->getX3() + cell->halfZ());
    }
  }
  return top;
}

double grid_GridShiftZ::getMinZ() const {
  if (cells_.empty()) return 0.0;
  double bottom = std::numeric_limits<double>::max();
  for (int j = 0; j < n_[1]; ++j) {
    for (int i = 0; i < n_[0]; ++i) {
      const grid_CellXYZ* cell = getCellByIndex(i, j, 0);
      bottom = std::min(bottom, cell->getX3() - cell->halfZ());
    }
  }
  return bottom;
}

// No single z gridline exists here, so axis 2 gets the same -1.0 as an invalid axis.
double grid_GridShiftZ::getGridline(int axis, int index) const {
  if (axis == 2) return -1.0;
  return grid_GridRect::getGridline(axis, index);
}

// Along z, moves the face between layers index - 1 and index by the same distance in each column.
int grid_GridShiftZ::moveGridline(int axis, int index, double displacement) {
  if (axis != 2) return grid_GridRect::moveGridline(axis, index, displacement);
  if (index < 1 || index > n_[2] - 1) return 1;
  // A layer may not become thinner than a millionth of the grid's height.
  const double tolerance = (getMaxZ() - getMinZ()) * 1e-6;
  // All columns are tested before any is changed, so a refusal leaves the grid as it was. A NaN
  // displacement fails the test as well.
  for (int j = 0; j < n_[1]; ++j) {
    for (int i = 0; i < n_[0]; ++i) {
      if (!(getCellByIndex(i, j, index - 1)->getDZ() + displacement >= tolerance &&
            getCellByIndex(i, j, index)->getDZ() - displacement >= tolerance))
        return 1;
    }
  }
  for (int j = 0; j < n_[1]; ++j) {
    for (int i = 0; i < n_[0]; ++i) {
      grid_CellXYZ* lower = getCellByIndex(i, j, index - 1);
      grid_CellXYZ* upper = getCellByIndex(i, j, index);
      // Half the displacement on both centres keeps the outer faces still. Layers spanning 0 to 4
      // and 4 to 10, moved by 1, get centres 2.5 and 7.5 and thicknesses 5 and 5, so they span 0
      // to 5 and 5 to 10.
      lower->setX3(lower->getX3() + displacement / 2);
      upper->setX3(upper->getX3() + displacement / 2);
      lower->setDZ(lower->getDZ() + displacement);
      upper->setDZ(upper->getDZ() - displacement);
    }
  }
  return 0;
}

int grid_GridShiftZ::insertGridline(int axis, int index, double fraction) {
  if (axis != 2) return grid_GridRect::insertGridline(axis, index, fraction);
  if (index < 0 || index >= n_[2] || !splitFits(fraction)) return 1;
  // The sum is formed in 64 bits so that adding a layer cannot overflow before the check.
  if (!grid_detail::countFits(n_[0], n_[1], int64_t{n_[2]} + 1)) return 1;
  splitSlab(2, index, [&](grid_CellXYZ* cell) {
    // Each cell is split by its own thickness, so the new face lies at a different height per
    // column. With bottom 10, thickness 8 and fraction 0.25, r is 2: the lower cell gets centre
    // 11, the upper one centre 18 - 3 = 15 and thickness 6. The old faces are read before the
    // setters change them.
    const double t = cell->getDZ();
    const double bottom = cell->getX3() - cell->halfZ();
    const double top = cell->getX3() + cell->halfZ();
    const double r = fraction * t;
    grid_CellXYZ* upper = copyOf(cell);
    cell->setX3(bottom + r / 2);
    cell->setDZ(r);
    upper->setX3(top - (t - r) / 2);
    upper->setDZ(t - r);
    return upper;
  });
  return 0;
}

int grid_GridShiftZ::deleteGridline(int axis, int index) {
  if (axis != 2) return grid_GridRect::deleteGridline(axis, index);
  if (index < 1 || index > n_[2] - 1) return 1;
  // The joined span comes from the two cells themselves, from the bottom of the lower to the top
  // of the upper, as there are no z gridlines to take it from.
  mergeSlabs(2, index, [](grid_CellXYZ* lower, grid_CellXYZ* upper) {
    setSpan(lower, 2, lower->getX3() - lower->halfZ(), upper->getX3() + upper->halfZ());
  });
  // The layers were merged: answer as every other edit does when it changed
  // the grid, so that no caller takes the merge for a refusal.
  return 0;
}

// Returns the place of a cell in cells_, or -1 for null or a cell that is not in this grid.
// Comparing the pointer rules out a cell of another grid that has the same id.
int64_t grid_GridShiftZ::positionOf(const grid_Cell* cell) const {
  if (cell == nullptr) return -1;
  const int64_t at = int64_t{cell->getId()} - 1;
  if (at < 0 || at >= getNumCells() || cells_[static_cast<size_t>(at)] != cell) return -1;
  return at;
}

// False means the thickness was refused. A cell that is not in this grid changes nothing and still
// gives true.
bool grid_GridShiftZ::setThickness(grid_Cell* cell, double t) {
  // Written so that a NaN thickness fails too; an infinite one fails below.
  if (!(t >= 0.0)) return false;
  const int64_t at = positionOf(cell);
  if (at < 0) return true;
  // Undoes the cell numbering: with nx 3 and ny 2, place 10 gives i = 10 % 3 = 1 and j = 10 / 3 %
  // 2 = 1. The layer number is not needed, since the loop below recognises the cell by its
  // pointer.
  const int i = static_cast<int>(at % n_[0]);
  const int j = static_cast<int>(at / n_[0] % n_[1]);
  const grid_CellXYZ* first = getCellByIndex(i, j, 0);
  const double bottom = first->getX3() - first->halfZ();
  // The restacked column's top, before anything changes: a refused
  // thickness leaves the column as it was.
  double top = bottom;
  for (int k = 0; k < n_[2]; ++k) {
    const grid_CellXYZ* layer = getCellByIndex(i, j, k);
    top += layer == cells_[static_cast<size_t>(at)] ? t : layer->getDZ();
  }
  if (!std::isfinite(top)) return false;
  // The new thickness must be set before restacking, which reads it back. The bottom stays put and
  // higher layers shift: thicknesses 2, 4 and 2 from 0, with the middle one set to 6, move the
  // centres from 1, 4 and 7 to 1, 5 and 9.
  cells_[static_cast<size_t>(at)]->setDZ(t);
  double running = bottom;
  for (int k = 0; k < n_[2]; ++k) {
    grid_CellXYZ* layer = getCellByIndex(i, j, k);
    layer->setX3(running + layer->halfZ());
    running += layer->getDZ();
  }
  return true;
}

// Shifts a whole column so that the lower face of its first layer, centre minus half, lies at
// value; thicknesses stay the same. With centre 5, half 2 and value 10, the shift is 7. Cells
// outside the first layer, or not in this grid, change nothing and give true.
bool grid_GridShiftZ::setTop(grid_Cell* cell, double value) {
  if (!std::isfinite(value)) return false;
  const int64_t at = positionOf(cell);
  if (at < 0 || at >= int64_t{n_[0]} * n_[1]) return true;
  const int i = static_cast<int>(at % n_[0]);
  const int j = static_cast<int>(at / n_[0]);
  const grid_CellXYZ* first = cells_[static_cast<size_t>(at)];
  const double shift = value - (first->getX3() - first->halfZ());
  // Every shifted centre and top must stay finite; checked before any moves.
  if (!std::isfinite(shift)) return false;
  for (int k = 0; k < n_[2]; ++k) {
    const grid_CellXYZ* layer = getCellByIndex(i, j, k);
    const double centre = layer->getX3() + shift;
    if (!std::isfinite(centre) || !std::isfinite(centre + layer->halfZ())) return false;
  }
  for (int k = 0; k < n_[2]; ++k) {
    grid_CellXYZ* layer = getCellByIndex(i, j, k);
    layer->setX3(layer->getX3() + shift);
  }
  return true;
}

void grid_GridShiftZ::read(db_ObjectStream& stream) {
  clear();
  ownsAttributes_ = false;
  // The first number is either a negative version marker, followed by the x count, or the x count
  // itself in records without a marker. This works because a count is never negative in a valid
  // record.
  int32_t first = 0;
  stream.readInt(first);
  int64_t version = 0;
  if (first < 0) {
    // Widened before the sign change, because the lowest int32_t has no positive counterpart.
    version = -int64_t{first};
    stream.readInt(n_[0]);
  } else {
    n_[0] = first;
  }
  stream.readInt(n_[1]);
  stream.readInt(n_[2]);
  lines_[2].clear();
  const int64_t count = grid_detail::readAxes(stream, n_, lines_, 2);
  readCells(stream, count);
  // Records without a marker, or with a version up to 1000, hold no grid type and get 0.
  gridType_ = 0;
  if (version > 1000) stream.readInt(gridType_);
}

// Starts with the marker, which read recognises by its sign, and stores gridlines for x and y
// only; the z layout travels with the cells.
void grid_GridShiftZ::write(db_ObjectStream& stream) {
  stream.writeInt(kMarker);
  for (int32_t n : n_) stream.writeInt(n);
  writeGridlines(stream, 2);
  writeCells(stream);
  stream.writeInt(gridType_);
}
