#pragma once

// Cells outside the structured grid (TOUGH extra cells) and the explicit
// connections that tie them to other cells.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/grid_Cell.h"

namespace grid_detail {
struct CellEnds;
}

// A connection between two cells. Each end follows its cell: a cell merged
// into another (a gridline deleted) hands the end on to the cell it merged
// into, and a deleted cell leaves the end with the id the cell had, so that
// no end ever names freed memory. Cells and connections of one document or
// grid are used by one thread at a time; the ends' bookkeeping itself is
// locked, so cells and connections of different documents may come and go
// on different threads.
class grid_ConnectionEx final : public db_Persistent {
 public:
  static constexpr const char* kClassKey = "class grid_ConnectionEx";

  grid_ConnectionEx() = default;
  grid_ConnectionEx(const grid_ConnectionEx&) = delete;
  grid_ConnectionEx& operator=(const grid_ConnectionEx&) = delete;
  // Its cells no longer know it.
  ~grid_ConnectionEx() override;

  void init(int index, grid_Cell* first, grid_Cell* second, int orientation, double area, double d1,
            double d2, double betaX, double sigmaX);

  // Record: index, first and second cell references, orientation, then the
  // doubles area, d1, d2, betaX, sigmaX (area first). An end whose cell was
  // deleted is written as a null reference.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

  int getConnectionIndex() const { return index_; }
  // The cells of the ends; null for an end never joined or whose cell was
  // deleted.
  grid_Cell* getFirst() const { return ends_[0].cell; }
  grid_Cell* getSecond() const { return ends_[1].cell; }
  // Whether end 0 (the first) or 1 (the second) was ever joined to a cell,
  // by init or a read.
  bool isJoined(int end) const { return ends_[end].joined; }
  // The id of the end's cell while the cell lives, else the id the cell had
  // when it was deleted; the end must have been joined.
  int endId(int end) const;
  int getId1() const { return endId(0); }
  int getId2() const { return endId(1); }
  int getOrientation() const { return orientation_; }
  double getArea() const { return area_; }
  double getD1() const { return d1_; }
  double getD2() const { return d2_; }
  double getBetaX() const { return betaX_; }
  double getSigmaX() const { return sigmaX_; }

  // What grid_Cell's destructor runs for a cell that connections name: each
  // end on it keeps the cell's id and loses the cell.
  static void cellDeleted(grid_Cell* cell);
  // A grid that merges `from` into `into` (and then deletes `from`) runs
  // this first: the ends on `from` go to `into` (or, when there is no memory
  // to note that, keep the id of `from`). Raises nothing.
  static void cellMerged(grid_Cell* from, grid_Cell* into);

 private:
  struct End {
    grid_Cell* cell = nullptr;
    union {
      // The cell's id when it was deleted (while cell is null).
      int32_t id = 0;
      // Where the end stands in its cell's list of ends (while cell is set).
      uint32_t slot;
    };
    bool joined = false;
  };
  // Joins the ends to the cells (null leaves an end unjoined), telling the
  // cells.
  void setEnds(grid_Cell* first, grid_Cell* second);
  // Takes end e off its cell's list of ends (under the lock); the list of
  // `keep` stays in the map even when the end was its last.
  void leave(grid_detail::CellEnds& ends, int e, const grid_Cell* keep[2]);

  int32_t index_ = 0;
  End ends_[2];
  int32_t orientation_ = 0;
  double d1_ = 0.0;
  double d2_ = 0.0;
  double area_ = 0.0;
  double betaX_ = 0.0;
  double sigmaX_ = 0.0;
};

class grid_ExtraCell final : public grid_Cell {
 public:
  static constexpr const char* kClassKey = "class grid_ExtraCell";

  // What reading fills: id -1, centre 0, no attributes, no connections.
  grid_ExtraCell();
  // A cell that reads every parameter through `templateSet`: its own set has
  // the template as parent and holds "TOUGH_Material", a new empty layer whose
  // parent is the template's TOUGH material (none when the template's chain
  // has none). The cell owns the set (grid_Cell::adoptAttributes), and the
  // set the layer, as a grid cell a document made does.
  explicit grid_ExtraCell(AttributeSet* templateSet);
  // Deletes the connections and the set the cell owns.
  ~grid_ExtraCell() override;

  // Record: the cell's, then the connection count and that many references.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

  // "TOUGH_VolFactor" through the attribute chain; 0.0 when the chain lacks it.
  double getVolume() const override;
  grid_FaceIter* newFaceIter() override { return nullptr; }

  // The cell owns the connection from now on.
  void addConnection(grid_ConnectionEx* connection);
  grid_ConnectionEx* getConnection(int i) const { return connections_[static_cast<size_t>(i)]; }
  int getConnectionCount() const { return static_cast<int>(connections_.size()); }
  void removeAllConnections();

 private:
  std::vector<grid_ConnectionEx*> connections_;
};
