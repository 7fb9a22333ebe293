/*
 * Registers creators for the grid classes, their cells and the extended connection, so that the
 * object database can construct them by class.
 */
#include "legacy/grid/GridCreators.h"

#include "legacy/grid/grid_ExtraCell.h"
#include "legacy/grid/grid_Grid.h"
#include "legacy/grid/grid_GridShiftZ.h"
#include "objdb/CreatorRegistry.h"

void registerGridCreators() {
  registerCreator<grid_CellXYZ>();
  registerCreator<grid_ConnectionEx>();
  registerCreator<grid_ExtraCell>();
  registerCreator<grid_GridRect>();
  registerCreator<grid_GridShiftZ>();
  registerCreator<grid_GridXYZ>();
}
