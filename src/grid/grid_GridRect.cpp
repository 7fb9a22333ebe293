/*
 * Keeps a rectangular grid as ascending gridlines on three axes plus a flat list of cells that the
 * grid deletes itself. A cell repeats its place as a centre and a size per axis, so an edit has to
 * change lines_ and the cells in step. The filled constructors set gridlines first and derive the
 * cells from them; a lookup turns coordinates into one index per axis, then into a place in
 * cells_. Gridline edits answer 0 when done and 1 when refused, and test their arguments before
 * changing anything.
 */
#include "grid/grid_Grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "grid/detail/CellKeys.h"
#include "grid/detail/GridRecords.h"
#include "grid/detail/SlabEdits.h"
#include "grid/grid_ExtraCell.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"
#include "valuebase/FindInterval.h"

namespace {

bool isAxis(int axis) {
  return axis >= 0 && axis <= 2;
}

}  // namespace

// Tells whether the product of three counts fits in an int32_t. Dividing the limit keeps the test
// itself from overflowing: for 50000 x 50000 x 1, 2147483647 / 50000 is 42949, which is below
// 50000, so the answer is false. A zero count returns early, which also avoids dividing by zero.
bool grid_detail::countFits(int64_t n0, int64_t n1, int64_t n2) {
  const int64_t limit = std::numeric_limits<int32_t>::max();
  if (n0 < 0 || n1 < 0 || n2 < 0) return false;
  if (n0 == 0 || n1 == 0 || n2 == 0) return true;
  return n0 <= limit / n1 && n0 * n1 <= limit / n2;
}

grid_GridRect::grid_GridRect() = default;

// Adds the widths up in the same order as setGridlines and tests each partial sum, so finite
// widths whose total overflows are refused as well. With n at zero or below only the origin is
// tested.
bool grid_GridRect::axisFits(double origin, const double* widths, int n) {
  double line = origin;
  if (!std::isfinite(line)) return false;
  for (int i = 0; i < n; ++i) {
    // Written so that a NaN width fails too; an infinite one fails below.
    if (!(widths[i] >= 0.0)) return false;
    line += widths[i];
    if (!std::isfinite(line)) return false;
  }
  return true;
}

grid_GridRect::grid_GridRect(double x0, double y0, double z0, const double* dx, int nx,
                             const double* dy, int ny, const double* dz, int nz) {
  setGridlines(0, x0, dx, nx);
  setGridlines(1, y0, dy, ny);
  setGridlines(2, z0, dz, nz);
  buildCells();
}

// Spaces the gridlines of an axis as a geometric series, each width being the previous one times
// the ratio. From 0 to 7 with three cells and ratio 2, the powers add up to 1 + 2 + 4 = 7, the
// first width is 7 / 7 = 1, and the gridlines become 0, 1, 3 and 7.
grid_GridRect::grid_GridRect(int nx, int ny, int nz, double x0, double y0, double z0, double x1,
                             double y1, double z1, double rx, double ry, double rz, int gridType)
    : gridType_(gridType) {
  const int counts[3] = {nx, ny, nz};
  const double from[3] = {x0, y0, z0};
  const double to[3] = {x1, y1, z1};
  const double ratios[3] = {rx, ry, rz};
  for (int axis = 0; axis < 3; ++axis) {
    const int n = std::max(counts[axis], 0);
    std::vector<double> widths(static_cast<size_t>(n));
    double sum = 0.0;
    double power = 1.0;
    for (int i = 0; i < n; ++i, power *= ratios[axis]) sum += power;
    // With no cells sum is 0 and this quotient is meaningless, but the loop below then stores
    // nothing.
    double width = (to[axis] - from[axis]) / sum;
    for (int i = 0; i < n; ++i, width *= ratios[axis]) widths[static_cast<size_t>(i)] = width;
    setGridlines(axis, from[axis], widths.data(), n);
  }
  buildCells();
}

grid_GridRect::~grid_GridRect() {
  clear();
}

// Deletes the cells but leaves n_ and lines_ as they were; a caller that goes on using the grid,
// as read does, has to set them again.
void grid_GridRect::clear() {
  for (grid_CellXYZ* cell : cells_) deleteCell(cell);
  cells_.clear();
}

// Deletes the set that adoptAttributes hands back before the cell itself goes. Null is accepted,
// which matters for a grid whose cells were only partly read.
void grid_GridRect::deleteCell(grid_CellXYZ* cell) {
  if (cell == nullptr) return;
  delete cell->adoptAttributes(nullptr);
  delete cell;
}

