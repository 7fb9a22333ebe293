#pragma once

// Structured grids of box cells. Cells are numbered from 1 in x-fastest
// order: cell (i, j, k) sits at position (k * ny + j) * nx + i and has the id
// position + 1. grid_GridRect (and its document-built twin grid_GridXYZ) is
// rectilinear; grid_GridShiftZ keeps the x and y gridlines and stacks each
// column's own layers.

#include <cstdint>
#include <vector>

#include "grid/grid_Cell.h"
#include "grid/grid_CellIter.h"
#include "valuebase/FindInterval.h"

class grid_Grid : public db_Persistent {
 public:
  virtual int getNumCells() const = 0;
  // The cell containing the point, or null.
  virtual grid_CellXYZ* getCellByPos(double x, double y, double z) const = 0;
  // The cell with this id when 1 <= id <= the cell count, else null.
  virtual grid_CellXYZ* getCellById(int id) const = 0;
  // A new iterator over the cells in id order; the caller owns it.
  virtual grid_CellIter* getCellIterator() const = 0;
};

class grid_GridRect : public grid_Grid {
 public:
  static constexpr const char* kClassKey = "class grid_GridRect";

  // What reading fills: no cells, no gridlines, axis factors 1, type 0.
  grid_GridRect();
  // From an origin and the cell widths of each axis (grid type 0).
  grid_GridRect(double x0, double y0, double z0, const double* dx, int nx, const double* dy, int ny,
                const double* dz, int nz);
  // nx x ny x nz cells over the box, widths growing by the ratio of each axis.
  grid_GridRect(int nx, int ny, int nz, double x0, double y0, double z0, double x1, double y1,
                double z1, double rx, double ry, double rz, int gridType);
  grid_GridRect(const grid_GridRect&) = delete;
  grid_GridRect& operator=(const grid_GridRect&) = delete;
  // Deletes the cells, each with the set it owns (grid_Cell::adoptAttributes);
  // a set a cell only holds is its owner's.
  ~grid_GridRect() override;

  // Record: nx, ny, nz, the x, y and z gridlines, the cell count, a reference
  // per cell, the three axis factors and the grid type.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
  // A failed read deletes every cell it made itself: the grid lets go of them.
  void abandonRead() override { cells_.clear(); }

  int getNumCells() const override { return static_cast<int>(cells_.size()); }
  grid_CellXYZ* getCellByPos(double x, double y, double z) const override;
  grid_CellXYZ* getCellById(int id) const override;
  grid_CellIter* getCellIterator() const override;

  // Moves an interior gridline by a displacement: 0 moved, 1 refused (a
  // boundary gridline, or closer than 1e-6 of the axis extent to a
  // neighbour). No cell is created or renumbered.
  virtual int moveGridline(int axis, int index, double displacement);
  // Splits slab `index` (0 <= index < n) at the fraction of its width; the
  // new cells copy the attributes of the cells they were split from. 0, or 1
  // when nothing was done (index or axis out of range, too many cells, a
  // fraction that splitFits refuses).
  virtual int insertGridline(int axis, int index, double fraction);
  // Removes interior gridline `index` (1 <= index <= n - 1), merging the two
  // slabs beside it into the lower one. 0, or 1 when nothing was done.
  virtual int deleteGridline(int axis, int index);
  virtual double getMaxX() const;
  virtual double getMaxY() const;
  virtual double getMaxZ() const;
  virtual double getMinX() const;
  virtual double getMinY() const;
  virtual double getMinZ() const;
  // n + 1 for the axes 0, 1, 2; -1 for another axis.
  virtual int getNumGridlines(int axis) const;
  // -1.0 for another axis. The index must lie within the axis.
  virtual double getGridline(int axis, int index) const;
  // The indices must lie within the grid.
  virtual grid_CellXYZ* getCellByIndex(int i, int j, int k) const;
  virtual grid_CellXYZ* getCellBy2DPos(int i, double y, double z) const;
  virtual grid_CellXYZ* getCellBy2DPos(double x, int j, double z) const;
  virtual grid_CellXYZ* getCellBy2DPos(double x, double y, int k) const;
  virtual int getGridType() const { return gridType_; }

