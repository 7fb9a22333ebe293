#include "grid/grid_Cell.h"

#include <cstdio>

#include "core/text/Log.h"
#include "grid/grid_ExtraCell.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"

// A grid holds millions of cells: the cell's flags share the padding after
// its id, so a box cell stays nine words long.
static_assert(sizeof(grid_CellXYZ) <= 9 * sizeof(double));

grid_Cell::~grid_Cell() {
  if (named_) grid_ConnectionEx::cellDeleted(this);
}

void grid_Cell::read(db_ObjectStream& stream) {
  stream.readInt(id_);
  // Older records end after the id. A coordinate is read only while data is
  // left, so a record in the middle of a file never takes the next object's
  // bytes for its centre.
  for (double* coordinate : {&x_, &y_, &z_}) {
    *coordinate = 0.0;
    if (stream.bytesLeft() > 0) stream.readDouble(*coordinate);
  }
  if (stream.bytesLeft() > 0) {
    stream.readRefAs(attributes_);
  } else {
    attributes_ = nullptr;
  }
}

void grid_Cell::write(db_ObjectStream& stream) {
  stream.writeInt(id_);
  stream.writeDouble(x_);
  stream.writeDouble(y_);
  stream.writeDouble(z_);
  stream.writeRef(attributes_);
}

void grid_CellXYZ::read(db_ObjectStream& stream) {
  grid_Cell::read(stream);
  stream.readDouble(hx_);
  stream.readDouble(hy_);
  stream.readDouble(hz_);
}

void grid_CellXYZ::write(db_ObjectStream& stream) {
  grid_Cell::write(stream);
  stream.writeDouble(hx_);
  stream.writeDouble(hy_);
  stream.writeDouble(hz_);
}

grid_FaceIter* grid_CellXYZ::newFaceIter() {
  return new grid_FaceIterXYZ(this);
}

grid_Face* grid_FaceIterXYZ::faceAt(int face) const {
  // Corner signs of each face's four vertices, in the order of the faces.
  static constexpr signed char kCorners[6][4][3] = {
      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
      {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
      {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
  };
  if (face < 0 || face > 5) {
    logMessage(LogSeverity::error, "Fatal error in grid_FaceVertexIterXYZ");
    return nullptr;
  }
  auto* vertices = new grid_Vertex[4];
  for (int v = 0; v < 4; ++v) {
    const signed char* s = kCorners[face][v];
    vertices[v] =
        grid_Vertex(cell_->getX1() + s[0] * cell_->halfX(), cell_->getX2() + s[1] * cell_->halfY(),
                    cell_->getX3() + s[2] * cell_->halfZ());
  }
  return new grid_Face(vertices, 4);
}