// The connection code must hear of the merge while upper still exists, so the notice comes before
// the delete. A cell without a name is dropped with no notice.
void grid_GridRect::mergeAway(grid_CellXYZ* upper, grid_CellXYZ* lower) {
  if (upper->isNamed()) grid_ConnectionEx::cellMerged(upper, lower);
  deleteCell(upper);
}

// Stores n + 1 gridlines for n cells as a running sum: origin 10 with widths 2 and 3 gives 10, 12
// and 15. A negative n counts as zero, and widths is then not read.
void grid_GridRect::setGridlines(int axis, double origin, const double* widths, int n) {
  n = std::max(n, 0);
  n_[axis] = n;
  std::vector<double>& lines = lines_[axis];
  lines.resize(static_cast<size_t>(n) + 1);
  lines[0] = origin;
  for (int i = 0; i < n; ++i)
    lines[static_cast<size_t>(i) + 1] = lines[static_cast<size_t>(i)] + widths[i];
}

void grid_GridRect::buildCells() {
  const std::vector<double>& x = lines_[0];
  const std::vector<double>& y = lines_[1];
  const std::vector<double>& z = lines_[2];
  // Counts too large for an int position turn into a grid without cells; this has to happen before
  // the product below is used to reserve memory.
  if (!grid_detail::countFits(n_[0], n_[1], n_[2])) n_[0] = n_[1] = n_[2] = 0;
  cells_.reserve(static_cast<size_t>(n_[0]) * static_cast<size_t>(n_[1]) *
                 static_cast<size_t>(n_[2]));
  int id = 0;
  // Here x runs fastest, then y, then z, so a cell's id is i + j * nx + k * nx * ny + 1. In a 3 x
  // 2 x 2 grid, cell (1, 1, 1) gets 1 + 3 + 6 + 1 = 11. Lookups by id and by index depend on this
  // order.
  for (int k = 0; k < n_[2]; ++k) {
    for (int j = 0; j < n_[1]; ++j) {
      for (int i = 0; i < n_[0]; ++i) {
        const auto ui = static_cast<size_t>(i);
        const auto uj = static_cast<size_t>(j);
        const auto uk = static_cast<size_t>(k);
        cells_.push_back(new grid_CellXYZ(++id, (x[ui] + x[ui + 1]) / 2, (y[uj] + y[uj + 1]) / 2,
                                          (z[uk] + z[uk + 1]) / 2, x[ui + 1] - x[ui],
                                          y[uj + 1] - y[uj], z[uk + 1] - z[uk]));
      }
    }
  }
}

// Turns two faces into the centre and size a cell stores, for one axis only: faces 2 and 6 give
// centre 4 and size 4. Any axis other than 0 and 1 is taken as z.
void grid_GridRect::setSpan(grid_CellXYZ* cell, int axis, double lo, double hi) {
  const double centre = (lo + hi) / 2;
  const double size = hi - lo;
  switch (axis) {
    case 0:
      cell->setX1(centre);
      cell->setDX(size);
      break;
    case 1:
      cell->setX2(centre);
      cell->setDY(size);
      break;
    default:
      cell->setX3(centre);
      cell->setDZ(size);
      break;
  }
}

double grid_GridRect::centreOf(const grid_CellXYZ* cell, int axis) {
  return axis == 0 ? cell->getX1() : axis == 1 ? cell->getX2() : cell->getX3();
}

double grid_GridRect::halfOf(const grid_CellXYZ* cell, int axis) {
  return axis == 0 ? cell->halfX() : axis == 1 ? cell->halfY() : cell->halfZ();
}

grid_CellXYZ* grid_GridRect::getCellByPos(double x, double y, double z) const {
  const int i = axisIndex(0, x);
  const int j = axisIndex(1, y);
  const int k = axisIndex(2, z);
  if (i < 0 || j < 0 || k < 0) return nullptr;
  return cells_[static_cast<size_t>(position(i, j, k))];
}

// Looks at the place in cells_, not at the id stored in the cell. The two agree while ids run 1,
// 2, 3 in cell order, as buildCells and renumberCells leave them.
grid_CellXYZ* grid_GridRect::getCellById(int id) const {
  if (id < 1 || id > getNumCells()) return nullptr;
  return cells_[static_cast<size_t>(id) - 1];
}

