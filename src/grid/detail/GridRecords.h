#pragma once

// Checks shared by the grid records.

#include <cstdint>
#include <vector>

class db_ObjectStream;

namespace grid_detail {

// Whether a grid of n0 x n1 x n2 cells can be numbered with int ids.
bool countFits(int64_t n0, int64_t n1, int64_t n2);

// Checks the counts n[0..2] and reads the gridlines of the first `axes` axes
// after checking them against the data left; raises db_FileError on a
// negative or oversized count or gridlines that do not ascend. Answers the
// cell count.
int64_t readAxes(db_ObjectStream& stream, int32_t* n, std::vector<double>* lines, int axes);

}  // namespace grid_detail
