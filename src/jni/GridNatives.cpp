// The natives of vandrile.legacy.grid.GridRect, GridShiftZ and CellIterator.

#include <jni.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"
#include "grid/grid_CellIter.h"
#include "grid/grid_Grid.h"
#include "grid/grid_GridShiftZ.h"
#include "jni/GridPeers.h"
#include "jni/LibraryNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"

namespace grid_natives {
namespace {

// A test's hook in the deleters of walks and owned grids (gridjni::setFreeHook).
constinit std::atomic<gridjni::FreeHook> freeHook{nullptr};

void heard(gridjni::Freeing what) {
  if (const gridjni::FreeHook hook = freeHook.load()) hook(what);
}

// The cell at a position of the grid's cell array (one less than its id), or
// null past the last.
// A position comes from a handle Java holds: it is checked before its id is
// made, since the last position an element handle names (2^31 - 1) has no int
// id.
void* cellAtPosition(void* grid, uint32_t position) noexcept {
  const auto* rect = static_cast<const grid_GridRect*>(grid);
  if (position >= static_cast<uint32_t>(rect->getNumCells())) return nullptr;
  return static_cast<grid_Cell*>(rect->getCellById(static_cast<int>(position) + 1));
}

}  // namespace
}  // namespace grid_natives

namespace gridjni {

void raise(JNIEnv* env, const char* javaClass, const char* text) {
  legacypeer::throwJava(env, javaClass, text);
}

grid_GridRect& gridOf(JNIEnv* env, jobject self) {
  auto* grid = legacypeer::get<grid_GridRect>(env, self);
  if (grid == nullptr) raise(env, "java/lang/IllegalStateException", "the grid object has no grid");
  return *grid;
}

FreeHook setFreeHook(FreeHook hook) {
  return grid_natives::freeHook.exchange(hook);
}

jobject gridObject(JNIEnv* env, grid_GridRect* grid, handles::Handle owner) {
  if (grid == nullptr) return nullptr;
  const bool shifted = dynamic_cast<grid_GridShiftZ*>(grid) != nullptr;
  return legacypeer::createView(
      env, grid, shifted ? "vandrile/legacy/grid/GridShiftZ" : "vandrile/legacy/grid/GridRect",
      owner);
}

jobject cellObject(JNIEnv* env, const char* javaClass, const grid_GridRect& grid,
                   handles::Handle gridHandle, grid_Cell* cell) {
  if (cell == nullptr) return nullptr;
  // A cell sits at position id - 1; one that does not (a grid read with other
  // numbers) gets a view of its own.
  const int id = cell->getId();
  const bool placed = id >= 1 && grid.getCellById(id) == cell;
  const uint32_t position = placed ? static_cast<uint32_t>(id - 1) : UINT32_MAX;
  return legacypeer::createElement(env, javaClass, gridHandle, &grid_natives::cellAtPosition,
                                   position, cell);
}

}  // namespace gridjni