// The iterator receives a raw pointer to the storage of cells_, which no longer holds once an edit
// makes the vector reallocate.
grid_CellIter* grid_GridRect::getCellIterator() const {
  return new grid_GridRectCellIter(cells_.data(), getNumCells());
}

// Does no range check: callers must pass indices from 0 up to the cell count of the axis less one.
grid_CellXYZ* grid_GridRect::getCellByIndex(int i, int j, int k) const {
  return cells_[static_cast<size_t>(position(i, j, k))];
}

// The overload is chosen by which argument is an int. That direction is a cell index, tested here
// because getCellByIndex does not test it; the other two are coordinates found through axisIndex.
grid_CellXYZ* grid_GridRect::getCellBy2DPos(int i, double y, double z) const {
  const int j = axisIndex(1, y);
  const int k = axisIndex(2, z);
  if (i < 0 || i >= n_[0] || j < 0 || k < 0) return nullptr;
  return getCellByIndex(i, j, k);
}

grid_CellXYZ* grid_GridRect::getCellBy2DPos(double x, int j, double z) const {
  const int i = axisIndex(0, x);
  const int k = axisIndex(2, z);
  if (j < 0 || j >= n_[1] || i < 0 || k < 0) return nullptr;
  return getCellByIndex(i, j, k);
}

grid_CellXYZ* grid_GridRect::getCellBy2DPos(double x, double y, int k) const {
  const int i = axisIndex(0, x);
  const int j = axisIndex(1, y);
  if (k < 0 || k >= n_[2] || i < 0 || j < 0) return nullptr;
  return getCellByIndex(i, j, k);
}

namespace {
// An axis may have no gridlines, as in a grid whose contents a grid_GridShiftZ took over; its
// extent then reads as 0.
double lastOf(const std::vector<double>& lines) {
  return lines.empty() ? 0.0 : lines.back();
}
double firstOf(const std::vector<double>& lines) {
  return lines.empty() ? 0.0 : lines.front();
}
}  // namespace

double grid_GridRect::getMaxX() const {
  return lastOf(lines_[0]);
}
double grid_GridRect::getMaxY() const {
  return lastOf(lines_[1]);
}
double grid_GridRect::getMaxZ() const {
  return lastOf(lines_[2]);
}
double grid_GridRect::getMinX() const {
  return firstOf(lines_[0]);
}
double grid_GridRect::getMinY() const {
  return firstOf(lines_[1]);
}
double grid_GridRect::getMinZ() const {
  return firstOf(lines_[2]);
}

int grid_GridRect::getNumGridlines(int axis) const {
  return isAxis(axis) ? n_[axis] + 1 : -1;
}

// Only the axis is tested; index must lie between 0 and getNumGridlines(axis) - 1.
double grid_GridRect::getGridline(int axis, int index) const {
  if (!isAxis(axis)) return -1.0;
  return lines_[axis][static_cast<size_t>(index)];
}

// Gives each cell a new, empty set and deletes the one it replaces, so pointers to the earlier
// sets must not be kept.
void grid_GridRect::createCellAttributes() {
  for (grid_CellXYZ* cell : cells_) delete cell->adoptAttributes(new AttributeSet());
  ownsAttributes_ = true;
}

void grid_GridRect::renumberCells() {
  int id = 0;
  for (grid_CellXYZ* cell : cells_) cell->setId(++id);
}

// Moves an inner gridline; the two outer ones stay fixed. The line must keep a millionth of the
// axis length away from both neighbours: with gridlines 0, 10 and 20 the margin is 0.00002, so
// moving the middle one by 5 works and by 10 is refused. The negated test also refuses a NaN
// displacement.
int grid_GridRect::moveGridline(int axis, int index, double displacement) {
  if (!isAxis(axis) || lines_[axis].empty()) return 1;
  const int n = n_[axis];
  if (index < 1 || index > n - 1) return 1;
  std::vector<double>& g = lines_[axis];
  const auto at = static_cast<size_t>(index);
  const double tolerance = (g[static_cast<size_t>(n)] - g[0]) * 1e-6;
  const double moved = g[at] + displacement;
  if (!(g[at - 1] + tolerance <= moved && moved <= g[at + 1] - tolerance)) return 1;
  g[at] = moved;
  // Indexing c by a, b and d lets one loop serve any axis: a is the moved one, b and d are the
  // other two. For axis 1 they are 1, 2 and 0. Only the slabs on either side of the gridline
  // change.
  int c[3];
  const int a = axis;
  const int b = (axis + 1) % 3;
  const int d = (axis + 2) % 3;
  for (c[a] = index - 1; c[a] <= index; ++c[a]) {
    for (c[b] = 0; c[b] < n_[b]; ++c[b]) {
      for (c[d] = 0; c[d] < n_[d]; ++c[d]) {
        setSpan(getCellByIndex(c[0], c[1], c[2]), axis, g[static_cast<size_t>(c[a])],
                g[static_cast<size_t>(c[a]) + 1]);
      }
    }
  }
  return 0;
}

