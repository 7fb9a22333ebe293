#pragma once

// A grid whose columns stack their own layers: x and y gridlines as in the
// rectilinear grid, and in every column (i, j) the layers k = 0..nz-1 stacked
// upwards without gaps, each cell with its own z centre and thickness.

#include "grid/grid_Grid.h"

class grid_GridShiftZ final : public grid_GridRect {
 public:
  static constexpr const char* kClassKey = "class grid_GridShiftZ";
  // The marker that begins the current record; -marker is its version.
  static constexpr int32_t kMarker = -1001;

  grid_GridShiftZ() = default;
  // base: nx * ny column bottoms indexed i + j * nx; dz: nx * ny * nz layer
  // thicknesses in cell order.
  grid_GridShiftZ(int nx, int ny, int nz, double x0, double y0, const double* base,
                  const double* dx, const double* dy, const double* dz, int gridType);
  // The shifted-Z form of a rectilinear grid in the same place, made of its
  // cells: takes over the cells (with their ids and sets), the x and y
  // gridlines and the grid type; every column is based at the rectilinear
  // grid's bottom and stacks the thicknesses of column (0, 0), as in the
  // rectilinear grid. `from` is left without cells. No cell is allocated, so
  // upgrading a large grid does not hold two grids' cells at once.
  explicit grid_GridShiftZ(grid_GridRect& from);

  // Whether the nx * ny columns of nz layers stacked on the bottoms `base`
  // with the thicknesses `dz` (laid out as the constructor takes them) stay
  // finite: every bottom finite, no thickness negative or not finite, no
  // column top past the largest double. A thickness of 0 (a layer pinched
  // out in that column) passes.
  static bool columnsFit(int nx, int ny, int nz, const double* base, const double* dz);

  // Record: the marker -1001, nx, ny, nz, the x and y gridlines, the cell
  // count, a reference per cell, the grid type. The older record begins with
  // nx itself and has no grid type.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

  grid_CellXYZ* getCellByPos(double x, double y, double z) const override;
  using grid_GridRect::getCellBy2DPos;
  grid_CellXYZ* getCellBy2DPos(int i, double y, double z) const override;
  grid_CellXYZ* getCellBy2DPos(double x, int j, double z) const override;
  // On z: moves the face between layers index - 1 and index in every column.
  int moveGridline(int axis, int index, double displacement) override;
  // On z: splits layer `index` of every column at the fraction of its thickness.
  int insertGridline(int axis, int index, double fraction) override;
  // On z: merges layers index - 1 and index of every column; 0, or 1 when
  // nothing was done.
  int deleteGridline(int axis, int index) override;
  double getMaxZ() const override;
  double getMinZ() const override;
  // -1.0 for z as well: the grid has no z gridlines.
  double getGridline(int axis, int index) const override;

  // The cell's thickness becomes t and its column is restacked upwards from
  // the column's bottom. Nothing happens for a cell of another grid. False,
  // with nothing changed, when t is negative or not finite or the column's
  // top would pass the largest double (as columnsFit refuses at creation);
  // a thickness of 0 pinches the layer out.
  bool setThickness(grid_Cell* cell, double t);
  // For a cell of layer 0: shifts its column so that its bottom lies at
  // `value`; nothing happens for a cell of another layer or grid. False,
  // with nothing changed, when value is not finite or a shifted cell's
  // centre or top would not be.
  bool setTop(grid_Cell* cell, double value);

 private:
  // The layer of column (i, j) that holds z (the column top in the top
  // layer), or -1 outside the column.
  int columnLayer(int i, int j, double z) const;
  // The position of a cell of this grid from its id, or -1.
  int64_t positionOf(const grid_Cell* cell) const;
};
