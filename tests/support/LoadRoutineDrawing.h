#pragma once

// What the library's load routine installs for drawing
// (registerLibraryServices in src/jni/StartupRegistrations.cpp): the
// fixed-function and per-pixel material programs of every context group made
// from then on, the root panels of new surfaces, and the lookup through which
// primitive sets find their materials' program allocators. Test fixtures
// that draw scenes install it, so that they draw the paths the application
// draws. Installing it again changes nothing.

#include "panel/RenderPanel.h"
#include "primdata/PrimAttrSetBuf.h"
#include "shading/MatPgmAllocators.h"
#include "shading/PPLMatPgm.h"

namespace testsupport {

inline void installLoadRoutineDrawing() {
  shading::installMaterialPrograms();
  shading::installPerPixelPrograms();
  panel::installRootPanelFactory();
  primdata::setMaterialAllocatorLookup(&shading::allocatorsForMaterial);
}

}  // namespace testsupport