  // Whether an axis of n cells from the origin with these widths has finite
  // gridlines that never descend: the origin finite, no width negative or
  // not finite, no gridline past the largest double. A width of 0 (a cell of
  // no extent, a pinched-out layer) passes: stored grids may hold equal
  // gridlines. Callers refuse a grid whose axes do not fit before making it.
  static bool axisFits(double origin, const double* widths, int n);
  // Whether a slab may be split at this fraction of its width: strictly
  // between 0 and 1 (so not NaN). Any other fraction would put the new
  // gridline outside the slab, and gridlines that do not ascend make a grid
  // that lookups cannot search and object files refuse.
  static bool splitFits(double fraction) { return fraction > 0.0 && fraction < 1.0; }

  // Gives every cell a new empty attribute set of its own (freed with the
  // cell, or when a set given in its place takes over:
  // grid_Cell::adoptAttributes); a set the cell owned before goes.
  void createCellAttributes();
  // Ids 1..n in cell order.
  void renumberCells();

  int getNX() const { return n_[0]; }
  int getNY() const { return n_[1]; }
  int getNZ() const { return n_[2]; }
  double getAxisFactor(int axis) const { return factors_[axis]; }
  // Whether the grid made every cell's set (createCellAttributes).
  bool ownsCellAttributes() const { return ownsAttributes_; }

 protected:
  // Takes a rectilinear grid's cells over (its converting constructor).
  friend class grid_GridShiftZ;

  // The cell's index along an axis for a coordinate on it (ends included, the
  // last gridline in the last cell), or -1 outside. Inline: position lookups
  // run it three times per point.
  int axisIndex(int axis, double c) const {
    const int n = n_[axis];
    if (n < 1) return -1;
    const double* g = lines_[axis].data();
    if (!(g[0] <= c && c <= g[n])) return -1;
    const int i = findInterval(c, n + 1, g);
    return i < n ? i : n - 1;
  }
  int position(int i, int j, int k) const { return (k * n_[1] + j) * n_[0] + i; }
  // Fills the gridlines of an axis from its origin and widths.
  void setGridlines(int axis, double origin, const double* widths, int n);
  // Makes the cells from the gridlines (z from the z gridlines when given).
  void buildCells();
  // Places a cell along an axis between two coordinates.
  static void setSpan(grid_CellXYZ* cell, int axis, double lo, double hi);
  static double centreOf(const grid_CellXYZ* cell, int axis);
  static double halfOf(const grid_CellXYZ* cell, int axis);

  // Rebuilds the cell array with slab s of the axis split in two: each cell
  // of the slab stays as the lower part and split(cell) answers the new
  // upper one. The caller has checked that the counts fit.
  template <class Split>
  void splitSlab(int axis, int s, Split split);
  // Rebuilds the cell array with slabs s - 1 and s of the axis merged:
  // merge(lower, upper) shapes the lower cell, then the upper one is merged
  // away (mergeAway).
  template <class Merge>
  void mergeSlabs(int axis, int s, Merge merge);
  // Deletes a cell merged into `lower`: the connections that name it name
  // `lower` from then on, and a set it owns goes with it.
  void mergeAway(grid_CellXYZ* upper, grid_CellXYZ* lower);
  // A new cell with the place and sizes of `from` and a copy of its set
  // (cloneAttributes: what the set owns copied, what it holds held), which
  // the new cell owns.
  grid_CellXYZ* copyOf(const grid_CellXYZ* from);
  // Deletes the cell with the set it owns.
  void deleteCell(grid_CellXYZ* cell);
  // Reads the cell count and the cell references of a record.
  void readCells(db_ObjectStream& stream, int64_t expected);
  void writeCells(db_ObjectStream& stream);
  void writeGridlines(db_ObjectStream& stream, int axes);
  void clear();

  // Whenever n_[axis] >= 1, lines_[axis] holds n_[axis] + 1 gridlines (but
  // for z in the shifted grid, which has none and never searches them).
  int32_t n_[3] = {0, 0, 0};
  double factors_[3] = {1.0, 1.0, 1.0};
  int32_t gridType_ = 0;
  std::vector<double> lines_[3];
  std::vector<grid_CellXYZ*> cells_;
  bool ownsAttributes_ = false;
};

class grid_GridXYZ final : public grid_GridRect {
 public:
  static constexpr const char* kClassKey = "class grid_GridXYZ";
  using grid_GridRect::grid_GridRect;
  const char* className() const override { return kClassKey; }
};
