#pragma once

// What the natives of vandrile.legacy.grid share. A grid object's d_peerObj
// holds a grid_GridRect (of any kind), a cell object's (Cell, CellXYZ,
// ExtraCell) a grid_Cell, a connection object's a grid_ConnectionEx. Objects
// made by jniCreate own what they hold (a second jniCreate frees it); objects
// that lookups return are views of what a grid or extra cell owns: their
// handles go stale when the grid or extra cell is deleted, and a grid's cells
// and iterators also when an edit remakes its cells (a gridline inserted or
// deleted), an extra cell's connections when they are removed. An iterator
// owns its walk, which also goes at its end or when Java drops it. A grid's cell object holds an
// element handle (the grid's handle and the cell's position, no memory per cell; see
// core/sync/HandleTable.h), so walking a grid of any size keeps nothing.
//
// A set that Java owns and gives a cell (Cell.setAttributes) is handed over: the cell owns it and
// its Java object becomes a view of the cell; the set the cell owned before is freed and what Java
// read of it goes stale. A set Java does not own is refused (IllegalArgumentException): its
// holder frees it. A connection's end follows its cell through the grid's edits and answers the
// id its cell had once the cell is freed (grid_ConnectionEx), so no end reads a freed cell.
//
// A stale handle or a missing peer raises IllegalStateException, as does a handle of another
// class's object (jni/PeerKinds.h) or a peer of the wrong kind (a shifted-Z call on another grid,
// a box-cell call on an extra cell); a cell of another grid (or an extra cell) given to
// GridShiftZ.setThickness or setTop raises IllegalArgumentException and no grid changes;
// an index outside the grid or list raises IndexOutOfBoundsException; an edit's value that would
// leave gridlines not ascending or a column not finite raises IllegalArgumentException before the
// grid changes, so its cells and iterators stay valid.

#include <jni.h>

#include "core/sync/HandleTable.h"

class grid_Cell;
class grid_GridRect;

namespace gridjni {

// The grid of a GridRect or GridShiftZ object.
grid_GridRect& gridOf(JNIEnv* env, jobject self);
// The cell of a Cell, CellXYZ or ExtraCell object; any other object (or a
// null one) raises.
grid_Cell& cellArgument(JNIEnv* env, jobject cell, const char* method);
// A new view object of the grid's own class: GridShiftZ for a shifted-Z
// grid, GridRect for the others, a view of `owner` (the handle of what holds
// the grid); null for a null grid.
jobject gridObject(JNIEnv* env, grid_GridRect* grid, handles::Handle owner);
// A new object of the Java class (JNI name) on a cell of the grid, whose
// handle `gridHandle` the caller has pinned: an element of the grid; or null
// for a null cell.
jobject cellObject(JNIEnv* env, const char* javaClass, const grid_GridRect& grid,
                   handles::Handle gridHandle, grid_Cell* cell);

[[noreturn]] void raise(JNIEnv* env, const char* javaClass, const char* text);

// What a test's hook hears of: the walk of a CellIterator, or a grid that a
// grid object owned, about to be freed.
enum class Freeing { Walk, Grid };
// Runs in the deleters of walks and of owned grids, on the thread that frees
// them, before they are freed: a test holds a walk's free there and sees on
// which thread a grid goes. None by default. Answers the previous hook.
using FreeHook = void (*)(Freeing what);
FreeHook setFreeHook(FreeHook hook);

}  // namespace gridjni
