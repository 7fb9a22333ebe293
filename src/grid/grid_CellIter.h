#pragma once

// Walks a sequence of cells: the grid's cells in id order, or (in the TOUGH
// document) the grid cells followed by the extra cells.

#include "grid/grid_Cell.h"

class grid_CellIter {
 public:
  virtual ~grid_CellIter() = default;
  virtual void advance() = 0;
  virtual void reset() = 0;
  virtual bool hasMore() const = 0;
  // The current cell; the iterator then advances.
  virtual grid_Cell* next() = 0;
  virtual int count() const = 0;
  virtual bool isValid() const = 0;
  virtual grid_Cell* cellAt(int position) const = 0;
  virtual grid_Cell* current() const = 0;
  virtual int currentId() const = 0;
  virtual double currentX() const = 0;
  virtual double currentY() const = 0;
  virtual double currentZ() const = 0;
  virtual double currentVolume() const = 0;
  virtual AttributeSet* currentAttributes() const = 0;
};

// Looks at the grid's own cell array: valid until the grid's cells change.
class grid_GridRectCellIter final : public grid_CellIter {
 public:
  grid_GridRectCellIter(grid_CellXYZ* const* cells, int count) : cells_(cells), count_(count) {}

  void advance() override { ++position_; }
  void reset() override { position_ = 0; }
  bool hasMore() const override { return position_ < count_; }
  grid_Cell* next() override { return cells_[position_++]; }
  int count() const override { return count_; }
  bool isValid() const override { return hasMore(); }
  grid_Cell* cellAt(int position) const override { return cells_[position]; }
  grid_Cell* current() const override { return cells_[position_]; }
  int currentId() const override { return cells_[position_]->getId(); }
  double currentX() const override { return cells_[position_]->getX1(); }
  double currentY() const override { return cells_[position_]->getX2(); }
  double currentZ() const override { return cells_[position_]->getX3(); }
  double currentVolume() const override { return cells_[position_]->getVolume(); }
  AttributeSet* currentAttributes() const override { return cells_[position_]->getAttributes(); }

 private:
  grid_CellXYZ* const* cells_;
  int count_;
  int position_ = 0;
};
