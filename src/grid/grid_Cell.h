#pragma once

// Cells of the structured grids and of the TOUGH document: an id, a centre
// and an attribute set, which the cell either owns (a set it was given with
// adoptAttributes: whoever deletes the cell deletes the set with it) or holds
// for another owner (a document's material, a set a file's reader keeps). grid_CellXYZ is a box
// cell (stored as half sizes); its face iterator hands out the six faces of the box as four-vertex
// polygons.

#include <cstdint>

#include "objdb/db_Persistent.h"

class AttributeSet;
class grid_FaceIter;

class grid_Cell : public db_Persistent {
 public:
  grid_Cell() = default;
  grid_Cell(int id, double x, double y, double z) : id_(id), x_(x), y_(y), z_(z) {}
  grid_Cell(const grid_Cell&) = delete;
  grid_Cell& operator=(const grid_Cell&) = delete;
  // Connections that name the cell keep its id and lose the cell.
  ~grid_Cell() override;

  // Record: id, x, y, z, attribute reference. Centre coordinates missing at
  // the end of the data (older records) read as 0.0.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class grid_Cell"; }

  virtual double getVolume() const = 0;
  // A new face iterator the caller owns, or null for cells without faces.
  virtual grid_FaceIter* newFaceIter() = 0;

  int getId() const { return id_; }
  void setId(int id) { id_ = id; }
  double getX1() const { return x_; }
  double getX2() const { return y_; }
  double getX3() const { return z_; }
  void setX1(double x) { x_ = x; }
  void setX2(double y) { y_ = y; }
  void setX3(double z) { z_ = z; }
  AttributeSet* getAttributes() const { return attributes_; }
  // Holds the set without owning it. A set the cell owned before is the
  // caller's from then on.
  void setAttributes(AttributeSet* set) {
    attributes_ = set;
    ownsSet_ = false;
  }
  // The cell takes the set (null: none) as its own: whoever deletes the cell
  // (its grid, or the extra cell itself) deletes the set with it. Answers the
  // set it held before when that was its own, which the caller frees now;
  // null when it held none or held it for another owner.
  AttributeSet* adoptAttributes(AttributeSet* set) {
    AttributeSet* own = ownsSet_ ? attributes_ : nullptr;
    attributes_ = set;
    ownsSet_ = set != nullptr;
    return own;
  }
  // Whether the cell owns its set (adoptAttributes gave it).
  bool ownsAttributes() const { return ownsSet_; }
  // Whether a connection names the cell (grid_ConnectionEx keeps that).
  bool isNamed() const { return named_; }

 private:
  friend class grid_GridRect;
  friend class grid_ConnectionEx;

  int32_t id_ = 0;
  // Set when a grid takes the cell from a file, so that a file that gives one
  // cell to two grids (or twice to one) is refused: each grid deletes its
  // cells. It fills the padding after the id, as the two flags below do.
  bool heldByGrid_ = false;
  bool ownsSet_ = false;
  // Set while a connection names the cell: its delete then tells them.
  bool named_ = false;
  double x_ = 0.0;
  double y_ = 0.0;
  double z_ = 0.0;
  AttributeSet* attributes_ = nullptr;
};

class grid_CellXYZ final : public grid_Cell {
 public:
  static constexpr const char* kClassKey = "class grid_CellXYZ";

  grid_CellXYZ() = default;
  grid_CellXYZ(int id, double x, double y, double z, double dx, double dy, double dz)
      : grid_Cell(id, x, y, z), hx_(dx / 2), hy_(dy / 2), hz_(dz / 2) {}

  // Record: the cell's, then the half sizes hx, hy, hz.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

  double getVolume() const override { return 8 * hx_ * hy_ * hz_; }
  grid_FaceIter* newFaceIter() override;

  double getDX() const { return 2 * hx_; }
  double getDY() const { return 2 * hy_; }
  double getDZ() const { return 2 * hz_; }
  void setDX(double dx) { hx_ = dx / 2; }
  void setDY(double dy) { hy_ = dy / 2; }
  void setDZ(double dz) { hz_ = dz / 2; }
  double halfX() const { return hx_; }
  double halfY() const { return hy_; }
  double halfZ() const { return hz_; }

 private:
  double hx_ = 0.0;
  double hy_ = 0.0;
  double hz_ = 0.0;
};

class grid_Vertex {
 public:
  grid_Vertex() = default;
  grid_Vertex(double x, double y, double z) : x(x), y(y), z(z) {}
  virtual ~grid_Vertex() = default;

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A polygon of a cell's boundary; it owns its vertices.
class grid_Face {
 public:
  grid_Face(grid_Vertex* vertices, int count) : vertices_(vertices), count_(count) {}
  grid_Face(const grid_Face&) = delete;
  grid_Face& operator=(const grid_Face&) = delete;
  virtual ~grid_Face() { delete[] vertices_; }

  int getNumVertices() const { return count_; }
  const grid_Vertex& getVertex(int i) const { return vertices_[i]; }

 private:
  grid_Vertex* vertices_;
  int32_t count_;
};

// The six faces of a cell: +x, +y, +z, -x, -y, -z.
class grid_FaceIter {
 public:
  virtual ~grid_FaceIter() = default;
  virtual void advance() = 0;
  virtual void reset() = 0;
  virtual int count() const = 0;
  virtual bool hasMore() const = 0;
  // A new face the caller owns; null (and a message on standard output) for
  // an index outside 0..5.
  virtual grid_Face* faceAt(int face) const = 0;
  virtual grid_Face* current() const = 0;
  virtual int currentIndex() const = 0;
};

class grid_FaceIterXYZ final : public grid_FaceIter {
 public:
  explicit grid_FaceIterXYZ(const grid_CellXYZ* cell) : cell_(cell) {}

  void advance() override { ++position_; }
  void reset() override { position_ = 0; }
  int count() const override { return 6; }
  bool hasMore() const override { return position_ < 6; }
  grid_Face* faceAt(int face) const override;
  grid_Face* current() const override { return faceAt(position_); }
  int currentIndex() const override { return position_; }

 private:
  const grid_CellXYZ* cell_;
  int position_ = 0;
};