// The copy has the id and the span of the original, so the caller must give both cells their new
// spans, and the ids need renumbering before they are unique again.
grid_CellXYZ* grid_GridRect::copyOf(const grid_CellXYZ* from) {
  auto* cell = new grid_CellXYZ(from->getId(), from->getX1(), from->getX2(), from->getX3(),
                                from->getDX(), from->getDY(), from->getDZ());
  const AttributeSet* set = from->getAttributes();
  if (set == nullptr) return cell;
  // The copy holds what the set holds and has copies of what the set owns
  // (a material layer made for the cell). The new cell owns the copy, which
  // goes with the cell (a merge, another set given, the grid's delete).
  AttributeSet* copy = set->cloneAttributes();
  cell->adoptAttributes(copy);
  // The material layer the set itself names (TETRAD's first, else TOUGH's)
  // is copied for the new cell even when the set only holds it, so that
  // each of the two cells changes a layer of its own; the copy is the new
  // set's.
  for (const char* key : {grid_detail::kTetradMaterial, grid_detail::kToughMaterial}) {
    if (!set->isDefined(key)) continue;
    const auto* entry = dynamic_cast<const Attr<AttributeSet*>*>(set->buffer().find(key));
    AttributeSet* layer = entry != nullptr ? entry->value() : nullptr;
    // A layer the set owns was already copied along with the set; only a layer it merely holds
    // needs a copy here.
    if (layer != nullptr && !entry->owns())
      paramstore::give<paramstore::Kind::Set>(
          copy, key, std::unique_ptr<AttributeSet>(layer->cloneAttributes()));
    // The first key that is defined decides, even if its entry gave no layer to copy.
    break;
  }
  return cell;
}

// Splits slab index at a fraction of its width: between 10 and 20, a fraction of 0.25 puts the new
// gridline at 12.5.
int grid_GridRect::insertGridline(int axis, int index, double fraction) {
  if (!isAxis(axis) || lines_[axis].empty()) return 1;
  if (index < 0 || index >= n_[axis] || !splitFits(fraction)) return 1;
  int64_t n[3] = {n_[0], n_[1], n_[2]};
  ++n[axis];
  if (!grid_detail::countFits(n[0], n[1], n[2])) return 1;
  std::vector<double>& g = lines_[axis];
  const auto at = static_cast<size_t>(index);
  const double lo = g[at];
  const double hi = g[at + 1];
  double line = lo + fraction * (hi - lo);
  // Gridlines more than the largest double apart (a stored grid may hold
  // them) overflow their difference: weigh the two instead. Rounding may
  // not take the new gridline past either neighbour.
  if (!std::isfinite(line)) line = lo * (1.0 - fraction) + hi * fraction;
  line = std::clamp(line, lo, hi);
  g.insert(g.begin() + static_cast<std::ptrdiff_t>(at) + 1, line);
  // The existing cell shrinks to the lower part and keeps its address; the new cell returned to
  // splitSlab takes the upper part.
  splitSlab(axis, index, [&](grid_CellXYZ* cell) {
    grid_CellXYZ* upper = copyOf(cell);
    setSpan(cell, axis, lo, line);
    setSpan(upper, axis, line, hi);
    return upper;
  });
  return 0;
}

// Removes an inner gridline and joins the slabs on its two sides. With gridlines 0, 10, 20 and 30,
// deleting index 1 leaves the lower cells spanning 0 to 20. Both outer faces are read before the
// erase shifts the later gridlines down.
int grid_GridRect::deleteGridline(int axis, int index) {
  if (!isAxis(axis) || lines_[axis].empty()) return 1;
  if (index < 1 || index > n_[axis] - 1) return 1;
  std::vector<double>& g = lines_[axis];
  const auto at = static_cast<size_t>(index);
  const double lo = g[at - 1];
  const double hi = g[at + 1];
  mergeSlabs(axis, index,
             [&](grid_CellXYZ* lower, grid_CellXYZ*) { setSpan(lower, axis, lo, hi); });
  g.erase(g.begin() + static_cast<std::ptrdiff_t>(at));
  return 0;
}

