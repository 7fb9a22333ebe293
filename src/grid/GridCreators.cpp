#include "grid/GridCreators.h"

#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "grid/grid_GridShiftZ.h"
#include "objdb/Attribute.h"
#include "objdb/CreatorRegistry.h"

void registerGridCreators() {
  registerCreator<grid_CellXYZ>();
  registerCreator<grid_ConnectionEx>();
  registerCreator<grid_ExtraCell>();
  registerCreator<grid_GridRect>();
  registerCreator<grid_GridShiftZ>();
  registerCreator<grid_GridXYZ>();
  // Attributes that name an extra cell or a connection, which stored sets hold.
  registerAttrCreator<grid_ConnectionEx*>();
  registerAttrCreator<grid_ExtraCell*>();
}