namespace grid_natives {
namespace {

using gridjni::raise;

// The number of cells along an axis (0, 1 or 2).
int cellsAlong(const grid_GridRect& grid, int axis) {
  return axis == 0 ? grid.getNX() : axis == 1 ? grid.getNY() : grid.getNZ();
}

// An axis from Java: 0, 1 or 2 (read as unsigned, so negative axes fail).
bool validAxis(jint axis) {
  return static_cast<unsigned>(axis) <= 2;
}

void checkIndex(JNIEnv* env, const char* method, const char* what, jint index, int limit) {
  if (index < 0 || index >= limit) {
    const std::string text = std::string(method) + ": " + what + " " + std::to_string(index) +
                             " is outside 0.." + std::to_string(limit - 1);
    raise(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
}

// The doubles of a Java array; a null array raises.
std::vector<double> doubles(JNIEnv* env, jdoubleArray array, const char* method, const char* name) {
  if (array == nullptr) {
    const std::string text = std::string(method) + ": " + name + " is null";
    raise(env, "java/lang/NullPointerException", text.c_str());
  }
  std::vector<double> out(static_cast<size_t>(env->GetArrayLength(array)));
  if (!out.empty()) env->GetDoubleArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
  return out;
}

void illegal(JNIEnv* env, const char* method, const char* text) {
  const std::string message = std::string(method) + ": " + text;
  raise(env, "java/lang/IllegalArgumentException", message.c_str());
}

// Takes a new grid into the Java object, which owns it from now on; a grid it
// owned before goes, with the objects on it.
void bindGrid(JNIEnv* env, jobject self, std::unique_ptr<grid_GridRect> grid) {
  grid->createCellAttributes();
  ownedpeer::bind(env, self, grid.release(), [](void* owned) {
    heard(gridjni::Freeing::Grid);
    delete static_cast<grid_GridRect*>(owned);
  });
}

bool countsFit(int64_t nx, int64_t ny, int64_t nz) {
  return nx >= 1 && ny >= 1 && nz >= 1 && nx * ny * nz <= INT_MAX;
}

// Why a create whose origins or widths make no grid is refused (grid_GridRect::axisFits,
// grid_GridShiftZ::columnsFit): the grid object keeps its grid.
constexpr const char* kWidthsText =
    "origins, bottoms, widths and thicknesses must be finite, no width or thickness negative, "
    "and the gridlines they make finite";

// GridRect -------------------------------------------------------------------

void rectCreate(JNIEnv* env, jobject self, jdouble x0, jdouble y0, jdouble z0, jdoubleArray dx,
                jdoubleArray dy, jdoubleArray dz) {
  constexpr const char* kMethod = "GridRect.jniCreate";
  const std::vector<double> wx = doubles(env, dx, kMethod, "dx");
  const std::vector<double> wy = doubles(env, dy, kMethod, "dy");
  const std::vector<double> wz = doubles(env, dz, kMethod, "dz");
  if (!countsFit(static_cast<int64_t>(wx.size()), static_cast<int64_t>(wy.size()),
                 static_cast<int64_t>(wz.size())))
    illegal(env, kMethod, "every axis needs a cell, and the cells must number at most 2^31 - 1");
  if (!grid_GridRect::axisFits(x0, wx.data(), static_cast<int>(wx.size())) ||
      !grid_GridRect::axisFits(y0, wy.data(), static_cast<int>(wy.size())) ||
      !grid_GridRect::axisFits(z0, wz.data(), static_cast<int>(wz.size())))
    illegal(env, kMethod, kWidthsText);
  bindGrid(env, self,
           std::make_unique<grid_GridRect>(x0, y0, z0, wx.data(), static_cast<int>(wx.size()),
                                           wy.data(), static_cast<int>(wy.size()), wz.data(),
                                           static_cast<int>(wz.size())));
}

void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

jint getNumCells(JNIEnv* env, jobject self) {
  return gridjni::gridOf(env, self).getNumCells();
}

// A CellXYZ object on a cell of the grid object `self` (resolved in this call).
jobject cellObject(JNIEnv* env, jobject self, const grid_GridRect& grid, grid_Cell* cell) {
  return gridjni::cellObject(env, "vandrile/legacy/grid/CellXYZ", grid,
                             legacypeer::handleOf(env, self), cell);
}

jobject getCellById(JNIEnv* env, jobject self, jint id) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  return cellObject(env, self, grid, grid.getCellById(id));
}

grid_CellXYZ* cellAt(JNIEnv* env, const grid_GridRect& grid, jint i, jint j, jint k,
                     const char* method) {
  checkIndex(env, method, "i", i, grid.getNX());
  checkIndex(env, method, "j", j, grid.getNY());
  checkIndex(env, method, "k", k, grid.getNZ());
  return grid.getCellByIndex(i, j, k);
}

jobject getCellByIndex(JNIEnv* env, jobject self, jint i, jint j, jint k) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  return cellObject(env, self, grid, cellAt(env, grid, i, j, k, "GridRect.getCellByIndex"));
}

jobject getCellByPos(JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  return cellObject(env, self, grid, grid.getCellByPos(x, y, z));
}

jobject getCellBy2DPosK(JNIEnv* env, jobject self, jdouble x, jdouble y, jint k) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  checkIndex(env, "GridRect.getCellBy2DPos", "k", k, grid.getNZ());
  return cellObject(env, self, grid, grid.getCellBy2DPos(x, y, static_cast<int>(k)));
}

jobject getCellBy2DPosJ(JNIEnv* env, jobject self, jdouble x, jint j, jdouble z) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  checkIndex(env, "GridRect.getCellBy2DPos", "j", j, grid.getNY());
  return cellObject(env, self, grid, grid.getCellBy2DPos(x, static_cast<int>(j), z));
}