// Records -------------------------------------------------------------------

void grid_GridRect::readCells(db_ObjectStream& stream, int64_t expected) {
  int32_t count = 0;
  stream.readInt(count);
  if (count != expected)
    stream.damaged("a grid of " + std::to_string(n_[0]) + " x " + std::to_string(n_[1]) + " x " +
                   std::to_string(n_[2]) + " cells stores " + std::to_string(count) + " cells");
  stream.checkCount(count, kMinIntBytes);
  // Slots start as null so that, if reading stops part way, clear meets either a cell or a null
  // that deleteCell skips.
  cells_.assign(static_cast<size_t>(count), nullptr);
  for (grid_CellXYZ*& cell : cells_) {
    stream.readRefAs(cell);
    // The next line uses the cell, so this relies on damaged not returning.
    if (cell == nullptr) stream.damaged("a grid holds a null cell");
    // The flag catches a reference stored twice, which would otherwise make clear delete the same
    // cell twice.
    if (cell->heldByGrid_) stream.damaged("a cell belongs to a grid twice");
    cell->heldByGrid_ = true;
    // The grid deletes its cells: none may also go to the caller on its own.
    stream.refuseAtTopLevel(cell);
  }
}

void grid_GridRect::writeCells(db_ObjectStream& stream) {
  stream.writeInt(getNumCells());
  for (grid_CellXYZ* cell : cells_) stream.writeRef(cell);
}

// Checks three counts but reads gridlines for the first axes only: three for a rectangular grid,
// two where the z layers differ by column. Returns the number of cells the record must hold.
int64_t grid_detail::readAxes(db_ObjectStream& stream, int32_t* n, std::vector<double>* lines,
                              int axes) {
  int64_t gridlines = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (n[axis] < 0) stream.damaged("a grid has a negative cell count " + std::to_string(n[axis]));
    if (axis < axes) gridlines += int64_t{n[axis]} + 1;
  }
  if (!grid_detail::countFits(n[0], n[1], n[2]))
    stream.damaged("a grid of " + std::to_string(n[0]) + " x " + std::to_string(n[1]) + " x " +
                   std::to_string(n[2]) + " cells is too large");
  stream.checkCount(gridlines, kMinIntBytes);
  for (int axis = 0; axis < axes; ++axis) {
    std::vector<double>& g = lines[axis];
    g.assign(static_cast<size_t>(n[axis]) + 1, 0.0);
    for (double& line : g) stream.readDouble(line);
    for (size_t i = 0; i + 1 < g.size(); ++i) {
      // The negated comparison also rejects a NaN next to another gridline. Equal neighbours pass,
      // so a cell of zero width is allowed.
      if (!(g[i] <= g[i + 1])) stream.damaged("the gridlines of a grid do not ascend");
    }
  }
  return int64_t{n[0]} * n[1] * n[2];
}

void grid_GridRect::read(db_ObjectStream& stream) {
  clear();
  ownsAttributes_ = false;
  for (int32_t& n : n_) stream.readInt(n);
  const int64_t count = grid_detail::readAxes(stream, n_, lines_, 3);
  readCells(stream, count);
  // Older records end after the cells. Their end is known when the data ends
  // there, and files of the older object-file format hold only older records;
  // anywhere else the data after the cells belongs to this record, never to
  // the next object.
  if (stream.bytesLeft() == 0 || stream.version() == 0) {
    // A record without these fields must not keep values from whatever the grid held before.
    factors_[0] = factors_[1] = factors_[2] = 1.0;
    gridType_ = 0;
    return;
  }
  for (double& factor : factors_) stream.readDouble(factor);
  stream.readInt(gridType_);
}

void grid_GridRect::writeGridlines(db_ObjectStream& stream, int axes) {
  for (int axis = 0; axis < axes; ++axis) {
    // A grid made empty has no gridlines yet; its record still holds n + 1.
    const std::vector<double>& g = lines_[axis];
    for (size_t i = 0; i <= static_cast<size_t>(n_[axis]); ++i)
      stream.writeDouble(i < g.size() ? g[i] : 0.0);
  }
}

// The order of the fields must stay the one read expects.
void grid_GridRect::write(db_ObjectStream& stream) {
  for (int32_t n : n_) stream.writeInt(n);
  writeGridlines(stream, 3);
  writeCells(stream);
  for (double factor : factors_) stream.writeDouble(factor);
  stream.writeInt(gridType_);
}
