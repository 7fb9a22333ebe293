/*
 * Both rebuilds fill a fresh array in x-fastest order and find the old cells through the counts
 * not yet changed. They then swap the array in, store the new count and renumber the ids. The
 * gridlines in lines_ are not touched here.
 */
#pragma once

// The cell-array rebuilds behind gridline insertion and deletion, shared by
// the rectilinear and the shifted-Z grid.

#include <cstddef>
#include <vector>

#include "grid/grid_Grid.h"

template <class Split>
void grid_GridRect::splitSlab(int axis, int s, Split split) {
  int n[3] = {n_[0], n_[1], n_[2]};
  ++n[axis];
  std::vector<grid_CellXYZ*> fresh;
  fresh.reserve(static_cast<size_t>(n[0]) * static_cast<size_t>(n[1]) * static_cast<size_t>(n[2]));
  int c[3];
  for (c[2] = 0; c[2] < n[2]; ++c[2]) {
    for (c[1] = 0; c[1] < n[1]; ++c[1]) {
      for (c[0] = 0; c[0] < n[0]; ++c[0]) {
        int old[3] = {c[0], c[1], c[2]};
        // With s = 1 on an axis of 3, new indices 0, 1, 2, 3 read old 0, 1, 1, 2.
        if (c[axis] > s) --old[axis];
        grid_CellXYZ* cell = cells_[static_cast<size_t>(position(old[0], old[1], old[2]))];
        fresh.push_back(c[axis] == s + 1 ? split(cell) : cell);
      }
    }
  }
  cells_.swap(fresh);
  // Stored only after the loop, because position() needs the old counts.
  n_[axis] = n[axis];
  renumberCells();
}

template <class Merge>
void grid_GridRect::mergeSlabs(int axis, int s, Merge merge) {
  int n[3] = {n_[0], n_[1], n_[2]};
  --n[axis];
  std::vector<grid_CellXYZ*> fresh;
  fresh.reserve(static_cast<size_t>(n[0]) * static_cast<size_t>(n[1]) * static_cast<size_t>(n[2]));
  int c[3];
  for (c[2] = 0; c[2] < n[2]; ++c[2]) {
    for (c[1] = 0; c[1] < n[1]; ++c[1]) {
      for (c[0] = 0; c[0] < n[0]; ++c[0]) {
        int old[3] = {c[0], c[1], c[2]};
        // With s = 2 on an axis of 4, new indices 0, 1, 2 read old 0, 1, 3.
        if (c[axis] >= s) ++old[axis];
        grid_CellXYZ* cell = cells_[static_cast<size_t>(position(old[0], old[1], old[2]))];
        if (c[axis] == s - 1) {
          ++old[axis];
          grid_CellXYZ* upper = cells_[static_cast<size_t>(position(old[0], old[1], old[2]))];
          merge(cell, upper);
          // Comes after merge, which may still read the upper cell deleted here.
          mergeAway(upper, cell);
        }
        fresh.push_back(cell);
      }
    }
  }
  cells_.swap(fresh);
  n_[axis] = n[axis];
  renumberCells();
}