jobject getCellBy2DPosI(JNIEnv* env, jobject self, jint i, jdouble y, jdouble z) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  checkIndex(env, "GridRect.getCellBy2DPos", "i", i, grid.getNX());
  return cellObject(env, self, grid, grid.getCellBy2DPos(static_cast<int>(i), y, z));
}

// The native side of a CellIterator: the walk, its grid and the grid's handle,
// whose elements the cells it returns are. Its handle owns it and is a loose
// view of the grid's: an edit that remakes the cells, or the grid's delete,
// ends it, but it does not keep the grid, whose delete therefore frees it on
// the deleting thread. Freeing the walk touches nothing but the walk, so any
// thread may, the Cleaner's too; next, which reads the cells, pins the grid.
struct CellWalk {
  std::unique_ptr<grid_CellIter> iterator;
  const grid_GridRect* grid;
  handles::Handle gridHandle;
};

constexpr const char* kIteratorClass = "vandrile/legacy/grid/CellIterator";

// A new CellIterator object holding the walk's handle. This library's class
// takes it in a constructor of its own and frees the walk once Java drops the
// iterator; a class without that constructor (the application's) gets it in
// d_peerObj, and its walk goes only with its end or its grid.
jobject newIteratorObject(JNIEnv* env, handles::Handle walk) {
  jclass type = env->FindClass(kIteratorClass);
  if (type == nullptr) throw jniutil::PendingJavaException(kIteratorClass);
  jobject object = nullptr;
  jmethodID tracked = env->GetMethodID(type, "<init>", "(J)V");
  if (tracked != nullptr) {
    object = env->NewObject(type, tracked, static_cast<jlong>(walk));
  } else {
    env->ExceptionClear();
    jmethodID plain = env->GetMethodID(type, "<init>", "()V");
    jfieldID peer = plain == nullptr ? nullptr : env->GetFieldID(type, "d_peerObj", "J");
    object = peer == nullptr ? nullptr : env->NewObject(type, plain);
    if (object != nullptr) env->SetLongField(object, peer, static_cast<jlong>(walk));
  }
  env->DeleteLocalRef(type);
  if (object == nullptr) throw jniutil::PendingJavaException("a CellIterator object");
  return object;
}

jobject getCellIterator(JNIEnv* env, jobject self) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  auto walk =
      std::make_unique<CellWalk>(CellWalk{std::unique_ptr<grid_CellIter>(grid.getCellIterator()),
                                          &grid, legacypeer::handleOf(env, self)});
  handles::HandleTable& table = handles::processHandles();
  const handles::Handle handle = table.addLooseView(
      walk.get(),
      [](void* owned) {
        heard(gridjni::Freeing::Walk);
        delete static_cast<CellWalk*>(owned);
      },
      walk->gridHandle);
  walk.release();
  try {
    legacypeer::tag(handle, peerkinds::kCellWalk);
  } catch (...) {
    table.remove(handle);
    throw;
  }
  try {
    return newIteratorObject(env, handle);
  } catch (...) {
    table.remove(handle);
    throw;
  }
}

jdouble getGridline(JNIEnv* env, jobject self, jint axis, jint index) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  if (!validAxis(axis)) return 0.0;
  checkIndex(env, "GridRect.getGridline", "gridline", index, grid.getNumGridlines(axis));
  return grid.getGridline(axis, index);
}

jint getNumGridlines(JNIEnv* env, jobject self, jint axis) {
  const grid_GridRect& grid = gridjni::gridOf(env, self);
  return validAxis(axis) ? grid.getNumGridlines(axis) : 0;
}

template <double (grid_GridRect::*Extent)() const>
jdouble extent(JNIEnv* env, jobject self) {
  return (gridjni::gridOf(env, self).*Extent)();
}

jint getGridType(JNIEnv* env, jobject self) {
  return gridjni::gridOf(env, self).getGridType();
}

jint moveGridline(JNIEnv* env, jobject self, jint axis, jint index, jdouble displacement) {
  grid_GridRect& grid = gridjni::gridOf(env, self);
  if (!validAxis(axis)) return 0;
  checkIndex(env, "GridRect.jniMoveGridline", "gridline", index, cellsAlong(grid, axis) + 1);
  return grid.moveGridline(axis, index, displacement);
}

