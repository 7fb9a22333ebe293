#pragma once

// Cells outside the structured grid (TOUGH extra cells) and the explicit
// connections that tie them to other cells.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/grid_Cell.h"

class grid_ConnectionEx final : public db_Persistent {
 public:
  static constexpr const char* kClassKey = "class grid_ConnectionEx";

  grid_ConnectionEx() = default;

  void init(int index, grid_Cell* first, grid_Cell* second, int orientation, double area, double d1,
            double d2, double betaX, double sigmaX);

  // Record: index, first and second cell references, orientation, then the
  // doubles area, d1, d2, betaX, sigmaX (area first).
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

  int getConnectionIndex() const { return index_; }
  grid_Cell* getFirst() const { return first_; }
  grid_Cell* getSecond() const { return second_; }
  // The ids of the two cells; both cells must be set.
  int getId1() const { return first_->getId(); }
  int getId2() const { return second_->getId(); }
  int getOrientation() const { return orientation_; }
  double getArea() const { return area_; }
  double getD1() const { return d1_; }
  double getD2() const { return d2_; }
  double getBetaX() const { return betaX_; }
  double getSigmaX() const { return sigmaX_; }

 private:
  int32_t index_ = 0;
  grid_Cell* first_ = nullptr;
  grid_Cell* second_ = nullptr;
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
  // has none). The cell owns these two sets.
  explicit grid_ExtraCell(AttributeSet* templateSet);
  // Deletes the connections and the sets the cell made.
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
  AttributeSet* ownSet_ = nullptr;
  AttributeSet* ownMaterial_ = nullptr;
};