// An insert or delete that changed the grid (answer 0) made its cells anew:
// the cell objects and iterators of the old ones go stale.
jint remadeCells(JNIEnv* env, jobject self, jint answer) {
  if (answer == 0) legacypeer::releaseViews(env, self);
  return answer;
}

jint insertGridline(JNIEnv* env, jobject self, jint axis, jint index, jdouble fraction) {
  grid_GridRect& grid = gridjni::gridOf(env, self);
  if (!validAxis(axis)) return 0;
  checkIndex(env, "GridRect.jniInsertGridline", "slab", index, cellsAlong(grid, axis));
  // Refused before the grid is touched: its cells and iterators stay valid.
  if (!grid_GridRect::splitFits(fraction))
    illegal(env, "GridRect.jniInsertGridline", "the fraction must lie strictly between 0 and 1");
  return remadeCells(env, self, grid.insertGridline(axis, index, fraction));
}

jint deleteGridline(JNIEnv* env, jobject self, jint axis, jint index) {
  grid_GridRect& grid = gridjni::gridOf(env, self);
  if (!validAxis(axis)) return 0;
  checkIndex(env, "GridRect.jniDeleteGridline", "gridline", index, cellsAlong(grid, axis) + 1);
  return remadeCells(env, self, grid.deleteGridline(axis, index));
}

// GridShiftZ -----------------------------------------------------------------

grid_GridShiftZ& shiftedOf(JNIEnv* env, jobject self, const char* method) {
  auto* grid = dynamic_cast<grid_GridShiftZ*>(&gridjni::gridOf(env, self));
  if (grid == nullptr) {
    const std::string text = std::string(method) + ": the grid is not a shifted-Z grid";
    raise(env, "java/lang/IllegalStateException", text.c_str());
  }
  return *grid;
}

void shiftCreate(JNIEnv* env, jobject self, jdouble x0, jdouble y0, jdoubleArray base,
                 jdoubleArray dx, jdoubleArray dy, jdoubleArray dz) {
  constexpr const char* kMethod = "GridShiftZ.jniCreate";
  const std::vector<double> bottoms = doubles(env, base, kMethod, "base");
  const std::vector<double> wx = doubles(env, dx, kMethod, "dx");
  const std::vector<double> wy = doubles(env, dy, kMethod, "dy");
  const std::vector<double> thickness = doubles(env, dz, kMethod, "dz");
  const auto nx = static_cast<int64_t>(wx.size());
  const auto ny = static_cast<int64_t>(wy.size());
  if (nx < 1 || ny < 1) illegal(env, kMethod, "dx and dy need a cell each");
  const auto columns = nx * ny;
  const auto layers = static_cast<int64_t>(thickness.size()) / columns;
  if (static_cast<int64_t>(thickness.size()) != layers * columns || !countsFit(nx, ny, layers))
    illegal(env, kMethod, "dz must hold a whole number (at least one) of layers of every column");
  if (static_cast<int64_t>(bottoms.size()) != columns)
    illegal(env, kMethod, "base must hold one bottom per column");
  if (!grid_GridRect::axisFits(x0, wx.data(), static_cast<int>(nx)) ||
      !grid_GridRect::axisFits(y0, wy.data(), static_cast<int>(ny)) ||
      !grid_GridShiftZ::columnsFit(static_cast<int>(nx), static_cast<int>(ny),
                                   static_cast<int>(layers), bottoms.data(), thickness.data()))
    illegal(env, kMethod, kWidthsText);
  bindGrid(env, self,
           std::make_unique<grid_GridShiftZ>(static_cast<int>(nx), static_cast<int>(ny),
                                             static_cast<int>(layers), x0, y0, bottoms.data(),
                                             wx.data(), wy.data(), thickness.data(), 0));
}

jobject shiftGetCellByPos(JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  const grid_GridShiftZ& grid = shiftedOf(env, self, "GridShiftZ.getCellByPos");
  return cellObject(env, self, grid, grid.getCellByPos(x, y, z));
}

jobject shiftGetCellByIndex(JNIEnv* env, jobject self, jint i, jint j, jint k) {
  constexpr const char* kMethod = "GridShiftZ.getCellByIndex";
  const grid_GridShiftZ& grid = shiftedOf(env, self, kMethod);
  return cellObject(env, self, grid, cellAt(env, grid, i, j, k, kMethod));
}

jdouble shiftGetGridline(JNIEnv* env, jobject self, jint axis, jint index) {
  const grid_GridShiftZ& grid = shiftedOf(env, self, "GridShiftZ.getGridline");
  // z has no gridlines: each column stacks its own layers.
  if (axis != 0 && axis != 1) return 0.0;
  checkIndex(env, "GridShiftZ.getGridline", "gridline", index, grid.getNumGridlines(axis));
  return grid.getGridline(axis, index);
}

jint shiftGetNumGridlines(JNIEnv* env, jobject self, jint axis) {
  const grid_GridShiftZ& grid = shiftedOf(env, self, "GridShiftZ.getNumGridlines");
  return validAxis(axis) ? grid.getNumGridlines(axis) : 0;
}

jint shiftGetGridType(JNIEnv* env, jobject self) {
  return shiftedOf(env, self, "GridShiftZ.getGridType").getGridType();
}

// The cell argument of an edit of this grid: a cell of another grid (or an
// extra cell) raises IllegalArgumentException.
grid_Cell& ownCell(JNIEnv* env, const grid_GridRect& grid, jobject cell, const char* method) {
  grid_Cell& native = gridjni::cellArgument(env, cell, method);
  if (grid.getCellById(native.getId()) != &native)
    illegal(env, method, "the cell is not of this grid");
  return native;
}

// A refused thickness or bottom changes nothing (grid_GridShiftZ::setThickness, setTop).
void setThickness(JNIEnv* env, jobject self, jobject cell, jdouble thickness) {
  constexpr const char* kMethod = "GridShiftZ.setThickness";
  grid_GridShiftZ& grid = shiftedOf(env, self, kMethod);
  if (!grid.setThickness(&ownCell(env, grid, cell, kMethod), thickness))
    illegal(env, kMethod,
            "the thickness must be finite and not negative, and the column's top finite");
}

void setTop(JNIEnv* env, jobject self, jobject cell, jdouble value) {
  constexpr const char* kMethod = "GridShiftZ.setTop";
  grid_GridShiftZ& grid = shiftedOf(env, self, kMethod);
  if (!grid.setTop(&ownCell(env, grid, cell, kMethod), value))
    illegal(env, kMethod, "the bottom must be finite, and the column's cells finite on it");
}

// CellIterator ---------------------------------------------------------------

// The iterator frees its walk once it has passed the last cell. It reads
// the walk alone, so the walk's pin is enough.
jboolean iteratorHasNext(JNIEnv* env, jobject self) {
  auto* walk = static_cast<CellWalk*>(legacypeer::getAs(env, self, peerkinds::kCellWalk));
  if (walk == nullptr) return JNI_FALSE;
  if (walk->iterator->hasMore()) return JNI_TRUE;
  const handles::Handle handle = legacypeer::handleOf(env, self);
  legacypeer::setAs(env, self, nullptr, legacypeer::kUntyped);
  handles::processHandles().remove(handle);
  return JNI_FALSE;
}

// What the Cleaner of a dropped iterator runs: frees the walk unless its end,
// its grid's edit or delete freed it already (its handle is then stale). The
// walk does not keep its grid, so this never frees a grid.
void iteratorRelease(JNIEnv*, jclass, jlong walk) {
  handles::processHandles().remove(static_cast<handles::Handle>(walk));
}

// Reads the grid's cells: the walk does not keep its grid, so the grid is
// pinned for the call too (raising once it is gone, as a stale walk does).
jobject iteratorNext(JNIEnv* env, jobject self) {
  auto* walk = static_cast<CellWalk*>(legacypeer::getAs(env, self, peerkinds::kCellWalk));
  if (walk == nullptr || !walk->iterator->hasMore())
    raise(env, "java/util/NoSuchElementException", "CellIterator.next: no cell is left");
  handles::processHandles().pinForCall(walk->gridHandle);
  return gridjni::cellObject(env, "vandrile/legacy/grid/Cell", *walk->grid, walk->gridHandle,
                             walk->iterator->next());
}

using Rect = jnitable::NativesOf<"vandrile/legacy/grid/GridRect">;
using Shift = jnitable::NativesOf<"vandrile/legacy/grid/GridShiftZ">;
using Iter = jnitable::NativesOf<"vandrile/legacy/grid/CellIterator">;

#define CELL_XYZ "Lvandrile/legacy/grid/CellXYZ;"

}  // namespace
}  // namespace grid_natives

jnitable::JavaClassNatives gridRectNatives() {
  using namespace grid_natives;
  static const jnitable::Native natives[] = {
      Rect::native<"jniCreate", "(DDD[D[D[D)V", &rectCreate>(),
      Rect::native<"jniDestroy", "()V", &destroy>(),
      Rect::native<"getNumCells", "()I", &getNumCells>(),
      Rect::native<"getCellById", "(I)" CELL_XYZ, &getCellById>(),
      Rect::native<"getCellByIndex", "(III)" CELL_XYZ, &getCellByIndex>(),
      Rect::native<"getCellByPos", "(DDD)" CELL_XYZ, &getCellByPos>(),
      Rect::native<"getCellBy2DPos", "(DDI)" CELL_XYZ, &getCellBy2DPosK>(),
      Rect::native<"getCellBy2DPos", "(DID)" CELL_XYZ, &getCellBy2DPosJ>(),
      Rect::native<"getCellBy2DPos", "(IDD)" CELL_XYZ, &getCellBy2DPosI>(),
      Rect::native<"getCellIterator", "()Lvandrile/legacy/grid/CellIterator;", &getCellIterator>(),
      Rect::native<"getGridline", "(II)D", &getGridline>(),
      Rect::native<"getNumGridlines", "(I)I", &getNumGridlines>(),
      Rect::native<"getMaxX", "()D", &extent<&grid_GridRect::getMaxX>>(),
      Rect::native<"getMaxY", "()D", &extent<&grid_GridRect::getMaxY>>(),
      Rect::native<"getMaxZ", "()D", &extent<&grid_GridRect::getMaxZ>>(),
      Rect::native<"getMinX", "()D", &extent<&grid_GridRect::getMinX>>(),
      Rect::native<"getMinY", "()D", &extent<&grid_GridRect::getMinY>>(),
      Rect::native<"getMinZ", "()D", &extent<&grid_GridRect::getMinZ>>(),
      Rect::native<"getGridType", "()I", &getGridType>(),
      Rect::native<"jniMoveGridline", "(IID)I", &moveGridline>(),
      Rect::native<"jniInsertGridline", "(IID)I", &insertGridline>(),
      Rect::native<"jniDeleteGridline", "(II)I", &deleteGridline>(),
  };
  return Rect::table(natives);
}

jnitable::JavaClassNatives gridShiftZNatives() {
  using namespace grid_natives;
  static const jnitable::Native natives[] = {
      Shift::native<"jniCreate", "(DD[D[D[D[D)V", &shiftCreate>(),
      Shift::native<"jniDestroy", "()V", &destroy>(),
      Shift::native<"getCellByPos", "(DDD)" CELL_XYZ, &shiftGetCellByPos>(),
      Shift::native<"getCellByIndex", "(III)" CELL_XYZ, &shiftGetCellByIndex>(),
      Shift::native<"getGridline", "(II)D", &shiftGetGridline>(),
      Shift::native<"getNumGridlines", "(I)I", &shiftGetNumGridlines>(),
      Shift::native<"getGridType", "()I", &shiftGetGridType>(),
      Shift::native<"setThickness", "(Ljava/lang/Object;D)V", &setThickness>(),
      Shift::native<"setTop", "(Ljava/lang/Object;D)V", &setTop>(),
  };
  return Shift::table(natives);
}

jnitable::JavaClassNatives cellIteratorNatives() {
  using namespace grid_natives;
  static const jnitable::Native natives[] = {
      Iter::native<"hasNext", "()Z", &iteratorHasNext>(),
      Iter::native<"next", "()Lvandrile/legacy/grid/Cell;", &iteratorNext>(),
  };
  // The application's class has no release: its dropped iterators keep their walks.
  static const jnitable::Native additions[] = {
      Iter::native<"release", "(J)V", &iteratorRelease>(),
  };
  return Iter::table(natives, additions);
}
